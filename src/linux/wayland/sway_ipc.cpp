#include "linux/wayland/sway_ipc.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

constexpr std::array<char, 6> magic { 'i', '3', '-', 'i', 'p', 'c' };
constexpr std::size_t headerSize = magic.size() + 2 * sizeof(std::uint32_t);
// Far above any reply we ask for; a larger length means a broken stream.
constexpr std::uint32_t replyLimit = 16U << 20U;

using Clock = std::chrono::steady_clock;

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd entry { fd, events, 0 };
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) {
            return (entry.revents & (POLLERR | POLLNVAL)) == 0;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool sendAll(int fd, const char* data, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            return false;
        }
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
    }
    return true;
}

bool receiveAll(int fd, char* data, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return false;
        }
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
        }
    }
    return true;
}

} // namespace

std::optional<SwayIpc> SwayIpc::fromEnvironment()
{
    const char* path = std::getenv("SWAYSOCK");
    if (!path || !*path) {
        return std::nullopt;
    }
    return connect(path);
}

std::optional<SwayIpc> SwayIpc::connect(const std::string& socketPath)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SwayIpc(fd);
}

SwayIpc::SwayIpc(SwayIpc&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

SwayIpc& SwayIpc::operator=(SwayIpc&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SwayIpc::~SwayIpc()
{
    close();
}

void SwayIpc::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<std::string> SwayIpc::request(Type type, const std::string& payload, std::chrono::milliseconds timeout)
{
    if (fd_ < 0 || payload.size() > replyLimit) {
        return std::nullopt;
    }
    const auto deadline = Clock::now() + timeout;
    std::string message(magic.begin(), magic.end());
    const std::array<std::uint32_t, 2> fields { static_cast<std::uint32_t>(payload.size()),
        static_cast<std::uint32_t>(type) };
    message.append(reinterpret_cast<const char*>(fields.data()), sizeof(fields));
    message += payload;
    std::array<char, headerSize> header {};
    std::uint32_t length = 0;
    if (sendAll(fd_, message.data(), message.size(), deadline)
        && receiveAll(fd_, header.data(), header.size(), deadline)
        && std::equal(magic.begin(), magic.end(), header.begin())) {
        std::memcpy(&length, header.data() + magic.size(), sizeof(length));
        if (length <= replyLimit) {
            std::string reply(length, '\0');
            if (receiveAll(fd_, reply.data(), reply.size(), deadline)) {
                return reply;
            }
        }
    }
    // A reply cut short would leave the stream out of step.
    close();
    return std::nullopt;
}

} // namespace corvane
