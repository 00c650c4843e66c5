#pragma once

#include "core/app_info.h"
#include "settings/app_settings.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace corvane {

class AppRowView;
class Capsule;
class IconView;

// The header line of a background group: chevron, icon, name and member count. A click, Space,
// Enter or Left/Right folds the members in or out.
class GroupHeaderButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupHeaderButton)

public:
    explicit GroupHeaderButton(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void expandRequested(bool expand);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// One group of background apps that share a parent app. The group itself is never selected,
// quit or protected: its members' rows, shown while expanded, carry all of that.
class BackgroundGroupRowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundGroupRowView)

public:
    struct Callbacks {
        std::function<void(pid_t)> onToggle;
        std::function<void(pid_t)> onQuit;
        // May be empty: the members' menu items then do nothing.
        std::function<void(pid_t)> onToggleWhitelist;
    };

    BackgroundGroupRowView(
        AppInfo app, bool isForceQuit, ResourceDisplay resourceDisplay, Callbacks callbacks, QWidget* parent = nullptr);
    ~BackgroundGroupRowView() override;

    void setApp(const AppInfo& app);
    void setForceQuit(bool isForceQuit);
    void setResourceDisplay(ResourceDisplay resourceDisplay);

    [[nodiscard]] const AppInfo& app() const { return app_; }
    [[nodiscard]] bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!isExpanded_); }

    [[nodiscard]] GroupHeaderButton* header() const { return header_; }
    // The member rows in order; empty while collapsed.
    [[nodiscard]] const std::vector<AppRowView*>& memberRows() const { return members_; }

Q_SIGNALS:
    void expansionChanged(bool expanded);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateHeader();
    void rebuildMembers();
    void updateMembers();
    void animateMembers(bool expand);
    [[nodiscard]] int memberCount() const;

    AppInfo app_;
    bool isForceQuit_;
    ResourceDisplay resourceDisplay_;
    Callbacks callbacks_;
    bool isExpanded_ = false;

    GroupHeaderButton* header_ = nullptr;
    IconView* chevron_ = nullptr;
    IconView* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* count_ = nullptr;
    Capsule* countCapsule_ = nullptr;
    QWidget* memberBox_ = nullptr;
    QVBoxLayout* memberLayout_ = nullptr;
    std::vector<AppRowView*> members_;
    QVariantAnimation* expandAnimation_ = nullptr;
};

} // namespace corvane
