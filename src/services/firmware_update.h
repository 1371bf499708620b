#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class HttpClient;
class HttpCancellation;

// Firmware upload to one buzzer: the buzzer opens its own access point and takes the file
// by POST to "/update" on its web server, with the file's MD5 digest in a header.
namespace firmware_update {

constexpr std::chrono::milliseconds kCheckTimeout{3000};
constexpr std::chrono::milliseconds kUploadTimeout{300'000};

// "192.168.4.1" or "127.0.0.1:8123" -> http://host[:port]/ and .../update
QUrl rootUrl(const QString& otaHost);
QUrl updateUrl(const QString& otaHost);

// 1023 -> "1023 B", 1536 -> "1.5 KB", 1048576 -> "1.0 MB"
QString _formatSize(qint64 bytes);
QString md5Hex(const QByteArray& bytes);
// Progress while the buzzer's answer arrives: received / 512, held within 5 % … 95 %.
double bodyProgress(qint64 received);

// The buzzer's web server answers (200, or 302 from its portal) within 3 s.
QCoro::Task<bool> checkServer(HttpClient& http, QUrl root);

enum class Outcome { Success, Failure };
struct Step {
    double progress = 0;
    QString message;
};
struct Result {
    Outcome outcome = Outcome::Failure;
    QString message;
};

// Reads the file, sends it and follows the answer; every change of progress or message
// goes to `report` (the caller checks it is still there). Never throws: every failure
// becomes a Failure with its German message. `networkName` is the buzzer's Wi-Fi name.
QCoro::Task<Result> upload(HttpClient& http, QUrl url, QString path, QString networkName,
                           std::function<void(const Step&)> report, std::shared_ptr<HttpCancellation> cancel);

} // namespace firmware_update
