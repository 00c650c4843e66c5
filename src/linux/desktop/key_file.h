#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The key-file format of desktop entries and .flatpak-info: [Group] headers, Key=Value lines
// (Key may carry a [locale]), '#' comments. Values are kept raw; see unescapeKeyFileString.
class KeyFile final {
public:
    static KeyFile parse(std::string_view text);

    // The raw value, or nullptr when the group or key is missing. The first occurrence wins.
    [[nodiscard]] const std::string* value(std::string_view group, std::string_view key) const;
    // Key[locale] for the best match of the locale (lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang), else plain Key.
    [[nodiscard]] const std::string* localizedValue(
        std::string_view group, std::string_view key, std::string_view locale) const;
    [[nodiscard]] bool hasGroup(std::string_view group) const;

private:
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> groups_;
};

// \s \n \t \r \\ of a string value.
std::string unescapeKeyFileString(std::string_view raw);
// The locale names to try for "lang_COUNTRY.ENCODING@MODIFIER", best first.
std::vector<std::string> localeCandidates(std::string_view locale);

} // namespace corvane
