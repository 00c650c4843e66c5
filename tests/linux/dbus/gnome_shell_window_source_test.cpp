// The GNOME Shell window source against a stand-in for Corvane's extension on a private bus.
#include "linux/dbus/gnome_shell_window_source.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

// A window as the extension sends it: (tussb).
struct WireWindow {
    qulonglong id = 0;
    uint pid = 0;
    QString appId;
    QString title;
    bool focused = false;
};
Q_DECLARE_METATYPE(WireWindow)

QDBusArgument& operator<<(QDBusArgument& argument, const WireWindow& window)
{
    argument.beginStructure();
    argument << window.id << window.pid << window.appId << window.title << window.focused;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireWindow& window)
{
    argument.beginStructure();
    argument >> window.id >> window.pid >> window.appId >> window.title >> window.focused;
    argument.endStructure();
    return argument;
}

namespace corvane {
namespace {

const QString path = QStringLiteral("/io/github/corvane/Corvane/Shell");
const QString interfaceName = QStringLiteral("io.github.corvane.Corvane.Shell1");

// Answers as the extension does, on a thread of its own (the source's calls block the test's
// thread); records the windows it was asked to close.
class FakeExtension final : public QDBusVirtualObject {
public:
    void setWindows(std::vector<ShellWindow> list)
    {
        std::lock_guard lock(mutex_);
        windows = std::move(list);
    }
    std::vector<quint64> closedWindows()
    {
        std::lock_guard lock(mutex_);
        return closed;
    }

    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        std::lock_guard lock(mutex_);
        if (message.interface() != interfaceName) {
            return false;
        }
        QDBusMessage reply = message.createReply();
        if (message.member() == QStringLiteral("Version")) {
            reply << 1U;
        } else if (message.member() == QStringLiteral("GetWindows")) {
            QList<WireWindow> list;
            for (const auto& window : windows) {
                list.push_back({ window.id, uint(window.pid), QString::fromStdString(window.appId),
                    QString::fromStdString(window.title), window.focused });
            }
            reply << QVariant::fromValue(list);
        } else if (message.member() == QStringLiteral("Close")) {
            const quint64 id = message.arguments().value(0).toULongLong();
            const bool found = std::any_of(windows.begin(), windows.end(), [id](const auto& w) { return w.id == id; });
            if (found) {
                closed.push_back(id);
            }
            reply << found;
        } else {
            return false;
        }
        return connection.send(reply);
    }

private:
    std::mutex mutex_;
    std::vector<ShellWindow> windows;
    std::vector<quint64> closed;
};

bool waitUntil(const std::function<bool()>& ready)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return ready();
}

class GnomeShellWindowSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "gnome_shell_window_source_test";
        static char* argv[] = { name, nullptr };
        [[maybe_unused]] static auto* app = new QCoreApplication(argc, argv);
        qDBusRegisterMetaType<WireWindow>();
        qDBusRegisterMetaType<QList<WireWindow>>();
    }

    void startShell()
    {
        shell_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-shell")));
        ASSERT_TRUE(shell_->isConnected()) << "run under dbus-run-session";
        extension_.moveToThread(&thread_);
        thread_.start();
        ASSERT_TRUE(shell_->registerVirtualObject(path, &extension_));
        ASSERT_TRUE(shell_->registerService(QStringLiteral("org.gnome.Shell")));
    }

    void TearDown() override
    {
        if (shell_) {
            shell_->unregisterService(QStringLiteral("org.gnome.Shell"));
            shell_->unregisterObject(path);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-shell"));
        }
        thread_.quit();
        thread_.wait();
    }

    void signal(const QString& name, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createSignal(path, interfaceName, name);
        message.setArguments(arguments);
        shell_->send(message);
    }

    QThread thread_;
    FakeExtension extension_;
    std::unique_ptr<QDBusConnection> shell_;
};

TEST_F(GnomeShellWindowSourceTest, NoSourceWhereTheExtensionDoesNotAnswer)
{
    EXPECT_EQ(GnomeShellWindowSource::connectToShell(QDBusConnection::sessionBus(), 300), nullptr);
    EXPECT_FALSE(GnomeShellWindowSource::shellRuns(QDBusConnection::sessionBus()));
}

TEST_F(GnomeShellWindowSourceTest, FollowsTheShellsWindowsAndClosesOne)
{
    std::vector<ShellWindow> shown { { 1001, 300, "foot.desktop", "~", true },
        { 1002, 301, "window:7", "untracked", false } };
    extension_.setWindows(shown);
    startShell();
    EXPECT_TRUE(GnomeShellWindowSource::shellRuns(QDBusConnection::sessionBus()));
    auto source = GnomeShellWindowSource::connectToShell(QDBusConnection::sessionBus(), 1000);
    ASSERT_NE(source, nullptr);
    auto windows = source->windows();
    ASSERT_EQ(windows.size(), 2U);
    EXPECT_EQ(windows[0].appId, "foot"); // the tracker's desktop id, without ".desktop"
    EXPECT_EQ(windows[0].pid, 300);
    EXPECT_EQ(windows[0].title, "~");
    EXPECT_EQ(windows[0].origin, WindowRecord::Origin::toplevel);
    EXPECT_EQ(windows[1].appId, ""); // a stand-in id names no app
    EXPECT_EQ(source->activeWindow(), windows[0].id);
    const std::uint32_t footId = windows[0].id;

    // A window that takes the focus before the list has it counts once the list does.
    QSignalSpy changed(source.get(), &WindowSource::windowsChanged);
    QSignalSpy active(source.get(), &WindowSource::activeWindowChanged);
    shown.push_back({ 1003, 302, "org.gtk.Demo4.desktop", "GTK Demo", true });
    extension_.setWindows(shown);
    signal(QStringLiteral("FocusChanged"), { QVariant::fromValue(qulonglong(1003)) });
    ASSERT_TRUE(waitUntil([&] { return !active.isEmpty(); }));
    EXPECT_FALSE(changed.isEmpty());
    windows = source->windows();
    ASSERT_EQ(windows.size(), 3U);
    EXPECT_EQ(windows[0].id, footId); // a kept window keeps its id
    EXPECT_EQ(active.takeFirst().at(0).toUInt(), windows[2].id);
    EXPECT_EQ(windows[2].appId, "org.gtk.Demo4");

    // Only its own windows, by the shell's id.
    WindowRecord x11 = windows[0];
    x11.origin = WindowRecord::Origin::x11;
    EXPECT_FALSE(source->closeWindows({ x11 }));
    EXPECT_TRUE(source->closeWindows({ windows[2] }));
    EXPECT_EQ(extension_.closedWindows(), (std::vector<quint64> { 1003 }));

    changed.clear();
    shown.erase(shown.begin());
    extension_.setWindows(shown);
    signal(QStringLiteral("WindowsChanged"));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(source->windows().size(), 2U);
}

} // namespace
} // namespace corvane
