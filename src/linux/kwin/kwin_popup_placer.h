#pragma once

#include "linux/kwin/kwin_script_loader.h"
#include "qt/popup_placer.h"

#include <QString>

namespace corvane {

// Places the popup on Plasma through a KWin script: KWin puts a Wayland client's window where it
// likes, and shows it in the task manager. The script moves our window titled "Corvane" into the
// work area at the wanted place, keeps it above, and takes it out of the task manager, the pager
// and the window switcher; it also does so to a window that maps after it runs, so it may run
// before the window is up.
class KWinPopupPlacer final : public PopupPlacer {
public:
    // The loader outlives the placer.
    KWinPopupPlacer(KWinScriptLoader& loader, qint64 ownPid);

    void place(QWindow& window, const QRect& frame) override;

    // The script that places the window of pid titled title at frame (clamped into its work area).
    [[nodiscard]] static QString script(qint64 pid, const QString& title, const QRect& frame);

private:
    KWinScriptLoader& loader_;
    qint64 pid_;
    QRect last_;
};

} // namespace corvane
