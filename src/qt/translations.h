#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QCoreApplication;

namespace corvane {

// An argument of a localisation key: a text or a 64-bit integer (the same alternatives as a
// notification's body arguments).
using TextArgument = std::variant<std::string, std::int64_t>;

// Keys with arguments live in this translation context of the string catalogue.
inline constexpr const char* translationContext = "corvane";

// Installs the English catalogue, which gives every key its display text, and over it the
// catalogue of the user's locale when there is one. False when the English one did not load.
bool installTranslations(QCoreApplication& app);

// The display text of a key, its arguments substituted in order. The first integer argument
// also picks the plural form. Without a catalogue entry the key itself is formatted.
QString localizedText(std::string_view key, const std::vector<TextArgument>& arguments = {});

// Substitutes arguments into a format: %1..%99 by position, %@ and %lld (also %ld, %d) one
// after another, %% as a percent sign. Substituted text is never scanned again, and a marker
// without an argument stays as written. Invalid UTF-8 in a text argument becomes U+FFFD.
QString formatLocalized(const QString& format, const std::vector<TextArgument>& arguments);

} // namespace corvane
