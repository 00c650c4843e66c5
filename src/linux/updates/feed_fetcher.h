#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvane {

// https with a host; plain http only to a loopback address, for tests.
bool isAllowedFeedUrl(const QUrl& url);

struct FetchLimits {
    std::chrono::milliseconds timeout { 15000 }; // for the whole exchange, redirects included
    int maximumRedirects = 3;
    qint64 maximumBytes = 64 * 1024;
};

struct FetchError {
    enum class Kind {
        insecureUrl, // the address, or a redirect's, is not https
        network, // no connection, TLS failure and the like
        timeout,
        httpStatus,
        tooManyRedirects,
        tooLarge,
    };
    Kind kind = Kind::network;
    QString detail; // the network layer's words, for network
    int httpStatus = 0;
};

// What the user is told about a failed fetch, in one sentence.
QString describeFetchError(const FetchError& error, const FetchLimits& limits);

// One GET of the feed at a time, within the limits. It sends a User-Agent and nothing else that
// tells who asks: no cookies, no language.
class FeedFetcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedFetcher)

public:
    using Result = std::variant<QByteArray, FetchError>;
    using Callback = std::function<void(Result)>;

    FeedFetcher(FetchLimits limits, QString userAgent, QObject* parent = nullptr);
    ~FeedFetcher() override;

    // Replaces a fetch under way, whose callback is then never called. The callback runs from
    // the event loop, never inside fetch().
    void fetch(const QUrl& url, Callback done);
    // Ends the fetch under way without calling its callback.
    void cancel();
    [[nodiscard]] bool isBusy() const { return done_ != nullptr; }
    [[nodiscard]] const FetchLimits& limits() const { return limits_; }

private:
    void get(const QUrl& url);
    void finish(Result result);
    void fail(FetchError error);
    void onReadyRead();
    void onFinished();

    FetchLimits limits_;
    QString userAgent_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    QByteArray body_;
    Callback done_;
    int redirects_ = 0;
    quint64 generation_ = 0; // a late answer of a replaced fetch is dropped
};

} // namespace corvane
