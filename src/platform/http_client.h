#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// A request that did not produce an HTTP answer: no connection, time-out, TLS failure, or a
// body that is not valid text. Status codes other than 200 are answers, not errors.
class HttpError : public std::runtime_error {
public:
    enum class Kind { Connection, Timeout, Decoding, Cancelled };
    HttpError(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), _kind(kind) {}
    Kind kind() const { return _kind; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind _kind;
};

struct HttpResponse {
    int statusCode = 0;
    QString body;
};

// The body of an answer, read piece by piece as it arrives.
class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;
    // The bytes that arrived since the last call, waiting for new ones when there are none
    // yet; empty once the body is complete. Throws HttpError when the connection breaks or
    // nothing arrives within `timeout`.
    virtual QCoro::Task<QByteArray> nextChunk(std::chrono::milliseconds timeout) = 0;
};

// The answer to a multipart upload: status and headers as soon as they arrive, and the body
// as a stream that the caller reads to its end.
struct HttpStreamResponse {
    int statusCode = 0;
    QByteArray contentType;
    std::shared_ptr<HttpBodyStream> body;
};
// Reads the rest of the body and decodes it by its content type (see decodeBody).
QCoro::Task<QString> readAllText(HttpStreamResponse response, std::chrono::milliseconds timeout);

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Lets the owner of a long request (a screen that closes) abort it. The request then fails
// with HttpError(Cancelled) wherever it is waiting.
class HttpCancellation {
public:
    void cancel();
    bool isCancelled() const { return _cancelled; }
    // Set by the client while a request is running.
    void setAbort(std::function<void()> abort) { _abort = std::move(abort); }

private:
    bool _cancelled = false;
    std::function<void()> _abort;
};

struct MultipartFile {
    QByteArray fieldName;
    QString fileName;
    QByteArray contentType = "application/octet-stream";
    QByteArray data;
};

// The small HTTP layer shared by the library download, catalog generation, firmware upload
// and update check. Every call names its own time-out; nothing is retried here.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    enum class Redirects { Follow, Report };
    // Report: a redirect is the answer (its 3xx status), not followed.
    virtual QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds timeout,
                                          Redirects redirects = Redirects::Follow) = 0;
    virtual QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QString body,
                                           std::chrono::milliseconds timeout) = 0;
    // Completes when the status and headers have arrived (`timeout` bounds that wait); the
    // body follows through the response's stream.
    virtual QCoro::Task<HttpStreamResponse> postMultipart(QUrl url, HttpHeaders headers, MultipartFile file,
                                                          std::chrono::milliseconds timeout,
                                                          std::shared_ptr<HttpCancellation> cancel = {}) = 0;
};

// QNetworkAccessManager-backed client; TLS certificates are always verified.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    Q_DISABLE_COPY_MOVE(QtHttpClient)

    QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds timeout,
                                  Redirects redirects = Redirects::Follow) override;
    QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QString body,
                                   std::chrono::milliseconds timeout) override;
    QCoro::Task<HttpStreamResponse> postMultipart(QUrl url, HttpHeaders headers, MultipartFile file,
                                                  std::chrono::milliseconds timeout,
                                                  std::shared_ptr<HttpCancellation> cancel = {}) override;

    // Decodes a body by the charset of its Content-Type (UTF-8 when none is named);
    // throws HttpError(Decoding) on bytes that are not valid in that charset.
    static QString decodeBody(const QByteArray& bytes, const QByteArray& contentType);

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};
