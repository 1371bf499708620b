/*
 * Stands in for the platform URL opener in tests: it records each opened URL, or "wifi-settings",
 * in `opened`, reports success, and only claims it can open schemes starting with "http".
 */
#pragma once

#include <QStringList>

#include "platform/url_opener.h"

class FakeUrlOpener final : public UrlOpener {
public:
    QStringList opened;
    bool wifiSettingsKnown = true;
    bool canOpen(const QUrl& url) const override { return url.scheme().startsWith(QLatin1String("http")); }
    bool open(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
    bool canOpenWifiSettings() const override { return wifiSettingsKnown; }
    bool openWifiSettings() override {
        opened << QStringLiteral("wifi-settings");
        return true;
    }
};
