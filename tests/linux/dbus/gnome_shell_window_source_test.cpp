// The GNOME Shell window source and popup placer against a stand-in for Corvane's extension on a
// private bus.
#include "linux/dbus/gnome_shell_popup_placer.h"
#include "linux/dbus/gnome_shell_window_source.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>
#include <QWindow>
#include <deque>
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

// A PlacePopup call as the stand-in received it.
struct PlaceCall {
    int width = 0;
    int height = 0;
    qint64 atMs = 0; // since the stand-in was made
};

// Answers as the extension does, on a thread of its own (the source's calls block the test's
// thread); records the windows it was asked to close and the popup sizes it was asked to place.
class FakeExtension final : public QDBusVirtualObject {
public:
    FakeExtension() { clock_.start(); }

    // What PlacePopup answers, call by call; false once these are used up (no such window).
    void setPlaceAnswers(std::deque<bool> answers)
    {
        std::lock_guard lock(mutex_);
        placeAnswers_ = std::move(answers);
        placed_.clear();
    }
    std::vector<PlaceCall> placeCalls()
    {
        std::lock_guard lock(mutex_);
        return placed_;
    }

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
        } else if (message.member() == QStringLiteral("PlacePopup")) {
            placed_.push_back(
                { message.arguments().value(0).toInt(), message.arguments().value(1).toInt(), clock_.elapsed() });
            const bool found = !placeAnswers_.empty() && placeAnswers_.front();
            if (!placeAnswers_.empty()) {
                placeAnswers_.pop_front();
            }
            reply << found;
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
    std::deque<bool> placeAnswers_;
    std::vector<PlaceCall> placed_;
    QElapsedTimer clock_;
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
        // A QWindow to place needs the GUI application (offscreen here).
        [[maybe_unused]] static auto* app = new QGuiApplication(argc, argv);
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
    EXPECT_EQ(GnomeShellPopupPlacer::connectToShell(QDBusConnection::sessionBus(), 300), nullptr);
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

// The shell finds no window of ours until it has mapped it: a false answer is asked once more,
// a little later, and no more than once.
TEST_F(GnomeShellWindowSourceTest, PlacesThePopupAndAsksOnceMoreWhileTheShellHasNoWindow)
{
    startShell();
    auto placer = GnomeShellPopupPlacer::connectToShell(QDBusConnection::sessionBus(), 1000);
    ASSERT_NE(placer, nullptr);
    QWindow popup;
    const struct {
        std::deque<bool> answers;
        std::size_t calls;
    } cases[] = {
        { { true }, 1 },
        { { false, true }, 2 },
        { { false, false }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answers " << c.answers.size() << ", first " << c.answers.front());
        extension_.setPlaceAnswers(c.answers);
        placer->place(popup, QRect(40, 30, 320, 480));
        ASSERT_TRUE(waitUntil([&] { return extension_.placeCalls().size() >= c.calls; }));
        // Long enough for a retry that should not come.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 4 * GnomeShellPopupPlacer::retryDelay.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const auto calls = extension_.placeCalls();
        ASSERT_EQ(calls.size(), c.calls);
        for (const auto& call : calls) {
            EXPECT_EQ(call.width, 320);
            EXPECT_EQ(call.height, 480);
        }
        if (calls.size() == 2) {
            EXPECT_GE(calls[1].atMs - calls[0].atMs, GnomeShellPopupPlacer::retryDelay.count() - 10);
        }
    }
}

// The list grows while the first call is out: the shell gets the newest size after it, not a
// stale one last.
TEST_F(GnomeShellWindowSourceTest, PlacesWithTheNewestSizeLast)
{
    startShell();
    auto placer = GnomeShellPopupPlacer::connectToShell(QDBusConnection::sessionBus(), 1000);
    ASSERT_NE(placer, nullptr);
    extension_.setPlaceAnswers({ true, true, true });
    QWindow popup;
    placer->place(popup, QRect(0, 0, 320, 100));
    placer->place(popup, QRect(0, 0, 320, 200));
    placer->place(popup, QRect(0, 0, 320, 300));
    ASSERT_TRUE(waitUntil([&] { return extension_.placeCalls().size() >= 2; }));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const auto calls = extension_.placeCalls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].height, 100);
    EXPECT_EQ(calls[1].height, 300);
}

} // namespace
} // namespace corvane
