#include "linux/kwin/kwin_callee.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <utility>

namespace corvane {

class KWinCallee::Object final : public QDBusVirtualObject {
public:
    Object(KWinCallee& callee, QString interface, Handler handler)
        : callee_(callee)
        , interface_(std::move(interface))
        , handler_(std::move(handler))
    {
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != interface_) {
            return false;
        }
        if (callee_.kwinOwner_.isEmpty() || message.service() != callee_.kwinOwner_) {
            if (message.isReplyRequired()) {
                connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not KWin")));
            }
            return true;
        }
        handler_(message, connection);
        return true;
    }

private:
    KWinCallee& callee_;
    QString interface_;
    Handler handler_;
};

KWinCallee::KWinCallee(QDBusConnection bus, QString path, QString interface, Handler handler)
    : bus_(std::move(bus))
    , path_(std::move(path))
    , object_(std::make_unique<Object>(*this, std::move(interface), std::move(handler)))
{
    if (!bus_.isConnected() || !bus_.registerVirtualObject(path_, object_.get())) {
        return;
    }
    registered_ = true;
    const QString kwin = QStringLiteral("org.kde.KWin");
    auto watcher = std::make_unique<QDBusServiceWatcher>(kwin, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            kwinOwner_ = newOwner;
            Q_EMIT kwinChanged(newOwner);
        });
    ownerWatcher_ = std::move(watcher);
    kwinOwner_ = bus_.interface()->serviceOwner(kwin).value();
}

KWinCallee::~KWinCallee()
{
    if (registered_) {
        bus_.unregisterObject(path_);
    }
}

} // namespace corvane
