#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QIODevice;
class QNetworkAccessManager;

// A request that did not produce an HTTP answer: no connection, time-out, TLS failure, or a
// body that is not valid text. Status codes other than 200 are answers, not errors.
class HttpError : public std::runtime_error {
public:
    enum class Kind { Connection, Timeout, Decoding };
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

// The answer to a multipart upload: status, and the body as a stream that the caller reads
// to its end (readAllText decodes it).
struct HttpStreamResponse {
    int statusCode = 0;
    std::shared_ptr<QIODevice> body;
    QString readAllText() const;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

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
    virtual QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QString body,
                                           std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<HttpStreamResponse> postMultipart(QUrl url, HttpHeaders headers, MultipartFile file,
                                                          std::chrono::milliseconds timeout) = 0;
};

// QNetworkAccessManager-backed client; TLS certificates are always verified.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    Q_DISABLE_COPY_MOVE(QtHttpClient)

    QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds timeout) override;
    QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QString body,
                                   std::chrono::milliseconds timeout) override;
    QCoro::Task<HttpStreamResponse> postMultipart(QUrl url, HttpHeaders headers, MultipartFile file,
                                                  std::chrono::milliseconds timeout) override;

    // Decodes a body by the charset of its Content-Type (UTF-8 when none is named);
    // throws HttpError(Decoding) on bytes that are not valid in that charset.
    static QString decodeBody(const QByteArray& bytes, const QByteArray& contentType);

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};
