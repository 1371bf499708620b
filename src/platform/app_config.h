#pragma once

#include <optional>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Fixed values of one installation. Each has a built-in default, which a config file
// ("pultara.conf" in the config folder, key=value lines) and then environment variables
// (PULTARA_*) override. Tests and demos point every address at 127.0.0.1 through these.
struct AppConfig {
    QString configDir;          // PULTARA_CONFIG_DIR: folder of the preferences and config files
    QString documentsDir;       // PULTARA_DOCUMENTS_DIR: imported media live below it
    QString logDir;             // PULTARA_LOG_DIR: folder of the buzzer link log
    quint16 udpPort = 1234;     // PULTARA_UDP_PORT
    QString buzzerNetwork;      // PULTARA_BUZZER_NETWORK
    QString buzzerPassword;     // PULTARA_BUZZER_PASSWORD
    QString catalogServer;      // PULTARA_CATALOG_SERVER
    QString apiServer;          // PULTARA_API_SERVER
    QString webServer;          // PULTARA_WEB_SERVER
    QString vendorWebsite;      // PULTARA_VENDOR_WEBSITE
    QString otaHost;            // PULTARA_OTA_HOST: host or host:port of a buzzer's access point
    std::optional<QString> wifiSsid; // PULTARA_WIFI_SSID: fixed Wi-Fi answer for demos and tests
    std::optional<QString> wifiIp;   // PULTARA_WIFI_IP
    // PULTARA_WEB_BUZZER_PORT: switches the phone buzzers on at this port (the settings screen
    // can switch them on too, with a port of its own).
    std::optional<quint16> webBuzzerPort;

    QString preferencesFile() const;
    // Every vendor server and the firmware-update host at one address (tests and benchmarks
    // use a loopback port where nothing listens, so nothing leaves the machine).
    void pointServersAt(const QString& httpBase, const QString& otaHostAndPort);
    QString configFile() const;

    static QString defaultConfigDir();
    static QString defaultDocumentsDir();
    static QString defaultLogDir();

    // Defaults, then the config file in the config folder, then the environment.
    static AppConfig load(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    static AppConfig defaults();
    // Every environment variable the program reads (PULTARA_CONFIG_DIR first).
    static QStringList environmentVariables();
};
