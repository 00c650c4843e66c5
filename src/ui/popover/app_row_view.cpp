#include "ui/popover/app_row_view.h"

#include "qt/qt_image.h"
#include "ui/controls/capsule.h"
#include "ui/controls/elided_label.h"
#include "ui/controls/icon_view.h"
#include "ui/controls/style.h"
#include "ui/controls/symbol_icon.h"
#include "ui/popover/model_check_box.h"
#include "ui/popover/popover_style.h"

#include <QAccessible>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvane {

namespace {

// The widest common figure sets the column, so figures line up from row to row; a wider
// one still shows whole.
QWidget* makeFigure(
    QWidget* parent, const QString& symbol, QLabel*& text, const QString& objectName, const QString& typicalWidest)
{
    auto* figure = new QWidget(parent);
    figure->setObjectName(objectName);
    auto* layout = new QHBoxLayout(figure);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    auto* icon = new IconView(11, figure);
    icon->setObjectName(objectName + QStringLiteral("-symbol"));
    icon->setProperty("symbol", symbol);
    layout->addWidget(icon);
    text = new QLabel(figure);
    text->setObjectName(objectName + QStringLiteral("-text"));
    text->setFont(popover::font(*parent, popover::TextStyle::caption));
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    figure->setMinimumWidth(icon->width() + layout->spacing() + text->fontMetrics().horizontalAdvance(typicalWidest));
    return figure;
}

} // namespace

AppRowView::AppRowView(AppInfo app, bool isForceQuit, ResourceDisplay resourceDisplay, bool isWhitelisted,
    Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , app_(std::move(app))
    , isForceQuit_(isForceQuit)
    , resourceDisplay_(resourceDisplay)
    , isWhitelisted_(isWhitelisted)
    , callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("row-%1").arg(app_.pid));
    setFixedHeight(popover::rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Keyboard focus lands on the row itself, so a screen reader announces the whole row; the
    // checkbox and the quit button inside are reached through Space and Enter.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);

    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(popover::sidePadding, 0, popover::sidePadding, 0);
    layout_->setSpacing(10);

    checkBox_ = new ModelCheckBox(this);
    checkBox_->setObjectName(childName("checkbox"));
    checkBox_->setFocusPolicy(Qt::NoFocus);
    connect(checkBox_, &QCheckBox::clicked, this, [this] { requestToggle(); });
    layout_->addWidget(checkBox_);

    icon_ = new IconView(24, this);
    icon_->setObjectName(childName("icon"));
    layout_->addWidget(icon_);

    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    names->addStretch(1);
    name_ = new ElidedLabel(this);
    name_->setObjectName(childName("name"));
    name_->setFont(popover::font(*this, popover::TextStyle::body, QFont::Medium));
    names->addWidget(name_);
    windowTitle_ = new ElidedLabel(this);
    windowTitle_->setObjectName(childName("title"));
    windowTitle_->setFont(popover::font(*this, popover::TextStyle::caption));
    windowTitle_->hide();
    names->addWidget(windowTitle_);
    names->addStretch(1);
    layout_->addLayout(names, 1);
    // The labels take no pointer events: the row says the whole name when it is cut.
    connect(name_, &ElidedLabel::elidedChanged, this, &AppRowView::updateToolTip);

    buildTrailing();

    if (app_.isBackgroundApp) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.7);
        setGraphicsEffect(effect);
    }

    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setDuration(100);
    hoverAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverLevel_ = value.toReal();
        update();
    });

    name_->setText(QString::fromStdString(app_.name));
    checkBox_->setChecked(app_.isSelected);
    checkBox_->setEnabled(!isWhitelisted_);
    updateIcon();
    applyColours();
    updateTrailing();
    updateAccessibleName();
}

AppRowView::~AppRowView() = default;

QString AppRowView::childName(const char* part) const
{
    return QStringLiteral("row-%1-%2").arg(app_.pid).arg(QLatin1String(part));
}

void AppRowView::buildTrailing()
{
    cpu_ = makeFigure(this, QStringLiteral("cpu"), cpuText_, childName("cpu"), QStringLiteral("100.0%"));
    layout_->addWidget(cpu_);
    memory_
        = makeFigure(this, QStringLiteral("memorychip"), memoryText_, childName("memory"), QStringLiteral("9999 MB"));
    layout_->addWidget(memory_);

    // Where a quit stands takes the figures' place while it matters.
    status_ = new QLabel(this);
    status_->setObjectName(childName("status"));
    status_->setFont(popover::font(*this, popover::TextStyle::caption));
    status_->setTextFormat(Qt::PlainText);
    status_->hide();
    layout_->addWidget(status_);
    forceQuitButton_ = new QToolButton(this);
    forceQuitButton_->setObjectName(childName("forceQuit"));
    forceQuitButton_->setText(tr("Force Quit"));
    forceQuitButton_->setFont(popover::font(*this, popover::TextStyle::caption, QFont::Medium));
    forceQuitButton_->setFocusPolicy(Qt::NoFocus);
    forceQuitButton_->setCursor(Qt::ArrowCursor);
    forceQuitButton_->hide();
    connect(forceQuitButton_, &QToolButton::clicked, this, [this] { requestForceQuit(); });
    layout_->addWidget(forceQuitButton_);

    quitButton_ = new QToolButton(this);
    quitButton_->setObjectName(childName("quit"));
    quitButton_->setAutoRaise(true);
    quitButton_->setFocusPolicy(Qt::NoFocus);
    quitButton_->setIconSize(QSize(17, 17));
    quitButton_->setCursor(Qt::ArrowCursor);
    connect(quitButton_, &QToolButton::clicked, this, [this] { requestQuit(); });
    layout_->addWidget(quitButton_);
}

void AppRowView::setApp(const AppInfo& app)
{
    const bool nameChanged = app.name != app_.name;
    const bool iconChanged = app.icon != app_.icon;
    const bool selectionChanged = app.isSelected != app_.isSelected;
    const bool figuresChanged = app.cpuUsage != app_.cpuUsage || app.memoryMB != app_.memoryMB;
    const bool quitStateChanged = app.quitState != app_.quitState || app.isNotResponding != app_.isNotResponding;
    const bool titleChanged = app.windowTitle != app_.windowTitle;
    app_ = app;
    if (titleChanged) {
        updateWindowTitle();
    }
    if (quitStateChanged) {
        updateTrailing();
    }
    if (nameChanged) {
        name_->setText(QString::fromStdString(app_.name));
        updateToolTip();
        updateQuitButton();
    }
    if (iconChanged) {
        updateIcon();
    }
    if (selectionChanged) {
        checkBox_->setChecked(app_.isSelected);
        QAccessible::State state;
        state.checked = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
    if (figuresChanged) {
        updateFigures();
    }
    if (nameChanged || selectionChanged || figuresChanged || quitStateChanged) {
        updateAccessibleName();
    }
}

void AppRowView::setForceQuit(bool isForceQuit)
{
    if (isForceQuit == isForceQuit_) {
        return;
    }
    isForceQuit_ = isForceQuit;
    updateQuitButton();
}

void AppRowView::setResourceDisplay(ResourceDisplay resourceDisplay)
{
    if (resourceDisplay == resourceDisplay_) {
        return;
    }
    resourceDisplay_ = resourceDisplay;
    updateTrailing();
    updateAccessibleName();
}

void AppRowView::setWhitelisted(bool isWhitelisted)
{
    if (isWhitelisted == isWhitelisted_) {
        return;
    }
    isWhitelisted_ = isWhitelisted;
    checkBox_->setEnabled(!isWhitelisted_);
    updateTrailing();
    updateAccessibleName();
}

void AppRowView::setShowsWindowTitle(bool shows)
{
    if (shows == showsWindowTitle_) {
        return;
    }
    showsWindowTitle_ = shows;
    updateWindowTitle();
}

void AppRowView::updateWindowTitle()
{
    const bool shown = showsWindowTitle_ && app_.windowTitle && !app_.windowTitle->empty();
    windowTitle_->setText(shown ? QString::fromStdString(*app_.windowTitle) : QString());
    windowTitle_->setVisible(shown);
    updateToolTip();
    updateAccessibleName();
}

void AppRowView::updateToolTip()
{
    // Twenty instances of one program are told apart by their windows, and the pid says which
    // process a row is; a name cut short is given whole.
    QStringList lines;
    if (name_->isElided()) {
        lines << QString::fromStdString(app_.name);
    }
    if (!windowTitle_->text().isEmpty()) {
        lines << windowTitle_->text() << tr("Process %1").arg(app_.pid);
    }
    setToolTip(lines.join(QLatin1Char('\n')));
}

void AppRowView::updateTrailing()
{
    const bool showCpu = resourceDisplay_ == ResourceDisplay::cpuOnly || resourceDisplay_ == ResourceDisplay::both;
    const bool showMemory
        = resourceDisplay_ == ResourceDisplay::memoryOnly || resourceDisplay_ == ResourceDisplay::both;
    if (isWhitelisted_ && !badge_) {
        QColor fill = style::teal();
        fill.setAlphaF(0.12F);
        badge_ = new Capsule(fill, this);
        badge_->setObjectName(childName("protected"));
        auto* layout = new QHBoxLayout(badge_);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->setSpacing(3);
        auto* shield = new IconView(11, badge_);
        shield->setSymbol(QStringLiteral("checkmark.shield.fill"), style::teal());
        layout->addWidget(shield);
        auto* text = new QLabel(tr("Protected"), badge_);
        text->setFont(popover::font(*this, popover::TextStyle::caption2, QFont::Medium));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, style::teal());
        text->setPalette(palette);
        layout->addWidget(text);
        layout_->insertWidget(layout_->indexOf(cpu_), badge_);
    }
    if (badge_) {
        badge_->setVisible(isWhitelisted_);
    }
    const QuitState quit = isWhitelisted_ ? QuitState::none : app_.quitState;
    const bool plain = quit == QuitState::none && !app_.isNotResponding;
    cpu_->setVisible(!isWhitelisted_ && showCpu && plain);
    memory_->setVisible(!isWhitelisted_ && showMemory && plain);
    // A hang is the news until a quit is under way.
    const bool hung = !isWhitelisted_ && app_.isNotResponding && quit != QuitState::quitting;
    status_->setText(hung ? tr("Not responding") : quit == QuitState::quitting ? tr("Quitting…") : tr("Still running"));
    status_->setVisible(hung || quit != QuitState::none);
    QPalette statusPalette = status_->palette();
    statusPalette.setColor(QPalette::WindowText, hung ? style::red() : style::secondary(palette()));
    status_->setPalette(statusPalette);
    forceQuitButton_->setVisible((hung || quit == QuitState::stillRunning) && callbacks_.onForceQuit);
    quitButton_->setVisible(!isWhitelisted_);
    // No second quit while one runs; the button says so by being off.
    quitButton_->setEnabled(quit != QuitState::quitting);
    updateFigures();
    updateQuitButton();
}

void AppRowView::updateFigures()
{
    cpuText_->setText(popover::cpuText(app_.cpuUsage));
    memoryText_->setText(popover::memoryText(app_.memoryMB));
}

void AppRowView::updateQuitButton()
{
    const QString symbol = isForceQuit_ ? QStringLiteral("xmark.circle.fill") : QStringLiteral("power.circle");
    const QColor tint = isForceQuit_ ? style::red() : style::secondary(palette());
    quitButton_->setIcon(symbolIcon(symbol, tint));
    quitButton_->setProperty("symbol", symbol);
    quitButton_->setToolTip(isForceQuit_ ? tr("Force Quit") : tr("Quit"));
    const QString name = QString::fromStdString(app_.name);
    quitButton_->setAccessibleName(isForceQuit_ ? tr("Force quit %1").arg(name) : tr("Quit %1").arg(name));
    forceQuitButton_->setAccessibleName(tr("Force quit %1").arg(name));
}

void AppRowView::updateIcon()
{
    const QIcon icon = QtImage::iconOf(app_.icon);
    if (icon.isNull()) {
        icon_->setSymbol(QStringLiteral("app.fill"), style::secondary(palette()));
    } else {
        icon_->setIcon(icon);
    }
}

void AppRowView::applyColours()
{
    windowTitle_->setTextColor(style::secondary(palette()));
    for (QLabel* text : { cpuText_, memoryText_, status_ }) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, style::secondary(this->palette()));
        text->setPalette(palette);
    }
    for (QWidget* figure : { cpu_, memory_ }) {
        if (auto* symbol = figure->findChild<IconView*>()) {
            symbol->setSymbol(symbol->property("symbol").toString(), style::tertiary(palette()));
        }
    }
    checkBox_->setAccessibleName(tr("Select %1").arg(QString::fromStdString(app_.name)));
}

void AppRowView::updateAccessibleName()
{
    // Read as a screen reader user expects: name, the figures shown, then the state.
    QStringList parts { QString::fromStdString(app_.name) };
    if (!windowTitle_->text().isEmpty()) {
        parts << windowTitle_->text();
    }
    if (isWhitelisted_) {
        parts << tr("protected");
    } else {
        if (resourceDisplay_ == ResourceDisplay::cpuOnly || resourceDisplay_ == ResourceDisplay::both) {
            if (app_.cpuUsage) {
                parts << tr("CPU %1 %").arg(QString::asprintf("%.1f", *app_.cpuUsage));
            }
        }
        if (resourceDisplay_ == ResourceDisplay::memoryOnly || resourceDisplay_ == ResourceDisplay::both) {
            if (app_.memoryMB) {
                parts << tr("memory %1").arg(popover::memoryText(app_.memoryMB));
            }
        }
        parts << (app_.isSelected ? tr("selected") : tr("not selected"));
        if (app_.isNotResponding && app_.quitState != QuitState::quitting) {
            parts << tr("Not responding");
        } else if (app_.quitState == QuitState::quitting) {
            parts << tr("Quitting…");
        } else if (app_.quitState == QuitState::stillRunning) {
            parts << tr("Still running");
        }
    }
    setAccessibleName(parts.join(QStringLiteral(", ")));
    checkBox_->setAccessibleName(tr("Select %1").arg(QString::fromStdString(app_.name)));
}

void AppRowView::requestToggle()
{
    if (isWhitelisted_ || !callbacks_.onToggle) {
        return;
    }
    callbacks_.onToggle();
}

void AppRowView::requestQuit()
{
    if (!canQuit() || !callbacks_.onQuit) {
        return;
    }
    callbacks_.onQuit();
}

void AppRowView::requestForceQuit()
{
    if (isWhitelisted_ || app_.quitState == QuitState::quitting || !callbacks_.onForceQuit) {
        return;
    }
    callbacks_.onForceQuit();
}

void AppRowView::openContextMenu(const QPoint& globalPosition)
{
    // Not run in a loop of its own: the row may go (its app quits, a refresh) while the menu is
    // open, and a menu owned by the row goes with it. The action reaches the row only while it
    // is there.
    if (contextMenu_) {
        contextMenu_->close();
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("rowContextMenu"));
    QAction* action = isWhitelisted_
        ? menu->addAction(symbolIcon(QStringLiteral("shield.slash"), style::red()), tr("Remove Protection"))
        : menu->addAction(symbolIcon(QStringLiteral("shield.lefthalf.filled"), style::secondary(palette())),
            tr("Never Quit This App"));
    action->setObjectName(QStringLiteral("whitelistAction"));
    action->setProperty(
        "symbol", isWhitelisted_ ? QStringLiteral("shield.slash") : QStringLiteral("shield.lefthalf.filled"));
    if (!app_.bundleIdentifier) {
        // The never-quit list holds ids, and nothing names this app (no desktop entry, no id
        // of its own): say so rather than offer an item that does nothing.
        action->setEnabled(false);
        QAction* reason = menu->addAction(tr("Apps without a desktop entry cannot be protected"));
        reason->setObjectName(QStringLiteral("whitelistUnavailableReason"));
        reason->setEnabled(false);
    }
    connect(action, &QAction::triggered, this, [this] {
        if (callbacks_.onToggleWhitelist) {
            callbacks_.onToggleWhitelist();
        }
    });
    contextMenu_ = menu;
    menu->popup(globalPosition);
}

void AppRowView::hideEvent(QHideEvent* event)
{
    // The row leaves the list, or the popup closes: its menu does not stay on screen alone.
    if (contextMenu_) {
        contextMenu_->close();
    }
    QWidget::hideEvent(event);
}

QSize AppRowView::sizeHint() const
{
    return { QWidget::sizeHint().width(), popover::rowHeight };
}

void AppRowView::paintEvent(QPaintEvent*)
{
    if (hoverLevel_ <= 0.0 && !hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(outline, 6, 6);
    if (hoverLevel_ > 0.0) {
        painter.fillPath(path, style::primaryFill(palette(), 0.06 * hoverLevel_));
    }
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 1.5);
        painter.setPen(pen);
        painter.drawRoundedRect(outline.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

void AppRowView::setHovered(bool hovered)
{
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    hoverAnimation_->stop();
    hoverAnimation_->setStartValue(hoverLevel_);
    hoverAnimation_->setEndValue(hovered ? 1.0 : 0.0);
    hoverAnimation_->start();
}

void AppRowView::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void AppRowView::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void AppRowView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(QPoint(popover::sidePadding, height()));
    event->accept();
    openContextMenu(at);
}

void AppRowView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space: requestToggle(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete: requestQuit(); return;
    case Qt::Key_Menu: openContextMenu(mapToGlobal(QPoint(popover::sidePadding, height()))); return;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            openContextMenu(mapToGlobal(QPoint(popover::sidePadding, height())));
            return;
        }
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void AppRowView::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void AppRowView::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void AppRowView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
        updateIcon();
        updateQuitButton();
    }
    QWidget::changeEvent(event);
}

} // namespace corvane
