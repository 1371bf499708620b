#pragma once

#include <QString>
#include <QUrl>

// A fixed path on one of the vendor's servers, whose base address is a configuration value
// ("https://katalog.example" or "http://127.0.0.1:8080/sub/"): the path is appended to the
// base's own path, never replacing it.
inline QUrl serverUrl(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
