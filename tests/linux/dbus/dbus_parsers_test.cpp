#include "linux/dbus/kde_actions_quit.h"
#include "linux/dbus/systemd_unit_watcher.h"
#include "linux/dbus/tray_item_source.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(StatusNotifierItemTest, SplitsServiceAndPath)
{
    const struct {
        const char* entry;
        const char* service; // nullptr: no item
        const char* path;
    } cases[] = {
        { ":1.52/org/ayatana/NotificationItem/nm_applet", ":1.52", "/org/ayatana/NotificationItem/nm_applet" },
        { "org.kde.StatusNotifierItem-1234-1/StatusNotifierItem", "org.kde.StatusNotifierItem-1234-1",
            "/StatusNotifierItem" },
        { "org.kde.StatusNotifierItem-1234-1", "org.kde.StatusNotifierItem-1234-1", "/StatusNotifierItem" },
        // GNOME's AppIndicator extension.
        { ":1.24@/StatusNotifierItem", ":1.24", "/StatusNotifierItem" },
        { ":1.30@/org/ayatana/NotificationItem/x", ":1.30", "/org/ayatana/NotificationItem/x" },
        { "@/StatusNotifierItem", nullptr, "" },
        { "/StatusNotifierItem", nullptr, "" },
        { "", nullptr, "" },
        { "bad name/StatusNotifierItem", nullptr, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto address = parseStatusNotifierItem(c.entry);
        if (c.service == nullptr) {
            EXPECT_FALSE(address.has_value());
            continue;
        }
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->service, c.service);
        EXPECT_EQ(address->path, c.path);
    }
}

TEST(SystemdUnitTest, KnowsApplicationUnits)
{
    const struct {
        const char* unit;
        bool application;
    } cases[] = {
        { "app-gnome-org.gnome.gedit-4242.scope", true },
        { "app-org.kde.konsole@0e6b2a1b4c3d4e5f8a9b0c1d2e3f4a5b.service", true },
        { "app-flatpak-org.mozilla.firefox-98765.scope", true },
        { "snap.firefox.firefox-2c6a1a5c-7b1e-4c1b-9f3e-5d1e2a3b4c5d.scope", true },
        { "app.slice", false },
        { "app-org.gnome.Terminal.slice", false },
        { "session-2.scope", false },
        { "vte-spawn-5d0f6c0e-1a2b-4c3d-8e9f-0a1b2c3d4e5f.scope", false },
        { "dbus.service", false },
        { "snapd.service", false },
        { "", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isApplicationUnitName(c.unit), c.application) << c.unit;
    }
}

TEST(IntrospectionTest, ListsDirectChildrenAndInterfaces)
{
    const auto node = parseIntrospection(QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
        "<node>\n  <interface name=\"org.qtproject.Qt.QAction\">\n    <method name=\"trigger\"/>\n  </interface>\n"
        "  <interface name=\"org.freedesktop.DBus.Properties\"/>\n"
        "  <node name=\"MainWindow_1\"><node name=\"actions\"/></node>\n  <node name=\"MainWindow_2\"/>\n</node>\n"));
    EXPECT_EQ(node.children, (QStringList { QStringLiteral("MainWindow_1"), QStringLiteral("MainWindow_2") }));
    EXPECT_EQ(node.interfaces,
        (QStringList {
            QStringLiteral("org.qtproject.Qt.QAction"), QStringLiteral("org.freedesktop.DBus.Properties") }));
    EXPECT_TRUE(parseIntrospection(QStringLiteral("<node><node name=\"a\"></nod")).children.isEmpty());
}

} // namespace
} // namespace corvane
