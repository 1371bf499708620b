/*
 * Serves HTTP on a loopback port chosen by the system, answering each request through the handler
 * given at construction and recording every complete request in _requests. For each connection, a
 * shared buffer collects bytes until the headers and the declared body have arrived; then the
 * handler's Response is written, possibly after a delay, and the connection is closed.
 * parseMultipart splits a multipart body into parts with lower-cased header names, so tests can
 * inspect uploads.
 */
#include "test_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Only 200, 404 and 500 get their standard phrase; any other code is sent with the word "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

TestHttpServer::TestHttpServer(Handler handler, QObject* parent) : QObject(parent), _handler(std::move(handler)) {
    connect(&_server, &QTcpServer::newConnection, this, &TestHttpServer::_onConnection);
}

TestHttpServer::~TestHttpServer() = default;

// Port 0 lets the system pick a free port; url() gives a usable address only after this succeeds.
bool TestHttpServer::listen() { return _server.listen(QHostAddress::LocalHost, 0); }

QByteArray TestHttpServer::url(const QByteArray& path) const {
    return "http://127.0.0.1:" + QByteArray::number(port()) + path;
}

void TestHttpServer::_onConnection() {
    // Several connections can be pending for one signal, so all of them are taken.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        // The lambda holds a copy of this pointer, so the buffer lives as long as the connection's
        // handler.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Returns until the blank line that ends the headers has arrived; the next readyRead
            // appends data and parses again from the start.
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Without Content-Length the body is taken as empty; a body shorter than declared
            // waits for more data.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() - (headerEnd + 4) < length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            _requests.append(request);
            const Response response = _handler(request);
            // The guard turns a delayed send into nothing if the client has gone and the socket
            // has been deleted.
            QPointer<QTcpSocket> guard(socket);
            auto send = [guard, response] {
                if (!guard)
                    return;
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                                 + reasonPhrase(response.status) + "\r\n";
                out += "Content-Type: " + response.contentType + "\r\n";
                // A claimedLength that is not negative is sent instead of the real size, so a test
                // can announce more or fewer bytes than the body holds.
                const qsizetype length = response.claimedLength >= 0 ? response.claimedLength : response.body.size();
                out += "Content-Length: " + QByteArray::number(length) + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += response.body;
                guard->write(out);
                guard->disconnectFromHost();
            };
            if (response.delayMs > 0)
                QTimer::singleShot(response.delayMs, socket, send);
            else
                send();
        });
    }
}

QList<MultipartPart> parseMultipart(const QByteArray& body, const QByteArray& contentType) {
    QList<MultipartPart> parts;
    // Without a boundary parameter the result is an empty list.
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    // For example, with boundary xyz each part starts after "--xyz" and its CRLF and ends just
    // before "\r\n--xyz".
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after a delimiter mark the closing one.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), pos);
        if (next < 0)
            break;
        const QByteArray raw = body.mid(pos, next - pos);
        const qsizetype split = raw.indexOf("\r\n\r\n");
        MultipartPart part;
        for (const QByteArray& line : raw.left(split).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        part.body = raw.mid(split + 4);
        parts.append(part);
        // Skips only the CRLF, so the next pass starts exactly at the delimiter.
        pos = next + 2;
    }
    return parts;
}
