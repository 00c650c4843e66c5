#include "linux/dbus/single_instance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

// Runs under dbus-run-session: the session bus is private to this test.

namespace corvane {
namespace {

QString testApplicationId()
{
    return QStringLiteral("io.github.corvane.Test%1").arg(::getpid());
}

// A second process's view of the bus: its own connection, calling from its own thread so the
// instance's thread stays free to answer.
ForwardOutcome forwardFromAnotherClient(const QString& applicationId, InstanceRequest request)
{
    const QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    auto result
        = std::async(std::launch::async, [&] { return forwardToRunningInstance(other, applicationId, request); });
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    return result.get();
}

TEST(SingleInstanceTest, TheFirstOwnsTheNameAndHearsEveryRequestOfTheOthers)
{
    const QString id = testApplicationId();
    SingleInstance first(QDBusConnection::sessionBus(), id);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::owned);

    SingleInstance second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second")), id);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::taken);

    QSignalSpy heard(&first, &SingleInstance::requested);
    for (const auto request : { InstanceRequest::showPopup, InstanceRequest::toggle, InstanceRequest::quitSelected,
             InstanceRequest::forceQuitSelected }) {
        SCOPED_TRACE(instanceActionName(request).toStdString());
        heard.clear();
        EXPECT_EQ(forwardFromAnotherClient(id, request).result, ForwardResult::delivered);
        // Acted on after the answer, never inside the call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.count() > 0; }, 5000));
        QTest::qWait(20);
        ASSERT_EQ(heard.count(), 1);
        EXPECT_EQ(heard.at(0).at(0).value<InstanceRequest>(), request);
    }
}

TEST(SingleInstanceTest, NobodyRunningAndUnknownActionsAreSaidSo)
{
    EXPECT_EQ(forwardFromAnotherClient(QStringLiteral("io.github.corvane.Nobody"), InstanceRequest::toggle).result,
        ForwardResult::notRunning);

    const QString id = testApplicationId() + QStringLiteral("b");
    SingleInstance instance(QDBusConnection::sessionBus(), id);
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::owned);
    QSignalSpy heard(&instance, &SingleInstance::requested);
    QDBusMessage call = QDBusMessage::createMethodCall(
        id, applicationObjectPath(id), QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"));
    call << QStringLiteral("frobnicate") << QVariantList() << QVariantMap();
    const QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("raw"));
    auto reply = std::async(std::launch::async, [&] { return other.call(call, QDBus::Block, 5000); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const QDBusMessage answer = reply.get();
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    QTest::qWait(50);
    EXPECT_EQ(heard.count(), 0);
}

TEST(SingleInstanceTest, NamesAndPaths)
{
    EXPECT_EQ(applicationObjectPath(QStringLiteral("io.github.corvane.Corvane")),
        QStringLiteral("/io/github/corvane/Corvane"));
    EXPECT_EQ(applicationObjectPath(QStringLiteral("org.example.my-app")), QStringLiteral("/org/example/my_app"));
    for (const auto request : { InstanceRequest::showPopup, InstanceRequest::toggle, InstanceRequest::quitSelected,
             InstanceRequest::forceQuitSelected }) {
        EXPECT_EQ(instanceRequestFromActionName(instanceActionName(request)), request);
    }
    EXPECT_EQ(instanceRequestFromActionName(QStringLiteral("quit")), std::nullopt);
}

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
