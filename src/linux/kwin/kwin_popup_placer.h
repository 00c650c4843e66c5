#pragma once

#include "linux/kwin/kwin_callee.h"
#include "linux/kwin/kwin_script_loader.h"
#include "qt/popup_placer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <vector>

namespace corvane {

// Places the popup on Plasma through a KWin script: KWin puts a Wayland client's window where it
// likes, and shows it in the task manager. One script, loaded once, follows our window titled
// "Corvane" as it maps: it keeps it above, takes it out of the task manager, the pager and the
// window switcher, and asks us where it goes (Frame), again and again while it is shown; we hold
// each question until the place or size changes. Loading a script per placement is what KWin 5
// cannot take: it numbers scripts by their count, so one loaded after an unload can take the
// number, and the bus path, of one still running.
class KWinPopupPlacer final : public PopupPlacer {
public:
    // The loader outlives the placer.
    KWinPopupPlacer(KWinScriptLoader& loader, QDBusConnection bus, qint64 ownPid);
    ~KWinPopupPlacer() override;
    Q_DISABLE_COPY_MOVE(KWinPopupPlacer)

    void place(QWindow& window, const QRect& frame) override;

    // The script that places the window of pid titled title where service answers at path.
    [[nodiscard]] static QString script(const QString& service, const QString& path, qint64 pid, const QString& title);
    static const QString objectPath;
    static const QString interface;
    // A question held this long is answered with the place it has: D-Bus gives up at 25 s.
    static constexpr int holdMs = 20000;

private:
    void answer(const QDBusMessage& call, const QDBusConnection& connection);
    void answerHeld();

    KWinScriptLoader& loader_;
    QDBusConnection bus_;
    qint64 pid_;
    QRect frame_;
    quint32 serial_ = 0; // counts the places asked for; the script sends the one it has
    std::vector<QDBusMessage> held_;
    QTimer holdTimer_;
    KWinCallee callee_;
};

} // namespace corvane
