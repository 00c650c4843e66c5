#include "fakes/fake_workspace.h"
#include "fakes/manual_scheduler.h"
#include "fakes/memory_defaults_database.h"
#include "fakes/simple_collator.h"
#include "qt/json_file_defaults_database.h"
#include "shell/cli/command_line.h"
#include "shell/cli/terminal_text.h"
#include "shell/cli/terminal_width.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace corvane {
namespace {

using testing::FakeWorkspace;
using testing::makeFakeApp;
using Command = CommandLineRequest::Command;

CommandLineRequest request(Command command, bool background = false, bool json = false, bool force = false,
    bool yes = false, std::vector<std::string> targets = {})
{
    CommandLineRequest out;
    out.command = command;
    out.background = background;
    out.json = json;
    out.force = force;
    out.yes = yes;
    out.targets = std::move(targets);
    return out;
}

TEST(CommandLineTest, Parsing)
{
    using Args = std::vector<std::string>;
    CommandLineRequest atLogin = request(Command::tray);
    atLogin.autostart = true;
    const std::vector<std::pair<Args, std::variant<CommandLineRequest, CommandLineError>>> cases {
        { {}, request(Command::tray) },
        { { "--help" }, request(Command::help) },
        { { "quit", "-h" }, request(Command::help) },
        { { "--version" }, request(Command::version) },
        { { "list" }, request(Command::list) },
        { { "list", "--json", "--background" }, request(Command::list, true, true) },
        { { "quit", "--force", "42", "--yes", "Text Editor" },
            request(Command::quit, false, false, true, true, { "42", "Text Editor" }) },
        { { "quit", "--", "--force" }, request(Command::quit, false, false, false, false, { "--force" }) },
        { { "--frobnicate" }, CommandLineError { "unknown option '--frobnicate'" } },
        { { "frobnicate" }, CommandLineError { "unknown command 'frobnicate'" } },
        { { "list", "--force" }, CommandLineError { "unknown option '--force' for list" } },
        { { "quit", "--json", "1" }, CommandLineError { "unknown option '--json' for quit" } },
        { { "list", "extra" }, CommandLineError { "list takes no arguments, got 'extra'" } },
        { { "quit" }, CommandLineError { "quit needs at least one TARGET" } },
        { { "quit", "--force" }, CommandLineError { "quit needs at least one TARGET" } },
        { { "--version", "--bogus" }, CommandLineError { "unexpected '--bogus' after --version" } },
        { { "--help", "list" }, CommandLineError { "unexpected 'list' after --help" } },
        { { "help", "quit" }, CommandLineError { "unexpected 'quit' after help" } },
        { { "list", "--help", "--json" }, CommandLineError { "unexpected '--json' after --help" } },
        { { "list", "--json", "--help" }, request(Command::help) },
        { { "quit", "--", "--help", "x" }, request(Command::quit, false, false, false, false, { "--help", "x" }) },
        { { "--toggle" }, request(Command::toggle) },
        { { "--quit-selected" }, request(Command::quitSelected) },
        { { "--force-quit-selected" }, request(Command::forceQuitSelected) },
        { { "--autostart" }, atLogin },
        { { "--toggle", "--quit-selected" }, CommandLineError { "unexpected '--quit-selected' after --toggle" } },
        { { "--autostart", "list" }, CommandLineError { "unexpected 'list' after --autostart" } },
        // Only as the first argument: a quit target may be spelt like a flag after "--".
        { { "quit", "--", "--toggle" }, request(Command::quit, false, false, false, false, { "--toggle" }) },
        { { "list", "--toggle" }, CommandLineError { "unknown option '--toggle' for list" } },
    };
    for (const auto& [args, expected] : cases) {
        std::string shown;
        for (const auto& arg : args) {
            shown += arg + " ";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(parseCommandLine(args), expected);
    }
}

TEST(CommandLineTest, FigureTexts)
{
    const std::vector<std::pair<std::optional<double>, std::string>> cpu { { std::nullopt, "—" }, { 0.0, "0.0%" },
        { 153.27, "153.3%" }, { 0.05, "0.1%" }, { 1234.0, "1234.0%" } };
    for (const auto& [value, text] : cpu) {
        EXPECT_EQ(cpuText(value), text);
    }
    const std::vector<std::pair<std::optional<double>, std::string>> memory { { std::nullopt, "—" }, { 0.4, "0 MB" },
        { 512.6, "513 MB" }, { 20480.0, "20480 MB" } };
    for (const auto& [value, text] : memory) {
        EXPECT_EQ(memoryText(value), text);
    }
}

// A desktop of fake apps that end when asked, unless told otherwise.
class CommandLineFixture : public ::testing::Test {
protected:
    enum class Answer { ends, refuses, ignores };

    void add(pid_t pid, std::optional<std::string> bundleId, std::string name, Answer answer = Answer::ends,
        ActivationPolicy policy = ActivationPolicy::regular)
    {
        auto app = makeFakeApp(pid, std::move(bundleId), std::move(name), policy);
        app->terminateResult = answer != Answer::refuses;
        if (answer == Answer::ends) {
            app->onTerminate = [this, pid] { end(pid); };
        }
        workspace->apps.push_back(app);
        alive.insert(pid);
    }
    void end(pid_t pid)
    {
        workspace->remove(pid);
        alive.erase(pid);
    }

    CommandLineServices services()
    {
        CommandLineServices s;
        s.settings = settings;
        s.workspace = workspace;
        s.collator = std::make_shared<testing::SimpleCollator>();
        s.scheduler = std::make_shared<testing::ManualScheduler>();
        s.makeQuitter = [this](std::shared_ptr<Workspace> ws) {
            return AppQuitter(
                [ws](pid_t pid) -> RunningApplicationPtr {
                    for (const auto& app : ws->runningApplications()) {
                        if (app->processIdentifier() == pid) {
                            return app;
                        }
                    }
                    return nullptr;
                },
                [ws](const std::string& id) {
                    std::vector<RunningApplicationPtr> out;
                    for (const auto& app : ws->runningApplications()) {
                        if (app->bundleIdentifier() == id) {
                            out.push_back(app);
                        }
                    }
                    return out;
                },
                [this](const ProcessHandle& process, int signal) {
                    const pid_t pid = process.pid;
                    if (signal == 9 && !survivesKill.contains(pid)) {
                        end(pid);
                    }
                    return 0;
                },
                [this](const ProcessHandle& process) { return alive.contains(process.pid); },
                [this](const std::string& path) { return bundles[path]; },
                [this](std::uint32_t us) { clock += std::chrono::microseconds(us); }, [this] { return clock; });
        };
        s.makeResourceMonitor = [this] {
            return std::make_unique<ResourceMonitor>(
                [this](pid_t pid) -> std::optional<ResourceMonitor::Counters> {
                    if (pid != 10) {
                        return std::nullopt;
                    }
                    return ResourceMonitor::Counters { ticks / 4, 0, 512 * 1024 * 1024 + 600 * 1024 };
                },
                [this] { return ticks; });
        };
        s.parentPID = [](pid_t pid) -> std::optional<pid_t> {
            return pid == 30 || pid == 31 ? std::optional<pid_t>(10) : std::nullopt;
        };
        s.processIsRunning = [this](pid_t pid) { return alive.contains(pid); };
        s.pauseBetweenSamples = [this] { ticks += 1'000'000'000; };
        s.settingsNotice = notice;
        return s;
    }

    int run(const CommandLineRequest& req, const std::string& input = "", bool terminal = false)
    {
        std::istringstream in(input);
        out.str({});
        err.str({});
        CommandLineStreams streams { in, out, err, terminal };
        return runCommandLine(req, services(), streams);
    }

    void SetUp() override
    {
        add(10, "org.example.Editor", "Editor");
        add(11, "org.example.Vault", "Vault");
        add(12, std::nullopt, "Term\x1b[31mX");
        add(30, "org.example.Indexer", "Indexer", Answer::ends, ActivationPolicy::accessory);
        add(31, "org.example.Sync", "Sync", Answer::ends, ActivationPolicy::accessory);
        settings->addToNeverQuitList("org.example.Vault");
    }

    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<MemoryDefaultsDatabase> database = std::make_shared<MemoryDefaultsDatabase>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(database);
    std::set<pid_t> alive;
    std::map<std::string, std::unordered_set<pid_t>> bundles; // helpers by bundle path
    std::set<pid_t> survivesKill; // held in ptrace stop, say
    std::uint64_t ticks = 0;
    std::chrono::steady_clock::time_point clock {};
    std::optional<std::string> notice;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CommandLineFixture, ListJson)
{
    const auto writesBefore = database->totalWriteCount();
    ASSERT_EQ(run(request(Command::list, true, true)), exitSuccess);
    QJsonParseError error {};
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(out.str()), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.str();
    const auto apps = document.object().value(QStringLiteral("apps")).toArray();
    ASSERT_EQ(apps.size(), 3);
    const auto editor = apps[0].toObject();
    EXPECT_EQ(editor.value(QStringLiteral("name")).toString(), QStringLiteral("Editor"));
    EXPECT_EQ(editor.value(QStringLiteral("pid")).toInt(), 10);
    EXPECT_EQ(editor.value(QStringLiteral("bundleIdentifier")).toString(), QStringLiteral("org.example.Editor"));
    EXPECT_EQ(editor.value(QStringLiteral("cpu")).toString(), QStringLiteral("25.0%")); // sampled over the pause
    EXPECT_EQ(editor.value(QStringLiteral("memory")).toString(), QStringLiteral("513 MB"));
    EXPECT_TRUE(editor.value(QStringLiteral("selected")).toBool());
    EXPECT_FALSE(editor.value(QStringLiteral("protected")).toBool());
    const auto vault = apps[2].toObject();
    EXPECT_TRUE(vault.value(QStringLiteral("protected")).toBool());
    EXPECT_FALSE(vault.value(QStringLiteral("selected")).toBool());
    EXPECT_EQ(vault.value(QStringLiteral("cpu")).toString(), QStringLiteral("—"));
    EXPECT_TRUE(apps[1].toObject().value(QStringLiteral("bundleIdentifier")).isNull());

    const auto background = document.object().value(QStringLiteral("backgroundApps")).toArray();
    ASSERT_EQ(background.size(), 1); // one group under the editor
    const auto members = background[0].toObject().value(QStringLiteral("members")).toArray();
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Sync"));
    EXPECT_EQ(database->totalWriteCount(), writesBefore);
}

TEST_F(CommandLineFixture, ListTableKeepsControlCharactersOut)
{
    ASSERT_EQ(run(request(Command::list)), exitSuccess);
    const std::string text = out.str();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("Term\xef\xbf\xbd[31mX"), std::string::npos);
    EXPECT_NE(text.find("25.0%"), std::string::npos);
    EXPECT_NE(text.find("protected"), std::string::npos);
    EXPECT_EQ(text.find("Indexer"), std::string::npos); // background apps only on request
}

// Direction overrides and isolates would reorder the rest of the line: "\u202Egnp.exe" shows
// as "exe.png". Joiners inside emoji stay.
TEST_F(CommandLineFixture, ListTableKeepsDirectionControlsOut)
{
    workspace->apps.clear();
    alive.clear();
    add(60, std::nullopt, "\u202Egnp.exe");
    add(61, std::nullopt, "a\u2066b\u200Fc\u061Cd");
    add(62, std::nullopt, "Team \U0001F468\u200D\U0001F469");
    ASSERT_EQ(run(request(Command::list)), exitSuccess);
    const std::string text = out.str();
    for (const char* control : { "\u202E", "\u2066", "\u200F", "\u061C" }) {
        EXPECT_EQ(text.find(control), std::string::npos) << text;
    }
    EXPECT_NE(text.find("\xef\xbf\xbdgnp.exe"), std::string::npos) << text;
    EXPECT_NE(text.find("\U0001F468\u200D\U0001F469"), std::string::npos) << text;
}

TEST_F(CommandLineFixture, BackgroundAppsShowTheProtectionQuitApplies)
{
    settings->addToNeverQuitList("org.example.Sync");
    ASSERT_EQ(run(request(Command::list, true, true)), exitSuccess);
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
    const auto group = document.value(QStringLiteral("backgroundApps")).toArray().at(0).toObject();
    std::map<QString, bool> flags;
    for (const auto& member : group.value(QStringLiteral("members")).toArray()) {
        flags[member.toObject().value(QStringLiteral("name")).toString()]
            = member.toObject().value(QStringLiteral("protected")).toBool();
    }
    EXPECT_EQ(
        flags, (std::map<QString, bool> { { QStringLiteral("Indexer"), false }, { QStringLiteral("Sync"), true } }));
    EXPECT_FALSE(group.value(QStringLiteral("protected")).toBool()); // not every member is

    ASSERT_EQ(run(request(Command::list, true)), exitSuccess);
    std::istringstream lines(out.str());
    std::map<std::string, bool> tableFlags;
    for (std::string line; std::getline(lines, line);) {
        for (const std::string name : { "Indexer", "Sync" }) {
            if (line.find("  " + name + " ") != std::string::npos) {
                tableFlags[name] = line.find("protected") != std::string::npos;
            }
        }
    }
    EXPECT_EQ(tableFlags, (std::map<std::string, bool> { { "Indexer", false }, { "Sync", true } })) << out.str();

    run(request(Command::quit, false, false, false, true, { "Sync" }));
    EXPECT_NE(err.str().find("refused: on the never-quit list"), std::string::npos);
}

TEST_F(CommandLineFixture, WideNamesKeepTheColumnsAligned)
{
    add(13, "org.example.Writer", "日本語エディタ");
    add(14, "org.example.Full", "ＦｕｌｌＷｉｄｔｈ");
    ASSERT_EQ(run(request(Command::list)), exitSuccess);
    std::istringstream lines(out.str());
    std::vector<std::size_t> pidColumns;
    for (std::string line; std::getline(lines, line) && !line.empty() && line.front() != '(';) {
        const auto at = line.find_first_of("0123456789P", line.find("  "));
        ASSERT_NE(at, std::string::npos) << line;
        pidColumns.push_back(terminalWidth(std::string_view(line).substr(0, at)));
    }
    ASSERT_EQ(pidColumns.size(), 6U) << out.str();
    EXPECT_EQ(std::set<std::size_t>(pidColumns.begin(), pidColumns.end()).size(), 1U) << out.str();
}

TEST_F(CommandLineFixture, ASettingsNoticeIsSaidOnceByEachCommandAndChangesNoStatus)
{
    struct Case {
        const char* what;
        CommandLineRequest request;
        int status;
    };
    const std::vector<Case> cases {
        { "list", request(Command::list), exitSuccess },
        { "list --json", request(Command::list, false, true), exitSuccess },
        { "quit", request(Command::quit, false, false, false, false, { "10" }), exitSuccess },
        { "quit, not found", request(Command::quit, false, false, false, false, { "Nothing" }), exitSomeFailed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notice = "settings.json is broken";
        EXPECT_EQ(run(c.request), c.status);
        EXPECT_EQ(err.str().substr(0, err.str().find('\n') + 1), "corvane: settings.json is broken\n");
        EXPECT_EQ(err.str().find("broken", err.str().find('\n')), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find("broken"), std::string::npos);
    }
}

TEST(CommandLineSettingsNoticeTest, SaysWhenTheFileCouldNotBeUsed)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "corvane-notice-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / "settings.json";
    enum class State { missing, valid, corrupt, oversized, corruptNoRoomForACopy, directory, noPath };
    struct Case {
        const char* what;
        State state;
        std::vector<std::string> parts; // empty: no notice
    };
    const std::vector<Case> cases {
        { "missing", State::missing, {} },
        { "valid", State::valid, {} },
        { "corrupt", State::corrupt,
            { file.string() + " is not a valid settings file (copied to " + file.string() + ".corrupt-",
                "; using the defaults, so the never-quit list is empty" } },
        { "over the size limit", State::oversized,
            { file.string() + " is too large (400.0 MiB; the limit is 16.0 MiB) and is left as it is",
                "; using the defaults, so the never-quit list is empty" } },
        { "corrupt, and no copy can be made", State::corruptNoRoomForACopy,
            { file.string() + " is not a valid settings file and is left untouched", "never-quit list is empty" } },
        { "directory in its place", State::directory,
            { file.string() + " could not be read", "never-quit list is empty" } },
        { "no home", State::noPath, { "no home directory", "never-quit list is empty" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir)) {
            fs::remove_all(entry.path()); // an earlier case's copy would be taken as this file's
        }
        switch (c.state) {
        case State::missing:
        case State::noPath: break;
        case State::valid: std::ofstream(file) << R"({"neverQuitApps": ["a"]})"; break;
        case State::corrupt:
        case State::corruptNoRoomForACopy: std::ofstream(file) << R"({"neverQuitApps": ["a")"; break;
        case State::oversized:
            std::ofstream(file) << "{";
            ASSERT_EQ(::truncate(file.c_str(), off_t { 400 } * 1024 * 1024), 0);
            break;
        case State::directory: fs::create_directory(file); break;
        }
        // A file size limit of a few bytes makes the copy fail, even for root.
        rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto* const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.state == State::corruptNoRoomForACopy) {
            const rlimit limited { 8, saved.rlim_max };
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        const JsonFileDefaultsDatabase store(c.state == State::noPath ? fs::path() : file);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        const auto notice = settingsNotice(store);
        ASSERT_EQ(notice.has_value(), !c.parts.empty()) << notice.value_or("");
        for (const auto& part : c.parts) {
            EXPECT_NE(notice->find(part), std::string::npos) << *notice;
        }
    }
    fs::remove_all(dir);
}

TEST_F(CommandLineFixture, QuitOutcomes)
{
    struct Case {
        const char* what;
        std::vector<std::string> targets;
        bool force;
        int status;
        std::set<pid_t> ended;
        std::string message;
    };
    const std::vector<Case> cases {
        { "by pid", { "10" }, false, exitSuccess, { 10 }, "Quit Editor (pid 10)" },
        { "by bundle id, every instance", { "org.example.Editor" }, false, exitSuccess, { 10, 20 }, "" },
        { "by name, background too", { "Sync" }, false, exitSuccess, { 31 }, "" },
        { "protected", { "Vault" }, false, exitSomeFailed, {}, "refused: on the never-quit list" },
        { "unknown name", { "Nothing" }, false, exitSomeFailed, {}, "Nothing: not found" },
        { "pid of no app", { "4242" }, false, exitSomeFailed, {}, "not found (no application has this pid)" },
        { "request refused", { "Stubborn" }, false, exitSomeFailed, {}, "refused: the quit request was not delivered" },
        { "request ignored", { "Sleepy" }, false, exitSomeFailed, {}, "still running after the quit request" },
        { "force ends the one that ignores", { "Sleepy" }, true, exitSuccess, { 41 }, "" },
        { "mixed", { "10", "Nothing" }, false, exitSomeFailed, { 10 }, "Nothing: not found" },
        // Two apps share a name: nothing is quit, not even the other targets, and the user is
        // shown how to name each one.
        { "name of two apps", { "Text Editor" }, false, exitUsage, {},
            "org.gnome.TextEditor: pids 50, 52\n  org.kde.kwrite: pid 51\n" },
        { "name of two apps, forced", { "10", "Text Editor" }, true, exitUsage, {}, "more than one app" },
        { "name of two apps without ids", { "Scratch" }, false, exitUsage, {}, "(no id) Scratch: pid 61" },
        { "one of them by id", { "org.gnome.TextEditor" }, false, exitSuccess, { 50, 52 }, "" },
        { "one of them by pid", { "51" }, false, exitSuccess, { 51 }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        workspace->apps.clear();
        alive.clear();
        SetUp();
        add(20, "org.example.Editor", "Editor");
        add(40, "org.example.Stubborn", "Stubborn", Answer::refuses);
        add(41, "org.example.Sleepy", "Sleepy", Answer::ignores);
        add(50, "org.gnome.TextEditor", "Text Editor");
        add(51, "org.kde.kwrite", "Text Editor");
        add(52, "org.gnome.TextEditor", "Text Editor");
        add(60, std::nullopt, "Scratch");
        add(61, std::nullopt, "Scratch");
        const auto before = alive;
        EXPECT_EQ(run(request(Command::quit, false, false, c.force, true, c.targets)), c.status) << err.str();
        std::set<pid_t> ended;
        for (const pid_t pid : before) {
            if (!alive.contains(pid)) {
                ended.insert(pid);
            }
        }
        EXPECT_EQ(ended, c.ended);
        EXPECT_NE((out.str() + err.str()).find(c.message), std::string::npos) << out.str() << err.str();
    }
}

// A force quit prints the quitter's own verdict and every process it signalled; a survivor
// makes it a failure, never "Quit".
TEST_F(CommandLineFixture, ForceQuitReportsWhatItSignalledAndWhatSurvived)
{
    for (const bool held : { false, true }) {
        SCOPED_TRACE(held ? "a helper survives" : "all end");
        workspace->apps.clear();
        alive.clear();
        SetUp();
        add(42, "org.example.Game", "Game", Answer::ignores);
        add(43, "org.example.Game", "Game", Answer::ignores);
        workspace->apps.back()->setBundleURL("/opt/game");
        bundles["/opt/game"] = { 50 };
        alive.insert(50);
        survivesKill = held ? std::set<pid_t> { 50 } : std::set<pid_t> {};
        const int status = run(request(Command::quit, false, false, true, true, { "42" }));
        if (held) {
            EXPECT_EQ(status, exitSomeFailed);
            EXPECT_EQ(out.str().find("Quit"), std::string::npos) << out.str();
            EXPECT_NE(err.str().find("Game (pid 42): still running after the force quit: pids 50; also signalled: "
                                     "instances 43; helpers 50"),
                std::string::npos)
                << err.str();
        } else {
            EXPECT_EQ(status, exitSuccess) << err.str();
            EXPECT_NE(out.str().find("Quit Game (pid 42); also signalled: instances 43; helpers 50"), std::string::npos)
                << out.str();
            EXPECT_FALSE(alive.contains(50));
        }
    }
}

TEST_F(CommandLineFixture, ForceQuitConfirmation)
{
    struct Case {
        const char* what;
        std::vector<std::string> targets;
        bool yes;
        bool terminal;
        std::string input;
        int status;
        bool ended;
        std::string prompt;
    };
    const std::vector<Case> cases {
        { "no terminal, no --yes", { "10" }, false, false, "y\n", exitUsage, false, "" },
        { "declined", { "10" }, false, true, "n\n", exitSomeFailed, false,
            "Do you want to force \"Editor\" to quit?\nYou will lose any unsaved changes.\n" },
        { "end of input", { "10" }, false, true, "", exitSomeFailed, false,
            "Do you want to force \"Editor\" to quit?" },
        { "accepted", { "10" }, false, true, "yes\n", exitSuccess, true, "Do you want to force \"Editor\" to quit?" },
        { "several", { "10", "12" }, false, true, "Y\n", exitSuccess, true,
            "Do you want to force quit 2 selected apps?\nYou will lose any unsaved changes in these apps.\n" },
        { "--yes asks nothing", { "10" }, true, false, "", exitSuccess, true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        workspace->apps.clear();
        alive.clear();
        SetUp();
        EXPECT_EQ(run(request(Command::quit, false, false, true, c.yes, c.targets), c.input, c.terminal), c.status);
        EXPECT_EQ(!alive.contains(10), c.ended);
        if (c.prompt.empty()) {
            EXPECT_EQ(out.str().find("Do you want"), std::string::npos);
        } else {
            EXPECT_NE(out.str().find(c.prompt), std::string::npos) << out.str();
        }
    }
}

} // namespace
} // namespace corvane
