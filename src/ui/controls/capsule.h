#pragma once

#include <QColor>
#include <QWidget>

namespace corvane {

// A container drawn on a filled capsule (a rounded rectangle whose ends are half circles):
// badges and counts. Its children are laid out by the layout it is given.
class Capsule final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Capsule)

public:
    explicit Capsule(QColor fill, QWidget* parent = nullptr);
    void setFill(const QColor& fill);
    [[nodiscard]] const QColor& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

} // namespace corvane
