#include "fakes/manual_scheduler.h"
#include "fakes/memory_defaults_database.h"
#include "linux/updates/feed_fetcher.h"
#include "linux/updates/feed_updater.h"
#include "loopback_http_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::ManualScheduler;
using Response = LoopbackHttpServer::Response;

constexpr int waitLimitMs = 5000;

class QtFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "feed_updater_test";
        static char* argv[] = { name, nullptr };
        static QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QApplication::processEvents();
    }
};

// --- The fetch and its limits --------------------------------------------------------------

FeedFetcher::Result fetchFrom(const QUrl& url, FetchLimits limits = {})
{
    FeedFetcher fetcher(limits, QStringLiteral("Corvane/1.1.0"));
    std::optional<FeedFetcher::Result> result;
    fetcher.fetch(url, [&](FeedFetcher::Result r) { result = std::move(r); });
    EXPECT_TRUE(fetcher.isBusy());
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, waitLimitMs)) << url.toString().toStdString();
    EXPECT_FALSE(fetcher.isBusy());
    return result.value_or(FetchError {});
}

class FeedFetcherTest : public QtFixture { };

TEST_F(FeedFetcherTest, GetsTheFeedWithAUserAgentThatNamesOnlyTheVersion)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        if (request.path == "/moved") {
            return Response::with(301, {}, { { "Location", "/feed" } });
        }
        return Response::with(200, "{\"releases\": []}", { { "Set-Cookie", "id=123" } });
    });
    const auto first = fetchFrom(server.url(QStringLiteral("/feed")));
    ASSERT_TRUE(std::holds_alternative<QByteArray>(first));
    EXPECT_EQ(std::get<QByteArray>(first), "{\"releases\": []}");
    const auto second = fetchFrom(server.url(QStringLiteral("/moved")));
    ASSERT_TRUE(std::holds_alternative<QByteArray>(second)) << "a redirect within the limits is followed";

    ASSERT_EQ(server.requests().size(), 3);
    for (const auto& request : server.requests()) {
        const auto& headers = request.headers;
        EXPECT_EQ(headers.at("user-agent"), "Corvane/1.1.0");
        EXPECT_FALSE(headers.contains("cookie"));
        EXPECT_TRUE(!headers.contains("accept-language") || headers.at("accept-language") == "*")
            << headers.at("accept-language").toStdString();
    }
}

TEST_F(FeedFetcherTest, EachFailureIsNamed)
{
    int deepestHop = 0;
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
        if (request.path == "/missing") {
            return Response::with(404, "<html>not here</html>");
        }
        if (request.path == "/broken") {
            return Response::with(500);
        }
        if (request.path == "/slow") {
            return Response::silence();
        }
        if (request.path == "/huge") {
            return Response::with(200, QByteArray(70 * 1024, ' '));
        }
        if (request.path == "/huge-unannounced") {
            auto response = Response::with(200, QByteArray(70 * 1024, ' '));
            response.withoutLength = true;
            return response;
        }
        if (request.path.startsWith("/loop")) {
            // Each hop a new address, so that a resent request is not counted as a hop.
            const int hop = request.path.mid(5).toInt();
            deepestHop = std::max(deepestHop, hop);
            return Response::redirect("/loop" + QByteArray::number(hop + 1));
        }
        if (request.path == "/downgrade") {
            return Response::redirect("http://example.org/feed");
        }
        return Response::with(200, "{}");
    });
    struct Case {
        QString url;
        FetchError::Kind kind;
        int status = 0;
    };
    const std::vector<Case> cases {
        { server.url(QStringLiteral("/missing")).toString(), FetchError::Kind::httpStatus, 404 },
        { server.url(QStringLiteral("/broken")).toString(), FetchError::Kind::httpStatus, 500 },
        { server.url(QStringLiteral("/slow")).toString(), FetchError::Kind::timeout },
        { server.url(QStringLiteral("/huge")).toString(), FetchError::Kind::tooLarge },
        { server.url(QStringLiteral("/huge-unannounced")).toString(), FetchError::Kind::tooLarge },
        { server.url(QStringLiteral("/loop")).toString(), FetchError::Kind::tooManyRedirects },
        { server.url(QStringLiteral("/downgrade")).toString(), FetchError::Kind::insecureUrl },
        { QStringLiteral("http://example.org/feed"), FetchError::Kind::insecureUrl },
        { QStringLiteral("ftp://127.0.0.1/feed"), FetchError::Kind::insecureUrl },
        { QStringLiteral("http://127.0.0.1:1/feed"), FetchError::Kind::network }, // nothing listens
    };
    FetchLimits limits;
    limits.timeout = 400ms;
    for (const Case& c : cases) {
        const auto result = fetchFrom(QUrl(c.url), limits);
        ASSERT_TRUE(std::holds_alternative<FetchError>(result)) << c.url.toStdString();
        const FetchError& error = std::get<FetchError>(result);
        EXPECT_EQ(error.kind, c.kind) << c.url.toStdString();
        EXPECT_EQ(error.httpStatus, c.status) << c.url.toStdString();
        EXPECT_FALSE(describeFetchError(error, limits).isEmpty());
    }
    EXPECT_EQ(deepestHop, limits.maximumRedirects) << "a redirect loop ends after the allowed redirects";
    EXPECT_EQ(describeFetchError({ FetchError::Kind::timeout, {}, 0 }, FetchLimits {}),
        QStringLiteral("The update server did not answer within 15 seconds."));
    EXPECT_EQ(describeFetchError({ FetchError::Kind::httpStatus, {}, 404 }, FetchLimits {}),
        QStringLiteral("The update server answered with an error (HTTP 404)."));
}

// --- The updater and its dialogs -------------------------------------------------------------

QMessageBox* visibleDialog(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(name)) {
            return qobject_cast<QMessageBox*>(widget);
        }
    }
    return nullptr;
}

QMessageBox* waitForDialog(const char* name)
{
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor([&] { return (box = visibleDialog(name)) != nullptr; }, waitLimitMs);
    return box;
}

struct Answered {
    QString text;
    QString informative;
    QStringList buttons;
};

// Waits for the dialog to be the active window, reads it and clicks the button with that text.
Answered answerActiveDialog(const char* name, const QString& button)
{
    QMessageBox* box = waitForDialog(name);
    EXPECT_NE(box, nullptr) << name;
    if (box == nullptr) {
        return {};
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, waitLimitMs))
        << name << " is not the active window";
    Answered answered { box->text(), box->informativeText(), {} };
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* candidate : box->buttons()) {
        answered.buttons << candidate->text();
        if (candidate->text() == button) {
            chosen = candidate;
        }
    }
    EXPECT_NE(chosen, nullptr) << "no button " << button.toStdString();
    if (chosen != nullptr) {
        chosen->click();
    }
    const QPointer<QMessageBox> answeredBox = box;
    EXPECT_TRUE(QTest::qWaitFor([&] { return answeredBox == nullptr || !answeredBox->isVisible(); }, waitLimitMs));
    return answered;
}

QByteArray feedWith(const QByteArray& version, const QByteArray& note = "Faster quitting.")
{
    return R"({"releases": [{"version": ")" + version + R"(", "date": "2026-12-01", "note": ")" + note
        + R"(", "page": "https://example.org/download"}]})";
}

class FeedUpdaterTest : public QtFixture {
protected:
    std::unique_ptr<FeedUpdater> makeUpdater(QUrl feedUrl, std::string version = "1.1.0")
    {
        FeedUpdaterOptions options;
        options.feedUrl = std::move(feedUrl);
        options.currentVersion = std::move(version);
        options.limits.timeout = 2s;
        options.now = [this] { return now; };
        options.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return browserWorks;
        };
        return std::make_unique<FeedUpdater>(std::move(options), store, scheduler);
    }

    void advance(std::chrono::seconds seconds)
    {
        now += seconds;
        scheduler->advance(static_cast<double>(seconds.count()));
    }

    QByteArray feed = feedWith("1.2.0");
    bool holdAnswers = false;
    LoopbackHttpServer server { [this](const LoopbackHttpServer::Request& request) {
        if (request.path == "/missing") {
            return Response::with(404);
        }
        return holdAnswers ? Response::silence() : Response::with(200, feed);
    } };
    std::shared_ptr<MemoryDefaultsDatabase> store = std::make_shared<MemoryDefaultsDatabase>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(1'800'000'000s);
    std::vector<QUrl> opened;
    bool browserWorks = true;
};

TEST_F(FeedUpdaterTest, ACheckShowsProgressThenTheNewerReleaseAndItsDownloadPage)
{
    const auto updater = makeUpdater(server.url(QStringLiteral("/feed")));
    std::vector<bool> canCheck;
    const auto subscription = updater->observeCanCheckForUpdates([&](bool value) { canCheck.push_back(value); });
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_TRUE(server.requests().empty()) << "automatic checks are off by default";

    holdAnswers = true;
    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates()) << "no second check while one runs";
    EXPECT_EQ(canCheck, std::vector<bool> { false });
    QMessageBox* checking = waitForDialog(UpdateDialogs::checkingName);
    ASSERT_NE(checking, nullptr);
    EXPECT_EQ(checking->text(), QStringLiteral("Checking for updates…"));
    updater->checkForUpdates(); // a second request while it runs starts nothing
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 1);

    // Cancel ends it quietly.
    const Answered cancelled = answerActiveDialog(UpdateDialogs::checkingName, QStringLiteral("Cancel"));
    EXPECT_EQ(cancelled.buttons, QStringList { QStringLiteral("Cancel") });
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(canCheck, (std::vector<bool> { false, true }));
    QTest::qWait(50);
    EXPECT_EQ(visibleDialog(UpdateDialogs::resultName), nullptr);

    holdAnswers = false;
    updater->checkForUpdates();
    const Answered available = answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("Download…"));
    EXPECT_EQ(available.text, QStringLiteral("Corvane 1.2.0 is available — you have 1.1.0."));
    EXPECT_EQ(available.informative, QStringLiteral("Faster quitting."));
    EXPECT_EQ(available.buttons, (QStringList { QStringLiteral("Download…"), QStringLiteral("Later") }));
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl(QStringLiteral("https://example.org/download")) });
    EXPECT_EQ(visibleDialog(UpdateDialogs::checkingName), nullptr);
    EXPECT_EQ(canCheck, (std::vector<bool> { false, true, false, true }));

    updater->checkForUpdates();
    answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("Later"));
    EXPECT_EQ(opened.size(), 1U) << "Later opens nothing";

    browserWorks = false;
    updater->checkForUpdates();
    answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("Download…"));
    const Answered noBrowser = answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("OK"));
    EXPECT_EQ(noBrowser.text, QStringLiteral("No browser could open the download page."));
    EXPECT_EQ(noBrowser.informative, QStringLiteral("https://example.org/download"));
}

TEST_F(FeedUpdaterTest, EachOutcomeOfACheckHasItsOwnWords)
{
    struct Case {
        QString path;
        QByteArray feed;
        std::string version;
        QString text;
        QString informative;
    };
    const std::vector<Case> cases {
        { QStringLiteral("/feed"), feedWith("1.1.0"), "1.1.0", QStringLiteral("Corvane 1.1.0 is the newest version."),
            {} },
        { QStringLiteral("/feed"), feedWith("1.1.0"), "1.3.0-dev",
            QStringLiteral("Corvane 1.3.0-dev is a development build, newer than the newest release (1.1.0)."), {} },
        { QStringLiteral("/missing"), {}, "1.1.0", QStringLiteral("Corvane could not check for updates."),
            QStringLiteral("The update server answered with an error (HTTP 404).") },
        { QStringLiteral("/feed"), "{\"releases\": 3}", "1.1.0", QStringLiteral("Corvane could not check for updates."),
            QStringLiteral("The update feed is malformed: it has no list of releases.") },
    };
    for (const Case& c : cases) {
        feed = c.feed;
        const auto updater = makeUpdater(server.url(c.path), c.version);
        updater->checkForUpdates();
        const Answered answered = answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("OK"));
        EXPECT_EQ(answered.text, c.text);
        EXPECT_EQ(answered.informative, c.informative);
        EXPECT_EQ(answered.buttons, QStringList { QStringLiteral("OK") });
    }
}

TEST_F(FeedUpdaterTest, AFeedsNoteIsShownAsPlainText)
{
    feed = feedWith("1.2.0", "<a href='https://evil.example'>click</a>");
    const auto updater = makeUpdater(server.url(QStringLiteral("/feed")));
    updater->checkForUpdates();
    QMessageBox* box = waitForDialog(UpdateDialogs::resultName);
    ASSERT_NE(box, nullptr);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().contains(QLatin1String("evil"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST_F(FeedUpdaterTest, AutomaticChecksRunAtMostOnceADayAndSpeakOnlyOfAnUpdate)
{
    feed = feedWith("1.1.0");
    const auto updater = makeUpdater(server.url(QStringLiteral("/feed")));
    std::vector<bool> flags;
    const auto subscription = updater->observeAutomaticallyChecksForUpdates([&](bool on) { flags.push_back(on); });
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(flags, std::vector<bool> { true });
    EXPECT_EQ(store->writtenValue(FeedUpdater::automaticChecksKey), DefaultsValue(true));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requests().size() == 1 && updater->canCheckForUpdates(); }, waitLimitMs))
        << "turning them on checks when none ran today";
    QTest::qWait(50);
    EXPECT_EQ(visibleDialog(UpdateDialogs::resultName), nullptr) << "no update: silent";

    advance(23h);
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 1);

    // The next start within the day does not check either; the stored time counts.
    const auto restarted = makeUpdater(server.url(QStringLiteral("/feed")));
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 1);

    feed = feedWith("1.2.0");
    advance(1h);
    const Answered shown = answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("Later"));
    EXPECT_EQ(shown.text, QStringLiteral("Corvane 1.2.0 is available — you have 1.1.0."));
    // Both updaters look on the same schedule; the first one's check made the second's not due.
    EXPECT_EQ(server.requests().size(), 2);

    // A clock set back past the last check does not stop the checks for good.
    now -= 72h;
    scheduler->advance(3600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, waitLimitMs));
    answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("Later"));

    updater->setAutomaticallyChecksForUpdates(false);
    restarted->setAutomaticallyChecksForUpdates(false);
    advance(48h);
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(FeedUpdaterTest, AUserCheckDuringAnAutomaticOneShowsThatCheck)
{
    store->store(FeedUpdater::automaticChecksKey, true);
    holdAnswers = true;
    feed = feedWith("1.1.0");
    const auto updater = makeUpdater(server.url(QStringLiteral("/feed")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, waitLimitMs)) << "due at start";
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(visibleDialog(UpdateDialogs::checkingName), nullptr) << "automatic checks show no progress";

    updater->checkForUpdates();
    EXPECT_NE(waitForDialog(UpdateDialogs::checkingName), nullptr);
    advance(25h); // an automatic check falls due meanwhile
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 1) << "never a second check while one runs";

    // The held answer never comes: the time-out, reported because the user now waits for it.
    const Answered failed = answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("OK"));
    EXPECT_EQ(failed.text, QStringLiteral("Corvane could not check for updates."));
    EXPECT_EQ(failed.informative, QStringLiteral("The update server did not answer within 2 seconds."));
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(FeedUpdaterTest, ABuildWithoutAFeedSaysWhereUpdatesComeFrom)
{
    store->store(FeedUpdater::automaticChecksKey, true);
    const auto updater = makeUpdater(QUrl());
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(updater->unavailableReason(), "Updates come from the way Corvane was installed.");
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(store->totalWriteCount(), 0U) << "nothing is stored for a feature the build lacks";
    EXPECT_EQ(scheduler->validTimerCount(), 0U);

    updater->checkForUpdates();
    updater->checkForUpdates(); // one dialog, not two
    QTest::qWait(50);
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        shown += widget->isVisible() && widget->objectName() == QLatin1String(UpdateDialogs::resultName) ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    const Answered answered = answerActiveDialog(UpdateDialogs::resultName, QStringLiteral("OK"));
    EXPECT_EQ(answered.text, QStringLiteral("Updates come from the way Corvane was installed."));
    EXPECT_EQ(
        answered.informative, QStringLiteral("Your package manager or software centre keeps Corvane up to date."));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FeedUpdaterTest, TheUpdaterGoesAwayInTheMiddleOfACheck)
{
    holdAnswers = true;
    auto updater = makeUpdater(server.url(QStringLiteral("/feed")));
    updater->checkForUpdates();
    ASSERT_NE(waitForDialog(UpdateDialogs::checkingName), nullptr);
    updater.reset();
    QTest::qWait(50);
    EXPECT_EQ(visibleDialog(UpdateDialogs::checkingName), nullptr);
    EXPECT_EQ(scheduler->validTimerCount(), 0U);
}

} // namespace
} // namespace corvane
