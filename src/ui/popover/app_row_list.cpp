#include "ui/popover/app_row_list.h"

#include "ui/popover/app_row_view.h"
#include "ui/popover/popover_style.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

namespace corvane {

namespace {

constexpr int pitch = popover::rowHeight + popover::rowSpacing;

int lerp(int from, int to, qreal progress)
{
    return from + qRound((to - from) * progress);
}

} // namespace

AppRowList::AppRowList(RowFactory factory, QWidget* parent)
    : QWidget(parent)
    , factory_(std::move(factory))
{
    setObjectName(QStringLiteral("appRowList"));
    setAccessibleName(tr("Running apps"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { onAnimationStep(value.toReal()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        onAnimationStep(1.0);
        ghosts_.clear();
        update();
    });
}

AppRowList::~AppRowList() = default;

void AppRowList::setViewport(QWidget* viewport)
{
    viewport_ = viewport;
}

int AppRowList::slotTop(int index)
{
    return popover::listPadding + index * pitch;
}

int AppRowList::totalHeight(int count)
{
    return count == 0 ? 0 : 2 * popover::listPadding + count * popover::rowHeight + (count - 1) * popover::rowSpacing;
}

int AppRowList::currentTop(int index) const
{
    const Slot& slot = slots_[static_cast<std::size_t>(index)];
    return lerp(slot.fromTop, slot.toTop, progress_);
}

int AppRowList::currentHeight() const
{
    return lerp(heightFrom_, heightTo_, progress_);
}

int AppRowList::indexOf(pid_t pid) const
{
    const auto found = indexByPid_.find(pid);
    return found == indexByPid_.end() ? -1 : found->second;
}

AppRowView* AppRowList::builtRow(pid_t pid) const
{
    const auto found = rows_.find(pid);
    return found == rows_.end() ? nullptr : found->second;
}

void AppRowList::forEachRow(const std::function<void(AppRowView&)>& visit) const
{
    for (const auto& [pid, row] : rows_) {
        visit(*row);
    }
}

bool AppRowList::isAnimating() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void AppRowList::setRecords(std::vector<AppInfo> records, std::optional<Animation> animation)
{
    const bool sameOrder = records.size() == records_.size()
        && std::equal(records.begin(), records.end(), records_.begin(),
            [](const AppInfo& a, const AppInfo& b) { return a.pid == b.pid; });
    if (sameOrder) {
        // The common case of a poll: same rows, new figures. Labels change, widgets stay.
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (AppRowView* row = builtRow(records[i].pid)) {
                row->setApp(records[i]);
                row->setWhitelisted(records[i].isWhitelisted);
            }
        }
        records_ = std::move(records);
        return;
    }

    std::unordered_map<pid_t, int> oldTops;
    oldTops.reserve(records_.size());
    for (int i = 0; i < count(); ++i) {
        oldTops.emplace(records_[static_cast<std::size_t>(i)].pid, currentTop(i));
    }
    const int oldHeight = currentHeight();
    animation_->stop();
    ghosts_.clear();

    std::unordered_map<pid_t, int> newIndex;
    newIndex.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        newIndex.emplace(records[i].pid, static_cast<int>(i));
    }

    int focusedIndex = -1;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (newIndex.contains(it->first)) {
            ++it;
            continue;
        }
        AppRowView* row = it->second;
        if (animation && row->isVisible()) {
            ghosts_.push_back({ row->grab(), oldTops[it->first] });
        }
        if (row->hasFocus()) {
            focusedIndex = indexOf(it->first);
        }
        // Later, not now: the row may be the one whose button started this change.
        row->hide();
        row->deleteLater();
        it = rows_.erase(it);
    }

    slots_.assign(records.size(), {});
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int target = slotTop(static_cast<int>(i));
        const auto old = oldTops.find(records[i].pid);
        slots_[i] = { animation && old != oldTops.end() ? old->second : target, target };
        if (AppRowView* row = builtRow(records[i].pid)) {
            row->setApp(records[i]);
            row->setWhitelisted(records[i].isWhitelisted);
        }
    }
    records_ = std::move(records);
    indexByPid_ = std::move(newIndex);
    heightFrom_ = animation ? oldHeight : totalHeight(count());
    heightTo_ = totalHeight(count());

    if (animation && (heightFrom_ != heightTo_ || !ghosts_.empty() || !oldTops.empty())) {
        progress_ = 0.0;
        animation_->setDuration(animation->milliseconds);
        animation_->setEasingCurve(animation->curve);
        animation_->start();
    } else {
        progress_ = 1.0;
    }
    placeRows();
    buildVisibleRows();
    updateGeometry();
    update();
    Q_EMIT heightChanged();
    if (focusedIndex >= 0) {
        Q_EMIT focusedRowRemoved(focusedIndex);
    }
}

AppRowView* AppRowList::ensureRow(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    const AppInfo& record = records_[static_cast<std::size_t>(index)];
    if (AppRowView* row = builtRow(record.pid)) {
        return row;
    }
    AppRowView* row = factory_(record, this);
    rows_.emplace(record.pid, row);
    row->setGeometry(0, currentTop(index), width(), popover::rowHeight);
    row->show();
    return row;
}

void AppRowList::buildVisibleRows()
{
    if (records_.empty()) {
        return;
    }
    QRect visible = rect();
    if (viewport_) {
        visible = QRect(mapFrom(viewport_, QPoint(0, 0)), viewport_->size());
    }
    // Half a screen more above and below, so a small scroll finds its rows ready; a larger one
    // builds what it uncovers before it is painted.
    const int margin = std::max(visible.height(), popover::maxListHeight) / 2;
    const int top = std::max(0, visible.top() - margin);
    const int bottom = visible.bottom() + margin;
    const int first = std::max(0, (top - popover::listPadding) / pitch);
    const int last = std::min(count() - 1, (bottom - popover::listPadding) / pitch);
    for (int i = first; i <= last; ++i) {
        ensureRow(i);
    }
}

void AppRowList::placeRows()
{
    const int w = width();
    for (const auto& [pid, row] : rows_) {
        const int index = indexOf(pid);
        if (index >= 0) {
            row->setGeometry(0, currentTop(index), w, popover::rowHeight);
        }
    }
}

void AppRowList::onAnimationStep(qreal progress)
{
    progress_ = progress;
    placeRows();
    updateGeometry();
    update();
    Q_EMIT heightChanged();
}

QSize AppRowList::sizeHint() const
{
    return { popover::popoverWidth, currentHeight() };
}

void AppRowList::paintEvent(QPaintEvent*)
{
    if (ghosts_.empty()) {
        return;
    }
    // The removed rows fade out where they were while their neighbours close the gap over them.
    QPainter painter(this);
    painter.setOpacity(1.0 - progress_);
    for (const Ghost& ghost : ghosts_) {
        painter.drawPixmap(0, ghost.top, ghost.image);
    }
}

void AppRowList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRows();
    buildVisibleRows();
}

} // namespace corvane
