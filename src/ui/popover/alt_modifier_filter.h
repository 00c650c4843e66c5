#pragma once

#include <QObject>
#include <functional>

namespace corvane {

// Watches every key event of the application for the Alt key (the force-quit modifier) and
// reports its state on each one; every event is passed on untouched. Installed only while the
// popup is shown.
class AltModifierFilter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AltModifierFilter)

public:
    explicit AltModifierFilter(std::function<void(bool altHeld)> onChange, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(bool)> onChange_;
};

} // namespace corvane
