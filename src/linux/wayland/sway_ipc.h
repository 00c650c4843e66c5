#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// sway's IPC socket (i3's protocol): a request and its reply, one at a time, each bounded by a
// timeout so that a hung compositor costs at most that.
class SwayIpc {
public:
    enum class Type : std::uint32_t { runCommand = 0, getWorkspaces = 1, getTree = 4 };

    // The socket named by SWAYSOCK; nullopt when unset or unreachable.
    static std::optional<SwayIpc> fromEnvironment();
    static std::optional<SwayIpc> connect(const std::string& socketPath);

    SwayIpc(SwayIpc&& other) noexcept;
    SwayIpc& operator=(SwayIpc&& other) noexcept;
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;
    ~SwayIpc();

    // The reply's JSON text; nullopt when the socket failed or the time ran out (the connection
    // is then closed and every later request fails).
    std::optional<std::string> request(
        Type type, const std::string& payload, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

private:
    explicit SwayIpc(int fd)
        : fd_(fd)
    {
    }
    void close();

    int fd_ = -1;
};

} // namespace corvane
