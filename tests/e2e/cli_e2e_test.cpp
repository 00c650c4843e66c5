#include "e2e/rig/desktop_session.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::e2e {
namespace {

// The corvane command line run as a user would, against fixture apps on a private desktop.
class CommandLineEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DesktopSessionOptions options;
        options.outputDir = DesktopSession::outputRoot() / "CommandLineEndToEnd";
        session_ = new DesktopSession(options);
        session_->writeDesktopEntry("org.corvane.FixtureWindow",
            DesktopSession::desktopEntry(
                "Fixture Window", DesktopSession::fixturePath("fixture_window_app"), "CorvaneFixtureWindow"));
        session_->writeDesktopEntry("org.corvane.FixtureStubborn",
            DesktopSession::desktopEntry(
                "Fixture Stubborn", DesktopSession::fixturePath("fixture_stubborn_app"), "CorvaneFixtureStubborn"));
    }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void TearDown() override
    {
        for (const pid_t pid : started_) {
            session_->stop(pid);
        }
    }

    StartedProcess start(const std::string& fixture)
    {
        auto process = session_->startFixture(fixture);
        started_.push_back(process.pid);
        return process;
    }

    static CommandResult corvane(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv { CORVANE_BINARY };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return session_->run(argv, std::chrono::seconds(20));
    }

    // `corvane list --json` until the pid is listed (the window shows up asynchronously).
    static std::optional<QJsonObject> listedEntry(pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto result = corvane({ "list", "--json" });
            EXPECT_EQ(result.exitCode, 0) << result.standardError;
            const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(result.standardOutput));
            for (const auto& value : document.object().value(QStringLiteral("apps")).toArray()) {
                if (value.toObject().value(QStringLiteral("pid")).toInt() == pid) {
                    return value.toObject();
                }
            }
        }
        return std::nullopt;
    }

    static inline DesktopSession* session_ = nullptr;
    std::vector<pid_t> started_;
};

TEST_F(CommandLineEndToEnd, ListsAFixtureAndQuitsItByPid)
{
    const auto window = start("fixture_window_app");
    const auto entry = listedEntry(window.pid);
    ASSERT_TRUE(entry) << "fixture never listed";
    EXPECT_EQ(entry->value(QStringLiteral("name")).toString(), QStringLiteral("Fixture Window"));
    EXPECT_EQ(entry->value(QStringLiteral("bundleIdentifier")).toString(), QStringLiteral("org.corvane.FixtureWindow"));
    EXPECT_TRUE(entry->value(QStringLiteral("cpu")).toString().endsWith(QLatin1Char('%')));
    EXPECT_TRUE(entry->value(QStringLiteral("memory")).toString().endsWith(QStringLiteral(" MB")));

    const auto quit = corvane({ "quit", std::to_string(window.pid) });
    EXPECT_EQ(quit.exitCode, 0) << quit.standardOutput << quit.standardError;
    EXPECT_NE(quit.standardOutput.find("Quit Fixture Window"), std::string::npos);
    EXPECT_TRUE(session_->waitForExit(window.pid, std::chrono::seconds(5)).has_value());
}

TEST_F(CommandLineEndToEnd, AnAppThatIgnoresTheRequestNeedsForce)
{
    const auto stubborn = start("fixture_stubborn_app");
    ASSERT_TRUE(listedEntry(stubborn.pid)) << "fixture never listed";
    const std::string pid = std::to_string(stubborn.pid);

    const auto polite = corvane({ "quit", pid });
    EXPECT_EQ(polite.exitCode, 1);
    EXPECT_NE(polite.standardError.find("still running"), std::string::npos) << polite.standardError;
    EXPECT_TRUE(session_->isRunning(stubborn.pid));

    // Standard input is not a terminal here: a force quit must be confirmed with --yes.
    const auto unconfirmed = corvane({ "quit", "--force", pid });
    EXPECT_EQ(unconfirmed.exitCode, 2);
    EXPECT_TRUE(session_->isRunning(stubborn.pid));

    const auto forced = corvane({ "quit", "--force", "--yes", pid });
    EXPECT_EQ(forced.exitCode, 0) << forced.standardError;
    EXPECT_EQ(session_->waitForExit(stubborn.pid, std::chrono::seconds(5)), 128 + SIGKILL);
}

TEST_F(CommandLineEndToEnd, UsageErrorsAndUnknownTargets)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases {
        { { "--bogus" }, 2, { "unknown option '--bogus'" } },
        { { "list", "--force" }, 2, { "Usage:" } },
        { { "quit" }, 2, { "quit needs at least one TARGET" } },
        { { "quit", "No Such App" }, 1, { "No Such App: not found" } },
        { { "--version" }, 0, { "corvane " CORVANE_VERSION } },
        { { "--version", "--bogus" }, 2, { "unexpected '--bogus' after --version", "Usage:" } },
        { { "--help", "list" }, 2, { "unexpected 'list' after --help" } },
        // Targets that Qt would otherwise take for its own options.
        { { "quit", "--", "-platform", "xyz", "-reverse" }, 1,
            { "-platform: not found", "xyz: not found", "-reverse: not found" } },
        // The tray flags need the tray program; none runs on this desktop.
        { { "--toggle" }, 1, { "the tray program is not running" } },
        { { "--force-quit-selected" }, 1, { "the tray program is not running" } },
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        const auto result = corvane(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        for (const auto& text : c.texts) {
            EXPECT_NE((result.standardOutput + result.standardError).find(text), std::string::npos)
                << result.standardOutput << result.standardError;
        }
    }
}

// The commands only read: a broken file is reported each time, and neither copied nor moved.
TEST_F(CommandLineEndToEnd, ACorruptSettingsFileIsReportedEachRunAndLeftAlone)
{
    const auto configHome = session_->home() / "corrupt-config";
    const auto settingsDir = configHome / "corvane";
    std::filesystem::create_directories(settingsDir);
    std::ofstream(settingsDir / "settings.json") << R"({"neverQuitApps": ["org.corvane.FixtureWindow")";
    const std::vector<std::string> environment { "XDG_CONFIG_HOME=" + configHome.string() };
    const std::vector<std::pair<std::vector<std::string>, int>> runs { { { "list" }, 0 }, { { "list", "--json" }, 0 },
        { { "quit", "No Such App" }, 1 } };
    for (const auto& [arguments, exitCode] : runs) {
        SCOPED_TRACE(arguments.back());
        std::vector<std::string> argv { CORVANE_BINARY };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto result = session_->run(argv, std::chrono::seconds(20), environment);
        EXPECT_EQ(result.exitCode, exitCode) << result.standardError;
        EXPECT_NE(result.standardError.find("settings.json is not a valid settings file and is left untouched"),
            std::string::npos)
            << result.standardError;
        EXPECT_NE(result.standardError.find("never-quit list is empty"), std::string::npos);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(settingsDir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string> { "settings.json" });
}

TEST_F(CommandLineEndToEnd, ListsEvenWhenTheDisplayCannotBeReached)
{
    const auto result
        = session_->run({ CORVANE_BINARY, "list" }, std::chrono::seconds(20), { "DISPLAY=:4093", "QT_QPA_PLATFORM=" });
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("NAME"), std::string::npos) << result.standardOutput;
}

// An X server that accepts connections and never answers, as a stopped one does: the kernel
// takes the connection into the listen queue and nothing ever reads it.
class SilentXServer final {
public:
    SilentXServer()
    {
        for (int display = 3900; display < 4000 && fd_ < 0; ++display) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
                fd_ = fd;
                display_ = display;
            } else {
                ::close(fd);
            }
        }
    }
    ~SilentXServer()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SilentXServer(const SilentXServer&) = delete;
    SilentXServer& operator=(const SilentXServer&) = delete;

    [[nodiscard]] bool listening() const { return fd_ >= 0; }
    [[nodiscard]] std::string display() const { return "127.0.0.1:" + std::to_string(display_); }

private:
    int fd_ = -1;
    int display_ = 0;
};

TEST_F(CommandLineEndToEnd, AnXServerThatNeverAnswersHoldsNoCommand)
{
    const SilentXServer server;
    ASSERT_TRUE(server.listening());
    for (const std::vector<std::string>& arguments :
        { std::vector<std::string> { "list" }, std::vector<std::string> { "quit", "No Such App" } }) {
        SCOPED_TRACE(arguments.front());
        std::vector<std::string> argv { CORVANE_BINARY };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto started = std::chrono::steady_clock::now();
        const auto result
            = session_->run(argv, std::chrono::seconds(15), { "DISPLAY=" + server.display(), "QT_QPA_PLATFORM=" });
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_NE(result.exitCode, -1) << "still waiting after 15 s";
        EXPECT_NE(result.standardError.find("did not answer"), std::string::npos) << result.standardError;
        std::cout << "[ measured ] corvane " << arguments.front() << " returned after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    }
}

} // namespace
} // namespace corvane::e2e
