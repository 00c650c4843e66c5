#include "ui/popover/alt_modifier_filter.h"

#include <QKeyEvent>

namespace corvane {

AltModifierFilter::AltModifierFilter(std::function<void(bool)> onChange, QObject* parent)
    : QObject(parent)
    , onChange_(std::move(onChange))
{
}

bool AltModifierFilter::eventFilter(QObject*, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    bool alt = key->modifiers().testFlag(Qt::AltModifier);
    // The Alt key's own events carry the state from before the change on some platforms.
    if (key->key() == Qt::Key_Alt) {
        alt = type == QEvent::KeyPress;
    }
    onChange_(alt);
    return false;
}

} // namespace corvane
