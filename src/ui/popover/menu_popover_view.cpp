#include "ui/popover/menu_popover_view.h"

#include "platform/linux/qt/qt_image.h"
#include "platform/linux/qt/translations.h"
#include "platform/workspace.h"
#include "ui/controls/icon_view.h"
#include "ui/controls/style.h"
#include "ui/controls/symbol_icon.h"
#include "ui/popover/alt_modifier_filter.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/background_group_row_view.h"
#include "ui/popover/confirmations.h"
#include "ui/popover/model_check_box.h"
#include "ui/popover/popover_accessibility.h"
#include "ui/popover/popover_style.h"
#include "ui/popover/quit_all_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace corvane {

namespace {

// Arrow, page and Escape keys belong to the popup's own navigation, not to scrolling.
class ListScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Escape: event->ignore(); return;
        default: QScrollArea::keyPressEvent(event);
        }
    }
};

// A hairline across the popup, inset by the side padding.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), style::primaryFill(palette(), 0.12));
    }
};

// The search field's rounded, faintly filled box.
class SearchBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, style::primaryFill(palette(), 0.06));
        if (focusProxy() && focusProxy()->hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 8, 8);
        }
    }
};

QHBoxLayout* paddedRow(QVBoxLayout* column, int left, int top, int right, int bottom)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, top, right, bottom);
    column->addLayout(row);
    return row;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

MenuPopoverView::MenuPopoverView(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppListViewModel> viewModel,
    std::shared_ptr<Workspace> workspace, QWidget* parent)
    : QWidget(parent)
    , settings_(std::move(settings))
    , viewModel_(std::move(viewModel))
    , workspace_(std::move(workspace))
    , confirmAll_(&confirmForceQuitAll)
    , confirmOne_(&confirmForceQuit)
{
    installPopoverAccessibility();
    setObjectName(QStringLiteral("menuPopoverView"));
    setAccessibleName(tr("Corvane"));
    buildLayout();

    modelSubscription_ = viewModel_->observe([this](const AppListChange& change) { onModelChanged(change); });
    settingsSubscription_ = settings_->observe([this](SettingKey key, ChangePhase phase) {
        if (phase == ChangePhase::didChange) {
            onSettingChanged(key);
        }
    });
    if (workspace_) {
        launchedSubscription_ = workspace_->onApplicationLaunched([this](const auto&) { viewModel_->refresh(); });
        terminatedSubscription_ = workspace_->onApplicationTerminated([this](const auto&) { viewModel_->refresh(); });
    }
    reloadForeground(std::nullopt);
    reloadBackground();
    updateControls();
}

MenuPopoverView::~MenuPopoverView()
{
    modelSubscription_.reset();
    settingsSubscription_.reset();
    launchedSubscription_.reset();
    terminatedSubscription_.reset();
    if (altFilter_) {
        qApp->removeEventFilter(altFilter_.get());
    }
    stopPolling();
}

void MenuPopoverView::buildLayout()
{
    setFixedWidth(popover::popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The popup's height follows its content, also as a window of its own.
    column->setSizeConstraint(QLayout::SetFixedSize);

    quitAllButton_ = new QuitAllButton(this);
    connect(quitAllButton_, &QAbstractButton::clicked, this, &MenuPopoverView::quitAll);
    paddedRow(column, popover::sidePadding, 10, popover::sidePadding, 6)->addWidget(quitAllButton_);

    auto* bar = paddedRow(column, popover::sidePadding, 0, popover::sidePadding, 6);
    bar->setSpacing(8);
    selectAll_ = new ModelCheckBox(this);
    selectAll_->setObjectName(QStringLiteral("selectAllCheckBox"));
    selectAll_->setAccessibleName(tr("Select all"));
    selectAll_->setToolTip(tr("Select all"));
    selectAll_->setFocusPolicy(Qt::TabFocus);
    connect(selectAll_, &QCheckBox::clicked, this, [this] { viewModel_->selectAll(!selectAll_->isChecked()); });
    bar->addWidget(selectAll_);
    bar->addWidget(buildSearchField(), 1);

    auto addDivider = [this](QVBoxLayout* into, int top, int bottom) {
        auto* divider = new Divider(this);
        dividers_.push_back(divider);
        paddedRow(into, popover::sidePadding, top, popover::sidePadding, bottom)->addWidget(divider);
    };
    addDivider(column, 0, 0);

    scrollArea_ = new ListScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("appListScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->viewport()->setAutoFillBackground(false);
    scrollArea_->setAccessibleName(tr("Apps"));

    listContent_ = new QWidget(scrollArea_);
    listContent_->setObjectName(QStringLiteral("appListContent"));
    listContent_->setAutoFillBackground(false);
    auto* content = new QVBoxLayout(listContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    rowList_ = new AppRowList(
        [this](const AppInfo& record, QWidget* parent) { return makeForegroundRow(record, parent); }, listContent_);
    rowList_->setViewport(scrollArea_->viewport());
    content->addWidget(rowList_);
    connect(rowList_, &AppRowList::heightChanged, this, &MenuPopoverView::updateListHeight);
    connect(rowList_, &AppRowList::focusedRowRemoved, this, [this](int index) {
        if (rowList_->count() > 0) {
            focusTarget({ std::min(index, rowList_->count() - 1), nullptr });
        } else {
            searchEdit_->setFocus(Qt::OtherFocusReason);
        }
    });

    backgroundSection_ = new QWidget(listContent_);
    backgroundSection_->setObjectName(QStringLiteral("backgroundSection"));
    backgroundSection_->setAccessibleName(tr("Background"));
    auto* section = new QVBoxLayout(backgroundSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    addDivider(section, 4, 4);
    backgroundHeader_ = new QLabel(tr("Background").toUpper(), backgroundSection_);
    backgroundHeader_->setObjectName(QStringLiteral("backgroundHeader"));
    backgroundHeader_->setFont(popover::font(*this, popover::TextStyle::caption2, QFont::Medium));
    paddedRow(section, popover::sidePadding, 0, popover::sidePadding, 2)->addWidget(backgroundHeader_);
    backgroundRows_ = new QWidget(backgroundSection_);
    backgroundRows_->setObjectName(QStringLiteral("backgroundRows"));
    backgroundLayout_ = new QVBoxLayout(backgroundRows_);
    backgroundLayout_->setContentsMargins(0, 0, 0, 0);
    backgroundLayout_->setSpacing(0);
    section->addWidget(backgroundRows_);
    content->addWidget(backgroundSection_);
    backgroundSection_->hide();

    emptyState_ = new QWidget(listContent_);
    emptyState_->setObjectName(QStringLiteral("emptyState"));
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(0, 40, 0, 40);
    empty->setSpacing(8);
    emptyIcon_ = new IconView(24, emptyState_);
    empty->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    emptyText_ = new QLabel(tr("No apps found"), emptyState_);
    emptyText_->setObjectName(QStringLiteral("emptyStateText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyText_);
    content->addWidget(emptyState_);
    emptyState_->hide();
    content->addStretch(1);

    scrollArea_->setWidget(listContent_);
    listContent_->installEventFilter(this);
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, rowList_, &AppRowList::buildVisibleRows);
    column->addWidget(scrollArea_);

    addDivider(column, 0, 0);
    column->addWidget(buildFooter());
    applyColours();
}

QWidget* MenuPopoverView::buildSearchField()
{
    searchBox_ = new SearchBox(this);
    searchBox_->setObjectName(QStringLiteral("searchBox"));
    auto* line = new QHBoxLayout(searchBox_);
    line->setContentsMargins(8, 5, 8, 5);
    line->setSpacing(6);
    searchIcon_ = new IconView(12, searchBox_);
    line->addWidget(searchIcon_);
    searchEdit_ = new QLineEdit(searchBox_);
    searchEdit_->setObjectName(QStringLiteral("searchField"));
    searchEdit_->setFrame(false);
    searchEdit_->setPlaceholderText(tr("Search"));
    searchEdit_->setAccessibleName(tr("Search"));
    searchEdit_->setFont(popover::font(*this, popover::TextStyle::body));
    searchEdit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    searchEdit_->installEventFilter(this);
    searchBox_->setFocusProxy(searchEdit_);
    connect(searchEdit_, &QLineEdit::textEdited, this,
        [this](const QString& text) { viewModel_->setSearchText(text.toStdString()); });
    line->addWidget(searchEdit_, 1);
    clearSearch_ = new QToolButton(searchBox_);
    clearSearch_->setObjectName(QStringLiteral("clearSearchButton"));
    clearSearch_->setAutoRaise(true);
    clearSearch_->setIconSize(QSize(12, 12));
    clearSearch_->setFocusPolicy(Qt::TabFocus);
    clearSearch_->setToolTip(tr("Clear search"));
    clearSearch_->setAccessibleName(tr("Clear search"));
    clearSearch_->setCursor(Qt::ArrowCursor);
    clearSearch_->hide();
    connect(clearSearch_, &QToolButton::clicked, this, [this] {
        viewModel_->setSearchText({});
        searchEdit_->setFocus(Qt::OtherFocusReason);
    });
    line->addWidget(clearSearch_);
    return searchBox_;
}

QWidget* MenuPopoverView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(popover::sidePadding, 8, popover::sidePadding, 8);
    summary_ = new QLabel(footer);
    summary_->setObjectName(QStringLiteral("summaryLabel"));
    summary_->setFont(popover::font(*this, popover::TextStyle::caption2));
    line->addWidget(summary_);
    line->addStretch(1);
    settingsButton_ = new QToolButton(footer);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    settingsButton_->setAutoRaise(true);
    settingsButton_->setIconSize(QSize(15, 15));
    settingsButton_->setToolTip(tr("Settings"));
    settingsButton_->setAccessibleName(tr("Settings"));
    settingsButton_->setFocusPolicy(Qt::TabFocus);
    connect(settingsButton_, &QToolButton::clicked, this, &MenuPopoverView::settingsRequested);
    line->addWidget(settingsButton_);
    return footer;
}

void MenuPopoverView::applyColours()
{
    const QPalette& colours = palette();
    searchIcon_->setSymbol(QStringLiteral("magnifyingglass"), style::secondary(colours));
    clearSearch_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), style::secondary(colours)));
    settingsButton_->setIcon(symbolIcon(QStringLiteral("gear"), style::secondary(colours)));
    emptyIcon_->setSymbol(QStringLiteral("magnifyingglass"), style::tertiary(colours));
    setTextColour(emptyText_, style::secondary(colours));
    setTextColour(summary_, style::tertiary(colours));
    setTextColour(backgroundHeader_, style::tertiary(colours));
    // A slim indicator instead of the style's bar with arrows: it is what shows the list
    // scrolls, and it must not take a row's width.
    const QColor handle = style::primaryFill(colours, 0.28);
    scrollArea_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0px; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
    QPalette search = searchEdit_->palette();
    search.setColor(QPalette::Base, Qt::transparent);
    searchEdit_->setPalette(search);
}

void MenuPopoverView::setConfirmations(ConfirmAll confirmAll, ConfirmOne confirmOne)
{
    confirmAll_ = std::move(confirmAll);
    confirmOne_ = std::move(confirmOne);
}

void MenuPopoverView::setTranslucent(bool translucent)
{
    translucent_ = translucent;
    update();
}

QSize MenuPopoverView::sizeHint() const
{
    return { popover::popoverWidth, QWidget::sizeHint().height() };
}

// ---- model and settings ----

void MenuPopoverView::onModelChanged(const AppListChange& change)
{
    switch (change.property) {
    case AppListProperty::apps:
        reloadForeground(change.animation);
        updateControls();
        break;
    case AppListProperty::backgroundApps:
        reloadBackground();
        updateControls();
        break;
    case AppListProperty::searchText: {
        const QString text = QString::fromStdString(viewModel_->searchText());
        if (searchEdit_->text() != text) {
            searchEdit_->setText(text);
        }
        reloadForeground(std::nullopt);
        reloadBackground();
        updateControls();
        break;
    }
    case AppListProperty::pollingTimer: break;
    }
}

void MenuPopoverView::onSettingChanged(SettingKey key)
{
    switch (key) {
    case SettingKey::neverQuitApps:
        // Also edits from the settings window: badges and the footer follow the new list.
        viewModel_->updateWhitelistStatus();
        break;
    case SettingKey::resourceDisplay: {
        const ResourceDisplay display = settings_->resourceDisplay();
        rowList_->forEachRow([display](AppRowView& row) { row.setResourceDisplay(display); });
        for (const auto& [pid, widget] : backgroundWidgets_) {
            if (auto* row = qobject_cast<AppRowView*>(widget)) {
                row->setResourceDisplay(display);
            } else if (auto* group = qobject_cast<BackgroundGroupRowView*>(widget)) {
                group->setResourceDisplay(display);
            }
        }
        break;
    }
    case SettingKey::sortOrder: reloadForeground(std::nullopt); break;
    case SettingKey::viewBackgroundApps:
        reloadBackground();
        updateControls();
        break;
    default: break;
    }
}

void MenuPopoverView::reloadForeground(std::optional<ListAnimation> animation)
{
    auto records = viewModel_->filteredApps();
    std::optional<AppRowList::Animation> rowAnimation;
    if (isVisible() && !opening_) {
        if (animation) {
            rowAnimation
                = AppRowList::Animation { static_cast<int>(animation->duration * 1000), QEasingCurve::InOutQuad };
        } else if (static_cast<int>(records.size()) != rowList_->count()) {
            rowAnimation = AppRowList::Animation { 200, QEasingCurve::OutQuad };
        }
    }
    rowList_->setRecords(std::move(records), rowAnimation);
}

void MenuPopoverView::reloadBackground()
{
    const auto records = viewModel_->filteredBackgroundApps();
    std::unordered_map<pid_t, QWidget*> kept;
    std::vector<QWidget*> order;
    for (const AppInfo& record : records) {
        const bool isGroup = record.childProcesses.has_value();
        QWidget* widget = nullptr;
        const auto found = backgroundWidgets_.find(record.pid);
        if (found != backgroundWidgets_.end()) {
            if (isGroup) {
                if (auto* group = qobject_cast<BackgroundGroupRowView*>(found->second)) {
                    group->setApp(record);
                    group->setForceQuit(isForceQuit_);
                    widget = group;
                }
            } else if (auto* row = qobject_cast<AppRowView*>(found->second)) {
                row->setApp(record);
                row->setWhitelisted(record.isWhitelisted);
                row->setForceQuit(isForceQuit_);
                widget = row;
            }
            if (widget) {
                backgroundWidgets_.erase(found);
            }
        }
        if (!widget) {
            widget = isGroup ? static_cast<QWidget*>(makeGroupRow(record, backgroundRows_))
                             : makeBackgroundRow(record, backgroundRows_);
        }
        kept.emplace(record.pid, widget);
        order.push_back(widget);
    }
    for (const auto& [pid, widget] : backgroundWidgets_) {
        widget->hide();
        widget->deleteLater();
    }
    backgroundWidgets_ = std::move(kept);
    for (QWidget* widget : order) {
        backgroundLayout_->removeWidget(widget);
    }
    for (QWidget* widget : order) {
        backgroundLayout_->addWidget(widget);
        widget->show();
    }
    backgroundSection_->setVisible(!records.empty());
    updateListHeight();
}

void MenuPopoverView::updateControls()
{
    const auto& apps = viewModel_->apps();
    const std::size_t selected = viewModel_->selectedCount();
    quitAllButton_->setEnabled(selected > 0);
    selectAll_->setChecked(!apps.empty() && selected == apps.size());

    const auto protectedCount
        = std::count_if(apps.begin(), apps.end(), [](const AppInfo& a) { return a.isWhitelisted; });
    const auto total = static_cast<std::int64_t>(apps.size());
    summary_->setText(protectedCount == 0
            ? localizedText("apps_running_count %lld", { total })
            : localizedText("%lld apps · %lld protected", { total, static_cast<std::int64_t>(protectedCount) }));

    const bool searching = !viewModel_->searchText().empty();
    clearSearch_->setVisible(searching);
    emptyState_->setVisible(searching && rowList_->count() == 0 && backgroundWidgets_.empty());
    updateListHeight();
}

void MenuPopoverView::updateListHeight()
{
    listContent_->layout()->invalidate();
    fitListHeight();
}

void MenuPopoverView::fitListHeight()
{
    // The list grows with its content up to 400, then scrolls.
    auto* layout = listContent_->layout();
    const int wanted = std::min(layout->sizeHint().height(), popover::maxListHeight);
    if (scrollArea_->height() != wanted || scrollArea_->minimumHeight() != wanted) {
        scrollArea_->setFixedHeight(wanted);
    }
    rowList_->buildVisibleRows();
}

bool MenuPopoverView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listContent_ && event->type() == QEvent::LayoutRequest) {
        // The layout is dirty already; invalidating it here would post the next request, and
        // the popup would spin through layouts for as long as it is open.
        fitListHeight();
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

// ---- rows ----

AppRowView* MenuPopoverView::makeForegroundRow(const AppInfo& record, QWidget* parent)
{
    const pid_t pid = record.pid;
    AppRowView::Callbacks callbacks;
    callbacks.onToggle = [this, pid] { viewModel_->toggleSelection(pid); };
    callbacks.onQuit = [this, pid] { quitRecord(pid, false); };
    callbacks.onToggleWhitelist = [this, pid] { viewModel_->toggleWhitelist(pid); };
    return new AppRowView(
        record, isForceQuit_, settings_->resourceDisplay(), record.isWhitelisted, std::move(callbacks), parent);
}

AppRowView* MenuPopoverView::makeBackgroundRow(const AppInfo& record, QWidget* parent)
{
    const pid_t pid = record.pid;
    AppRowView::Callbacks callbacks;
    // Selection and protection cover only the foreground list; the model ignores these.
    callbacks.onToggle = [this, pid] { viewModel_->toggleSelection(pid); };
    callbacks.onQuit = [this, pid] { quitRecord(pid, true); };
    callbacks.onToggleWhitelist = [this, pid] { viewModel_->toggleWhitelist(pid); };
    return new AppRowView(
        record, isForceQuit_, settings_->resourceDisplay(), record.isWhitelisted, std::move(callbacks), parent);
}

BackgroundGroupRowView* MenuPopoverView::makeGroupRow(const AppInfo& record, QWidget* parent)
{
    BackgroundGroupRowView::Callbacks callbacks;
    callbacks.onToggle = [this](pid_t pid) { viewModel_->toggleSelection(pid); };
    callbacks.onQuit = [this](pid_t pid) { quitBackgroundMember(pid); };
    callbacks.onToggleWhitelist = [this](pid_t pid) { viewModel_->toggleWhitelist(pid); };
    auto* group = new BackgroundGroupRowView(record, isForceQuit_, settings_->resourceDisplay(), callbacks, parent);
    connect(group, &BackgroundGroupRowView::expansionChanged, this, &MenuPopoverView::updateListHeight);
    return group;
}

// ---- quitting ----

void MenuPopoverView::runBusy(const std::function<void()>& quit, const std::function<void(bool)>& holdPressed)
{
    // The quit blocks the event loop for up to seconds: say so before it starts.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    holdPressed(true);
    if (isVisible()) {
        window()->repaint();
    }
    QGuiApplication::sync();
    quit();
    holdPressed(false);
    QGuiApplication::restoreOverrideCursor();
}

void MenuPopoverView::quitAll()
{
    const bool force = isForceQuit_;
    if (force && !confirmAll_(static_cast<int>(viewModel_->selectedCount()), this)) {
        return;
    }
    const QPointer<QuitAllButton> button(quitAllButton_);
    runBusy([this, force] { viewModel_->quitSelected(force); },
        [button](bool held) {
            if (button) {
                button->setBusy(held);
            }
        });
}

void MenuPopoverView::quitRecord(pid_t pid, bool fromBackground)
{
    const bool force = isForceQuit_;
    QPointer<AppRowView> row;
    QString name;
    QIcon icon;
    if (fromBackground) {
        row = qobject_cast<AppRowView*>(backgroundWidgets_.count(pid) ? backgroundWidgets_.at(pid) : nullptr);
    } else {
        row = rowList_->builtRow(pid);
    }
    if (!row) {
        return;
    }
    name = QString::fromStdString(row->app().name);
    icon = QtImage::iconOf(row->app().icon);
    if (force && !confirmOne_(name, icon, this)) {
        return;
    }
    runBusy([this, pid, force] { viewModel_->quitApp(pid, force); },
        [row](bool held) {
            if (row) {
                row->setQuitInProgress(held);
            }
        });
}

void MenuPopoverView::quitBackgroundMember(pid_t pid)
{
    const bool force = isForceQuit_;
    QPointer<AppRowView> row;
    for (const auto& [groupPid, widget] : backgroundWidgets_) {
        if (auto* group = qobject_cast<BackgroundGroupRowView*>(widget)) {
            for (AppRowView* member : group->memberRows()) {
                if (member->app().pid == pid) {
                    row = member;
                }
            }
        }
    }
    auto hold = [row](bool held) {
        if (row) {
            row->setQuitInProgress(held);
        }
    };
    if (!force) {
        runBusy([this, pid] { viewModel_->quitApp(pid, false); }, hold);
        return;
    }
    // A group carries its first member's pid, so that member is named after its group.
    QString name = tr("this app");
    QIcon icon;
    bool found = false;
    for (const AppInfo& entry : viewModel_->filteredBackgroundApps()) {
        auto consider = [&](const AppInfo& record) {
            if (!found && record.pid == pid) {
                found = true;
                name = QString::fromStdString(record.name);
                icon = QtImage::iconOf(record.icon);
            }
        };
        consider(entry);
        if (entry.childProcesses) {
            for (const AppInfo& member : *entry.childProcesses) {
                consider(member);
            }
        }
    }
    if (!confirmOne_(name, icon, this)) {
        return;
    }
    runBusy([this, pid] { viewModel_->quitApp(pid, true); }, hold);
}

// ---- force mode and lifecycle ----

void MenuPopoverView::setForceQuit(bool isForceQuit)
{
    if (isForceQuit == isForceQuit_) {
        return;
    }
    isForceQuit_ = isForceQuit;
    quitAllButton_->setForceQuit(isForceQuit);
    rowList_->forEachRow([isForceQuit](AppRowView& row) { row.setForceQuit(isForceQuit); });
    for (const auto& [pid, widget] : backgroundWidgets_) {
        if (auto* row = qobject_cast<AppRowView*>(widget)) {
            row->setForceQuit(isForceQuit);
        } else if (auto* group = qobject_cast<BackgroundGroupRowView*>(widget)) {
            group->setForceQuit(isForceQuit);
        }
    }
}

void MenuPopoverView::popoverWillShow()
{
    viewModel_->refresh();
}

void MenuPopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (isShown_) {
        return;
    }
    isShown_ = true;
    // What the list holds at opening appears at once; changes while open are animated.
    opening_ = true;
    viewModel_->refresh();
    opening_ = false;
    viewModel_->startPolling(3.0);
    // Alt already held at opening counts only from its next change: nothing is read now.
    altFilter_ = std::make_unique<AltModifierFilter>([this](bool alt) { setForceQuit(alt); });
    qApp->installEventFilter(altFilter_.get());
    updateListHeight();
    searchEdit_->setFocus(Qt::PopupFocusReason);
}

void MenuPopoverView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !isShown_) {
        return;
    }
    isShown_ = false;
    stopPolling();
    if (altFilter_) {
        qApp->removeEventFilter(altFilter_.get());
        altFilter_.reset();
    }
    setForceQuit(false);
}

void MenuPopoverView::stopPolling()
{
    if (const auto timer = viewModel_->pollingTimer()) {
        timer->invalidate();
        viewModel_->setPollingTimer(nullptr);
    }
}

// ---- keyboard ----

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

// ---- looks ----

void MenuPopoverView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor background = palette().color(QPalette::Window);
    if (translucent_ && window()->testAttribute(Qt::WA_TranslucentBackground)) {
        background.setAlphaF(0.94F);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.fillRect(rect(), background);
}

void MenuPopoverView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
    }
    QWidget::changeEvent(event);
}

} // namespace corvane
