#include "linux/updates/feed_updater.h"

#include <QDesktopServices>

namespace corvane {

namespace {

std::int64_t secondsSinceEpoch(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

QString qString(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

FeedUpdater::FeedUpdater(
    FeedUpdaterOptions options, std::shared_ptr<DefaultsDatabase> store, std::shared_ptr<TimerScheduler> scheduler)
    : options_(std::move(options))
    , currentVersion_(Version::parse(options_.currentVersion))
    , store_(std::move(store))
    , scheduler_(std::move(scheduler))
    , fetcher_(options_.limits, QStringLiteral("Corvane/%1").arg(qString(options_.currentVersion)))
{
    if (!options_.openUrl) {
        options_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    store_->registerDefaults({ { automaticChecksKey, false } });
    if (!options_.feedUrl.isEmpty()) {
        // The timer is invalidated before this object goes, so it may hold it plainly.
        pollTimer_ = scheduler_->scheduleRepeating(options_.pollInterval, [this] { checkAutomaticallyIfDue(); });
        checkAutomaticallyIfDue();
    }
}

FeedUpdater::~FeedUpdater()
{
    if (pollTimer_) {
        pollTimer_->invalidate();
    }
}

std::string FeedUpdater::unavailableReason() const
{
    return options_.feedUrl.isEmpty() ? UpdateDialogs::handledElsewhereText().toStdString() : std::string {};
}

bool FeedUpdater::canCheckForUpdates() const
{
    return !options_.feedUrl.isEmpty() && !checking_;
}

Subscription FeedUpdater::observeCanCheckForUpdates(std::function<void(bool)> observer)
{
    return canCheckObservers_.subscribe(std::move(observer));
}

bool FeedUpdater::automaticallyChecksForUpdates() const
{
    return !options_.feedUrl.isEmpty() && store_->boolForKey(automaticChecksKey);
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (options_.feedUrl.isEmpty() || enabled == automaticallyChecksForUpdates()) {
        return;
    }
    store_->setBool(automaticChecksKey, enabled);
    automaticObservers_.notify(enabled);
    checkAutomaticallyIfDue();
}

Subscription FeedUpdater::observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer)
{
    return automaticObservers_.subscribe(std::move(observer));
}

void FeedUpdater::checkForUpdates()
{
    if (options_.feedUrl.isEmpty()) {
        dialogs_.showHandledElsewhere();
        return;
    }
    if (checking_) {
        // The check under way answers the user now.
        interactive_ = true;
        dialogs_.showChecking([this] { cancelCheck(); });
        return;
    }
    startCheck(true);
}

void FeedUpdater::checkAutomaticallyIfDue()
{
    if (checking_ || !automaticallyChecksForUpdates()) {
        return;
    }
    const auto now = secondsSinceEpoch(options_.now());
    if (store_->hasWrittenValue(lastCheckKey)) {
        const std::int64_t last = store_->integerForKey(lastCheckKey);
        const auto interval = std::chrono::duration_cast<std::chrono::seconds>(automaticCheckInterval).count();
        // A last check in the future means the clock was set back (or was wrong then): check.
        if (last <= now && now - last < interval) {
            return;
        }
    }
    startCheck(false);
}

void FeedUpdater::startCheck(bool interactive)
{
    checking_ = true;
    interactive_ = interactive;
    // Every attempt counts, so a failing network is not retried each hour.
    store_->setInteger(lastCheckKey, secondsSinceEpoch(options_.now()));
    canCheckObservers_.notify(false);
    if (interactive) {
        dialogs_.showChecking([this] { cancelCheck(); });
    }
    fetcher_.fetch(options_.feedUrl, [this](FeedFetcher::Result result) { onFetched(std::move(result)); });
}

void FeedUpdater::cancelCheck()
{
    if (!checking_) {
        return;
    }
    fetcher_.cancel();
    endCheck();
}

void FeedUpdater::endCheck()
{
    dialogs_.closeChecking();
    checking_ = false;
    canCheckObservers_.notify(true);
}

void FeedUpdater::onFetched(FeedFetcher::Result result)
{
    const bool interactive = interactive_;
    endCheck();
    if (const auto* error = std::get_if<FetchError>(&result)) {
        if (interactive) {
            reportError(describeFetchError(*error, options_.limits));
        }
        return;
    }
    const auto parsed = parseReleaseFeed(std::get<QByteArray>(result));
    if (const auto* error = std::get_if<FeedParseError>(&parsed)) {
        if (interactive) {
            reportError(tr("The update feed is malformed: %1.").arg(error->detail));
        }
        return;
    }
    if (!currentVersion_) {
        if (interactive) {
            reportError(tr("This build's version, %1, cannot be compared with releases.")
                            .arg(QString::fromStdString(options_.currentVersion)));
        }
        return;
    }
    const UpdateVerdict verdict = judgeReleases(std::get<std::vector<Release>>(parsed), *currentVersion_);
    if (interactive || verdict.kind == UpdateVerdict::Kind::updateAvailable) {
        report(verdict);
    }
}

void FeedUpdater::report(const UpdateVerdict& verdict)
{
    const QString current = qString(options_.currentVersion);
    switch (verdict.kind) {
    case UpdateVerdict::Kind::upToDate: dialogs_.showUpToDate(current); return;
    case UpdateVerdict::Kind::updateAvailable: {
        const QUrl page = verdict.release->page;
        dialogs_.showUpdateAvailable(
            qString(verdict.release->version.toString()), current, verdict.release->note, [this, page] {
                if (!options_.openUrl(page)) {
                    dialogs_.showPageNotOpened(page);
                }
            });
        return;
    }
    case UpdateVerdict::Kind::developmentBuild:
        dialogs_.showDevelopmentBuild(current, qString(verdict.release->version.toString()));
        return;
    }
}

void FeedUpdater::reportError(const QString& what)
{
    dialogs_.showError(what);
}

QUrl configuredFeedUrl()
{
    // Fixed when the program is built; see the README.
    return QUrl(QStringLiteral(CORVANE_UPDATE_FEED_URL), QUrl::StrictMode);
}

std::unique_ptr<Updater> makeStandardUpdater(
    std::shared_ptr<DefaultsDatabase> store, std::shared_ptr<TimerScheduler> scheduler)
{
    FeedUpdaterOptions options;
    options.feedUrl = configuredFeedUrl();
    return std::make_unique<FeedUpdater>(std::move(options), std::move(store), std::move(scheduler));
}

} // namespace corvane
