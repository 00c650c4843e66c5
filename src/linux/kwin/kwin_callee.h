#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace corvane {

// An object of ours on the session bus that KWin scripts call (their callDBus) and nobody else
// may: a script has no other way to hand us data or to ask for it. Calls from any connection but
// the current owner of org.kde.KWin are refused.
class KWinCallee final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KWinCallee)

public:
    // Gets each call KWin makes on interface at path; it answers it (at once or later) through
    // the connection given.
    using Handler = std::function<void(const QDBusMessage& call, const QDBusConnection& connection)>;

    KWinCallee(QDBusConnection bus, QString path, QString interface, Handler handler);
    ~KWinCallee() override;

    // False when the object could not be put on the bus.
    [[nodiscard]] bool registered() const { return registered_; }
    // The unique name that owns org.kde.KWin; empty while none does.
    [[nodiscard]] const QString& kwinOwner() const { return kwinOwner_; }

Q_SIGNALS:
    // KWin came, went or restarted: the scripts it ran are gone.
    void kwinChanged(const QString& newOwner);

private:
    class Object;

    QDBusConnection bus_;
    QString path_;
    std::unique_ptr<Object> object_;
    std::unique_ptr<QObject> ownerWatcher_;
    QString kwinOwner_;
    bool registered_ = false;
};

} // namespace corvane
