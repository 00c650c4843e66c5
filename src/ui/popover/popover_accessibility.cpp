#include "ui/popover/popover_accessibility.h"

#include "ui/controls/elided_label.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/background_group_row_view.h"

#include <QAccessibleWidget>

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

QAccessibleInterface* popoverAccessibleFactory(const QString&, QObject* object)
{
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
