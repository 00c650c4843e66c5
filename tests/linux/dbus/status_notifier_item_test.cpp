#include "linux/dbus/dbus_menu_exporter.h"
#include "linux/dbus/status_notifier_item.h"
#include "linux/dbus/status_notifier_types.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace corvane {
namespace {

// A panel's StatusNotifierWatcher: remembers who registered.
class FakeWatcher final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QStringLiteral("RegisterStatusNotifierItem")) {
            registered.push_back(message.arguments().value(0).toString());
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }
    QStringList registered;
};

class StatusNotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        hostName_ = QStringLiteral("host-%1").arg(++hostCount_);
        host_
            = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, hostName_));
        ASSERT_TRUE(host_->isConnected());
        ASSERT_TRUE(host_->registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_));
        ASSERT_TRUE(host_->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

        QPixmap square(16, 16);
        square.fill(QColor(0x11, 0x22, 0x33));
        about_.setText(QStringLiteral("About Corvane"));
        separator_.setSeparator(true);
        updates_.setText(QStringLiteral("Check for Updates…"));
        updates_.setEnabled(false);
        quit_.setText(QStringLiteral("Quit_Corvane"));
        item_ = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus(), QStringLiteral("corvane"),
            QIcon(square), QStringLiteral("Corvane"), QList<QAction*> { &about_, &separator_, &updates_, &quit_ });
        ASSERT_TRUE(item_->show());
    }

    void TearDown() override
    {
        item_.reset();
        host_.reset();
        QDBusConnection::disconnectFromBus(hostName_);
    }

    // As a host asks: from its own connection, the event loop turning meanwhile.
    QDBusMessage ask(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(item_->serviceName(), path, interface, method);
        call.setArguments(args);
        return host_->call(call, QDBus::BlockWithGui, 5000);
    }

    QVariant property(const QString& path, const QString& interface, const QString& name)
    {
        const QDBusMessage reply
            = ask(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), { interface, name });
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }

    DBusMenuLayoutItem layout(uint* revision = nullptr)
    {
        const QDBusMessage reply = ask(StatusNotifierItem::menuPath, QStringLiteral("com.canonical.dbusmenu"),
            QStringLiteral("GetLayout"), { 0, -1, QStringList() });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().size() != 2) {
            return {};
        }
        if (revision) {
            *revision = reply.arguments().at(0).toUInt();
        }
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1));
    }

    static inline int hostCount_ = 0;
    QString hostName_;
    std::unique_ptr<QDBusConnection> host_;
    FakeWatcher watcher_;
    QAction about_;
    QAction separator_;
    QAction updates_;
    QAction quit_;
    std::unique_ptr<StatusNotifierItem> item_;
};

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherAndAgainWithANewOne)
{
    const QString name = item_->serviceName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher_.registered == QStringList { name }; }, 5000));
    // The panel restarts: its new watcher hears of the item too.
    ASSERT_TRUE(host_->unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(host_->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher_.registered.size() == 2; }, 5000));
    EXPECT_EQ(watcher_.registered.value(1), name);
}

TEST_F(StatusNotifierItemTest, ShowsItsIconTooltipAndMenuAsHostsReadThem)
{
    const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
    EXPECT_EQ(property(StatusNotifierItem::itemPath, sni, QStringLiteral("Id")).toString(), QStringLiteral("corvane"));
    EXPECT_EQ(
        property(StatusNotifierItem::itemPath, sni, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_FALSE(property(StatusNotifierItem::itemPath, sni, QStringLiteral("ItemIsMenu")).toBool());
    EXPECT_EQ(property(StatusNotifierItem::itemPath, sni, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
        StatusNotifierItem::menuPath);

    const auto tip = qdbus_cast<SniToolTip>(property(StatusNotifierItem::itemPath, sni, QStringLiteral("ToolTip")));
    EXPECT_EQ(tip.title, QStringLiteral("Corvane"));

    const auto pixmaps
        = qdbus_cast<SniPixmapList>(property(StatusNotifierItem::itemPath, sni, QStringLiteral("IconPixmap")));
    ASSERT_FALSE(pixmaps.isEmpty());
    for (const SniPixmap& pixmap : pixmaps) {
        ASSERT_GT(pixmap.width, 0);
        ASSERT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
        // ARGB, most significant byte first, whatever this machine's byte order.
        EXPECT_EQ(pixmap.bytes.left(4), QByteArray("\xff\x11\x22\x33", 4)) << pixmap.width;
    }
}

TEST_F(StatusNotifierItemTest, ActivateKeepsThePositionTheHostSent)
{
    QSignalSpy activated(item_.get(), &StatusNotifierItem::activated);
    QSignalSpy secondary(item_.get(), &StatusNotifierItem::secondaryActivated);
    const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
    EXPECT_EQ(ask(StatusNotifierItem::itemPath, sni, QStringLiteral("Activate"), { 1093, 777 }).type(),
        QDBusMessage::ReplyMessage);
    EXPECT_EQ(ask(StatusNotifierItem::itemPath, sni, QStringLiteral("SecondaryActivate"), { 5, 6 }).type(),
        QDBusMessage::ReplyMessage);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toPoint(), QPoint(1093, 777));
    ASSERT_EQ(secondary.size(), 1);
    EXPECT_EQ(secondary.at(0).at(0).toPoint(), QPoint(5, 6));
}

TEST_F(StatusNotifierItemTest, TheMenuListsTheActionsAndAClickTriggersAnEnabledOne)
{
    uint revision = 0;
    const DBusMenuLayoutItem root = layout(&revision);
    EXPECT_EQ(root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(root.children.size(), 4);
    EXPECT_EQ(
        root.children.at(0).properties.value(QStringLiteral("label")).toString(), QStringLiteral("About Corvane"));
    EXPECT_EQ(root.children.at(1).properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_FALSE(root.children.at(2).properties.value(QStringLiteral("enabled")).toBool());
    // An underscore of the text is doubled: a single one marks the mnemonic.
    EXPECT_EQ(
        root.children.at(3).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Quit__Corvane"));

    QSignalSpy aboutTriggered(&about_, &QAction::triggered);
    QSignalSpy updatesTriggered(&updates_, &QAction::triggered);
    const QString menu = QStringLiteral("com.canonical.dbusmenu");
    const auto click = [&](int id) {
        return ask(StatusNotifierItem::menuPath, menu, QStringLiteral("Event"),
            { id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U });
    };
    EXPECT_EQ(click(root.children.at(0).id).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(click(root.children.at(2).id).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return aboutTriggered.size() == 1; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(updatesTriggered.size(), 0) << "a disabled item acted";

    // The host hears of a change and reads it anew.
    updates_.setEnabled(true);
    uint newRevision = 0;
    EXPECT_TRUE(layout(&newRevision).children.at(2).properties.value(QStringLiteral("enabled")).toBool());
    EXPECT_GT(newRevision, revision);
    click(root.children.at(2).id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return updatesTriggered.size() == 1; }, 2000));
}

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
