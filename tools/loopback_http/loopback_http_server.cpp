/*
 * Serves HTTP over TCP on IPv4 loopback. Each accepted connection buffers bytes until a full
 * header block and the announced body have arrived. It then builds one Request, optionally records
 * it, and asks the handler for a Response. The response is written back, possibly after a delay,
 * and the connection is closed, so each connection gets exactly one answer. parseMultipart() and
 * headerParameter() let handlers pick apart multipart bodies and header parameters.
 */
#include "loopback_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Unlisted status codes still get a status line, with the generic phrase Status.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 413:
        return "Payload Too Large";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject* parent) : QObject(parent), _handler(std::move(handler)) {
    connect(&_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::_onConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

// Only IPv4 loopback is accepted, so ::1 is refused even though QHostAddress counts it as
// loopback.
bool LoopbackHttpServer::isLoopback(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback();
}

bool LoopbackHttpServer::listen(const QHostAddress& address, quint16 port) {
    if (!isLoopback(address))
        return false;
    return _server.listen(address, port);
}

QByteArray LoopbackHttpServer::url(const QByteArray& path) const {
    return "http://" + address().toString().toLatin1() + ':' + QByteArray::number(port()) + path;
}

void LoopbackHttpServer::_onConnection() {
    // Takes every pending connection in one call. The buffer and the answered flag belong to one
    // connection and are held by shared_ptr, so they live as long as the lambda that captures
    // them. The socket deletes itself when the peer disconnects.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
            if (*answered) { // one request per connection; the rest is dropped
                socket->readAll();
                return;
            }
            buffer->append(socket->readAll());
            // Nothing is parsed until the blank line that ends the headers has arrived. Partial
            // headers wait for the next readyRead.
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            // Header lines are split on LF and trimmed, which also strips the CR. A missing method
            // or path in the request line gives an empty value, and a repeated header keeps only
            // its last value.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A missing or non-numeric Content-Length counts as 0. The body starts four bytes
            // after headerEnd: with headerEnd 100 and length 10, the buffer needs at least 114
            // bytes. A negative or oversized length is answered with 413 at once, without waiting
            // for the body.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            const bool tooLarge = length < 0 || length > kMaxRequestBytes;
            if (!tooLarge && buffer->size() - (headerEnd + 4) < length)
                return;
            if (!tooLarge)
                request.body = buffer->mid(headerEnd + 4, length);
            // The buffer is cleared and the flag set before the handler runs, so any later bytes
            // on this connection are read and discarded.
            buffer->clear();
            *answered = true;
            if (_keepRequests)
                _requests.append(request);
            // The request is recorded before the handler is called, so a handler reading
            // requests() already finds it there.
            const Response response = tooLarge ? Response{413, "Anfrage zu groß"} : _handler(request);
            // The guard turns the send into a no-op if the socket was deleted during a delay. The
            // timer also uses the socket as its context.
            QPointer<QTcpSocket> guard(socket);
            auto send = [guard, response] {
                if (!guard)
                    return;
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                                 + reasonPhrase(response.status) + "\r\n";
                out += "Content-Type: " + response.contentType + "\r\n";
                // claimedLength lets a response announce more bytes than it sends, for example
                // 1000 with a 10-byte body, so the client sees the connection close early.
                const qsizetype length = response.claimedLength >= 0 ? response.claimedLength : response.body.size();
                out += "Content-Length: " + QByteArray::number(length) + "\r\n";
                for (const auto& [name, value] : response.headers)
                    out += name + ": " + value + "\r\n";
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

// The boundary is everything after boundary= in the content type, with one pair of surrounding
// quotes removed. Each part runs from the CRLF after a delimiter to the CRLF before the next one.
// A delimiter followed by -- ends the list, and a part with no later delimiter is dropped. For
// example, boundary XYZ and body --XYZ CRLF headers CRLF CRLF data CRLF --XYZ-- give one part with
// body data. A content type without a boundary gives an empty list.
QList<MultipartPart> parseMultipart(const QByteArray& body, const QByteArray& contentType) {
    QList<MultipartPart> parts;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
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
        // Skips the CRLF so that pos sits on the next delimiter for the next round.
        pos = next + 2;
    }
    return parts;
}

// Pieces are split on semicolons, and a piece with no name before = is skipped. Names compare
// case-insensitively, the first match wins, and one pair of quotes is removed. An absent parameter
// gives an empty array.
QByteArray headerParameter(const QByteArray& value, const QByteArray& name) {
    for (const QByteArray& piece : value.split(';')) {
        const QByteArray p = piece.trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq <= 0 || p.left(eq).trimmed().toLower() != name.toLower())
            continue;
        QByteArray v = p.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}
