#include "platform/http_client.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QNetworkRequest makeRequest(const QUrl& url, const HttpHeaders& headers) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

// Errors that only restate the HTTP status of a complete answer (404, 500, ...).
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// Waits for the reply within the caller's bound; turns every transport failure into an
// HttpError and leaves HTTP answers (any status) to the caller.
QCoro::Task<int> finish(QNetworkReply* reply, std::chrono::milliseconds timeout) {
    const bool finished = co_await qCoro(reply).waitForFinished(timeout);
    if (!finished) {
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

} // namespace

QString HttpStreamResponse::readAllText() const {
    if (!body)
        return {};
    QByteArray contentType;
    if (auto* reply = qobject_cast<QNetworkReply*>(body.get()))
        contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return QtHttpClient::decodeBody(body->readAll(), contentType);
}

QtHttpClient::QtHttpClient() : _manager(std::make_unique<QNetworkAccessManager>()) {
    _manager->setAutoDeleteReplies(false);
}

QtHttpClient::~QtHttpClient() = default;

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

QCoro::Task<HttpResponse> QtHttpClient::get(QUrl url, std::chrono::milliseconds timeout) {
    ReplyPtr reply(_manager->get(makeRequest(url, {})));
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
                                                            std::chrono::milliseconds timeout) {
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QString safeName = file.fileName;
    safeName.remove(u'"').remove(u'\r').remove(u'\n');
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                       .arg(QString::fromUtf8(file.fieldName), safeName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
    part.setBody(file.data);
    multiPart->append(part);

    ReplyPtr reply(_manager->post(makeRequest(url, headers), multiPart));
    multiPart->setParent(reply.get());
    const int status = co_await finish(reply.get(), timeout);
    HttpStreamResponse response;
    response.statusCode = status;
    response.body = std::shared_ptr<QIODevice>(reply.release(), [](QIODevice* d) { d->deleteLater(); });
    co_return response;
}
