#pragma once

#include <QUrl>

// Opens web addresses and the system's Wi-Fi settings. Tests put a recording fake in place.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) const = 0;
    virtual bool open(const QUrl& url) = 0;
    // Whether this system has a known way to show its Wi-Fi settings, and doing so.
    virtual bool canOpenWifiSettings() const = 0;
    virtual bool openWifiSettings() = 0;
};

class SystemUrlOpener final : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override;
    bool open(const QUrl& url) override;
    bool canOpenWifiSettings() const override;
    bool openWifiSettings() override;
};
