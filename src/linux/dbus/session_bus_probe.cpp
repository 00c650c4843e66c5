#include "linux/dbus/session_bus_probe.h"

#include "core/file_descriptor.h"

#include <cerrno>
#include <cstdint>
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

std::string hexDigits(const std::string& text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 0x0f];
    }
    return hex;
}

// org.freedesktop.DBus.Hello as a little-endian method call with no body, serial 1.
std::string helloMessage()
{
    std::string m("l\x01\x00\x01", 4);
    const auto pad = [&m](std::size_t alignment) {
        while (m.size() % alignment != 0) {
            m.push_back('\0');
        }
    };
    const auto u32 = [&m, &pad](std::uint32_t value) {
        pad(4);
        for (int shift = 0; shift < 32; shift += 8) {
            m.push_back(static_cast<char>((value >> shift) & 0xff));
        }
    };
    const auto field = [&](char code, char type, std::string_view value) {
        pad(8);
        m.push_back(code);
        m.push_back('\x01');
        m.push_back(type);
        m.push_back('\0');
        u32(static_cast<std::uint32_t>(value.size()));
        m.append(value);
        m.push_back('\0');
    };
    u32(0); // body length
    u32(1); // serial
    const std::size_t lengthAt = m.size();
    u32(0); // header fields length, filled in below
    const std::size_t fieldsStart = m.size();
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    const auto length = static_cast<std::uint32_t>(m.size() - fieldsStart);
    for (int i = 0; i < 4; ++i) {
        m[lengthAt + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    pad(8);
    return m;
}

// Waits for the socket within the deadline; false when the time is up or the socket failed.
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
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return false;
        }
        if (ready > 0) {
            return (polled.revents & events) != 0 || (polled.revents & POLLHUP) != 0;
        }
    }
}

bool sendAll(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline)
{
    while (!bytes.empty()) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            return false;
        }
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        bytes.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return true;
}

enum class Received { done, timedOut, closed };

template <typename Done>
Received receiveUntil(int fd, std::string& got, std::chrono::steady_clock::time_point deadline, Done done)
{
    while (!done(got)) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return Received::timedOut;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            return Received::closed;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return Received::closed;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return Received::done;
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
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto timedOut = [&](const char* step) {
        return fail(why,
            std::string("the session bus did not answer ") + step + " within " + std::to_string(timeout.count())
                + " ms");
    };
    // The credentials byte and EXTERNAL authentication as our own uid; then, once the bus says
    // OK, the Hello that libdbus sends next and waits on without a bound.
    const std::string authenticate
        = std::string("\0AUTH EXTERNAL ", 16) + hexDigits(std::to_string(::getuid())) + "\r\n";
    if (!sendAll(fd.get(), authenticate, deadline)) {
        return timedOut("the authentication");
    }
    std::string answer;
    const Received authenticated = receiveUntil(
        fd.get(), answer, deadline, [](const std::string& got) { return got.find("\r\n") != std::string::npos; });
    if (authenticated == Received::closed) {
        return fail(why, "the session bus closed the connection");
    }
    if (authenticated == Received::timedOut) {
        return timedOut("the authentication");
    }
    if (!answer.starts_with("OK ")) {
        // Another mechanism is wanted (libdbus will try it); the bus is alive.
        return true;
    }
    if (!sendAll(fd.get(), "BEGIN\r\n" + helloMessage(), deadline)) {
        return timedOut("Hello");
    }
    std::string reply;
    const Received greeted
        = receiveUntil(fd.get(), reply, deadline, [](const std::string& got) { return !got.empty(); });
    if (greeted == Received::closed) {
        return fail(why, "the session bus closed the connection");
    }
    if (greeted == Received::timedOut) {
        return timedOut("Hello");
    }
    return true;
}

} // namespace corvane
