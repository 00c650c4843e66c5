#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>

namespace corvane {

// What another `corvane` asks of the running one.
enum class InstanceRequest { showPopup, toggle, quitSelected, forceQuitSelected };

// The names under which the requests travel as org.freedesktop.Application actions; the
// desktop entry's actions use the same words.
QString instanceActionName(InstanceRequest request);
std::optional<InstanceRequest> instanceRequestFromActionName(const QString& name);

// The object path org.freedesktop.Application puts an application id at.
QString applicationObjectPath(const QString& applicationId);

// One tray program per session: the first owns the application id on the session bus and
// serves org.freedesktop.Application there; later ones hand their request over and exit.
// Only processes of the same user are heard: the requests quit applications.
class SingleInstance final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Claim {
        owned, // this process is the instance
        taken, // another process holds the name
        noBus, // no session bus: run alone, nobody can reach us
    };

    SingleInstance(QDBusConnection bus, QString applicationId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Serves the object, then asks for the name without queueing for it.
    Claim claim();

public Q_SLOTS:
    // org.freedesktop.Application; each request is acted on after the call has been answered,
    // so a confirmation dialog or a slow quit never holds the caller.
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

Q_SIGNALS:
    void requested(corvane::InstanceRequest request);

private:
    bool callerIsOurUser();
    void deliverLater(InstanceRequest request);

    QDBusConnection bus_;
    QString applicationId_;
    bool objectRegistered_ = false;
};

enum class ForwardResult { delivered, notRunning, failed };

struct ForwardOutcome {
    ForwardResult result = ForwardResult::failed;
    std::string error; // for failed: the bus's message
};

// Hands a request to the running instance and waits (briefly) for it to be taken.
ForwardOutcome forwardToRunningInstance(
    const QDBusConnection& bus, const QString& applicationId, InstanceRequest request);

} // namespace corvane
