#include "linux/proc/flatpak_info.h"

#include "linux/desktop/key_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace corvane {

std::optional<FlatpakInfo> parseFlatpakInfo(std::string_view text)
{
    const KeyFile file = KeyFile::parse(text);
    const std::string* name = file.value("Application", "name");
    if (!name || name->empty()) {
        return std::nullopt;
    }
    FlatpakInfo info;
    info.appId = *name;
    if (const std::string* instance = file.value("Instance", "instance-id")) {
        info.instanceId = *instance;
    }
    if (const std::string* appPath = file.value("Instance", "app-path")) {
        info.appPath = *appPath;
    }
    return info;
}

namespace {

constexpr std::string_view jsonSpace = " \t\r\n";

std::string_view skipSpace(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(jsonSpace);
    return start == std::string_view::npos ? std::string_view {} : text.substr(start);
}

} // namespace

std::optional<pid_t> parseBwrapChildPid(std::string_view json)
{
    json = skipSpace(json);
    if (!json.starts_with('{')) {
        return std::nullopt;
    }
    // bwrap writes a flat object of numbers; the key is matched only where a key can stand.
    static constexpr std::string_view key = "\"child-pid\"";
    for (std::size_t at = json.find(key); at != std::string_view::npos; at = json.find(key, at + 1)) {
        const std::size_t last = json.substr(0, at).find_last_not_of(jsonSpace);
        if (last == std::string_view::npos || (json[last] != '{' && json[last] != ',')) {
            continue;
        }
        std::string_view rest = skipSpace(json.substr(at + key.size()));
        if (!rest.starts_with(':')) {
            continue;
        }
        rest = skipSpace(rest.substr(1));
        long long value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc {} || value <= 0 || value > std::numeric_limits<pid_t>::max()) {
            return std::nullopt;
        }
        const std::string_view after = skipSpace(rest.substr(static_cast<std::size_t>(end - rest.data())));
        if (!after.starts_with(',') && !after.starts_with('}')) {
            return std::nullopt;
        }
        return static_cast<pid_t>(value);
    }
    return std::nullopt;
}

std::optional<pid_t> readFlatpakChildPid(const std::filesystem::path& instancesDir, const std::string& instanceId)
{
    const bool token = !instanceId.empty() && instanceId.size() <= 64
        && std::all_of(instanceId.begin(), instanceId.end(),
            [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; });
    if (instancesDir.empty() || !token) {
        return std::nullopt;
    }
    std::ifstream file(instancesDir / instanceId / "bwrapinfo.json", std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // bwrap writes a few dozen bytes: the start is all there is to read.
    std::string text(4096, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return parseBwrapChildPid(text);
}

std::filesystem::path defaultFlatpakInstancesDir()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') {
        return {};
    }
    return std::filesystem::path(runtime) / ".flatpak";
}

} // namespace corvane
