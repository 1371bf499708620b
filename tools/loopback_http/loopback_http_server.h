#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

// A tiny HTTP/1.1 server that only ever listens on loopback (127.0.0.0/8), for tests and the
// vendor stand-in: each request is handed to the handler, whose answer (status, headers,
// body, an optional delay) is sent back and the connection closed. Only what the program's
// own requests need is understood.
class LoopbackHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path; // with its query, as sent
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
        QList<QPair<QByteArray, QByteArray>> headers = {};
    };
    using Handler = std::function<Response(const Request&)>;

    // Requests larger than this are answered with 413 and not kept.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

    explicit LoopbackHttpServer(Handler handler, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    static bool isLoopback(const QHostAddress& address);
    // false for an address outside loopback, or when the port is taken (port 0 picks a free one).
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return _server.serverPort(); }
    QHostAddress address() const { return _server.serverAddress(); }
    QByteArray url(const QByteArray& path) const;
    const QList<Request>& requests() const { return _requests; }
    void setKeepRequests(bool keep) { _keepRequests = keep; }

private:
    void _onConnection();

    Handler _handler;
    QTcpServer _server;
    QList<Request> _requests;
    bool _keepRequests = true;
};

// Splits a multipart/form-data body into its parts: each with its headers (lower-case
// names) and its bytes.
struct MultipartPart {
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};
QList<MultipartPart> parseMultipart(const QByteArray& body, const QByteArray& contentType);
// A parameter of a header value: param("form-data; name=\"update\"", "name") == "update".
QByteArray headerParameter(const QByteArray& value, const QByteArray& name);
