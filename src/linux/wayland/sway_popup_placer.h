#pragma once

#include "linux/wayland/sway_ipc.h"
#include "qt/popup_placer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace corvane {

// Places the popup on sway (where SWAYSOCK is set) through its IPC, which moves any window it
// names: a floating window at an absolute position. The free area comes from the workspace's
// rectangle, which leaves out the bars.
class SwayPopupPlacer final : public QObject, public PopupPlacer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwayPopupPlacer)

public:
    SwayPopupPlacer(SwayIpc ipc, qint64 ownPid, QObject* parent = nullptr);

    [[nodiscard]] std::optional<QRect> workArea(const QRect& screenGeometry) override;
    [[nodiscard]] std::optional<bool> focused(const QWindow& window) override;
    void place(QWindow& window, const QRect& frame) override;

    // The command that floats our window titled title at frame's corner.
    [[nodiscard]] static QString command(qint64 pid, const QString& title, const QRect& frame);
    // Of get_tree's answer, whether the window of pid titled title is focused; nullopt when
    // there is no such window.
    [[nodiscard]] static std::optional<bool> windowFocused(const QByteArray& tree, qint64 pid, const QString& title);
    // Of get_workspaces' answer, the rectangle of the visible workspace on that screen.
    [[nodiscard]] static std::optional<QRect> visibleWorkspaceArea(
        const QByteArray& reply, const QRect& screenGeometry);

    // A window sway has not mapped yet matches no command: asked again this often, this long.
    static constexpr std::chrono::milliseconds retryInterval { 20 };
    static constexpr std::chrono::milliseconds retryLimit { 1500 };

private:
    void tryPlace();

    SwayIpc ipc_;
    qint64 pid_;
    QPointer<QWindow> window_;
    QRect frame_;
    QTimer retry_;
    QElapsedTimer clock_;
};

} // namespace corvane
