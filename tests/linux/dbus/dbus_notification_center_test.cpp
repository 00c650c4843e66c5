#include "linux/dbus/dbus_notification_center.h"
#include "qt/translations.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

// Runs under dbus-run-session: the session bus is private to this test.

namespace corvane {
namespace {

constexpr int waitLimitMs = 5000;

struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// The smallest notification server: records each Notify call and answers with fresh ids.
class RecordingServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities { QStringLiteral("body") };
    std::vector<NotifyCall> calls;

public Q_SLOTS:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout)
    {
        calls.push_back({ app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout });
        return replaces_id != 0 ? replaces_id : ++lastId_;
    }
    QStringList GetCapabilities() { return capabilities; }
    void CloseNotification(uint) { }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action_key);

private:
    uint lastId_ = 0;
};

NotificationRequest request(std::string identifier, std::string name, std::int64_t minutes = 30, bool sound = false)
{
    return { std::move(identifier), "Corvane", "auto_quit_notification %@ %lld", { std::move(name), minutes }, sound,
        {}, {} };
}

class DBusNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session"; }

    void TearDown() override
    {
        center.reset();
        stopServer();
    }

    void startServer(QStringList capabilities = { QStringLiteral("body") })
    {
        server = std::make_unique<RecordingServer>();
        server->capabilities = std::move(capabilities);
        serverBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server")));
        ASSERT_TRUE(serverBus->registerObject(QLatin1String(DBusNotificationCenter::path), server.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(serverBus->registerService(QLatin1String(DBusNotificationCenter::service)));
    }

    void stopServer()
    {
        if (serverBus) {
            serverBus->unregisterService(QLatin1String(DBusNotificationCenter::service));
            serverBus->unregisterObject(QLatin1String(DBusNotificationCenter::path));
            serverBus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
        }
        server.reset();
    }

    // Creates the center and lets it learn the server's capabilities, when there is a server.
    void makeCenter()
    {
        center = std::make_unique<DBusNotificationCenter>(QDBusConnection::sessionBus());
        if (server) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return center->serverRendersMarkup().has_value(); }, waitLimitMs));
        }
    }

    // Adds a request and waits for the server's answer to reach the center.
    bool deliver(const NotificationRequest& notification)
    {
        QSignalSpy finished(center.get(), &DBusNotificationCenter::requestFinished);
        center->add(notification);
        if (finished.isEmpty() && !finished.wait(waitLimitMs)) {
            return false;
        }
        return finished.takeFirst().at(1).toBool();
    }

    std::unique_ptr<RecordingServer> server;
    std::unique_ptr<QDBusConnection> serverBus;
    std::unique_ptr<DBusNotificationCenter> center;
};

TEST_F(DBusNotificationCenterTest, PostsTitleTranslatedBodyAndHints)
{
    startServer();
    makeCenter();
    ASSERT_TRUE(deliver(request("autoQuit-Editor-1700000000.5", "Editor")));

    ASSERT_EQ(server->calls.size(), 1u);
    const auto& call = server->calls.front();
    EXPECT_EQ(call.appName, QStringLiteral("Corvane"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("Corvane"));
    EXPECT_EQ(call.body, QStringLiteral("Editor was quit after 30 minutes of inactivity."));
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_EQ(
        call.hints.value(QStringLiteral("desktop-entry")), QVariant(QString::fromLatin1(corvaneBundleIdentifier)));
    EXPECT_EQ(call.expireTimeout, -1);
    EXPECT_EQ(center->serverId("autoQuit-Editor-1700000000.5"), 1u);
}

TEST_F(DBusNotificationCenterTest, ARequestWithSoundCarriesNoSuppressHint)
{
    startServer();
    makeCenter();
    ASSERT_TRUE(deliver(request("with-sound", "Editor", 30, true)));
    ASSERT_EQ(server->calls.size(), 1u);
    EXPECT_FALSE(server->calls.front().hints.contains(QStringLiteral("suppress-sound")));
}

TEST_F(DBusNotificationCenterTest, TheSameIdentifierReplacesUntilTheServerClosesIt)
{
    startServer();
    makeCenter();
    ASSERT_TRUE(deliver(request("autoQuit-Editor-1", "Editor")));
    ASSERT_TRUE(deliver(request("autoQuit-Viewer-1", "Viewer")));
    ASSERT_TRUE(deliver(request("autoQuit-Editor-1", "Editor", 45)));
    ASSERT_EQ(server->calls.size(), 3u);
    EXPECT_EQ(server->calls[1].replacesId, 0u);
    EXPECT_EQ(server->calls[2].replacesId, 1u);

    Q_EMIT server->NotificationClosed(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !center->serverId("autoQuit-Editor-1").has_value(); }, waitLimitMs));
    EXPECT_EQ(center->serverId("autoQuit-Viewer-1"), 2u);
    ASSERT_TRUE(deliver(request("autoQuit-Editor-1", "Editor")));
    EXPECT_EQ(server->calls.back().replacesId, 0u);
}

struct MarkupCase {
    const char* label;
    QStringList capabilities;
    QString body;
};

class DBusNotificationMarkupTest : public DBusNotificationCenterTest,
                                   public ::testing::WithParamInterface<MarkupCase> { };

// App names are other programs' data: a server that renders markup must show them as text.
TEST_P(DBusNotificationMarkupTest, NamesAreNeverMarkup)
{
    startServer(GetParam().capabilities);
    makeCenter();
    ASSERT_TRUE(deliver(request("id", "<b>Tom & Jerry</b>", 5)));
    ASSERT_EQ(server->calls.size(), 1u);
    EXPECT_EQ(server->calls.front().body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Servers, DBusNotificationMarkupTest,
    ::testing::Values(MarkupCase { "plain", { QStringLiteral("body") },
                          QStringLiteral("<b>Tom & Jerry</b> was quit after 5 minutes of inactivity.") },
        MarkupCase { "markup", { QStringLiteral("body"), QStringLiteral("body-markup") },
            QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; was quit after 5 minutes of inactivity.") }),
    [](const auto& info) { return std::string(info.param.label); });

// Actions go out as identifier and label pairs; the one the user picks reaches its own
// notification's handler, and none after the server has closed it.
TEST_F(DBusNotificationCenterTest, AnActionTheUserPicksReachesItsHandler)
{
    startServer();
    makeCenter();
    std::vector<std::string> picked;
    NotificationRequest withAction = request("quitShortcut-notQuit", "Editor");
    withAction.actions = { { "show", "Show Apps" } };
    withAction.onAction = [&](const std::string& action) { picked.push_back(action); };
    ASSERT_TRUE(deliver(withAction));
    ASSERT_TRUE(deliver(request("autoQuit-Other", "Other")));
    ASSERT_EQ(server->calls.size(), 2u);
    EXPECT_EQ(server->calls[0].actions, (QStringList { QStringLiteral("show"), QStringLiteral("Show Apps") }));
    EXPECT_TRUE(server->calls[1].actions.isEmpty());

    Q_EMIT server->ActionInvoked(2, QStringLiteral("show")); // the other notification's id
    Q_EMIT server->ActionInvoked(1, QStringLiteral("show"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picked.empty(); }, waitLimitMs));
    EXPECT_EQ(picked, (std::vector<std::string> { "show" }));
    Q_EMIT server->NotificationClosed(1, 2);
    Q_EMIT server->ActionInvoked(1, QStringLiteral("show"));
    QTest::qWait(100);
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(DBusNotificationCenterTest, WithoutAServerNothingHappensAndNothingWaits)
{
    makeCenter();
    QSignalSpy finished(center.get(), &DBusNotificationCenter::requestFinished);
    QElapsedTimer timer;
    timer.start();
    center->add(request("autoQuit-Editor-1", "Editor"));
    EXPECT_LT(timer.elapsed(), 1000); // the call is asynchronous; a blocking one would take far longer
    ASSERT_TRUE(finished.wait(waitLimitMs));
    EXPECT_FALSE(finished.takeFirst().at(1).toBool());
    EXPECT_FALSE(center->serverId("autoQuit-Editor-1").has_value());
}

TEST_F(DBusNotificationCenterTest, WithoutABusNothingHappens)
{
    const auto noBus
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvane-bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    DBusNotificationCenter offline(noBus);
    QSignalSpy finished(&offline, &DBusNotificationCenter::requestFinished);
    offline.add(request("autoQuit-Editor-1", "Editor"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.takeFirst().at(1).toBool());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

struct TextCase {
    const char* key;
    std::vector<TextArgument> arguments;
    const char* text;
};

class LocalizedTextTest : public ::testing::TestWithParam<TextCase> { };

TEST_P(LocalizedTextTest, KeysShowTheirEnglishTextWithArgumentsInOrder)
{
    EXPECT_EQ(localizedText(GetParam().key, GetParam().arguments), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, LocalizedTextTest,
    ::testing::Values(TextCase { "auto_quit_notification %@ %lld", { std::string("Editor"), std::int64_t { 1 } },
                          "Editor was quit after 1 minute of inactivity." },
        TextCase { "auto_quit_notification %@ %lld", { std::string("Editor"), std::int64_t { 480 } },
            "Editor was quit after 480 minutes of inactivity." },
        TextCase { "apps_running_count %lld", { std::int64_t { 1 } }, "1 app running" },
        TextCase { "apps_running_count %lld", { std::int64_t { 12 } }, "12 apps running" },
        TextCase { "%lld apps · %lld protected", { std::int64_t { 7 }, std::int64_t { 2 } }, "7 apps · 2 protected" },
        TextCase { "%lld", { std::int64_t { 42 } }, "42" },
        TextCase { "version_label %@", { std::string("0.1.0") }, "Version 0.1.0" },
        TextCase { "no_entry %@ %lld", { std::string("x"), std::int64_t { -3 } }, "no_entry x -3" },
        TextCase { "Quit All", {}, "Quit All" }));

struct FormatCase {
    const char* format;
    std::vector<TextArgument> arguments;
    const char* text;
};

class FormatLocalizedTest : public ::testing::TestWithParam<FormatCase> { };

TEST_P(FormatLocalizedTest, SubstitutesOnceAndKeepsWhatHasNoArgument)
{
    EXPECT_EQ(formatLocalized(QString::fromUtf8(GetParam().format), GetParam().arguments),
        QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatLocalizedTest,
    ::testing::Values(FormatCase { "%2 before %1", { std::string("a"), std::int64_t { 2 } }, "2 before a" },
        FormatCase { "%@ and %lld, %ld, %d",
            { std::string("a"), std::int64_t { 1 }, std::int64_t { 2 }, std::int64_t { 3 } }, "a and 1, 2, 3" },
        FormatCase { "%1 was quit", { std::string("50%2 %@") }, "50%2 %@ was quit" },
        FormatCase { "%1 %2 %@ %@", { std::string("a") }, "a %2 a %@" },
        FormatCase { "100%% of %1", { std::int64_t { 9 } }, "100% of 9" },
        FormatCase { "trailing % and %x", {}, "trailing % and %x" },
        FormatCase { "%10th", { std::string("a") }, "%10th" },
        FormatCase { "%1", { std::string("caf\xc3\xa9 \xff") }, "caf\xc3\xa9 \xef\xbf\xbd" },
        FormatCase { "%1", { std::int64_t { -9223372036854775807LL - 1 } }, "-9223372036854775808" }));

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!corvane::installTranslations(app)) {
        std::fprintf(stderr, "the English catalogue is missing from the resources\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "dbus_notification_center_test.moc"
