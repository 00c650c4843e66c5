#include "linux/updates/feed_fetcher.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace corvane {

namespace {

int httpStatusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

} // namespace

bool isAllowedFeedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

QString describeFetchError(const FetchError& error, const FetchLimits& limits)
{
    switch (error.kind) {
    case FetchError::Kind::insecureUrl:
        return FeedFetcher::tr("The update server sent Corvane to an address that is not secure (not HTTPS).");
    case FetchError::Kind::network:
        return FeedFetcher::tr("The update server could not be reached: %1.").arg(error.detail);
    case FetchError::Kind::timeout:
        return FeedFetcher::tr("The update server did not answer within %n seconds.", nullptr,
            static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(limits.timeout).count()));
    case FetchError::Kind::httpStatus:
        return FeedFetcher::tr("The update server answered with an error (HTTP %1).").arg(error.httpStatus);
    case FetchError::Kind::tooManyRedirects:
        return FeedFetcher::tr("The update server redirected Corvane too many times.");
    case FetchError::Kind::tooLarge:
        return FeedFetcher::tr("The update server sent more than the %1 KiB an update feed may have.")
            .arg(limits.maximumBytes / 1024);
    }
    return {};
}

FeedFetcher::FeedFetcher(FetchLimits limits, QString userAgent, QObject* parent)
    : QObject(parent)
    , limits_(limits)
    , userAgent_(std::move(userAgent))
    , network_(std::make_unique<QNetworkAccessManager>())
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { fail({ FetchError::Kind::timeout, {}, 0 }); });
}

FeedFetcher::~FeedFetcher()
{
    cancel();
}

void FeedFetcher::fetch(const QUrl& url, Callback done)
{
    cancel();
    done_ = std::move(done);
    body_.clear();
    if (!isAllowedFeedUrl(url)) {
        // From the event loop, as every other answer comes.
        QTimer::singleShot(0, this, [this, generation = generation_] {
            if (generation == generation_ && done_) {
                fail({ FetchError::Kind::insecureUrl, {}, 0 });
            }
        });
        return;
    }

    redirects_ = 0;
    deadline_.start(limits_.timeout);
    get(url);
}

void FeedFetcher::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    // Qt would otherwise send the user's languages.
    request.setRawHeader("Accept-Language", "*");
    // Redirects are followed here, each target checked and counted before it is asked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    body_.clear();
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &FeedFetcher::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &FeedFetcher::onFinished);
}

void FeedFetcher::cancel()
{
    ++generation_;
    deadline_.stop();
    done_ = nullptr;
    if (reply_ != nullptr) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void FeedFetcher::finish(Result result)
{
    Callback done = std::move(done_);
    cancel();
    if (done) {
        done(std::move(result));
    }
}

void FeedFetcher::fail(FetchError error)
{
    finish(std::move(error));
}

void FeedFetcher::onReadyRead()
{
    if (reply_ == nullptr) {
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (!isSuccessStatus(httpStatusOf(*reply_))) {
        reply_->readAll(); // an error page: only its status counts
        return;
    }
    if (length.isValid() && length.toLongLong() > limits_.maximumBytes) {
        fail({ FetchError::Kind::tooLarge, {}, 0 });
        return;
    }
    body_ += reply_->read(limits_.maximumBytes + 1 - body_.size());
    if (body_.size() > limits_.maximumBytes) {
        fail({ FetchError::Kind::tooLarge, {}, 0 });
    }
}

void FeedFetcher::onFinished()
{
    if (reply_ == nullptr) {
        return;
    }
    const int status = httpStatusOf(*reply_);
    const QNetworkReply::NetworkError error = reply_->error();
    const QUrl target = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status >= 300 && status < 400 && target.isValid()) {
        const QUrl next = reply_->url().resolved(target);
        if (!isAllowedFeedUrl(next)) {
            fail({ FetchError::Kind::insecureUrl, {}, 0 });
        } else if (++redirects_ > limits_.maximumRedirects) {
            fail({ FetchError::Kind::tooManyRedirects, {}, 0 });
        } else {
            QNetworkReply* done = reply_;
            done->disconnect(this);
            done->deleteLater();
            get(next);
        }
    } else if (status != 0 && !isSuccessStatus(status)) {
        fail({ FetchError::Kind::httpStatus, {}, status });
    } else if (error != QNetworkReply::NoError) {
        fail({ FetchError::Kind::network, reply_->errorString(), 0 });
    } else {
        onReadyRead();
        if (reply_ != nullptr) {
            finish(std::move(body_));
        }
    }
}

} // namespace corvane
