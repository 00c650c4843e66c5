#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <map>

namespace corvane::testing {

// A minimal HTTP/1.1 server on 127.0.0.1 for the updater's tests.
class LoopbackHttpServer final {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool neverAnswer = false; // keeps the connection open and silent
        bool withoutLength = false; // no Content-Length: the body ends with the connection

        static Response with(int status, QByteArray body = {}, QList<std::pair<QByteArray, QByteArray>> headers = {})
        {
            Response response;
            response.status = status;
            response.body = std::move(body);
            response.headers = std::move(headers);
            return response;
        }
        static Response redirect(const QByteArray& location) { return with(302, {}, { { "Location", location } }); }
        static Response silence()
        {
            Response response;
            response.neverAnswer = true;
            return response;
        }
    };
    struct Request {
        QByteArray path;
        std::map<QByteArray, QByteArray> headers; // names in lower case
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(Handler handler)
        : handler_(std::move(handler))
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (buffer->contains("\r\n\r\n")) {
                        answer(*socket, *buffer);
                        buffer->clear();
                    }
                });
            }
        });
    }

    [[nodiscard]] QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    [[nodiscard]] const QList<Request>& requests() const { return requests_; }

private:
    void answer(QTcpSocket& socket, const QByteArray& head)
    {
        Request request;
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        request.path = lines.value(0).split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
        }
        requests_.push_back(request);
        const Response response = handler_(request);
        if (response.neverAnswer) {
            return;
        }
        // Connections are kept open, as servers do: a client that finds its connection closed
        // sends its request again, which would blur what a test counts.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
        if (response.withoutLength) {
            out += "Connection: close\r\n";
        } else {
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        for (const auto& [name, value] : response.headers) {
            out += name + ": " + value + "\r\n";
        }
        out += "\r\n" + response.body;
        socket.write(out);
        if (response.withoutLength) {
            socket.disconnectFromHost();
        }
    }

    Handler handler_;
    QTcpServer server_;
    QList<Request> requests_;
};

} // namespace corvane::testing
