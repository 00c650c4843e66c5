#include "fake_kwin.h"
#include "linux/kwin/kwin_window_source.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace corvane {
namespace {

int argc = 1;
char name[] = "kwin_window_source_test";
char* argv[] = { name, nullptr };

const QString reportInterface = QStringLiteral("io.github.corvane.Corvane.KWinWindows1");

TEST(KWinWindowReport, IsReadAsAListOfWindowsOrNotAtAll)
{
    struct Case {
        const char* report;
        std::optional<std::vector<KWinWindow>> expected;
    };
    const std::vector<Case> cases {
        { R"([{"id":"{a}","pid":41,"appId":"org.kde.dolphin","title":"Home — Dolphin","active":true},)"
          R"({"id":"{b}","pid":42,"appId":"qdbusviewer","title":"Qt DBus Viewer","active":false}])",
            std::vector<KWinWindow> { { "{a}", 41, "org.kde.dolphin", "Home — Dolphin", true },
                { "{b}", 42, "qdbusviewer", "Qt DBus Viewer", false } } },
        { "[]", std::vector<KWinWindow> {} },
        // No id: nothing to close it by. A pid out of range is unknown, not a signal target.
        { R"([{"pid":5,"title":"x"},{"id":"{c}","pid":-1},{"id":"{d}","pid":1e12,"title":7}])",
            std::vector<KWinWindow> { { "{c}", 0, "", "", false }, { "{d}", 0, "", "", false } } },
        { R"({"id":"{a}"})", std::nullopt },
        { "[{\"id\":", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseKWinWindows(QString::fromUtf8(c.report)), c.expected) << c.report;
    }
}

TEST(KWinWindowScripts, CarryNamesAndIdsOnlyAsStrings)
{
    const QString list = KWinWindowSource::listScript(
        QStringLiteral(":1.7\"); evil(\""), QStringLiteral("/io/github/corvane/Corvane/KWinWindows"), 4242);
    EXPECT_TRUE(list.contains(QStringLiteral(R"(var service = ":1.7\"); evil(\"", )"
                                             R"(path = "/io/github/corvane/Corvane/KWinWindows", ownPid = 4242, )"
                                             R"(popupTitle = "Corvane";)")))
        << list.toStdString();
    // Both generations of KWin's names.
    for (const char* name : { "workspace.windowList", "workspace.clientList", "workspace.windowAdded",
             "workspace.clientAdded", "workspace.windowRemoved", "workspace.clientRemoved", "workspace.windowActivated",
             "workspace.clientActivated", "workspace.activeClient" }) {
        EXPECT_TRUE(list.contains(QLatin1String(name))) << name;
    }

    const QString close = KWinWindowSource::closeScript({ "{1}", "{2\"]; evil(); [\"}", "a\\b" });
    EXPECT_TRUE(close.contains(QStringLiteral(R"(var ids = ["{1}","{2\"]; evil(); [\"}","a\\b"];)")))
        << close.toStdString();
    EXPECT_TRUE(close.contains(QStringLiteral("closeWindow()")));
}

class KWinWindowSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { [[maybe_unused]] static auto* app = new QCoreApplication(argc, argv); }

    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        kwinBus_ = peers_.serveAsKWin(kwin_);
        ASSERT_NE(kwinBus_, nullptr);
        loader_ = std::make_shared<KWinScriptLoader>(QDBusConnection::sessionBus());
    }

    void TearDown() override { loader_.reset(); }

    // What the list script's callDBus sends, from the connection from; the D-Bus error name
    // of the answer, empty when it was taken.
    static QString report(QDBusConnection& from, const char* windows)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
            KWinWindowSource::objectPath, reportInterface, QStringLiteral("Windows"));
        call << QString::fromUtf8(windows);
        QDBusPendingCall pending = from.asyncCall(call);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
        return pending.isError() ? pending.error().name() : QString();
    }

    [[nodiscard]] int runsOf(const QString& plugin) const
    {
        return static_cast<int>(std::count_if(kwin_.ran.begin(), kwin_.ran.end(),
            [&](const auto& run) { return FakeKWin::callerName(run.first) == plugin; }));
    }

    FakeKWin kwin_ { false };
    BusPeers peers_; // outlives the connections below
    std::unique_ptr<QDBusConnection> kwinBus_;
    std::shared_ptr<KWinScriptLoader> loader_;
};

const char* const twoWindows = R"([{"id":"{a}","pid":41,"appId":"org.gtk.Demo4","title":"GTK Demo","active":false},)"
                               R"({"id":"{b}","pid":42,"appId":"qdbusviewer","title":"Qt DBus Viewer","active":true}])";

TEST_F(KWinWindowSourceTest, ListsWhatKWinReportsAndFollowsItsActiveWindow)
{
    KWinWindowSource source(loader_, QDBusConnection::sessionBus(), 4242);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsOf(QStringLiteral("corvane-window-list")) == 1; }, 5000));
    // The reports are to come to this connection's own name.
    const QString quotedName = QStringLiteral("var service = \"%1\"").arg(QDBusConnection::sessionBus().baseService());
    EXPECT_TRUE(kwin_.ran.back().second.contains(quotedName));
    EXPECT_TRUE(source.isConnected());
    EXPECT_TRUE(source.windows().empty());

    QSignalSpy changed(&source, &WindowSource::windowsChanged);
    QSignalSpy activated(&source, &WindowSource::activeWindowChanged);
    EXPECT_EQ(report(*kwinBus_, twoWindows), QString());
    ASSERT_EQ(changed.count(), 1);
    auto windows = source.windows();
    ASSERT_EQ(windows.size(), 2U);
    EXPECT_EQ(windows[0].origin, WindowRecord::Origin::toplevel);
    EXPECT_EQ(windows[0].pid, 41);
    EXPECT_EQ(windows[0].appId, "org.gtk.Demo4");
    EXPECT_EQ(windows[1].title, "Qt DBus Viewer");
    EXPECT_NE(windows[0].id, windows[1].id);
    EXPECT_TRUE(windows[1].supportsDelete);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.front().front().value<std::uint32_t>(), windows[1].id);
    EXPECT_EQ(source.activeWindow(), windows[1].id);

    // Another window in front: the list is as it was, its ids too.
    EXPECT_EQ(report(*kwinBus_,
                  R"([{"id":"{a}","pid":41,"appId":"org.gtk.Demo4","title":"GTK Demo","active":true},)"
                  R"({"id":"{b}","pid":42,"appId":"qdbusviewer","title":"Qt DBus Viewer","active":false}])"),
        QString());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.back().front().value<std::uint32_t>(), windows[0].id);
    EXPECT_EQ(source.windows(), windows);

    // One gone, none in front.
    EXPECT_EQ(
        report(*kwinBus_, R"([{"id":"{b}","pid":42,"appId":"qdbusviewer","title":"Qt DBus Viewer"}])"), QString());
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(source.windows().size(), 1U);
    EXPECT_EQ(source.windows().front().id, windows[1].id);
    ASSERT_EQ(activated.count(), 3);
    EXPECT_EQ(activated.back().front().value<std::uint32_t>(), 0U);
}

TEST_F(KWinWindowSourceTest, TakesReportsFromKWinAlone)
{
    KWinWindowSource source(loader_, QDBusConnection::sessionBus(), 4242);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsOf(QStringLiteral("corvane-window-list")) == 1; }, 5000));
    ASSERT_EQ(report(*kwinBus_, twoWindows), QString());
    const auto before = source.windows();

    QSignalSpy changed(&source, &WindowSource::windowsChanged);
    auto stranger = peers_.connect(QStringLiteral("stranger"));
    EXPECT_EQ(report(*stranger, R"([{"id":"{x}","pid":1,"appId":"evil","title":"Evil","active":true}])"),
        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(source.windows(), before);

    // The name changes hands: the old owner is a stranger now, and the new KWin gets the
    // script anew.
    kwinBus_->unregisterService(QStringLiteral("org.kde.KWin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.windows().empty(); }, 5000));
    EXPECT_FALSE(source.isConnected());
    FakeKWin restarted(true);
    const auto newKWin = peers_.serveAsKWin(restarted);
    ASSERT_NE(newKWin, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !restarted.ran.empty(); }, 5000));
    EXPECT_EQ(FakeKWin::callerName(restarted.ran.front().first), QStringLiteral("corvane-window-list"));
    EXPECT_TRUE(source.isConnected());
    EXPECT_EQ(report(*kwinBus_, twoWindows), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_TRUE(source.windows().empty());
    EXPECT_EQ(report(*newKWin, twoWindows), QString());
    EXPECT_EQ(source.windows().size(), 2U);
    newKWin->unregisterService(QStringLiteral("org.kde.KWin"));
}

TEST_F(KWinWindowSourceTest, ClosesItsOwnWindowsEachThroughAScriptOfItsOwn)
{
    auto source = std::make_unique<KWinWindowSource>(loader_, QDBusConnection::sessionBus(), 4242);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsOf(QStringLiteral("corvane-window-list")) == 1; }, 5000));
    ASSERT_EQ(report(*kwinBus_, twoWindows), QString());
    const auto windows = source->windows();

    WindowRecord x11 = windows[0];
    x11.origin = WindowRecord::Origin::x11;
    WindowRecord unknown = windows[0];
    unknown.id = 999;
    EXPECT_FALSE(source->closeWindows({ x11, unknown }));
    // Two closes at once, as quitting two apps does: the second must not replace the first.
    EXPECT_TRUE(source->closeWindows({ windows[0] }));
    EXPECT_TRUE(source->closeWindows({ windows[1], x11 }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kwin_.ran.size() == 3; }, 5000));
    EXPECT_EQ(FakeKWin::callerName(kwin_.ran[1].first), QStringLiteral("corvane-close-windows-1"));
    EXPECT_TRUE(kwin_.ran[1].second.contains(QStringLiteral(R"(var ids = ["{a}"];)")))
        << kwin_.ran[1].second.toStdString();
    EXPECT_EQ(FakeKWin::callerName(kwin_.ran[2].first), QStringLiteral("corvane-close-windows-2"));
    EXPECT_TRUE(kwin_.ran[2].second.contains(QStringLiteral(R"(var ids = ["{b}"];)")));

    // Gone, the source takes its list script out of KWin; the loader, shared, stays.
    source.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !kwin_.isLoaded(QStringLiteral("corvane-window-list")); }, 5000));
    EXPECT_TRUE(kwin_.isLoaded(QStringLiteral("corvane-close-windows-2")));
}

} // namespace
} // namespace corvane
