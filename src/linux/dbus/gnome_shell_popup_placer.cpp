#include "linux/dbus/gnome_shell_popup_placer.h"

#include "linux/dbus/gnome_shell_extension.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <utility>

namespace corvane {

std::unique_ptr<GnomeShellPopupPlacer> GnomeShellPopupPlacer::connectToShell(QDBusConnection bus, int timeoutMs)
{
    if (!gnome_extension::answers(bus, timeoutMs)) {
        return nullptr;
    }
    return std::unique_ptr<GnomeShellPopupPlacer>(new GnomeShellPopupPlacer(std::move(bus), timeoutMs));
}

GnomeShellPopupPlacer::GnomeShellPopupPlacer(QDBusConnection bus, int timeoutMs)
    : bus_(std::move(bus))
    , timeoutMs_(timeoutMs)
{
    retry_.setSingleShot(true);
    retry_.setInterval(retryDelay);
    connect(&retry_, &QTimer::timeout, this, &GnomeShellPopupPlacer::send);
}

void GnomeShellPopupPlacer::place(QWindow& window, const QRect& frame)
{
    (void)window;
    size_ = frame.size();
    mayRetry_ = true;
    if (inFlight_) {
        // One call at a time, the newest size last: the shell places in the order it is asked.
        sendAgain_ = true;
        return;
    }
    retry_.stop();
    send();
}

void GnomeShellPopupPlacer::send()
{
    inFlight_ = true;
    QDBusMessage call = gnome_extension::call(QStringLiteral("PlacePopup"));
    call << size_.width() << size_.height();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        inFlight_ = false;
        const QDBusPendingReply<bool> reply = *finished;
        if (std::exchange(sendAgain_, false)) {
            send();
            return;
        }
        if (reply.isError()) {
            qWarning().noquote() << "corvane: GNOME Shell did not place the popup:" << reply.error().message();
            return;
        }
        // False: the shell has no mapped window of ours yet.
        if (!reply.value() && std::exchange(mayRetry_, false)) {
            retry_.start();
        }
    });
}

} // namespace corvane
