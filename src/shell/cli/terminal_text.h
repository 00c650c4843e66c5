#pragma once

#include <optional>
#include <string>

namespace corvane {

// The row texts: "%.1f%%" and "%.0f MB" with a full stop whatever the locale, "—" when absent.
std::string cpuText(std::optional<double> cpuUsage);
std::string memoryText(std::optional<double> memoryMB);

namespace cli {

// Names come from other programs: keep terminal control sequences and invalid UTF-8 out of
// the output.
std::string printable(const std::string& text);

} // namespace cli

} // namespace corvane
