#pragma once

#include <memory>

namespace corvane {

// An icon as the platform holds it. The logic only stores and passes the handle on;
// the views downcast it to the platform's own image type.
class PlatformImage {
public:
    virtual ~PlatformImage() = default;
};

// Shared, immutable; a null handle means "no icon".
using ImageHandle = std::shared_ptr<const PlatformImage>;

} // namespace corvane
