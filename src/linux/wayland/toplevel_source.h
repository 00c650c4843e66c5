#pragma once

#include "linux/x11/window_source.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane {

// Who shows a toplevel, where the compositor says: its process, and whether it is an
// XWayland window (which the X11 layer lists already, with more detail).
struct ToplevelOwner {
    pid_t pid = 0; // 0 unknown
    bool xwayland = false;
};

// Finds the owners of toplevels the foreign-toplevel protocols name by app id and title alone:
// one answer per record, in order. Asked only about toplevels new or changed since.
using ToplevelOwnerLookup = std::function<std::vector<ToplevelOwner>(const std::vector<WindowRecord>&)>;

// The toplevels of a wlroots compositor (sway, Hyprland, labwc, river, Wayfire) over a Wayland
// connection of its own: zwlr_foreign_toplevel_manager_v1 (app id, title, activated, close),
// else ext_foreign_toplevel_list_v1 (app id and title only). The connection's socket wakes
// the event loop only when the compositor sends something.
class ToplevelSource final : public WindowSource {
    Q_OBJECT

public:
    // Null when WAYLAND_DISPLAY is unset or unreachable, or the compositor offers neither
    // protocol (GNOME, KWin).
    static std::unique_ptr<ToplevelSource> connectToCompositor(ToplevelOwnerLookup owners = {});
    ~ToplevelSource() override;
    Q_DISABLE_COPY_MOVE(ToplevelSource)

    [[nodiscard]] std::vector<WindowRecord> windows() override;
    bool closeWindows(const std::vector<WindowRecord>& windows) override;
    [[nodiscard]] std::uint32_t activeWindow() override;
    [[nodiscard]] bool isConnected() const override;
    [[nodiscard]] WindowRecord::Origin origin() const override { return WindowRecord::Origin::toplevel; }
    // False with the ext list alone: it has no close request.
    [[nodiscard]] bool canClose() const;

    struct Impl;

private:
    explicit ToplevelSource(std::unique_ptr<Impl> impl);
    void handleEvents();

    std::unique_ptr<Impl> impl_;
};

} // namespace corvane
