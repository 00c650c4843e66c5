#include "fake_kwin.h"
#include "linux/kwin/kwin_popup_placer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace corvane {
namespace {

int argc = 1;
char name[] = "kwin_popup_placer_test";
char* argv[] = { name, nullptr };

TEST(KWinPopupPlacerScript, CarriesNamesOnlyAsStrings)
{
    const QString script
        = KWinPopupPlacer::script(QStringLiteral(":1.7"), QStringLiteral("/p"), 42, QStringLiteral("Cor\"vane\\"));
    EXPECT_TRUE(script.contains(QStringLiteral(R"(var service = ":1.7", path = "/p", )"
                                               R"(iface = "io.github.corvane.Corvane.KWinPlacement1", )"
                                               R"(pid = 42, title = "Cor\"vane\\";)")))
        << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("w.skipTaskbar = true")));
    EXPECT_TRUE(script.contains(QStringLiteral("KWin.MaximizeArea")));
}

class KWinPopupPlacerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        [[maybe_unused]] static auto* app = new QGuiApplication(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        kwinBus_ = peers_.serveAsKWin(kwin_);
        ASSERT_NE(kwinBus_, nullptr);
        window_.setTitle(QStringLiteral("Corvane"));
    }

    // What the script's callDBus asks: where the popup goes, given the last answer's serial.
    static QDBusPendingCall askFrame(QDBusConnection& from, double serial)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
            KWinPopupPlacer::objectPath, KWinPopupPlacer::interface, QStringLiteral("Frame"));
        call << serial; // a script's number arrives as a double
        return from.asyncCall(call);
    }

    static QRect frameOf(const QDBusPendingCall& answered)
    {
        const QDBusMessage reply = QDBusPendingReply<>(answered).reply();
        const QVariantList values = reply.arguments();
        if (values.size() != 5) {
            return {};
        }
        return { values[1].toInt(), values[2].toInt(), values[3].toInt(), values[4].toInt() };
    }

    static quint32 serialOf(const QDBusPendingCall& answered)
    {
        const QVariantList values = QDBusPendingReply<>(answered).reply().arguments();
        return values.isEmpty() ? 0 : values.front().toUInt();
    }

    FakeKWin kwin_ { true };
    BusPeers peers_; // outlives the connections below
    std::unique_ptr<QDBusConnection> kwinBus_;
    QWindow window_;
};

TEST_F(KWinPopupPlacerTest, LoadsOneScriptAndTellsItEachNewPlaceAsItComes)
{
    KWinScriptLoader loader(QDBusConnection::sessionBus());
    KWinPopupPlacer placer(loader, QDBusConnection::sessionBus(), 4242);

    // A script waiting before any place is known gets its answer with the first one.
    QDBusPendingCall early = askFrame(*kwinBus_, 0);
    QTest::qWait(100);
    EXPECT_FALSE(early.isFinished());

    placer.place(window_, QRect(10, 20, 360, 180));
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.isFinished() && kwin_.ran.size() == 1; }, 5000));
    EXPECT_EQ(frameOf(early), QRect(10, 20, 360, 180));
    EXPECT_TRUE(kwin_.ran.front().second.contains(QStringLiteral("title = \"Corvane\"")));

    // The same place again says nothing new: the next question waits for a change of place or
    // size, and no second script is loaded for it.
    placer.place(window_, QRect(10, 20, 360, 180));
    QDBusPendingCall waiting = askFrame(*kwinBus_, serialOf(early));
    QTest::qWait(100);
    EXPECT_FALSE(waiting.isFinished());
    placer.place(window_, QRect(10, 20, 360, 240));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.isFinished(); }, 5000));
    EXPECT_FALSE(waiting.isError()) << waiting.error().message().toStdString();
    EXPECT_EQ(frameOf(waiting), QRect(10, 20, 360, 240));

    // A newly mapped popup asks afresh and is told the current place at once.
    QDBusPendingCall fresh = askFrame(*kwinBus_, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.isFinished(); }, 5000));
    EXPECT_EQ(frameOf(fresh), QRect(10, 20, 360, 240));

    placer.place(window_, QRect(5, 5, 100, 100));
    QTest::qWait(100);
    EXPECT_EQ(kwin_.ran.size(), 1U);
    EXPECT_TRUE(kwin_.isLoaded(QStringLiteral("corvane-popup-placement")));
}

TEST_F(KWinPopupPlacerTest, TellsKWinAloneAndUnloadsItsScriptWhenGone)
{
    KWinScriptLoader loader(QDBusConnection::sessionBus());
    {
        KWinPopupPlacer placer(loader, QDBusConnection::sessionBus(), 4242);
        placer.place(window_, QRect(10, 20, 360, 180));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kwin_.ran.size() == 1; }, 5000));

        auto stranger = peers_.connect(QStringLiteral("stranger"));
        QDBusPendingCall refused = askFrame(*stranger, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return refused.isFinished(); }, 5000));
        EXPECT_EQ(refused.error().name(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return kwin_.loaded.empty(); }, 5000));
}

} // namespace
} // namespace corvane
