#include "ui/popover/background_group_row_view.h"

#include "qt/qt_image.h"
#include "ui/controls/capsule.h"
#include "ui/controls/icon_view.h"
#include "ui/controls/style.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/popover_style.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace corvane {

GroupHeaderButton::GroupHeaderButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedHeight(popover::groupHeaderHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::ClickFocus);
}

QSize GroupHeaderButton::sizeHint() const
{
    return { layout() ? layout()->sizeHint().width() : 0, popover::groupHeaderHeight };
}

void GroupHeaderButton::paintEvent(QPaintEvent*)
{
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 6, 6);
}

void GroupHeaderButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: Q_EMIT expandRequested(false); return;
    case Qt::Key_Right: Q_EMIT expandRequested(true); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: click(); return;
    // The popup walks its list with these; a button would move among its neighbours instead.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: event->ignore(); return;
    default: QAbstractButton::keyPressEvent(event);
    }
}

BackgroundGroupRowView::BackgroundGroupRowView(
    AppInfo app, bool isForceQuit, ResourceDisplay resourceDisplay, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , app_(std::move(app))
    , isForceQuit_(isForceQuit)
    , resourceDisplay_(resourceDisplay)
    , callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("group-%1").arg(app_.pid));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new GroupHeaderButton(this);
    header_->setObjectName(QStringLiteral("group-%1-header").arg(app_.pid));
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(popover::sidePadding, 0, popover::sidePadding, 0);
    line->setSpacing(8);
    chevron_ = new IconView(12, header_);
    chevron_->setObjectName(QStringLiteral("group-%1-chevron").arg(app_.pid));
    line->addWidget(chevron_);
    icon_ = new IconView(20, header_);
    icon_->setObjectName(QStringLiteral("group-%1-icon").arg(app_.pid));
    line->addWidget(icon_);
    name_ = new QLabel(header_);
    name_->setObjectName(QStringLiteral("group-%1-name").arg(app_.pid));
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(popover::font(*this, popover::TextStyle::caption, QFont::Medium));
    line->addWidget(name_);
    countCapsule_ = new Capsule(style::primaryFill(palette(), 0.06), header_);
    auto* capsule = countCapsule_;
    auto* capsuleLayout = new QHBoxLayout(capsule);
    capsuleLayout->setContentsMargins(5, 1, 5, 1);
    count_ = new QLabel(capsule);
    count_->setObjectName(QStringLiteral("group-%1-count").arg(app_.pid));
    count_->setFont(popover::font(*this, popover::TextStyle::caption2));
    capsuleLayout->addWidget(count_);
    line->addWidget(capsule);
    line->addStretch(1);
    column->addWidget(header_);
    connect(header_, &QAbstractButton::clicked, this, &BackgroundGroupRowView::toggleExpanded);
    connect(header_, &GroupHeaderButton::expandRequested, this, &BackgroundGroupRowView::setExpanded);

    memberBox_ = new QWidget(this);
    memberBox_->setObjectName(QStringLiteral("group-%1-members").arg(app_.pid));
    memberLayout_ = new QVBoxLayout(memberBox_);
    memberLayout_->setContentsMargins(popover::memberIndent, 0, 0, 0);
    memberLayout_->setSpacing(0);
    memberBox_->hide();
    column->addWidget(memberBox_);

    expandAnimation_ = new QVariantAnimation(this);
    expandAnimation_->setDuration(150);
    expandAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(expandAnimation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { memberBox_->setMaximumHeight(value.toInt()); });
    connect(expandAnimation_, &QVariantAnimation::finished, this, [this] {
        if (!isExpanded_) {
            memberBox_->hide();
            rebuildMembers();
        }
        memberBox_->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    updateHeader();
}

BackgroundGroupRowView::~BackgroundGroupRowView() = default;

int BackgroundGroupRowView::memberCount() const
{
    return app_.childProcesses ? static_cast<int>(app_.childProcesses->size()) : 0;
}

void BackgroundGroupRowView::updateHeader()
{
    const QPalette& colours = palette();
    chevron_->setSymbol(
        isExpanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), style::tertiary(colours));
    const QIcon icon = QtImage::iconOf(app_.icon);
    if (icon.isNull()) {
        icon_->setSymbol(QStringLiteral("gearshape.2.fill"), style::tertiary(colours));
    } else {
        icon_->setIcon(icon);
    }
    const QString name = QString::fromStdString(app_.name);
    name_->setText(name);
    // Labels inside a button draw in the button's text role.
    QPalette namePalette = name_->palette();
    namePalette.setColor(QPalette::WindowText, style::secondary(colours));
    namePalette.setColor(QPalette::ButtonText, style::secondary(colours));
    name_->setPalette(namePalette);
    count_->setText(QCoreApplication::translate("corvane", "%lld", nullptr, memberCount()));
    countCapsule_->setFill(style::primaryFill(colours, 0.06));
    QPalette countPalette = count_->palette();
    countPalette.setColor(QPalette::WindowText, style::tertiary(colours));
    countPalette.setColor(QPalette::ButtonText, style::tertiary(colours));
    count_->setPalette(countPalette);
    header_->setAccessibleName(tr("%1, %n background apps, %2", nullptr, memberCount())
                                   .arg(name, isExpanded_ ? tr("expanded") : tr("collapsed")));
}

void BackgroundGroupRowView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateHeader();
    }
    QWidget::changeEvent(event);
}

void BackgroundGroupRowView::setApp(const AppInfo& app)
{
    app_ = app;
    updateHeader();
    if (isExpanded_) {
        updateMembers();
    }
}

void BackgroundGroupRowView::setForceQuit(bool isForceQuit)
{
    isForceQuit_ = isForceQuit;
    for (AppRowView* row : members_) {
        row->setForceQuit(isForceQuit);
    }
}

void BackgroundGroupRowView::setResourceDisplay(ResourceDisplay resourceDisplay)
{
    resourceDisplay_ = resourceDisplay;
    for (AppRowView* row : members_) {
        row->setResourceDisplay(resourceDisplay);
    }
}

void BackgroundGroupRowView::setExpanded(bool expanded)
{
    if (expanded == isExpanded_) {
        return;
    }
    isExpanded_ = expanded;
    updateHeader();
    if (expanded) {
        updateMembers();
    }
    animateMembers(expanded);
    Q_EMIT expansionChanged(expanded);
}

void BackgroundGroupRowView::animateMembers(bool expand)
{
    const int current = memberBox_->isVisible() ? memberBox_->height() : 0;
    const int target = expand ? memberBox_->sizeHint().height() : 0;
    expandAnimation_->stop();
    memberBox_->setMaximumHeight(current);
    memberBox_->setVisible(true);
    expandAnimation_->setStartValue(current);
    expandAnimation_->setEndValue(target);
    expandAnimation_->start();
}

void BackgroundGroupRowView::rebuildMembers()
{
    for (AppRowView* row : members_) {
        row->hide();
        row->deleteLater();
    }
    members_.clear();
}

void BackgroundGroupRowView::updateMembers()
{
    // Rows are keyed by pid: a member that stays keeps its row (and its hover); the order
    // follows the group's record.
    std::vector<AppRowView*> kept;
    std::vector<AppRowView*> old = members_;
    const std::vector<AppInfo> noMembers;
    const auto& records = app_.childProcesses ? *app_.childProcesses : noMembers;
    for (const AppInfo& member : records) {
        const auto found = std::find_if(
            old.begin(), old.end(), [&member](const AppRowView* row) { return row && row->app().pid == member.pid; });
        AppRowView* row = nullptr;
        if (found != old.end()) {
            row = *found;
            *found = nullptr;
            row->setApp(member);
            row->setWhitelisted(member.isWhitelisted);
            row->setForceQuit(isForceQuit_);
            row->setResourceDisplay(resourceDisplay_);
        } else {
            const pid_t pid = member.pid;
            AppRowView::Callbacks callbacks;
            callbacks.onToggle = [this, pid] {
                if (callbacks_.onToggle) {
                    callbacks_.onToggle(pid);
                }
            };
            callbacks.onQuit = [this, pid] {
                if (callbacks_.onQuit) {
                    callbacks_.onQuit(pid);
                }
            };
            callbacks.onToggleWhitelist = [this, pid] {
                if (callbacks_.onToggleWhitelist) {
                    callbacks_.onToggleWhitelist(pid);
                }
            };
            row = new AppRowView(
                member, isForceQuit_, resourceDisplay_, member.isWhitelisted, std::move(callbacks), memberBox_);
        }
        kept.push_back(row);
    }
    for (AppRowView* row : old) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    for (AppRowView* row : kept) {
        memberLayout_->removeWidget(row);
    }
    for (AppRowView* row : kept) {
        memberLayout_->addWidget(row);
        row->show();
    }
    members_ = std::move(kept);
}

} // namespace corvane
