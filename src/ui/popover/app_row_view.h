#pragma once

#include "core/app_info.h"
#include "settings/app_settings.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace corvane {

class ElidedLabel;
class IconView;

// One entry of the popup list: checkbox, icon, name, and either the protected badge or the
// figures and the quit button. It decides nothing; each action calls the creator's callback.
// Children are named "row-<pid>-checkbox", "-icon", "-name", "-cpu", "-memory", "-quit",
// "-protected", "-status", "-forceQuit" for tests and tools.
class AppRowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppRowView)

public:
    struct Callbacks {
        std::function<void()> onToggle;
        std::function<void()> onQuit;
        std::function<void()> onToggleWhitelist;
        // Offered while an app that was asked to quit still runs; null: not offered.
        std::function<void()> onForceQuit;
    };

    AppRowView(AppInfo app, bool isForceQuit, ResourceDisplay resourceDisplay, bool isWhitelisted, Callbacks callbacks,
        QWidget* parent = nullptr);
    ~AppRowView() override;

    // Update in place: only the parts whose value changed are touched.
    void setApp(const AppInfo& app);
    void setForceQuit(bool isForceQuit);
    void setResourceDisplay(ResourceDisplay resourceDisplay);
    void setWhitelisted(bool isWhitelisted);
    // Under the name, the window's title: set when other rows show the same name.
    void setShowsWindowTitle(bool shows);
    [[nodiscard]] bool showsWindowTitle() const { return showsWindowTitle_; }

    [[nodiscard]] const AppInfo& app() const { return app_; }
    [[nodiscard]] bool isForceQuit() const { return isForceQuit_; }
    [[nodiscard]] bool isWhitelisted() const { return isWhitelisted_; }
    [[nodiscard]] bool isHovered() const { return isHovered_; }
    // Whether a quit through this row can be asked for (a protected row offers none, a row
    // whose quit runs no second one).
    [[nodiscard]] bool canQuit() const { return !isWhitelisted_ && app_.quitState != QuitState::quitting; }

    // The keyboard and pointer paths share these.
    void requestToggle();
    void requestQuit();
    void requestForceQuit();
    // Opens the row's menu and returns at once; it closes when the row is hidden or goes.
    void openContextMenu(const QPoint& globalPosition);
    [[nodiscard]] QMenu* contextMenu() const { return contextMenu_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildTrailing();
    void updateTrailing();
    void updateFigures();
    void updateQuitButton();
    void updateIcon();
    void updateAccessibleName();
    void applyColours();
    void setHovered(bool hovered);
    void updateWindowTitle();
    void updateToolTip();
    [[nodiscard]] QString childName(const char* part) const;

    AppInfo app_;
    bool isForceQuit_;
    ResourceDisplay resourceDisplay_;
    bool isWhitelisted_;
    Callbacks callbacks_;
    bool isHovered_ = false;
    qreal hoverLevel_ = 0.0;

    QHBoxLayout* layout_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    IconView* icon_ = nullptr;
    ElidedLabel* name_ = nullptr;
    ElidedLabel* windowTitle_ = nullptr;
    bool showsWindowTitle_ = false;
    QWidget* cpu_ = nullptr;
    QLabel* cpuText_ = nullptr;
    QWidget* memory_ = nullptr;
    QLabel* memoryText_ = nullptr;
    QToolButton* quitButton_ = nullptr;
    QLabel* status_ = nullptr; // "Quitting…", "Still running"
    QToolButton* forceQuitButton_ = nullptr;
    QWidget* badge_ = nullptr;
    QVariantAnimation* hoverAnimation_ = nullptr;
    QPointer<QMenu> contextMenu_;
};

} // namespace corvane
