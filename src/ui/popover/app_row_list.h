#pragma once

#include "core/app_info.h"

#include <QEasingCurve>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class QVariantAnimation;

namespace corvane {

class AppRowView;

// The foreground rows, built lazily: every record has a slot at a fixed pitch, but a row widget
// exists only once its slot comes near the viewport. A record that stays keeps its row, which
// is updated in place; a figures-only update creates and destroys nothing. Changes of the
// records move the rows to their new places in one animation, removed rows fading out where
// they were.
class AppRowList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppRowList)

public:
    using RowFactory = std::function<AppRowView*(const AppInfo& record, QWidget* parent)>;
    struct Animation {
        int milliseconds = 200;
        QEasingCurve curve = QEasingCurve::OutQuad;
    };

    explicit AppRowList(RowFactory factory, QWidget* parent = nullptr);
    ~AppRowList() override;

    // Rows are built for what this widget shows, and about one more screen either side.
    void setViewport(QWidget* viewport);
    void setRecords(std::vector<AppInfo> records, std::optional<Animation> animation);
    [[nodiscard]] const std::vector<AppInfo>& records() const { return records_; }
    [[nodiscard]] int count() const { return static_cast<int>(records_.size()); }
    [[nodiscard]] int indexOf(pid_t pid) const;

    // The row of the index, built if it was not yet; null for an index out of range.
    AppRowView* ensureRow(int index);
    [[nodiscard]] AppRowView* builtRow(pid_t pid) const;
    [[nodiscard]] int builtRowCount() const { return static_cast<int>(rows_.size()); }
    void forEachRow(const std::function<void(AppRowView&)>& visit) const;
    // Builds the rows whose slots the viewport shows now.
    void buildVisibleRows();
    [[nodiscard]] bool isAnimating() const;

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void heightChanged();
    // The row that had keyboard focus left the list; index is where it was.
    void focusedRowRemoved(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        int fromTop = 0;
        int toTop = 0;
    };
    struct Ghost {
        QPixmap image;
        int top = 0;
    };

    [[nodiscard]] static int slotTop(int index);
    [[nodiscard]] static int totalHeight(int count);
    [[nodiscard]] int currentTop(int index) const;
    [[nodiscard]] int currentHeight() const;
    void placeRows();
    void onAnimationStep(qreal progress);

    RowFactory factory_;
    QWidget* viewport_ = nullptr;
    std::vector<AppInfo> records_;
    std::vector<Slot> slots_;
    std::unordered_map<pid_t, int> indexByPid_;
    std::unordered_map<pid_t, AppRowView*> rows_;
    std::vector<Ghost> ghosts_;
    int heightFrom_ = 0;
    int heightTo_ = 0;
    qreal progress_ = 1.0;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace corvane
