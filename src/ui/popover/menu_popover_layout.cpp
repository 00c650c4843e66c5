// The popup's widgets, how they are laid out, and how they are coloured from the palette.
#include "ui/controls/icon_view.h"
#include "ui/controls/style.h"
#include "ui/controls/symbol_icon.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/menu_popover_view.h"
#include "ui/popover/model_check_box.h"
#include "ui/popover/popover_style.h"
#include "ui/popover/quit_all_button.h"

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
    // Over what it can select: protected apps never hold it off, and it shows a partial
    // selection as mixed. A click selects all, or deselects all when all are.
    selectAll_->setTristate(true);
    connect(selectAll_, &QCheckBox::clicked, this,
        [this] { viewModel_->selectAll(viewModel_->selectAllState() != SelectAllState::all); });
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
    // Why the last change could not be saved; the control it came from shows the stored value.
    saveFailure_ = new QLabel(this);
    saveFailure_->setObjectName(QStringLiteral("saveFailureLabel"));
    saveFailure_->setTextFormat(Qt::PlainText);
    saveFailure_->setWordWrap(true);
    saveFailure_->setFont(popover::font(*this, popover::TextStyle::caption2));
    saveFailure_->setContentsMargins(popover::sidePadding, 6, popover::sidePadding, 0);
    saveFailure_->hide();
    column->addWidget(saveFailure_);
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
    modifierHint_ = new QLabel(footer);
    modifierHint_->setObjectName(QStringLiteral("modifierHint"));
    modifierHint_->setFont(popover::font(*this, popover::TextStyle::caption2));
    modifierHint_->hide();
    line->addWidget(modifierHint_);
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
    setTextColour(modifierHint_, style::tertiary(colours));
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
