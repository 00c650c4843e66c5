#include "linux/dbus/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>
#include <unistd.h>

namespace corvane {

namespace {

constexpr const char* applicationInterface = "org.freedesktop.Application";
constexpr int forwardTimeoutMs = 5000;

} // namespace

QString instanceActionName(InstanceRequest request)
{
    switch (request) {
    case InstanceRequest::showPopup: return QStringLiteral("show");
    case InstanceRequest::toggle: return QStringLiteral("toggle");
    case InstanceRequest::quitSelected: return QStringLiteral("quit-selected");
    case InstanceRequest::forceQuitSelected: return QStringLiteral("force-quit-selected");
    }
    return {};
}

std::optional<InstanceRequest> instanceRequestFromActionName(const QString& name)
{
    for (const auto request : { InstanceRequest::showPopup, InstanceRequest::toggle, InstanceRequest::quitSelected,
             InstanceRequest::forceQuitSelected }) {
        if (name == instanceActionName(request)) {
            return request;
        }
    }
    return std::nullopt;
}

QString applicationObjectPath(const QString& applicationId)
{
    QString path = QLatin1Char('/') + applicationId;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

SingleInstance::SingleInstance(QDBusConnection bus, QString applicationId, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , applicationId_(std::move(applicationId))
{
}

SingleInstance::~SingleInstance()
{
    if (objectRegistered_) {
        bus_.unregisterObject(applicationObjectPath(applicationId_));
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!bus_.isConnected() || !bus_.interface()) {
        return Claim::noBus;
    }
    // The object first: whoever sees the name owned must find it served.
    if (!objectRegistered_) {
        objectRegistered_
            = bus_.registerObject(applicationObjectPath(applicationId_), this, QDBusConnection::ExportAllSlots);
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        applicationId_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        return Claim::noBus;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::owned : Claim::taken;
}

void SingleInstance::Activate(const QVariantMap& /*platformData*/)
{
    if (callerIsOurUser()) {
        deliverLater(InstanceRequest::showPopup);
    }
}

void SingleInstance::Open(const QStringList& /*uris*/, const QVariantMap& /*platformData*/)
{
    if (callerIsOurUser()) {
        deliverLater(InstanceRequest::showPopup);
    }
}

void SingleInstance::ActivateAction(
    const QString& actionName, const QVariantList& /*parameter*/, const QVariantMap& /*platformData*/)
{
    if (!callerIsOurUser()) {
        return;
    }
    const auto request = instanceRequestFromActionName(actionName);
    if (!request) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no action named \"%1\"").arg(actionName));
        return;
    }
    deliverLater(*request);
}

bool SingleInstance::callerIsOurUser()
{
    if (!calledFromDBus()) {
        return true;
    }
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid()) {
        return true;
    }
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only the user running Corvane may ask it"));
    return false;
}

void SingleInstance::deliverLater(InstanceRequest request)
{
    QTimer::singleShot(0, this, [this, request] { Q_EMIT requested(request); });
}

ForwardOutcome forwardToRunningInstance(
    const QDBusConnection& bus, const QString& applicationId, InstanceRequest request)
{
    if (!bus.isConnected()) {
        return { ForwardResult::notRunning, {} };
    }
    const QString path = applicationObjectPath(applicationId);
    QDBusMessage call;
    if (request == InstanceRequest::showPopup) {
        call = QDBusMessage::createMethodCall(
            applicationId, path, QLatin1String(applicationInterface), QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(
            applicationId, path, QLatin1String(applicationInterface), QStringLiteral("ActivateAction"));
        call << instanceActionName(request) << QVariantList() << QVariantMap();
    }
    // Never start a program through bus activation: only a running instance answers.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, forwardTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return { ForwardResult::delivered, {} };
    }
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return { ForwardResult::notRunning, {} };
    }
    return { ForwardResult::failed, reply.errorMessage().toStdString() };
}

} // namespace corvane
