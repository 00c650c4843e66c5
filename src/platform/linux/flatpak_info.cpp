#include "platform/linux/flatpak_info.h"

#include "platform/linux/key_file.h"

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

} // namespace corvane
