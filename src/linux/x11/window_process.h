#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace corvane {

// Whether WM_CLIENT_MACHINE names this host: the same name in any case, or the same first
// label where one side is not qualified ("box" and "box.example.org"). Empty names nothing.
bool isLocalMachine(std::string_view clientMachine, std::string_view localHost);

// The local process behind a window: its X-Resource client pid (0: none, as for a client over
// TCP), else _NET_WM_PID, but only from a client on this host: a remote client's pid names a
// process on another machine, and whoever holds that pid here must never be taken for it.
// 0 when no local process is known.
pid_t windowProcess(pid_t resourcePid, std::optional<std::uint32_t> netWmPid, std::string_view clientMachine,
    std::string_view localHost);

} // namespace corvane
