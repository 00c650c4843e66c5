#pragma once

#include "core/subscription.h"
#include "linux/updates/feed_fetcher.h"
#include "linux/updates/release_feed.h"
#include "linux/updates/update_dialogs.h"
#include "ports/defaults_database.h"
#include "ports/timer.h"
#include "ports/updater.h"

#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

struct FeedUpdaterOptions {
    // The release feed; empty for a build whose updates come from the way it was installed.
    QUrl feedUrl;
    std::string currentVersion = CORVANE_VERSION;
    FetchLimits limits;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // Opens a download page in the browser.
    std::function<bool(const QUrl&)> openUrl;
    // How often the updater looks whether a day has passed since the last check.
    std::chrono::duration<double> pollInterval = std::chrono::hours(1);
};

// The updater over a JSON release feed. It only tells: installing stays with the user's package
// manager or the download page. Automatic checks are off until the user turns them on, run at
// most once a day and stay silent unless there is an update. Needs a QApplication.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedUpdater)

public:
    // Its own keys in the defaults database.
    static constexpr const char* automaticChecksKey = "updates.automaticallyCheck";
    static constexpr const char* lastCheckKey = "updates.lastCheckTime"; // seconds since 1970, UTC
    static constexpr std::chrono::hours automaticCheckInterval { 24 };

    // Starts at once: an automatic check that is due begins here.
    FeedUpdater(
        FeedUpdaterOptions options, std::shared_ptr<DefaultsDatabase> store, std::shared_ptr<TimerScheduler> scheduler);
    ~FeedUpdater() override;

    void checkForUpdates() override;
    [[nodiscard]] bool canCheckForUpdates() const override;
    Subscription observeCanCheckForUpdates(std::function<void(bool)> observer) override;
    [[nodiscard]] bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    Subscription observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) override;
    [[nodiscard]] std::string unavailableReason() const override;

    [[nodiscard]] bool isChecking() const { return checking_; }

private:
    void checkAutomaticallyIfDue();
    void startCheck(bool interactive);
    void cancelCheck();
    void endCheck();
    void onFetched(FeedFetcher::Result result);
    void report(const UpdateVerdict& verdict);
    void reportError(const QString& what);

    FeedUpdaterOptions options_;
    std::optional<Version> currentVersion_;
    std::shared_ptr<DefaultsDatabase> store_;
    std::shared_ptr<TimerScheduler> scheduler_;
    std::shared_ptr<Timer> pollTimer_;
    FeedFetcher fetcher_;
    UpdateDialogs dialogs_;
    bool checking_ = false;
    bool interactive_ = false; // the running check reports every outcome
    ObserverList<bool> canCheckObservers_;
    ObserverList<bool> automaticObservers_;
};

// The feed this build was configured with (empty when none).
QUrl configuredFeedUrl();

// The updater of the running program: the configured feed, the browser for download pages.
std::unique_ptr<Updater> makeStandardUpdater(
    std::shared_ptr<DefaultsDatabase> store, std::shared_ptr<TimerScheduler> scheduler);

} // namespace corvane
