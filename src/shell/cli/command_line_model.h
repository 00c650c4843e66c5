#pragma once

#include "applist/app_list_view_model.h"
#include "shell/cli/command_line_parser.h"
#include "shell/cli/command_line_services.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace corvane::cli {

// The list model a command runs over, built from the services over the given workspace.
std::shared_ptr<AppListViewModel> makeModel(
    const CommandLineServices& services, const std::shared_ptr<Workspace>& workspace);

using NeverQuitList = std::unordered_set<std::string>;

// As quit decides: an app whose bundle id is on the list is refused, whether regular or in the
// background; a group of background apps is protected when every member is.
bool isProtected(const AppInfo& app, const NeverQuitList& neverQuit);

} // namespace corvane::cli
