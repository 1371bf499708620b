/*
 * Uploads a firmware image to a buzzer over its HTTP update endpoint and reports progress on the
 * way. checkServer probes the buzzer's root page. upload reads the whole file, sends it as the
 * multipart field "update" with its MD5 in a header, reads the answer chunk by chunk, and turns
 * the status and body into a Result. Progress reaches the caller as Step values through the report
 * callback. Errors derived from std::exception become Failure results instead of escaping.
 */
#include "services/firmware_update.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "platform/http_client.h"

namespace firmware_update {

namespace {

QUrl hostUrl(const QString& otaHost, const QString& path) {
    // The scheme is always plain http, and spaces around a typed host are dropped before it goes
    // into the URL.
    QUrl url(QStringLiteral("http://") + otaHost.trimmed());
    url.setPath(path);
    return url;
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    // Both the open and the read throw with errorString, so a file that opens but fails partway
    // through is never uploaded.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QString(QStringLiteral("Datei kann nicht gelesen werden: ") + path + QStringLiteral(" (")
                    + file.errorString() + u')')
                .toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QString(QStringLiteral("Datei kann nicht gelesen werden: ") + path + QStringLiteral(" (")
                    + file.errorString() + u')')
                .toStdString());
    return bytes;
}

// Each byte as the character with its code: the buzzer's answer is plain ASCII, and
// nothing it sends can fail to decode.
QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

} // namespace

QUrl rootUrl(const QString& otaHost) { return hostUrl(otaHost, QStringLiteral("/")); }
QUrl updateUrl(const QString& otaHost) { return hostUrl(otaHost, QStringLiteral("/update")); }

// Below 1024 the size is shown in whole bytes, from 1 MiB upward in MB, and otherwise in KB: 1536
// gives "1.5 KB", 1048576 gives "1.0 MB".
QString _formatSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The answer's byte count over 512 sets the bar, kept between 0.05 and 0.95 until done: 256 bytes
// gives 0.5, 10 bytes gives 0.05.
double bodyProgress(qint64 received) { return std::clamp(double(received) / 512.0, 0.05, 0.95); }

QCoro::Task<bool> checkServer(HttpClient& http, QUrl root) {
    try {
        // Redirects are reported, not followed, so a 302 counts as reachable. Any exception counts
        // as unreachable.
        const HttpResponse response = co_await http.get(root, kCheckTimeout, HttpClient::Redirects::Report);
        co_return response.statusCode == 200 || response.statusCode == 302;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<Result> upload(HttpClient& http, QUrl url, QString path, QString networkName,
                           std::function<void(const Step&)> report, std::shared_ptr<HttpCancellation> cancel) {
    Step step{0, QStringLiteral("Firmware wird gelesen...")};
    report(step);
    try {
        MultipartFile file;
        file.fieldName = "update";
        file.data = readWholeFile(path);
        const QString name = QFileInfo(path).fileName();
        // A path with no file name part is sent as "firmware.bin".
        file.fileName = name.isEmpty() ? QStringLiteral("firmware.bin") : name;
        const QString digest = md5Hex(file.data);
        const qint64 size = file.data.size();
        qInfo().noquote() << QStringLiteral("[OTA] MD5: ") + digest + QStringLiteral("  Size: ") + QString::number(size)
                                 + QStringLiteral(" bytes");
        step.message = QStringLiteral("Verbinde mit Buzzer...");
        report(step);
        const HttpHeaders headers{{"MD5", digest.toLatin1()}};
        step = Step{0.05, QStringLiteral("Lade hoch... (") + _formatSize(size) + u')'};
        report(step);

        // cancel lets the caller abort the transfer while it runs.
        auto sending = http.postMultipart(url, headers, std::move(file), kUploadTimeout, cancel);
        const HttpStreamResponse response = co_await sending;
        QByteArray body;
        for (;;) {
            // A buzzer that starts answering and then falls silent must not hold the screen
            // for ever: every wait for more of the answer has the same bound.
            const QByteArray chunk = co_await response.body->nextChunk(kUploadTimeout);
            // An empty chunk marks the end of the answer.
            if (chunk.isEmpty())
                break;
            body += chunk;
            step.progress = bodyProgress(body.size());
            report(step);
        }
        step.progress = 1.0;
        report(step);
        const QString text = latin1(body);
        qInfo().noquote() << QStringLiteral("[OTA] Response ") + QString::number(response.statusCode) + QStringLiteral(": ")
                                 + text;
        // Only status 200 counts as success. Any other status is reported together with the
        // buzzer's text.
        if (response.statusCode == 200)
            co_return Result{Outcome::Success, QStringLiteral("Update erfolgreich! Buzzer startet neu...")};
        co_return Result{Outcome::Failure,
                         QStringLiteral("Fehler HTTP ") + QString::number(response.statusCode) + QStringLiteral(": ") + text};
    } catch (const HttpError& e) {
        // For connection errors, the message names the Wi-Fi network and asks whether it is
        // joined, followed by the error text.
        if (e.kind() == HttpError::Kind::Connection)
            co_return Result{Outcome::Failure, QStringLiteral("Verbindung fehlgeschlagen.\nMit WLAN \"") + networkName
                                                   + QStringLiteral("\" verbunden?\n\n") + e.text()};
        co_return Result{Outcome::Failure, QStringLiteral("Fehler: ") + e.text()};
    } catch (const std::exception& e) {
        co_return Result{Outcome::Failure, QStringLiteral("Fehler: ") + QString::fromUtf8(e.what())};
    }
}

} // namespace firmware_update
