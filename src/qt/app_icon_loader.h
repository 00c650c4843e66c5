#pragma once

#include "core/image.h"

#include <string>

namespace corvane {

// An icon from a desktop entry's Icon value: a theme name through the icon theme (with the
// legacy pixmaps directory as a fallback), or an absolute file path. Null without a
// QGuiApplication, or when nothing is found.
ImageHandle loadAppIcon(const std::string& iconName);

} // namespace corvane
