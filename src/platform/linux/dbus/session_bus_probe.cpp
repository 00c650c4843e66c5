#include "platform/linux/dbus/session_bus_probe.h"

#include "core/file_descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {
namespace {

struct SocketAddress {
    std::string path;
    bool abstract = false;
};

// The first unix address of a D-Bus address list; absent for other transports.
std::optional<SocketAddress> unixAddress(std::string_view addresses)
{
    while (!addresses.empty()) {
        const std::size_t end = std::min(addresses.find(';'), addresses.size());
        std::string_view address = addresses.substr(0, end);
        addresses.remove_prefix(std::min(end + 1, addresses.size()));
        if (!address.starts_with("unix:")) {
            continue;
        }
        address.remove_prefix(5);
        while (!address.empty()) {
            const std::size_t comma = std::min(address.find(','), address.size());
            const std::string_view pair = address.substr(0, comma);
            address.remove_prefix(std::min(comma + 1, address.size()));
            for (const auto& [key, abstract] :
                { std::pair { std::string_view("path="), false }, std::pair { std::string_view("abstract="), true } }) {
                if (pair.starts_with(key) && pair.find('%') == std::string_view::npos) {
                    return SocketAddress { std::string(pair.substr(key.size())), abstract };
                }
            }
        }
    }
    return std::nullopt;
}

bool fail(std::string* why, const std::string& reason)
{
    if (why) {
        *why = reason;
    }
    return false;
}

} // namespace

bool sessionBusAnswers(std::chrono::milliseconds timeout, std::string* why)
{
    SocketAddress target;
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        const auto found = unixAddress(address);
        if (!found) {
            return true;
        }
        target = *found;
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat info { };
        if (runtime == nullptr || *runtime != '/' || ::stat((std::string(runtime) + "/bus").c_str(), &info) != 0
            || !S_ISSOCK(info.st_mode)) {
            return fail(why, "no session bus");
        }
        target.path = std::string(runtime) + "/bus";
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (target.path.empty() || target.path.size() + 1 >= sizeof(address.sun_path)) {
        return fail(why, "the session bus address is unusable");
    }
    const std::size_t offset = target.abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, target.path.data(), target.path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + target.path.size());
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        return fail(why, std::strerror(errno));
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        return fail(why, std::string("cannot connect: ") + std::strerror(errno));
    }
    // The credentials byte, then a line every server answers at once (REJECTED lists the
    // mechanisms it offers); no real authentication is started.
    static constexpr std::string_view hello("\0AUTH\r\n", 7);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t sent = 0;
    std::string answer;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return fail(why, "the session bus did not answer within " + std::to_string(timeout.count()) + " ms");
        }
        pollfd polled { fd.get(), static_cast<short>(sent < hello.size() ? POLLOUT : POLLIN), 0 };
        const int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (ready > 0 && (polled.revents & (POLLERR | POLLHUP)) != 0 && sent < hello.size())) {
            return fail(why, "the session bus closed the connection");
        }
        if (ready == 0) {
            continue;
        }
        if (sent < hello.size()) {
            const ssize_t n = ::send(fd.get(), hello.data() + sent, hello.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return fail(why, std::string("cannot write to the session bus: ") + std::strerror(errno));
            }
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            continue;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n == 0) {
            return fail(why, "the session bus closed the connection");
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return fail(why, std::string("cannot read from the session bus: ") + std::strerror(errno));
        }
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.find("\r\n") != std::string::npos) {
            return true;
        }
    }
}

} // namespace corvane
