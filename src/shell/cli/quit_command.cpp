#include "shell/cli/quit_command.h"

#include "shell/cli/command_line_model.h"
#include "shell/cli/terminal_text.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>

namespace corvane::cli {

namespace {

// ---- A workspace that remembers how each quit request was answered -------------------------

using RequestLog = std::map<pid_t, bool>;

class RecordingApplication final : public ForwardingApplication {
public:
    RecordingApplication(PlatformApplicationPtr inner, std::shared_ptr<RequestLog> log)
        : ForwardingApplication(std::move(inner))
        , log_(std::move(log))
    {
    }
    bool terminate() override { return record(ForwardingApplication::terminate()); }

private:
    bool record(bool delivered)
    {
        (*log_)[processIdentifier()] = delivered;
        return delivered;
    }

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

std::string pidList(const std::vector<pid_t>& pids, pid_t except = 0)
{
    std::string text;
    for (const pid_t pid : pids) {
        if (pid != except) {
            text += (text.empty() ? "" : ", ") + std::to_string(pid);
        }
    }
    return text;
}

// What a force quit signalled besides the app's own main process.
std::string signalledText(const AppQuitter::Report& report, pid_t mainPid)
{
    const std::string instances = pidList(report.instances, mainPid);
    const std::string helpers = pidList(report.helpers);
    std::string text;
    if (!instances.empty()) {
        text += "instances " + instances;
    }
    if (!helpers.empty()) {
        text += (text.empty() ? "" : "; ") + std::string("helpers ") + helpers;
    }
    return text.empty() ? text : "; also signalled: " + text;
}

// A pid names one process, a desktop id every instance of that app; a name is taken only when
// no app has the target as its id.
std::vector<Candidate> matchTarget(const std::string& target, const std::vector<Candidate>& candidates)
{
    std::vector<Candidate> matches;
    if (const auto pid = parsePid(target)) {
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(matches),
            [&](const Candidate& c) { return c.app.pid == *pid; });
        return matches;
    }
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(matches),
        [&](const Candidate& c) { return c.app.bundleIdentifier == target; });
    if (matches.empty()) {
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(matches),
            [&](const Candidate& c) { return c.app.name == target; });
    }
    return matches;
}

// Instances of one app share its desktop id; an app without one is known by its pid alone.
bool sameApp(const std::vector<Candidate>& matches)
{
    const auto& first = matches.front().app;
    return std::all_of(matches.begin(), matches.end(), [&](const Candidate& c) {
        return first.bundleIdentifier ? c.app.bundleIdentifier == first.bundleIdentifier : c.app.pid == first.pid;
    });
}

void sayAmbiguous(const std::string& target, const std::vector<Candidate>& matches, CommandLineStreams& streams)
{
    streams.err << "corvane: " << printable(target)
                << ": more than one app has this name; name the one meant by its id or pid:\n";
    std::map<std::string, std::vector<pid_t>> byApp;
    std::vector<std::string> order;
    for (const auto& candidate : matches) {
        const auto& app = candidate.app;
        const std::string key = app.bundleIdentifier ? *app.bundleIdentifier : "";
        const std::string line = key.empty() ? "(no id) " + printable(app.name) : printable(key);
        if (key.empty()) {
            streams.err << "  " << line << ": pid " << app.pid << '\n';
            continue;
        }
        if (!byApp.contains(key)) {
            order.push_back(key);
        }
        byApp[key].push_back(app.pid);
    }
    for (const auto& key : order) {
        const auto& pids = byApp[key];
        streams.err << "  " << printable(key) << ": " << (pids.size() == 1 ? "pid " : "pids ") << pidList(pids) << '\n';
    }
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

} // namespace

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
    bool ambiguous = false;
    for (const auto& target : request.targets) {
        const auto matches = matchTarget(target, candidates);
        if (matches.empty()) {
            const auto pid = parsePid(target);
            streams.err << "corvane: " << printable(target) << ": not found"
                        << (pid ? " (no application has this pid)" : "") << '\n';
            allEnded = false;
            continue;
        }
        if (!sameApp(matches)) {
            sayAmbiguous(target, matches, streams);
            ambiguous = true;
            continue;
        }
        for (const auto& candidate : matches) {
            if (chosen.insert(candidate.app.pid).second) {
                toQuit.push_back(candidate);
            }
        }
    }
    // Nothing is quit when one target could mean several apps: the user names the one meant.
    if (ambiguous) {
        return exitUsage;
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
        AppQuitter::Report report;
        const bool ended = model->quitApp(app.pid, request.force, &report);
        if (request.force) {
            // The quitter's own verdict over every process it signalled, nothing guessed after.
            const std::string signalled = signalledText(report, app.pid);
            if (ended) {
                streams.out << "Quit " << describe(app) << signalled << '\n';
                continue;
            }
            allEnded = false;
            if (report.instances.empty()) {
                streams.err << "corvane: " << describe(app) << ": not found (no longer an application)\n";
            } else if (report.survivors.empty()) {
                streams.err << "corvane: " << describe(app) << ": refused: the force quit could not be delivered"
                            << signalled << '\n';
            } else {
                streams.err << "corvane: " << describe(app) << ": still running after the force quit: pids "
                            << pidList(report.survivors) << signalled << '\n';
            }
            continue;
        }
        if (ended) {
            streams.out << "Quit " << describe(app) << '\n';
            continue;
        }
        const auto answered = requests->find(app.pid);
        const bool running = services.processIsRunning ? services.processIsRunning(app.pid) : true;
        if (!running) {
            // It ended after the wait ran out, or before it could be asked: a normal quit is
            // judged by the main process alone.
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

} // namespace corvane::cli
