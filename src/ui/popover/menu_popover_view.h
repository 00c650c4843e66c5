#pragma once

#include "applist/app_list_view_model.h"
#include "core/subscription.h"
#include "settings/app_settings.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class AltModifierFilter;
class AppRowList;
class AppRowView;
class BackgroundGroupRowView;
class IconView;
class ModelCheckBox;
class QuitAllButton;
class Workspace;

// The tray popup's content: Quit All, select-all and search, the app list with its Background
// section, and the footer. It lays out and binds the model and calls it; every list decision
// is the model's. It can live inside the tray's popup window or be that window itself
// (setWindowFlags(Qt::Popup | Qt::FramelessWindowHint)): 360 wide, its height following the
// content with the list at most 400 tall.
//
// While shown it refreshes the model, polls its figures every 3 s and follows the Alt key
// into force mode; when hidden it stops both and leaves force mode.
class MenuPopoverView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuPopoverView)

public:
    // The model must be built over the same settings. With a workspace, the list also refreshes
    // when an app launches or terminates while the popup is shown.
    MenuPopoverView(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppListViewModel> viewModel,
        std::shared_ptr<Workspace> workspace = nullptr, QWidget* parent = nullptr);
    ~MenuPopoverView() override;

    [[nodiscard]] const std::shared_ptr<AppListViewModel>& viewModel() const { return viewModel_; }
    [[nodiscard]] bool isForceQuit() const { return isForceQuit_; }
    // The popup's host calls this just before it opens the popup: the search starts empty and
    // the list is read, once; showEvent reads it only when no willShow came first.
    void popoverWillShow();
    // Paint the window colour slightly translucent: only where a compositor runs, and only
    // when the host window has Qt::WA_TranslucentBackground.
    void setTranslucent(bool translucent);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    // The gear button: the owner opens the settings window.
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildLayout();
    QWidget* buildSearchField();
    QWidget* buildFooter();
    void applyColours();

    void onModelChanged(const AppListChange& change);
    void onSettingChanged(SettingKey key);
    void reloadForeground(std::optional<ListAnimation> animation);
    void reloadBackground();
    void updateControls();
    void updateListHeight();
    void setForceQuit(bool isForceQuit);
    // The footer says what Alt does, while the pointer is over the popup and Alt is up.
    void updateModifierHint();
    void stopPolling();
    void refreshIfShown();
    void followLaunchesAndTerminations(bool follow);

    AppRowView* makeForegroundRow(const AppInfo& record, QWidget* parent);
    AppRowView* makeBackgroundRow(const AppInfo& record, QWidget* parent);
    BackgroundGroupRowView* makeGroupRow(const AppInfo& record, QWidget* parent);

    void quitAll();
    void quitRecord(pid_t pid, bool fromBackground, bool force);
    void quitBackgroundMember(pid_t pid);
    // Runs a synchronous quit with a busy cursor, the pressed control drawn held down.
    // The answer to a confirmation, with the popup shown again if the alert closed it.
    bool confirmKeepingPopup(const std::function<bool()>& ask);

    // Keyboard focus through the list: foreground rows by index, then the Background section.
    struct FocusTarget {
        int foregroundIndex = -1;
        QWidget* widget = nullptr;
    };
    [[nodiscard]] std::vector<FocusTarget> focusTargets() const;
    [[nodiscard]] int currentFocusTarget(const std::vector<FocusTarget>& targets) const;
    void focusTarget(const FocusTarget& target);
    void moveFocusInList(int step);
    void focusListEntry();

    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AppListViewModel> viewModel_;
    std::shared_ptr<Workspace> workspace_;
    bool isForceQuit_ = false;
    bool isShown_ = false;
    bool opening_ = false;
    bool refreshedForShow_ = false; // popoverWillShow refreshed for the coming showEvent
    bool translucent_ = false;

    QuitAllButton* quitAllButton_ = nullptr;
    ModelCheckBox* selectAll_ = nullptr;
    QWidget* searchBox_ = nullptr;
    IconView* searchIcon_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* listContent_ = nullptr;
    AppRowList* rowList_ = nullptr;
    QWidget* backgroundSection_ = nullptr;
    QLabel* backgroundHeader_ = nullptr;
    QWidget* backgroundRows_ = nullptr;
    QVBoxLayout* backgroundLayout_ = nullptr;
    std::unordered_map<pid_t, QWidget*> backgroundWidgets_;
    // Names more than one foreground row shows: those rows add their window's title.
    std::unordered_set<std::string> sharedNames_;
    QWidget* emptyState_ = nullptr;
    IconView* emptyIcon_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* saveFailure_ = nullptr;
    QLabel* modifierHint_ = nullptr;
    bool forceByDefault_ = false;
    bool altHeld_ = false;
    bool pointerInside_ = false;
    QToolButton* settingsButton_ = nullptr;
    std::vector<QWidget*> dividers_;
    std::unique_ptr<AltModifierFilter> altFilter_;
    QPointer<QWidget> lastFocusedRow_;

    // Last, so that they end first: no notification reaches a half-destroyed view.
    Subscription modelSubscription_;
    Subscription settingsSubscription_;
    Subscription saveFailureSubscription_;
    Subscription launchedSubscription_;
    Subscription terminatedSubscription_;
    Subscription responsivenessSubscription_;
};

} // namespace corvane
