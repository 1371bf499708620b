#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class HttpClient;

// What the vendor's version file announces.
struct UpdateInfo {
    QString version;
    QString downloadUrl;
    QString changelog;
};

// Asks the vendor's web server ("/version.json") whether a newer version of the program
// exists. Never fails towards its caller: anything that goes wrong means "no update".
class UpdateService {
public:
    UpdateService(HttpClient& http, QUrl webServer, QString ownVersion);

    QCoro::Task<std::optional<UpdateInfo>> checkForUpdate();

    // "2.0.3+12" -> {2, 0, 3}; a missing or non-numeric piece counts as 0.
    static std::array<int, 3> _parse(const QString& version);
    static bool _isNewer(const QString& fileVersion, const QString& ownVersion);
    // The version file read; throws ContentError for anything but an object of strings.
    static UpdateInfo readVersionFile(const QString& body);

    static constexpr std::chrono::milliseconds kTimeout{8000};

private:
    HttpClient& _http;
    QUrl _versionUrl;
    QString _ownVersion;
};
