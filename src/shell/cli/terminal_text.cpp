#include "shell/cli/terminal_text.h"

#include <QString>
#include <charconv>

namespace corvane {

namespace cli {

std::string printable(const std::string& text)
{
    QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Controls, and the direction marks, embeddings, overrides and isolates that reorder what
    // follows them: "\u202Egnp.exe" would show as "exe.png".
    const auto reorders = [](char16_t c) {
        return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069);
    };
    for (QChar& ch : decoded) {
        if (ch.category() == QChar::Other_Control || reorders(ch.unicode())) {
            ch = QChar::ReplacementCharacter;
        }
    }
    return decoded.toStdString();
}

} // namespace cli

namespace {

std::string formatFixed(double value, int precision)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return error == std::errc() ? std::string(buffer, end) : std::string("—");
}

} // namespace

std::string cpuText(std::optional<double> cpuUsage)
{
    return cpuUsage ? formatFixed(*cpuUsage, 1) + "%" : std::string("—");
}

std::string memoryText(std::optional<double> memoryMB)
{
    return memoryMB ? formatFixed(*memoryMB, 0) + " MB" : std::string("—");
}

} // namespace corvane
