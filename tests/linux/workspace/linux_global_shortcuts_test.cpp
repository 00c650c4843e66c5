#include "linux/workspace/linux_global_shortcuts.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct ChoiceCase {
    const char* what;
    ShortcutDesktop desktop;
    ShortcutBackendKind expected;
};

TEST(LinuxGlobalShortcutsTest, ChoosesTheBackEndPerDesktop)
{
    using Kind = ShortcutBackendKind;
    const ChoiceCase cases[] = {
        { "Plasma on X11", { "KDE", "x11", false, true, true }, Kind::kGlobalAccel },
        { "Plasma on Wayland", { "KDE", "wayland", true, true, true }, Kind::kGlobalAccel },
        { "Plasma without its daemon, Wayland", { "KDE", "wayland", true, true, false }, Kind::portal },
        { "Plasma without its daemon, X11", { "KDE", "x11", false, true, false }, Kind::x11 },
        { "GNOME on Wayland, XWayland's DISPLAY set", { "ubuntu:GNOME", "wayland", true, true, false }, Kind::portal },
        { "a daemon on the bus outside Plasma", { "GNOME", "x11", false, true, true }, Kind::x11 },
        { "Wayland known only by its display", { "sway", "", true, false, false }, Kind::portal },
        { "XFCE on X11", { "XFCE", "x11", false, true, false }, Kind::x11 },
        { "icewm, nothing set but DISPLAY", { "", "", false, true, false }, Kind::x11 },
        { "no display", { "", "tty", false, false, false }, Kind::unavailable },
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(chooseShortcutBackend(c.desktop), c.expected) << c.what;
    }
}

} // namespace
} // namespace corvane
