#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: each request is handed to the handler,
// whose answer (status, headers, body, an optional delay) is sent back and the connection
// closed. Only what the program's own requests need is understood.
class TestHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        int delayMs = 0;
        // A Content-Length other than the body's: the connection closes before it is all sent.
        qsizetype claimedLength = -1;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit TestHttpServer(Handler handler, QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    quint16 port() const { return _server.serverPort(); }
    QByteArray url(const QByteArray& path) const;
    const QList<Request>& requests() const { return _requests; }

private:
    void _onConnection();

    Handler _handler;
    QTcpServer _server;
    QList<Request> _requests;
};

// Splits a multipart/form-data body into its parts: each with its headers (lower-case
// names) and its bytes.
struct MultipartPart {
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};
QList<MultipartPart> parseMultipart(const QByteArray& body, const QByteArray& contentType);
