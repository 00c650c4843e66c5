#pragma once

#include <QRect>
#include <optional>

class QWindow;

namespace corvane {

// Puts the popup where the desktop lets no client put its own window (Wayland): a compositor's
// scripting or IPC, or a shell extension, does the move. Without one the popup moves itself,
// which works on X11 only.
class PopupPlacer {
public:
    PopupPlacer() = default;
    virtual ~PopupPlacer() = default;
    PopupPlacer(const PopupPlacer&) = delete;
    PopupPlacer& operator=(const PopupPlacer&) = delete;

    // The part of the screen panels leave free, where the desktop tells it and Qt does not
    // (on Wayland Qt reports the whole screen). nullopt: Qt's available geometry.
    [[nodiscard]] virtual std::optional<QRect> workArea(const QRect& screenGeometry)
    {
        (void)screenGeometry;
        return std::nullopt;
    }
    // Whether the compositor still gives the window the keyboard focus, where it can tell. Qt
    // on Wayland loses track when the seat's last keyboard goes (a virtual or on-screen one
    // leaving): it takes the window for inactive while the compositor still has it focused.
    [[nodiscard]] virtual std::optional<bool> focused(const QWindow& window)
    {
        (void)window;
        return std::nullopt;
    }
    // Moves the shown window's frame to frame (global logical coordinates), keeps it above the
    // others and out of the task manager and the window switcher. Called as the window shows,
    // and again whenever its place or size changes; the placer may finish after returning.
    virtual void place(QWindow& window, const QRect& frame) = 0;
};

} // namespace corvane
