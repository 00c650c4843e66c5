#include "linux/desktop/desktop_entry.h"

#include "linux/desktop/key_file.h"

#include <algorithm>
#include <string_view>

namespace corvane {

namespace {

constexpr std::string_view mainGroup = "Desktop Entry";

std::string stringValue(const KeyFile& file, std::string_view key)
{
    const std::string* raw = file.value(mainGroup, key);
    return raw ? unescapeKeyFileString(*raw) : std::string();
}

bool boolValue(const KeyFile& file, std::string_view key)
{
    const std::string* raw = file.value(mainGroup, key);
    return raw && (*raw == "true" || *raw == "1");
}

std::string baseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view id, std::string_view locale)
{
    const KeyFile file = KeyFile::parse(text);
    if (!file.hasGroup(mainGroup)) {
        return std::nullopt;
    }
    const std::string* type = file.value(mainGroup, "Type");
    if (!type || *type != "Application") {
        return std::nullopt;
    }
    DesktopEntry entry;
    entry.id = std::string(id);
    if (const std::string* name = file.localizedValue(mainGroup, "Name", locale)) {
        entry.name = unescapeKeyFileString(*name);
    }
    entry.hidden = boolValue(file, "Hidden");
    if (entry.name.empty() && !entry.hidden) {
        return std::nullopt;
    }
    if (const std::string* icon = file.localizedValue(mainGroup, "Icon", locale)) {
        entry.icon = unescapeKeyFileString(*icon);
    }
    entry.exec = stringValue(file, "Exec");
    entry.tryExec = stringValue(file, "TryExec");
    entry.startupWMClass = stringValue(file, "StartupWMClass");
    entry.flatpakId = stringValue(file, "X-Flatpak");
    entry.snapInstanceName = stringValue(file, "X-SnapInstanceName");
    entry.noDisplay = boolValue(file, "NoDisplay");
    entry.runsInTerminal = boolValue(file, "Terminal");
    const std::string categories = stringValue(file, "Categories");
    for (std::size_t at = 0; at <= categories.size();) {
        const std::size_t end = std::min(categories.find(';', at), categories.size());
        if (std::string_view(categories).substr(at, end - at) == "TerminalEmulator") {
            entry.terminalEmulator = true;
        }
        at = end + 1;
    }
    const ExecTarget target = unwrapExec(splitExec(entry.exec));
    entry.program = target.program;
    entry.flatpakRunId = target.flatpakAppId;
    return entry;
}

std::vector<std::string> splitExec(std::string_view exec)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    // A field code standing alone is dropped with its argument; inside other text it vanishes.
    bool onlyFieldCodes = true;
    const auto finish = [&] {
        if (inArgument && !(onlyFieldCodes && current.empty())) {
            args.push_back(current);
        }
        current.clear();
        inArgument = false;
        onlyFieldCodes = true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                current.push_back(exec[++i]);
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                // Launchers expand %% before they split, so it stands for % inside quotes too.
                current.push_back(exec[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                current.push_back(c);
            }
            onlyFieldCodes = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = true;
            onlyFieldCodes = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%') {
                current.push_back('%');
                onlyFieldCodes = false;
            }
        } else {
            current.push_back(c);
            onlyFieldCodes = false;
        }
    }
    finish();
    return args;
}

ExecTarget unwrapExec(const std::vector<std::string>& argv)
{
    std::size_t at = 0;
    ExecTarget target;
    if (at < argv.size() && baseName(argv[at]) == "env") {
        ++at;
        while (at < argv.size() && (argv[at].starts_with('-') || argv[at].find('=') != std::string::npos)) {
            // These options take the next argument.
            const bool takesValue
                = argv[at] == "-u" || argv[at] == "-C" || argv[at] == "--unset" || argv[at] == "--chdir";
            at += takesValue ? 2 : 1;
        }
    }
    if (at + 1 < argv.size() && baseName(argv[at]) == "flatpak" && argv[at + 1] == "run") {
        std::string command;
        for (at += 2; at < argv.size() && argv[at].starts_with('-'); ++at) {
            if (argv[at].starts_with("--command=")) {
                command = argv[at].substr(10);
            }
        }
        if (at < argv.size()) {
            target.flatpakAppId = argv[at];
        }
        target.program = command.empty() ? target.flatpakAppId : command;
        return target;
    }
    if (at < argv.size()) {
        target.program = argv[at];
    }
    return target;
}

std::string desktopIdForRelativePath(std::string_view relativePath)
{
    std::string id(relativePath);
    if (id.ends_with(".desktop")) {
        id.resize(id.size() - 8);
    }
    for (char& c : id) {
        if (c == '/') {
            c = '-';
        }
    }
    return id;
}

} // namespace corvane
