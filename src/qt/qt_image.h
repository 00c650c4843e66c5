#pragma once

#include "core/image.h"

#include <QIcon>

namespace corvane {

// The Qt side of an image handle.
class QtImage final : public PlatformImage {
public:
    explicit QtImage(QIcon icon)
        : icon_(std::move(icon))
    {
    }
    [[nodiscard]] const QIcon& icon() const { return icon_; }

    static ImageHandle make(const QIcon& icon)
    {
        return icon.isNull() ? ImageHandle {} : std::make_shared<const QtImage>(icon);
    }
    // The icon behind a handle; a null icon for a null handle or one from elsewhere.
    static QIcon iconOf(const ImageHandle& handle)
    {
        const auto* image = dynamic_cast<const QtImage*>(handle.get());
        return image ? image->icon() : QIcon();
    }

private:
    QIcon icon_;
};

} // namespace corvane
