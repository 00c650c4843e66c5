#pragma once

#include <QWidget>

namespace corvane {

// One line of text cut at the end with an ellipsis when it does not fit; it gives way to its
// neighbours in a layout rather than pushing them out.
class ElidedLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return text_; }
    // The text as painted at the current width.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] bool isElided() const { return elided_; }
    void setTextColor(const QColor& colour);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The text became cut, or whole again: the owner shows the full text another way.
    void elidedChanged(bool elided);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateElided();

    QString text_;
    bool elided_ = false;
    QColor colour_;
};

} // namespace corvane
