// Keyboard use of the popup: arrows through the list, Tab through the controls, Escape, and
// typing that goes on in the search field.
#include "ui/popover/app_row_list.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/background_group_row_view.h"
#include "ui/popover/menu_popover_view.h"
#include "ui/popover/model_check_box.h"
#include "ui/popover/popover_style.h"
#include "ui/popover/quit_all_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>
#include <optional>

namespace corvane {

bool MenuPopoverView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listContent_ && event->type() == QEvent::LayoutRequest) {
        updateListHeight();
    } else if (watched == searchEdit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down) {
            moveFocusInList(1);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    } else if (watched == searchEdit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        searchBox_->update();
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<MenuPopoverView::FocusTarget> MenuPopoverView::focusTargets() const
{
    std::vector<FocusTarget> targets;
    for (int i = 0; i < rowList_->count(); ++i) {
        targets.push_back({ i, nullptr });
    }
    for (int i = 0; i < backgroundLayout_->count(); ++i) {
        QWidget* widget = backgroundLayout_->itemAt(i)->widget();
        if (!widget || widget->isHidden()) {
            continue;
        }
        if (auto* group = qobject_cast<BackgroundGroupRowView*>(widget)) {
            targets.push_back({ -1, group->header() });
            if (group->isExpanded()) {
                for (AppRowView* member : group->memberRows()) {
                    targets.push_back({ -1, member });
                }
            }
        } else {
            targets.push_back({ -1, widget });
        }
    }
    return targets;
}

int MenuPopoverView::currentFocusTarget(const std::vector<FocusTarget>& targets) const
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused) {
        return -1;
    }
    if (auto* row = qobject_cast<AppRowView*>(focused); row && row->parentWidget() == rowList_) {
        return rowList_->indexOf(row->app().pid);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].widget == focused) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void MenuPopoverView::focusTarget(const FocusTarget& target)
{
    QWidget* widget = target.widget;
    if (target.foregroundIndex >= 0) {
        widget = rowList_->ensureRow(target.foregroundIndex);
    }
    if (!widget) {
        return;
    }
    scrollArea_->ensureWidgetVisible(widget, 0, popover::listPadding);
    widget->setFocus(Qt::OtherFocusReason);
    lastFocusedRow_ = widget;
}

void MenuPopoverView::moveFocusInList(int step)
{
    const auto targets = focusTargets();
    const int current = currentFocusTarget(targets);
    if (targets.empty()) {
        return;
    }
    int next = current < 0 ? (step > 0 ? 0 : -1) : current + step;
    if (next < 0) {
        // Up from the first row goes back to the search field.
        searchEdit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    next = std::min(next, static_cast<int>(targets.size()) - 1);
    focusTarget(targets[static_cast<std::size_t>(next)]);
}

void MenuPopoverView::focusListEntry()
{
    const auto targets = focusTargets();
    if (targets.empty()) {
        return;
    }
    if (lastFocusedRow_ && lastFocusedRow_->isVisible()) {
        focusTarget({ -1, lastFocusedRow_ });
        return;
    }
    focusTarget(targets.front());
}

void MenuPopoverView::keyPressEvent(QKeyEvent* event)
{
    const auto targets = focusTargets();
    switch (event->key()) {
    case Qt::Key_Down: moveFocusInList(1); return;
    case Qt::Key_Up: moveFocusInList(-1); return;
    case Qt::Key_Home:
        if (!targets.empty()) {
            focusTarget(targets.front());
        }
        return;
    case Qt::Key_End:
        if (!targets.empty()) {
            focusTarget(targets.back());
        }
        return;
    case Qt::Key_Left: {
        // From a group's member row, back to its header.
        QWidget* focused = QApplication::focusWidget();
        for (QWidget* w = focused; w && w != this; w = w->parentWidget()) {
            if (auto* group = qobject_cast<BackgroundGroupRowView*>(w)) {
                focusTarget({ -1, group->header() });
                return;
            }
        }
        break;
    }
    case Qt::Key_Escape:
        if (!viewModel_->searchText().empty()) {
            viewModel_->setSearchText({});
            searchEdit_->setFocus(Qt::OtherFocusReason);
        } else {
            window()->close();
        }
        return;
    default: break;
    }
    // Typing anywhere in the list goes on in the search field.
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && QApplication::focusWidget() != searchEdit_) {
        searchEdit_->setFocus(Qt::OtherFocusReason);
        QApplication::sendEvent(searchEdit_, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MenuPopoverView::focusNextPrevChild(bool next)
{
    // One stop for the whole list, like any list: Tab does not walk through hundreds of rows.
    enum Stop { quitAll, selectAll, search, clear, list, settings };
    std::vector<Stop> stops;
    if (quitAllButton_->isEnabled()) {
        stops.push_back(quitAll);
    }
    stops.push_back(selectAll);
    stops.push_back(search);
    if (clearSearch_->isVisible()) {
        stops.push_back(clear);
    }
    if (!focusTargets().empty()) {
        stops.push_back(list);
    }
    stops.push_back(settings);

    QWidget* focused = QApplication::focusWidget();
    std::optional<Stop> at;
    if (focused == quitAllButton_) {
        at = quitAll;
    } else if (focused == selectAll_) {
        at = selectAll;
    } else if (focused == searchEdit_) {
        at = search;
    } else if (focused == clearSearch_) {
        at = clear;
    } else if (focused == settingsButton_) {
        at = settings;
    } else if (focused && listContent_->isAncestorOf(focused)) {
        at = list;
    }
    int index = 0;
    if (at) {
        const auto found = std::find(stops.begin(), stops.end(), *at);
        const int position = found == stops.end() ? 0 : static_cast<int>(found - stops.begin());
        const int size = static_cast<int>(stops.size());
        index = (position + (next ? 1 : size - 1)) % size;
    } else if (!next) {
        index = static_cast<int>(stops.size()) - 1;
    }
    switch (stops[static_cast<std::size_t>(index)]) {
    case quitAll: quitAllButton_->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason); break;
    case selectAll: selectAll_->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason); break;
    case search: searchEdit_->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason); break;
    case clear: clearSearch_->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason); break;
    case list: focusListEntry(); break;
    case settings: settingsButton_->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason); break;
    }
    return true;
}

} // namespace corvane
