#include "fakes/memory_defaults_database.h"
#include "linux/dbus/kglobalaccel_shortcut_backend.h"
#include "linux/dbus/portal_shortcut_backend.h"
#include "shortcuts/defaults_global_shortcuts.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using State = ShortcutStatus::State;

constexpr KeyCombination ctrlAltQ { 12, carbon_modifiers::control | carbon_modifiers::option };
constexpr KeyCombination superF5 { 96, carbon_modifiers::command };

// A peer on the private bus that answers raw messages: the fakes see exactly what was sent.
class FakeService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    std::vector<QDBusMessage> calls;
};

// Plasma's shortcut daemon: remembers registrations and keys; keys in takenByOthers stay
// with another component.
class FakeKGlobalAccel final : public FakeService {
public:
    QSet<int> takenByOthers;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        calls.push_back(message);
        if (message.member() == QStringLiteral("setShortcut")) {
            QList<int> keys = qdbus_cast<QList<int>>(message.arguments().at(1));
            keys.removeIf([&](int key) { return takenByOthers.contains(key); });
            connection.send(message.createReply(QVariant::fromValue(keys)));
        } else if (message.member() == QStringLiteral("doRegister")) {
            connection.send(message.createReply());
        }
        return true;
    }

    std::vector<QDBusMessage> callsOf(const QString& member) const
    {
        std::vector<QDBusMessage> found;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
            [&](const QDBusMessage& call) { return call.member() == member; });
        return found;
    }
};

// The desktop portal's GlobalShortcuts: sessions, bindings (minus refusedIds) and
// Response signals on the request objects, as xdg-desktop-portal sends them.
class FakePortal final : public FakeService {
public:
    QSet<QString> refusedIds;
    bool hasGlobalShortcuts = true;
    // What CreateSession's request answers: 2 where no backend of the desktop serves it.
    uint createSessionResponse = 0;
    QString lastSession;
    QStringList sessions;
    QStringList closed;
    // Per BindShortcuts: id -> preferred trigger.
    std::vector<QMap<QString, QString>> bindings;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        calls.push_back(message);
        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties")) {
            if (hasGlobalShortcuts) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(2U))));
            } else {
                connection.send(message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("none")));
            }
            return true;
        }
        if (!hasGlobalShortcuts) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("none")));
            return true;
        }
        if (message.interface() == QStringLiteral("org.freedesktop.portal.Session")) {
            closed.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QVariantMap results;
        uint code = 0;
        if (message.member() == QStringLiteral("CreateSession")) {
            code = createSessionResponse;
            lastSession = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                              .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            sessions.append(lastSession);
            results.insert(QStringLiteral("session_handle"), lastSession);
        } else if (message.member() == QStringLiteral("BindShortcuts")) {
            QMap<QString, QString> bound;
            QList<PortalShortcut> granted;
            for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(message.arguments().at(1))) {
                bound.insert(shortcut.id, shortcut.options.value(QStringLiteral("preferred_trigger")).toString());
                if (!refusedIds.contains(shortcut.id)) {
                    granted.append({ shortcut.id,
                        { { QStringLiteral("description"), shortcut.options.value(QStringLiteral("description")) } } });
                }
            }
            bindings.push_back(bound);
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(granted));
        } else {
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        connection.send(response);
        return true;
    }
};

int argc = 1;
char name[] = "shortcut_backends_dbus_test";
char* argv[] = { name, nullptr };

class ShortcutBackendsBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { [[maybe_unused]] static auto* app = new QCoreApplication(argc, argv); }

    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        peerName_ = QStringLiteral("peer-%1").arg(++peerCount_);
        peer_
            = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, peerName_));
        ASSERT_TRUE(peer_->isConnected());
    }

    void TearDown() override
    {
        shortcuts_.reset();
        peer_.reset();
        QDBusConnection::disconnectFromBus(peerName_);
    }

    void serve(const QString& service, const QString& path, FakeService& fake)
    {
        ASSERT_TRUE(peer_->registerVirtualObject(path, &fake, QDBusConnection::SubPath));
        ASSERT_TRUE(peer_->registerService(service));
    }

    void emitFromPeer(const QString& path, const QString& interface, const QString& member, const QVariantList& args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal.setArguments(args);
        ASSERT_TRUE(peer_->send(signal));
    }

    // Round trip through the bus so that anything sent before has been delivered.
    static void flushBus()
    {
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }

    template <typename Backend, typename... Arguments> void start(Arguments... arguments)
    {
        shortcuts_ = std::make_unique<DefaultsGlobalShortcuts>(
            defaults_, std::make_unique<Backend>(QDBusConnection::sessionBus(), arguments...));
    }

    static inline int peerCount_ = 0;
    QString peerName_;
    std::unique_ptr<QDBusConnection> peer_;
    MemoryDefaultsDatabase defaults_;
    std::unique_ptr<DefaultsGlobalShortcuts> shortcuts_;
};

TEST_F(ShortcutBackendsBusTest, KGlobalAccelRegistersEachActionAndDeliversItsPresses)
{
    FakeKGlobalAccel daemon;
    serve(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"), daemon);
    start<KGlobalAccelShortcutBackend>();
    int presses = 0;
    auto subscription = shortcuts_->onKeyDown("activateMenu", [&] { ++presses; });
    shortcuts_->setCombination("activateMenu", ctrlAltQ);
    EXPECT_EQ(shortcuts_->status("activateMenu").state, State::active);
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.callsOf(QStringLiteral("setShortcut")).size() == 2; }, 5000));

    const QStringList actionId = { QStringLiteral("corvane"), QStringLiteral("activateMenu"), QStringLiteral("Corvane"),
        QStringLiteral("Show/Hide Corvane") };
    EXPECT_EQ(daemon.callsOf(QStringLiteral("doRegister")).front().arguments().at(0).toStringList(), actionId);
    const QDBusMessage set = daemon.callsOf(QStringLiteral("setShortcut")).back();
    EXPECT_EQ(set.arguments().at(0).toStringList(), actionId);
    EXPECT_EQ(qdbus_cast<QList<int>>(set.arguments().at(1)),
        QList<int> { QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Q).toCombined() });
    EXPECT_EQ(set.arguments().at(2).toUInt(), 6U) << "present, not autoloaded";

    const QString component = QStringLiteral("/component/corvane");
    const QString interface = QStringLiteral("org.kde.kglobalaccel.Component");
    const QString pressed = QStringLiteral("globalShortcutPressed");
    emitFromPeer(component, interface, pressed,
        { QStringLiteral("corvane"), QStringLiteral("activateMenu"), QVariant::fromValue(qlonglong(1)) });
    emitFromPeer(component, interface, pressed,
        { QStringLiteral("other"), QStringLiteral("activateMenu"), QVariant::fromValue(qlonglong(2)) });
    emitFromPeer(component, interface, pressed,
        { QStringLiteral("corvane"), QStringLiteral("quitAll"), QVariant::fromValue(qlonglong(3)) });
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 5000));
    flushBus();
    EXPECT_EQ(presses, 1);

    // Cleared: the daemon is told to hold no keys, and a late press does nothing.
    shortcuts_->setCombination("activateMenu", std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.callsOf(QStringLiteral("setShortcut")).size() == 3; }, 5000));
    EXPECT_TRUE(
        qdbus_cast<QList<int>>(daemon.callsOf(QStringLiteral("setShortcut")).back().arguments().at(1)).isEmpty());
    emitFromPeer(component, interface, pressed,
        { QStringLiteral("corvane"), QStringLiteral("activateMenu"), QVariant::fromValue(qlonglong(4)) });
    flushBus();
    EXPECT_EQ(presses, 1);
}

TEST_F(ShortcutBackendsBusTest, KGlobalAccelKeepingTheKeysForAnotherActionIsAConflict)
{
    FakeKGlobalAccel daemon;
    daemon.takenByOthers.insert(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Q).toCombined());
    serve(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"), daemon);
    start<KGlobalAccelShortcutBackend>();
    std::vector<std::string> changes;
    auto observation = shortcuts_->observe([&](const std::string& changed) { changes.push_back(changed); });
    shortcuts_->setCombination("quitAll", ctrlAltQ);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts_->status("quitAll").state == State::conflict; }, 5000));
    EXPECT_EQ(shortcuts_->status("quitAll").detail, "Ctrl+Alt+Q");
    EXPECT_EQ(changes.size(), 2U) << "the change, then the daemon's answer";

    shortcuts_->setCombination("quitAll", superF5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.callsOf(QStringLiteral("setShortcut")).size() >= 3; }, 5000));
    flushBus();
    EXPECT_EQ(shortcuts_->status("quitAll").state, State::active);
}

TEST_F(ShortcutBackendsBusTest, KGlobalAccelTakesOverAChangeMadeInPlasmasSettings)
{
    FakeKGlobalAccel daemon;
    serve(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"), daemon);
    start<KGlobalAccelShortcutBackend>();
    shortcuts_->setCombination("quitAll", ctrlAltQ);
    const auto changed = [&](const QString& action, QList<int> keys) {
        emitFromPeer(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
            QStringLiteral("yourShortcutGotChanged"),
            { QStringList { QStringLiteral("corvane"), action, QStringLiteral("Corvane"), QStringLiteral("Quit") },
                QVariant::fromValue(keys) });
    };
    changed(QStringLiteral("quitAll"), { QKeyCombination(Qt::MetaModifier, Qt::Key_F5).toCombined() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts_->combination("quitAll") == superF5; }, 5000));
    EXPECT_EQ(defaults_.stringForKey("shortcut.quitAll"), R"({"carbonKeyCode":96,"carbonModifiers":256})");

    // A key with no position keeps Corvane's; none at all clears it.
    changed(QStringLiteral("quitAll"), { QKeyCombination(Qt::ControlModifier, Qt::Key_Eacute).toCombined() });
    changed(QStringLiteral("quitAll"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcuts_->combination("quitAll"); }, 5000));
    EXPECT_EQ(defaults_.writeCount("shortcut.quitAll"), 3U);
}

TEST_F(ShortcutBackendsBusTest, PortalBindsInASessionAndRebindsInAFreshOneOnChange)
{
    FakePortal portal;
    serve(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"), portal);
    start<PortalShortcutBackend>();
    int presses = 0;
    auto subscription = shortcuts_->onKeyDown("activateMenu", [&] { ++presses; });
    shortcuts_->setCombination("activateMenu", ctrlAltQ);
    shortcuts_->setCombination("forceQuitAll", superF5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.bindings.size() == 1; }, 5000));
    EXPECT_EQ(portal.sessions.size(), 1) << "one session for the burst of first bindings";
    EXPECT_EQ(portal.bindings.back(),
        (QMap<QString, QString> { { QStringLiteral("activateMenu"), QStringLiteral("CTRL+ALT+q") },
            { QStringLiteral("forceQuitAll"), QStringLiteral("LOGO+F5") } }));

    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    const auto activate = [&](const QString& session, const QString& id) {
        emitFromPeer(path, interface, QStringLiteral("Activated"),
            { QVariant::fromValue(QDBusObjectPath(session)), id, QVariant::fromValue(qulonglong(1)), QVariantMap() });
    };
    const QString first = portal.lastSession;
    activate(first, QStringLiteral("activateMenu"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 5000));

    shortcuts_->setCombination("activateMenu", KeyCombination { 0, carbon_modifiers::control }); // Ctrl+A
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.bindings.size() == 2; }, 5000));
    EXPECT_NE(portal.lastSession, first);
    EXPECT_EQ(portal.closed, QStringList { first });
    EXPECT_EQ(portal.bindings.back().value(QStringLiteral("activateMenu")), QStringLiteral("CTRL+a"));
    activate(first, QStringLiteral("activateMenu")); // the closed session's
    activate(portal.lastSession, QStringLiteral("activateMenu"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, 5000));
    flushBus();
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(shortcuts_->status("activateMenu").state, State::active);
}

TEST_F(ShortcutBackendsBusTest, PortalRefusingAnIdIsAConflict)
{
    FakePortal portal;
    portal.refusedIds.insert(QStringLiteral("quitAll"));
    serve(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"), portal);
    start<PortalShortcutBackend>();
    shortcuts_->setCombination("quitAll", ctrlAltQ);
    shortcuts_->setCombination("activateMenu", superF5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts_->status("quitAll").state == State::conflict; }, 5000));
    EXPECT_EQ(shortcuts_->status("quitAll").detail, "Ctrl+Alt+Q");
    EXPECT_EQ(shortcuts_->status("activateMenu").state, State::active);
}

TEST_F(ShortcutBackendsBusTest, WithoutThePortalsGlobalShortcutsEachNameSaysWhichCommandToBind)
{
    FakePortal portal;
    portal.hasGlobalShortcuts = false;
    serve(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"), portal);
    start<PortalShortcutBackend>();
    EXPECT_EQ(shortcuts_->status("activateMenu").state, State::unset) << "not known yet";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts_->status("activateMenu").state == State::unavailable; }, 5000));
    EXPECT_NE(shortcuts_->status("activateMenu").detail.find("corvane --toggle"), std::string::npos);
    EXPECT_NE(shortcuts_->status("quitAll").detail.find("corvane --quit-selected"), std::string::npos);
    EXPECT_NE(shortcuts_->status("forceQuitAll").detail.find("corvane --force-quit-selected"), std::string::npos);
    shortcuts_->setCombination("quitAll", ctrlAltQ);
    EXPECT_EQ(shortcuts_->status("quitAll").state, State::unavailable);
    EXPECT_EQ(shortcuts_->combination("quitAll"), ctrlAltQ) << "kept for a desktop that has them";
}

// A portal that offers the interface while no backend of this desktop serves it answers every
// session with 2: that is a desktop without shortcuts, not a refusal, and the guidance says
// where this desktop binds keys.
TEST_F(ShortcutBackendsBusTest, APortalThatFailsEverySessionIsADesktopWithoutShortcuts)
{
    FakePortal portal;
    portal.createSessionResponse = 2;
    serve(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"), portal);
    start<PortalShortcutBackend>(std::string("sway"));
    shortcuts_->setCombination("quitAll", ctrlAltQ);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts_->status("quitAll").state == State::unavailable; }, 5000));
    EXPECT_NE(
        shortcuts_->status("quitAll").detail.find("bindsym <keys> exec corvane --quit-selected"), std::string::npos)
        << shortcuts_->status("quitAll").detail;
    EXPECT_EQ(shortcuts_->status("activateMenu").state, State::unavailable) << "every name, bound or not";
    shortcuts_->setCombination("activateMenu", superF5);
    flushBus();
    EXPECT_EQ(portal.sessions.size(), 1) << "no session is tried again on a portal that cannot serve one";
}

} // namespace
} // namespace corvane
