#include "ui/popover/popover_accessibility.h"

#include "ui/controls/elided_label.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/background_group_row_view.h"

#include <QAccessibleApplication>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWindow>
#include <vector>

namespace corvane {

namespace {

class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(AppRowView* row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {
        addControllingSignal(QStringLiteral("destroyed()"));
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* row = static_cast<const AppRowView*>(widget());
        state.checkable = !row->isWhitelisted();
        state.checked = row->app().isSelected;
        state.selectable = true;
        state.selected = row->hasFocus();
        return state;
    }

    [[nodiscard]] QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        const auto* row = static_cast<const AppRowView*>(widget());
        if (!row->isWhitelisted()) {
            names << toggleAction() << pressAction();
        }
        names << showMenuAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        auto* row = static_cast<AppRowView*>(widget());
        if (name == toggleAction()) {
            row->requestToggle();
        } else if (name == pressAction()) {
            row->requestQuit();
        } else if (name == showMenuAction()) {
            row->openContextMenu(row->mapToGlobal(QPoint(0, row->height())));
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

class GroupHeaderAccessible final : public QAccessibleWidget {
public:
    explicit GroupHeaderAccessible(GroupHeaderButton* header)
        : QAccessibleWidget(header, QAccessible::Button)
    {
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* group = qobject_cast<const BackgroundGroupRowView*>(widget()->parentWidget());
        state.expandable = true;
        state.expanded = group && group->isExpanded();
        state.collapsed = !state.expanded;
        return state;
    }

    [[nodiscard]] QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }

    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            static_cast<GroupHeaderButton*>(widget())->click();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

// Qt leaves every Qt::Popup out of the application's children, so a screen reader walking the
// tree never finds the tray popup (a menu is found through its own events). The shown popups
// that hold the popover are added after the windows Qt lists.
class ApplicationAccessible final : public QAccessibleApplication {
public:
    [[nodiscard]] int childCount() const override
    {
        return QAccessibleApplication::childCount() + static_cast<int>(popups().size());
    }

    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const int listed = QAccessibleApplication::childCount();
        if (index < listed) {
            return QAccessibleApplication::child(index);
        }
        const auto shown = popups();
        const auto at = static_cast<std::size_t>(index - listed);
        return at < shown.size() ? QAccessible::queryAccessibleInterface(shown[at]) : nullptr;
    }

    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0 || !child) {
            return found;
        }
        const auto shown = popups();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == child->object()) {
                return QAccessibleApplication::childCount() + static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    static std::vector<QWidget*> popups()
    {
        std::vector<QWidget*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowType() == Qt::Popup && window->isVisible()
                && (window->inherits("corvane::MenuPopoverView")
                    || window->findChild<QWidget*>(QStringLiteral("menuPopoverView")))) {
                shown.push_back(window);
            }
        }
        return shown;
    }
};

QAccessibleInterface* popoverAccessibleFactory(const QString&, QObject* object)
{
    if (object && object == QCoreApplication::instance()) {
        return new ApplicationAccessible();
    }
    if (auto* row = qobject_cast<AppRowView*>(object)) {
        return new RowAccessible(row);
    }
    if (auto* header = qobject_cast<GroupHeaderButton*>(object)) {
        return new GroupHeaderAccessible(header);
    }
    if (auto* label = qobject_cast<ElidedLabel*>(object)) {
        return new QAccessibleWidget(label, QAccessible::StaticText);
    }
    if (auto* list = qobject_cast<AppRowList*>(object)) {
        return new QAccessibleWidget(list, QAccessible::List);
    }
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget && object->objectName() == QLatin1String("backgroundRows")) {
        return new QAccessibleWidget(widget, QAccessible::List);
    }
    return nullptr;
}

} // namespace

void installPopoverAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&popoverAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace corvane
