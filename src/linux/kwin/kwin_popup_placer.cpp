#include "linux/kwin/kwin_popup_placer.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWindow>

namespace corvane {

namespace {

const QString pluginName = QStringLiteral("corvane-popup-placement");

// Plasma 5 and 6 name the window list and its signal differently. The work area is read in
// the script: Qt on Wayland does not know where the panels are.
const char* const placementScript = R"JS((function () {
    var pid = %1, title = %2, x = %3, y = %4, width = %5, height = %6;
    function place(w) {
        if (w.pid !== pid || w.caption !== title) {
            return;
        }
        w.keepAbove = true;
        w.skipTaskbar = true;
        w.skipPager = true;
        w.skipSwitcher = true;
        var area = workspace.clientArea(KWin.MaximizeArea, w);
        var left = Math.max(area.x, Math.min(x, area.x + area.width - width));
        var top = Math.max(area.y, Math.min(y, area.y + area.height - height));
        w.frameGeometry = { x: left, y: top, width: width, height: height };
    }
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; i++) {
        place(windows[i]);
    }
    (workspace.windowAdded || workspace.clientAdded).connect(place);
})();
)JS";

} // namespace

KWinPopupPlacer::KWinPopupPlacer(KWinScriptLoader& loader, qint64 ownPid)
    : loader_(loader)
    , pid_(ownPid)
{
}

QString KWinPopupPlacer::script(qint64 pid, const QString& title, const QRect& frame)
{
    // The title goes in as a JSON string: quotes or backslashes in it stay text.
    const QString quoted
        = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { title }).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(placementScript)
        .arg(pid)
        .arg(quoted.mid(1, quoted.size() - 2))
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

void KWinPopupPlacer::place(QWindow& window, const QRect& frame)
{
    // The list fills in after the window shows: only a new place or size needs KWin again. A
    // new opening is a new window, which the last script's handler is still waiting for.
    if (frame == last_ && loader_.isLoaded(pluginName)) {
        return;
    }
    last_ = frame;
    loader_.run(pluginName, script(pid_, window.title(), frame), [](bool ok, const QString& error) {
        if (!ok) {
            qWarning().noquote() << "corvane: KWin did not place the popup:" << error;
        }
    });
}

} // namespace corvane
