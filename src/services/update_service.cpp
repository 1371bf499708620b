/*
 * Decides whether the vendor's version file names a newer release. checkForUpdate fetches the file
 * with kTimeout and reads three string fields. It then compares the first three numeric pieces of
 * the file's version with the program's own version. A status other than 200, a document that is
 * not an object, or any std::exception ends in nullopt.
 */
#include "services/update_service.h"

#include <algorithm>

#include <QDebug>

#include "models/json_support.h"
#include "platform/http_client.h"
#include "services/server_url.h"

UpdateService::UpdateService(HttpClient& http, QUrl webServer, QString ownVersion)
    : _http(http), _versionUrl(serverUrl(webServer, QStringLiteral("/version.json"))), _ownVersion(std::move(ownVersion)) {}

std::array<int, 3> UpdateService::_parse(const QString& version) {
    std::array<int, 3> numbers{0, 0, 0};
    const QStringList pieces = version.split(u'.');
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        // Build metadata is dropped within its piece: "2.0.3+12" splits into "2", "0" and "3+12",
        // and the last becomes "3".
        const QString digits = pieces[i].section(u'+', 0, 0);
        bool ok = false;
        const int value = digits.toInt(&ok, 10);
        // toInt accepts a sign and surrounding blanks; a version piece is plain digits only.
        const bool plain = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        // A piece such as " 3", "-1" or "3a" fails the digit test and counts as 0.
        numbers[static_cast<size_t>(i)] = ok && plain ? value : 0;
    }
    return numbers;
}

bool UpdateService::_isNewer(const QString& fileVersion, const QString& ownVersion) {
    // std::array compares lexicographically: {2,1,0} > {2,0,9}. "2.1" and "2.1.0" are equal, so
    // the file's version is not newer.
    return _parse(fileVersion) > _parse(ownVersion);
}

UpdateInfo UpdateService::readVersionFile(const QString& body) {
    const Json doc = json::parse(body.toUtf8());
    json::requireObject(doc, "Versionsdatei");
    // Missing keys become empty strings. An empty version parses as {0,0,0} and is never newer.
    return UpdateInfo{json::stringOr(doc, "version", {}), json::stringOr(doc, "download_url", {}),
                      json::stringOr(doc, "changelog", {})};
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdate() {
    try {
        const HttpResponse response = co_await _http.get(_versionUrl, kTimeout);
        if (response.statusCode != 200)
            co_return std::nullopt;
        UpdateInfo info = readVersionFile(response.body);
        if (!_isNewer(info.version, _ownVersion))
            co_return std::nullopt;
        co_return info;
    } catch (const std::exception& e) {
        qInfo().noquote() << QStringLiteral("[UpdateService] Check failed: ") + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}
