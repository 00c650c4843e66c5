#include "linux/desktop/key_file.h"

namespace corvane {

namespace {

std::string_view trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

KeyFile KeyFile::parse(std::string_view text)
{
    KeyFile file;
    std::map<std::string, std::string, std::less<>>* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) {
                current = nullptr; // a broken header: ignore its lines rather than misfile them
                continue;
            }
            // A repeated group is not allowed; the first one wins, so later lines go nowhere.
            const std::string name(line.substr(1, close - 1));
            current = file.groups_.contains(name) ? nullptr : &file.groups_[name];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) {
            continue;
        }
        const std::string key(trim(line.substr(0, equals)));
        if (!key.empty()) {
            current->try_emplace(key, std::string(trim(line.substr(equals + 1))));
        }
    }
    return file;
}

const std::string* KeyFile::value(std::string_view group, std::string_view key) const
{
    const auto foundGroup = groups_.find(group);
    if (foundGroup == groups_.end()) {
        return nullptr;
    }
    const auto found = foundGroup->second.find(key);
    return found == foundGroup->second.end() ? nullptr : &found->second;
}

const std::string* KeyFile::localizedValue(std::string_view group, std::string_view key, std::string_view locale) const
{
    for (const std::string& candidate : localeCandidates(locale)) {
        std::string localizedKey(key);
        localizedKey += '[';
        localizedKey += candidate;
        localizedKey += ']';
        if (const std::string* found = value(group, localizedKey)) {
            return found;
        }
    }
    return value(group, key);
}

bool KeyFile::hasGroup(std::string_view group) const
{
    return groups_.find(group) != groups_.end();
}

std::string unescapeKeyFileString(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out.push_back(raw[i]);
            continue;
        }
        switch (raw[++i]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default: out.push_back('\\'); out.push_back(raw[i]);
        }
    }
    return out;
}

std::vector<std::string> localeCandidates(std::string_view locale)
{
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) {
        return {};
    }
    std::string_view modifier;
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos) {
        locale = locale.substr(0, dot);
    }
    std::string_view lang = locale;
    std::string_view country;
    if (const std::size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
        lang = locale.substr(0, underscore);
        country = locale.substr(underscore + 1);
    }
    if (lang.empty()) {
        return {};
    }
    std::vector<std::string> out;
    const std::string langCountry = country.empty() ? std::string() : std::string(lang) + "_" + std::string(country);
    if (!country.empty() && !modifier.empty()) {
        out.push_back(langCountry + "@" + std::string(modifier));
    }
    if (!country.empty()) {
        out.push_back(langCountry);
    }
    if (!modifier.empty()) {
        out.push_back(std::string(lang) + "@" + std::string(modifier));
    }
    out.emplace_back(lang);
    return out;
}

} // namespace corvane
