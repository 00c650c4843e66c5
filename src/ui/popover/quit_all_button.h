#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace corvane {

// The wide Quit All button: a white label on a teal gradient, red in force mode; half opaque
// while disabled; drawn at 96 % while held down, and while the quit it started is running.
class QuitAllButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitAllButton)

public:
    explicit QuitAllButton(QWidget* parent = nullptr);

    void setForceQuit(bool isForceQuit);
    [[nodiscard]] bool isForceQuit() const { return isForceQuit_; }
    // 1.0 released, 0.96 pressed; tests read it.
    [[nodiscard]] qreal scale() const { return 1.0 - 0.04 * pressLevel_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animatePress(bool pressed);

    bool isForceQuit_ = false;
    qreal pressLevel_ = 0.0;
    QVariantAnimation* pressAnimation_ = nullptr;
};

} // namespace corvane
