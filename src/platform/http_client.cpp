/*
 * Implements the HTTP client on a QNetworkAccessManager that does not delete its replies itself;
 * each call owns its reply through ReplyPtr, which releases it with deleteLater. get and post wait
 * for the whole reply with finish() and then decode the body by its charset. postMultipart returns
 * as soon as the status has arrived and hands the reply to a ReplyBodyStream that the caller reads
 * piece by piece. Timeouts, cancellations and transport failures become HttpError, while an HTTP
 * status such as 404 or 500 comes back as an answer.
 */
#include "platform/http_client.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace {

// deleteLater rather than delete, since Qt may still be delivering the reply's signals when the
// owning coroutine frame ends.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Follow uses the policy that follows redirects unless they lower security; Report uses the manual
// policy so the 3xx answer itself comes back.
QNetworkRequest makeRequest(const QUrl& url, const HttpHeaders& headers, bool followRedirects = true) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

// Errors that only restate the HTTP status of a complete answer (404, 500, ...).
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    // Works on Qt's raw enum blocks: a 404 maps into 201-299 and a 500 into 401-499, so both count
    // as answers, while connection, proxy and TLS failures fall outside. A redirect refused as
    // insecure also counts, so its 3xx status is returned.
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || error == QNetworkReply::InsecureRedirectError
           || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// Waits for the reply within the caller's bound; turns every transport failure into an
// HttpError and leaves HTTP answers (any status) to the caller.
QCoro::Task<int> finish(QNetworkReply* reply, std::chrono::milliseconds timeout) {
    const bool finished = co_await qCoro(reply).waitForFinished(timeout);
    if (!finished) {
        // Aborted before throwing so the transfer does not go on in the background; a 1500 ms
        // timeout reads as 1.5 s in the message.
        reply->abort();
        throw HttpError(HttpError::Kind::Timeout,
                        QStringLiteral("Zeitüberschreitung nach %1 s").arg(timeout.count() / 1000.0));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports an HTTP status other than 2xx as an error too; that is an answer. Any other
    // error (the connection dropped mid-body, TLS, ...) means the body cannot be trusted,
    // even when a status line had arrived.
    if (!status.isValid() || !isHttpStatusError(reply->error()))
        throw HttpError(HttpError::Kind::Connection, reply->errorString());
    co_return status.toInt();
}

// Waits for the first sign of progress of a reply (its headers, or new body bytes) or its
// end, within `timeout`; reports whether anything came.
class ReplyWait final : public QObject {
    Q_OBJECT
public:
    enum class For { Headers, Body };
    ReplyWait(QNetworkReply* reply, For what, std::chrono::milliseconds timeout) {
        // finished is watched in both modes because a reply can end, for example on an error,
        // without the awaited signal ever arriving.
        connect(reply, &QNetworkReply::finished, this, [this] { _finish(true); });
        if (what == For::Headers)
            connect(reply, &QNetworkReply::metaDataChanged, this, [this] { _finish(true); });
        else
            connect(reply, &QIODevice::readyRead, this, [this] { _finish(true); });
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { _finish(false); });
        _timer.start(timeout);
    }

signals:
    void done(bool arrived);

private:
    // finished, the progress signal and the timer may all fire; the flag lets only the first one
    // emit done.
    void _finish(bool arrived) {
        if (_done)
            return;
        _done = true;
        _timer.stop();
        emit done(arrived);
    }
    QTimer _timer;
    bool _done = false;
};

QCoro::Task<bool> waitForReply(QNetworkReply* reply, ReplyWait::For what, std::chrono::milliseconds timeout) {
    // The waiter lives on this coroutine's frame, so its connections and timer end once the wait
    // returns.
    ReplyWait wait(reply, what, timeout);
    const bool arrived = co_await qCoro(&wait, &ReplyWait::done);
    co_return arrived;
}

[[noreturn]] void throwTransportError(QNetworkReply* reply) {
    // A reply aborted through an HttpCancellation ends with OperationCanceledError and is reported
    // as Cancelled; every other failure is a Connection error.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("Abgebrochen"));
    throw HttpError(HttpError::Kind::Connection, reply->errorString());
}

class ReplyBodyStream final : public HttpBodyStream {
public:
    explicit ReplyBodyStream(ReplyPtr reply) : _reply(std::move(reply)) {}

    // Buffered bytes are returned before the finished state is checked, so the tail of a finished
    // body still arrives; an empty chunk comes only after the reply has finished with an answer.
    // Each wait restarts the timeout, so it bounds the gap between pieces, not the whole body.
    QCoro::Task<QByteArray> nextChunk(std::chrono::milliseconds timeout) override {
        for (;;) {
            if (_reply->bytesAvailable() > 0)
                co_return _reply->readAll();
            if (_reply->isFinished()) {
                // A transport error after the headers, such as a connection dropped mid-body,
                // throws instead of ending the stream as if it were complete.
                if (!isHttpStatusError(_reply->error()))
                    throwTransportError(_reply.get());
                co_return QByteArray();
            }
            const bool arrived = co_await waitForReply(_reply.get(), ReplyWait::For::Body, timeout);
            if (!arrived) {
                _reply->abort();
                throw HttpError(HttpError::Kind::Timeout,
                                QStringLiteral("Zeitüberschreitung nach %1 s").arg(timeout.count() / 1000.0));
            }
        }
    }

private:
    ReplyPtr _reply;
};

} // namespace

void HttpCancellation::cancel() {
    // The flag stops a request not yet started; the abort hook, once a running request has set
    // one, ends that reply.
    _cancelled = true;
    if (_abort)
        _abort();
}

// Reads until the stream yields an empty chunk, each wait bounded by `timeout`; a response with no
// body stream decodes empty bytes.
QCoro::Task<QString> readAllText(HttpStreamResponse response, std::chrono::milliseconds timeout) {
    QByteArray bytes;
    if (response.body) {
        for (;;) {
            const QByteArray chunk = co_await response.body->nextChunk(timeout);
            if (chunk.isEmpty())
                break;
            bytes += chunk;
        }
    }
    co_return QtHttpClient::decodeBody(bytes, response.contentType);
}
QtHttpClient::QtHttpClient() : _manager(std::make_unique<QNetworkAccessManager>()) {
    // Replies stay alive until their owner drops them, so a finished reply handed to a body stream
    // can still be read.
    _manager->setAutoDeleteReplies(false);
}

QtHttpClient::~QtHttpClient() = default;

// The last charset parameter wins, stripped of spaces and quotes: "text/plain;
// charset=\"ISO-8859-1\"" yields ISO-8859-1. An unknown name falls back to UTF-8; bytes invalid in
// the chosen charset throw Decoding instead of giving replacement characters.
QString QtHttpClient::decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
    QByteArray charset = "UTF-8";
    for (const QByteArray& param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw HttpError(HttpError::Kind::Decoding, QStringLiteral("Antwort ist kein gültiger Text"));
    return text;
}

QCoro::Task<HttpResponse> QtHttpClient::get(QUrl url, std::chrono::milliseconds timeout, Redirects redirects) {
    // The body is read only after finish(), so `timeout` bounds the whole transfer, not just the
    // headers.
    ReplyPtr reply(_manager->get(makeRequest(url, {}, redirects == Redirects::Follow)));
    const int status = co_await finish(reply.get(), timeout);
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return HttpResponse{status, decodeBody(reply->readAll(), contentType)};
}

QCoro::Task<HttpResponse> QtHttpClient::post(QUrl url, HttpHeaders headers, QString body,
                                             std::chrono::milliseconds timeout) {
    ReplyPtr reply(_manager->post(makeRequest(url, headers), body.toUtf8()));
    const int status = co_await finish(reply.get(), timeout);
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return HttpResponse{status, decodeBody(reply->readAll(), contentType)};
}

QCoro::Task<HttpStreamResponse> QtHttpClient::postMultipart(QUrl url, HttpHeaders headers, MultipartFile file,
                                                            std::chrono::milliseconds timeout,
                                                            std::shared_ptr<HttpCancellation> cancel) {
    // A request cancelled before it starts throws without touching the network.
    if (cancel && cancel->isCancelled())
        throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("Abgebrochen"));
    // Made on the heap and parented to the reply below, so the parts stay alive for the whole
    // upload and go with the reply.
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QString safeName = file.fileName;
    // Quotes and line breaks are removed so the file name cannot close the quoted value or begin a
    // new header line.
    safeName.remove(u'"').remove(u'\r').remove(u'\n');
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                       .arg(QString::fromUtf8(file.fieldName), safeName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
    part.setBody(file.data);
    multiPart->append(part);

    ReplyPtr reply(_manager->post(makeRequest(url, headers), multiPart));
    multiPart->setParent(reply.get());
    // The hook holds a QPointer, so cancel() after the reply is gone does nothing.
    if (cancel)
        cancel->setAbort([guard = QPointer<QNetworkReply>(reply.get())] {
            if (guard)
                guard->abort();
        });
    // The status may already be known, or the reply already finished, before any wait; then
    // nothing is awaited.
    const bool headersThere = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || reply->isFinished();
    bool arrived = headersThere;
    if (!arrived)
        arrived = co_await waitForReply(reply.get(), ReplyWait::For::Headers, timeout);
    if (!arrived) {
        reply->abort();
        throw HttpError(HttpError::Kind::Timeout,
                        QStringLiteral("Zeitüberschreitung nach %1 s").arg(timeout.count() / 1000.0));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no answer came. A finished reply with a transport error throws too; a
    // running reply with a status goes on to the stream, whose nextChunk reports later failures.
    if (!status.isValid() || (reply->isFinished() && !isHttpStatusError(reply->error())))
        throwTransportError(reply.get());
    HttpStreamResponse response;
    response.statusCode = status.toInt();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // The stream becomes the reply's only owner; the cancellation hook still reaches it through
    // its QPointer.
    response.body = std::make_shared<ReplyBodyStream>(std::move(reply));
    co_return response;
}

#include "http_client.moc"
