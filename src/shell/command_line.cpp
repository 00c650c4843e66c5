#include "shell/command_line.h"

#include "platform/linux/qt/json_file_defaults_database.h"
#include "shell/terminal_width.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <charconv>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <unordered_set>

namespace corvane {

namespace {

// ---- Arguments ------------------------------------------------------------------------------

std::optional<pid_t> parsePid(const std::string& text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// ---- Text -----------------------------------------------------------------------------------

// Names come from other programs: keep terminal control sequences and invalid UTF-8 out of
// the output.
std::string printable(const std::string& text)
{
    QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& ch : decoded) {
        if (ch.category() == QChar::Other_Control) {
            ch = QChar::ReplacementCharacter;
        }
    }
    return decoded.toStdString();
}

std::string formatFixed(double value, int precision)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return error == std::errc() ? std::string(buffer, end) : std::string("—");
}

QJsonValue optionalString(const std::optional<std::string>& text)
{
    return text ? QJsonValue(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()))) : QJsonValue();
}

QJsonValue optionalNumber(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// ---- A workspace that remembers how each quit request was answered -------------------------

using RequestLog = std::map<pid_t, bool>;

class RecordingApplication final : public PlatformApplication {
public:
    RecordingApplication(PlatformApplicationPtr inner, std::shared_ptr<RequestLog> log)
        : inner_(std::move(inner))
        , log_(std::move(log))
    {
    }
    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override { return inner_->bundleIdentifier(); }
    [[nodiscard]] std::optional<std::filesystem::path> bundleURL() const override { return inner_->bundleURL(); }
    [[nodiscard]] std::optional<std::filesystem::path> executableURL() const override
    {
        return inner_->executableURL();
    }
    [[nodiscard]] pid_t processIdentifier() const override { return inner_->processIdentifier(); }
    [[nodiscard]] bool isTerminated() const override { return inner_->isTerminated(); }
    bool terminate() override { return record(inner_->terminate()); }
    bool forceTerminate() override { return record(inner_->forceTerminate()); }
    [[nodiscard]] ActivationPolicy activationPolicy() const override { return inner_->activationPolicy(); }
    [[nodiscard]] std::optional<std::string> localizedName() const override { return inner_->localizedName(); }
    [[nodiscard]] ImageHandle icon() const override { return inner_->icon(); }
    [[nodiscard]] std::optional<std::uint64_t> mainProcessStartTime() const override
    {
        return inner_->mainProcessStartTime();
    }

private:
    bool record(bool delivered)
    {
        (*log_)[inner_->processIdentifier()] = delivered;
        return delivered;
    }

    PlatformApplicationPtr inner_;
    std::shared_ptr<RequestLog> log_;
};

class RecordingWorkspace final : public Workspace {
public:
    RecordingWorkspace(std::shared_ptr<Workspace> inner, std::shared_ptr<RequestLog> log)
        : inner_(std::move(inner))
        , log_(std::move(log))
    {
    }
    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override
    {
        auto apps = inner_->runningApplications();
        for (auto& app : apps) {
            if (app) {
                app = std::make_shared<RecordingApplication>(app, log_);
            }
        }
        return apps;
    }
    [[nodiscard]] PlatformApplicationPtr applicationWithProcessIdentifier(pid_t pid) override
    {
        auto app = inner_->applicationWithProcessIdentifier(pid);
        return app ? std::make_shared<RecordingApplication>(std::move(app), log_) : nullptr;
    }
    [[nodiscard]] PlatformApplicationPtr frontmostApplication() override { return inner_->frontmostApplication(); }
    [[nodiscard]] std::optional<std::filesystem::path> urlForApplication(const std::string& id) override
    {
        return inner_->urlForApplication(id);
    }
    [[nodiscard]] ImageHandle iconForApplication(const std::string& id) override
    {
        return inner_->iconForApplication(id);
    }
    [[nodiscard]] std::optional<std::string> nameForApplication(const std::string& id) override
    {
        return inner_->nameForApplication(id);
    }
    [[nodiscard]] Subscription onApplicationActivated(ApplicationCallback callback) override
    {
        return inner_->onApplicationActivated(std::move(callback));
    }
    [[nodiscard]] Subscription onApplicationLaunched(ApplicationCallback callback) override
    {
        return inner_->onApplicationLaunched(std::move(callback));
    }
    [[nodiscard]] Subscription onApplicationTerminated(ApplicationCallback callback) override
    {
        return inner_->onApplicationTerminated(std::move(callback));
    }

private:
    std::shared_ptr<Workspace> inner_;
    std::shared_ptr<RequestLog> log_;
};

std::shared_ptr<AppListViewModel> makeModel(
    const CommandLineServices& services, const std::shared_ptr<Workspace>& workspace)
{
    AppListViewModel::Dependencies deps;
    deps.settings = services.settings;
    deps.processMonitor = std::make_unique<ProcessMonitor>(
        workspace, services.collator, std::string(corvaneBundleIdentifier), services.parentPID);
    deps.appQuitter = std::make_unique<AppQuitter>(services.makeQuitter(workspace));
    deps.resourceMonitor = services.makeResourceMonitor();
    // No sound: the process ends right after the quit, before a sound could play.
    deps.soundLoader = nullptr;
    deps.scheduler = services.scheduler;
    deps.collator = services.collator;
    return std::make_shared<AppListViewModel>(std::move(deps));
}

// ---- list -----------------------------------------------------------------------------------

using NeverQuitList = std::unordered_set<std::string>;

// As quit decides: an app whose bundle id is on the list is refused, whether regular or in the
// background; a group of background apps is protected when every member is.
bool isProtected(const AppInfo& app, const NeverQuitList& neverQuit)
{
    if (app.childProcesses) {
        return !app.childProcesses->empty()
            && std::all_of(app.childProcesses->begin(), app.childProcesses->end(),
                [&](const AppInfo& member) { return isProtected(member, neverQuit); });
    }
    return app.bundleIdentifier && neverQuit.contains(*app.bundleIdentifier);
}

QJsonObject jsonRecord(const AppInfo& app, const NeverQuitList& neverQuit)
{
    QJsonObject object {
        { QStringLiteral("name"), optionalString(app.name) },
        { QStringLiteral("pid"), static_cast<qint64>(app.pid) },
        { QStringLiteral("bundleIdentifier"), optionalString(app.bundleIdentifier) },
        { QStringLiteral("cpu"), QString::fromStdString(cpuText(app.cpuUsage)) },
        { QStringLiteral("memory"), QString::fromStdString(memoryText(app.memoryMB)) },
        { QStringLiteral("cpuPercent"), optionalNumber(app.cpuUsage) },
        { QStringLiteral("memoryMB"), optionalNumber(app.memoryMB) },
        { QStringLiteral("selected"), app.isSelected },
        { QStringLiteral("protected"), isProtected(app, neverQuit) },
        { QStringLiteral("background"), app.isBackgroundApp },
    };
    if (app.isBackgroundApp) {
        object.insert(QStringLiteral("parentBundleIdentifier"), optionalString(app.parentBundleIdentifier));
    }
    if (app.childProcesses) {
        QJsonArray members;
        for (const auto& member : *app.childProcesses) {
            members.append(jsonRecord(member, neverQuit));
        }
        object.insert(QStringLiteral("members"), members);
    }
    return object;
}

struct TextRow {
    std::vector<std::string> cells;
};

void printTable(std::ostream& out, const std::vector<TextRow>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.cells.size()));
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            widths[i] = std::max(widths[i], terminalWidth(row.cells[i]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            line += row.cells[i];
            if (i + 1 < row.cells.size()) {
                line.append(widths[i] - terminalWidth(row.cells[i]) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    }
}

TextRow textRow(const AppInfo& app, const NeverQuitList& neverQuit, const std::string& indent)
{
    std::string flags;
    if (app.isSelected) {
        flags = "selected";
    }
    if (isProtected(app, neverQuit)) {
        flags += flags.empty() ? "protected" : ",protected";
    }
    if (app.childProcesses) {
        flags += flags.empty() ? "group" : ",group";
    }
    return TextRow { { indent + printable(app.name), std::to_string(app.pid),
        app.bundleIdentifier ? printable(*app.bundleIdentifier) : std::string("—"), cpuText(app.cpuUsage),
        memoryText(app.memoryMB), flags.empty() ? std::string("-") : flags } };
}

int runList(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams)
{
    const auto model = makeModel(services, services.workspace);
    model->refresh();
    // The first sample only sets the baseline of each process's CPU counters.
    model->updateResourceUsage();
    if (services.pauseBetweenSamples) {
        services.pauseBetweenSamples();
    }
    model->updateResourceUsage();

    const auto apps = model->filteredApps();
    const auto& neverQuit = model->settings()->neverQuitApps();
    // Asking for background apps shows them whether or not the popup would.
    std::vector<AppInfo> background;
    if (request.background) {
        background = model->backgroundApps();
        std::stable_sort(background.begin(), background.end(),
            [&](const AppInfo& a, const AppInfo& b) { return services.collator->compare(a.name, b.name) < 0; });
    }

    if (request.json) {
        QJsonArray appArray;
        for (const auto& app : apps) {
            appArray.append(jsonRecord(app, neverQuit));
        }
        QJsonObject document { { QStringLiteral("apps"), appArray } };
        if (request.background) {
            QJsonArray backgroundArray;
            for (const auto& app : background) {
                backgroundArray.append(jsonRecord(app, neverQuit));
            }
            document.insert(QStringLiteral("backgroundApps"), backgroundArray);
        }
        streams.out << QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
        return exitSuccess;
    }

    const TextRow header { { "NAME", "PID", "BUNDLE ID", "CPU", "MEMORY", "FLAGS" } };
    std::vector<TextRow> rows { header };
    for (const auto& app : apps) {
        rows.push_back(textRow(app, neverQuit, ""));
    }
    printTable(streams.out, rows);
    if (apps.empty()) {
        streams.out << "(no applications running)\n";
    }
    if (request.background) {
        std::vector<TextRow> backgroundRows { header };
        for (const auto& app : background) {
            backgroundRows.push_back(textRow(app, neverQuit, ""));
            if (app.childProcesses) {
                for (const auto& member : *app.childProcesses) {
                    backgroundRows.push_back(textRow(member, neverQuit, "  "));
                }
            }
        }
        streams.out << "\nBackground apps\n";
        printTable(streams.out, backgroundRows);
        if (background.empty()) {
            streams.out << "(no background applications running)\n";
        }
    }
    return exitSuccess;
}

// ---- quit -----------------------------------------------------------------------------------

struct Candidate {
    AppInfo app;
    bool isProtected = false;
};

std::vector<Candidate> quitCandidates(const AppListViewModel& model)
{
    std::vector<Candidate> candidates;
    const auto& neverQuit = model.settings()->neverQuitApps();
    for (const auto& app : model.apps()) {
        candidates.push_back({ app, isProtected(app, neverQuit) });
    }
    auto addBackground = [&](const AppInfo& app) { candidates.push_back({ app, isProtected(app, neverQuit) }); };
    for (const auto& app : model.backgroundApps()) {
        if (app.childProcesses) {
            std::for_each(app.childProcesses->begin(), app.childProcesses->end(), addBackground);
        } else {
            addBackground(app);
        }
    }
    return candidates;
}

std::string describe(const AppInfo& app)
{
    return printable(app.name) + " (pid " + std::to_string(app.pid) + ")";
}

bool confirmForceQuit(const std::vector<Candidate>& targets, CommandLineStreams& streams)
{
    if (targets.size() == 1) {
        streams.out << "Do you want to force \"" << printable(targets.front().app.name) << "\" to quit?\n"
                    << "You will lose any unsaved changes.\n";
    } else {
        streams.out << "Do you want to force quit " << targets.size() << " selected apps?\n"
                    << "You will lose any unsaved changes in these apps.\n";
    }
    streams.out << "Force quit? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(streams.in, answer)) {
        streams.out << '\n';
        return false;
    }
    std::transform(answer.begin(), answer.end(), answer.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

int runQuit(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams)
{
    if (request.force && !request.yes && !streams.inputIsTerminal) {
        streams.err << "corvane: quit --force needs --yes when standard input is not a terminal\n";
        return exitUsage;
    }

    auto requests = std::make_shared<RequestLog>();
    const auto model = makeModel(services, std::make_shared<RecordingWorkspace>(services.workspace, requests));
    model->refresh();
    const auto candidates = quitCandidates(*model);

    bool allEnded = true;
    std::vector<Candidate> toQuit;
    std::set<pid_t> chosen;
    for (const auto& target : request.targets) {
        const auto pid = parsePid(target);
        bool matched = false;
        for (const auto& candidate : candidates) {
            const auto& app = candidate.app;
            if ((pid && app.pid == *pid) || app.bundleIdentifier == target || app.name == target) {
                matched = true;
                if (chosen.insert(app.pid).second) {
                    toQuit.push_back(candidate);
                }
            }
        }
        if (!matched) {
            streams.err << "corvane: " << printable(target) << ": not found"
                        << (pid ? " (no application has this pid)" : "") << '\n';
            allEnded = false;
        }
    }

    std::vector<Candidate> quittable;
    for (const auto& candidate : toQuit) {
        if (candidate.isProtected) {
            streams.err << "corvane: " << describe(candidate.app) << ": refused: on the never-quit list\n";
            allEnded = false;
        } else {
            quittable.push_back(candidate);
        }
    }

    if (request.force && !quittable.empty() && !request.yes && !confirmForceQuit(quittable, streams)) {
        streams.err << "corvane: cancelled; nothing was quit\n";
        return exitSomeFailed;
    }

    for (const auto& candidate : quittable) {
        const auto& app = candidate.app;
        if (model->quitApp(app.pid, request.force)) {
            streams.out << "Quit " << describe(app) << '\n';
            continue;
        }
        const auto answered = requests->find(app.pid);
        const bool running = services.processIsRunning ? services.processIsRunning(app.pid) : true;
        if (!running) {
            // It ended after the wait ran out, or before it could be asked.
            streams.out << "Quit " << describe(app) << '\n';
            continue;
        }
        allEnded = false;
        if (answered == requests->end()) {
            streams.err << "corvane: " << describe(app) << ": not found (no longer an application)\n";
        } else if (!answered->second) {
            streams.err << "corvane: " << describe(app) << ": refused: the quit request was not delivered\n";
        } else {
            streams.err << "corvane: " << describe(app) << ": still running after the quit request\n";
        }
    }
    return allEnded ? exitSuccess : exitSomeFailed;
}

} // namespace

std::variant<CommandLineRequest, CommandLineError> parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineRequest request;
    if (arguments.empty()) {
        return request;
    }
    const std::string& first = arguments.front();
    const bool help = first == "--help" || first == "-h" || first == "help";
    if (help || first == "--version") {
        if (arguments.size() > 1) {
            return CommandLineError { "unexpected '" + arguments[1] + "' after " + first };
        }
        request.command = help ? CommandLineRequest::Command::help : CommandLineRequest::Command::version;
        return request;
    }
    if (first == "list") {
        request.command = CommandLineRequest::Command::list;
    } else if (first == "quit") {
        request.command = CommandLineRequest::Command::quit;
    } else if (first.starts_with("-")) {
        return CommandLineError { "unknown option '" + first + "'" };
    } else {
        return CommandLineError { "unknown command '" + first + "'" };
    }

    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = !optionsEnded && argument.starts_with("-") && argument != "-";
        if (isOption && argument == "--") {
            optionsEnded = true;
        } else if (isOption && (argument == "--help" || argument == "-h")) {
            if (i + 1 < arguments.size()) {
                return CommandLineError { "unexpected '" + arguments[i + 1] + "' after " + argument };
            }
            CommandLineRequest help;
            help.command = CommandLineRequest::Command::help;
            return help;
        } else if (isOption && request.command == CommandLineRequest::Command::list && argument == "--background") {
            request.background = true;
        } else if (isOption && request.command == CommandLineRequest::Command::list && argument == "--json") {
            request.json = true;
        } else if (isOption && request.command == CommandLineRequest::Command::quit && argument == "--force") {
            request.force = true;
        } else if (isOption && request.command == CommandLineRequest::Command::quit && argument == "--yes") {
            request.yes = true;
        } else if (isOption) {
            return CommandLineError { "unknown option '" + argument + "' for " + first };
        } else if (request.command == CommandLineRequest::Command::list) {
            return CommandLineError { "list takes no arguments, got '" + argument + "'" };
        } else {
            request.targets.push_back(argument);
        }
    }
    if (request.command == CommandLineRequest::Command::quit && request.targets.empty()) {
        return CommandLineError { "quit needs at least one TARGET" };
    }
    return request;
}

std::string commandLineUsage()
{
    return "Usage: corvane list [--background] [--json]\n"
           "       corvane quit [--force] [--yes] [--] TARGET...\n"
           "       corvane --help | --version\n"
           "\n"
           "  list          the running apps with pid, bundle id, CPU and memory (sampled over\n"
           "                about a second), and whether each is selected or protected\n"
           "    --background  also the background apps, grouped under their parent app\n"
           "    --json        one JSON document instead of a table\n"
           "  quit          asks each TARGET (a pid, a bundle id or an exact app name; every\n"
           "                matching instance) to quit and waits for it to end\n"
           "    --force       ends the apps and their helpers at once, losing unsaved work\n"
           "    --yes         does not ask before a force quit (needed without a terminal)\n"
           "\n"
           "Apps on the never-quit list are not quit. Exit status: 0 when every target ended,\n"
           "1 when some did not, 2 for a usage error.\n";
}

int runCommandLine(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams)
{
    const auto sayNotice = [&] {
        if (services.settingsNotice) {
            streams.err << "corvane: " << *services.settingsNotice << '\n';
        }
    };
    switch (request.command) {
    case CommandLineRequest::Command::list: sayNotice(); return runList(request, services, streams);
    case CommandLineRequest::Command::quit: sayNotice(); return runQuit(request, services, streams);
    case CommandLineRequest::Command::help:
    case CommandLineRequest::Command::tray: streams.out << commandLineUsage(); return exitSuccess;
    case CommandLineRequest::Command::version: streams.out << "corvane " << CORVANE_VERSION << '\n'; return exitSuccess;
    }
    return exitUsage;
}

std::optional<std::string> settingsNotice(const JsonFileDefaultsDatabase& store)
{
    const std::string consequence = "; using the defaults, so the never-quit list is empty";
    const std::string file = printable(store.filePath().string());
    switch (store.loadResult()) {
    case JsonFileDefaultsDatabase::LoadResult::missing:
    case JsonFileDefaultsDatabase::LoadResult::loaded: return std::nullopt;
    case JsonFileDefaultsDatabase::LoadResult::corrupt:
        return file + " is not a valid settings file (copied to " + printable(store.corruptCopyPath().string()) + ")"
            + consequence;
    case JsonFileDefaultsDatabase::LoadResult::unreadable:
        return file + " could not be read and is left as it is" + consequence;
    case JsonFileDefaultsDatabase::LoadResult::noFile: return "no home directory to keep the settings in" + consequence;
    }
    return std::nullopt;
}

std::string cpuText(std::optional<double> cpuUsage)
{
    return cpuUsage ? formatFixed(*cpuUsage, 1) + "%" : std::string("—");
}

std::string memoryText(std::optional<double> memoryMB)
{
    return memoryMB ? formatFixed(*memoryMB, 0) + " MB" : std::string("—");
}

} // namespace corvane
