#include "linux/wayland/sway_tree.h"

#include "core/file_descriptor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr std::string_view ipcMagic = "i3-ipc";
constexpr std::uint32_t getTree = 4;
constexpr std::size_t headerSize = ipcMagic.size() + 2 * sizeof(std::uint32_t);
// A tree of thousands of views stays far below this; more is no answer of sway's.
constexpr std::uint32_t maxReply = 64U * 1024U * 1024U;

void collectViews(const QJsonObject& node, std::vector<SwayView>& views, int depth)
{
    if (depth > 64) {
        return;
    }
    const QJsonValue pid = node.value(QStringLiteral("pid"));
    const QString type = node.value(QStringLiteral("type")).toString();
    if (pid.isDouble() && (type == QStringLiteral("con") || type == QStringLiteral("floating_con"))) {
        SwayView view;
        view.pid = static_cast<pid_t>(pid.toInteger());
        view.title = node.value(QStringLiteral("name")).toString().toStdString();
        view.xwayland = node.value(QStringLiteral("shell")).toString() == QStringLiteral("xwayland");
        const QJsonValue appId = node.value(QStringLiteral("app_id"));
        if (appId.isString()) {
            view.appId = appId.toString().toStdString();
        } else {
            view.appId = node.value(QStringLiteral("window_properties"))
                             .toObject()
                             .value(QStringLiteral("class"))
                             .toString()
                             .toStdString();
        }
        if (view.pid > 0) {
            views.push_back(std::move(view));
        }
    }
    for (const auto* key : { "nodes", "floating_nodes" }) {
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray()) {
            collectViews(child.toObject(), views, depth + 1);
        }
    }
}

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd polled { fd, events, 0 };
        const int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return (polled.revents & events) != 0;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool readFully(int fd, char* out, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return false;
        }
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        }
    }
    return true;
}

} // namespace

std::vector<SwayView> parseSwayViews(std::string_view json)
{
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    std::vector<SwayView> views;
    if (document.isObject()) {
        collectViews(document.object(), views, 0);
    }
    return views;
}

std::vector<ToplevelOwner> matchSwayOwners(const std::vector<WindowRecord>& toplevels, std::vector<SwayView> views)
{
    std::vector<ToplevelOwner> owners(toplevels.size());
    std::vector<bool> used(views.size(), false);
    std::vector<bool> matched(toplevels.size(), false);
    for (const bool byTitle : { true, false }) {
        for (std::size_t t = 0; t < toplevels.size(); ++t) {
            if (matched[t] || toplevels[t].appId.empty()) {
                continue;
            }
            for (std::size_t v = 0; v < views.size(); ++v) {
                if (used[v] || views[v].appId != toplevels[t].appId
                    || (byTitle && views[v].title != toplevels[t].title)) {
                    continue;
                }
                used[v] = true;
                matched[t] = true;
                owners[t] = ToplevelOwner { views[v].pid, views[v].xwayland };
                break;
            }
        }
    }
    return owners;
}

std::vector<SwayView> readSwayViews(const std::string& socketPath, std::chrono::milliseconds timeout)
{
    sockaddr_un address {};
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) {
        return {};
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        return {};
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        && (errno != EINPROGRESS || !waitFor(socket.get(), POLLOUT, deadline))) {
        return {};
    }
    std::array<char, headerSize> request {};
    std::memcpy(request.data(), ipcMagic.data(), ipcMagic.size());
    const std::uint32_t length = 0;
    std::memcpy(request.data() + ipcMagic.size(), &length, sizeof(length));
    std::memcpy(request.data() + ipcMagic.size() + sizeof(length), &getTree, sizeof(getTree));
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        return {};
    }
    std::array<char, headerSize> header {};
    if (!readFully(socket.get(), header.data(), header.size(), deadline)
        || std::string_view(header.data(), ipcMagic.size()) != ipcMagic) {
        return {};
    }
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    std::memcpy(&size, header.data() + ipcMagic.size(), sizeof(size));
    std::memcpy(&type, header.data() + ipcMagic.size() + sizeof(size), sizeof(type));
    if (type != getTree || size > maxReply) {
        return {};
    }
    std::string reply(size, '\0');
    if (!readFully(socket.get(), reply.data(), reply.size(), deadline)) {
        return {};
    }
    return parseSwayViews(reply);
}

ToplevelOwnerLookup swayOwnerLookup(std::string socketPath)
{
    return [socketPath = std::move(socketPath)](const std::vector<WindowRecord>& toplevels) {
        return matchSwayOwners(toplevels, readSwayViews(socketPath, std::chrono::milliseconds(500)));
    };
}

} // namespace corvane
