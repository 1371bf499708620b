/*
 * Builds the installation's AppConfig in three layers: built-in defaults, then the key=value lines
 * of the config file, then environment variables. One static table ties each file key and
 * environment name to a setter. Both override passes and the list of variable names come from that
 * table. Port setters check the range and warn instead of failing, and optional text setters treat
 * an empty value as unset.
 */
#include "platform/app_config.h"

#include <functional>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// One row per configurable value: its key in the config file, its environment variable
// and where it goes.
struct Binding {
    const char* fileKey;
    const char* envVar;
    std::function<void(AppConfig&, const QString&)> apply;
};

// Assigns the value verbatim through the member pointer, so an empty value in the file or the
// environment blanks the field.
std::function<void(AppConfig&, const QString&)> text(QString AppConfig::*field) {
    return [field](AppConfig& c, const QString& v) { c.*field = v; };
}

std::function<void(AppConfig&, const QString&)> optionalText(std::optional<QString> AppConfig::*field) {
    return [field](AppConfig& c, const QString& v) {
        // An empty value clears the optional, so "PULTARA_WIFI_SSID=" with nothing after it unsets
        // an SSID given by the file.
        if (v.isEmpty())
            c.*field = std::nullopt;
        else
            c.*field = v;
    };
}

// A port number 1..65535 into `field` (a plain or an optional port); anything else is ignored with
// a warning naming `what`.
template <typename Field>
std::function<void(AppConfig&, const QString&)> port(Field AppConfig::*field, const char* what) {
    return [field, what](AppConfig& c, const QString& v) {
        bool ok = false;
        // Non-digits fail to parse. "0" and "70000" parse but fall outside the range, so the
        // earlier value stays; "8080" is stored as 8080, which also fills an optional port.
        const uint value = v.toUInt(&ok);
        if (ok && value > 0 && value <= 65535)
            c.*field = static_cast<quint16>(value);
        else
            qWarning().noquote() << "[Config] Ignoring invalid" << what << v;
    };
}

const std::vector<Binding>& bindings() {
    // A function-local static, built once on first use and shared by load and
    // environmentVariables.
    static const std::vector<Binding> list = {
        {"documents_dir", "PULTARA_DOCUMENTS_DIR", text(&AppConfig::documentsDir)},
        {"log_dir", "PULTARA_LOG_DIR", text(&AppConfig::logDir)},
        {"udp_port", "PULTARA_UDP_PORT", port(&AppConfig::udpPort, "UDP port")},
        {"buzzer_network", "PULTARA_BUZZER_NETWORK", text(&AppConfig::buzzerNetwork)},
        {"buzzer_password", "PULTARA_BUZZER_PASSWORD", text(&AppConfig::buzzerPassword)},
        {"catalog_server", "PULTARA_CATALOG_SERVER", text(&AppConfig::catalogServer)},
        {"api_server", "PULTARA_API_SERVER", text(&AppConfig::apiServer)},
        {"web_server", "PULTARA_WEB_SERVER", text(&AppConfig::webServer)},
        {"vendor_website", "PULTARA_VENDOR_WEBSITE", text(&AppConfig::vendorWebsite)},
        {"ota_host", "PULTARA_OTA_HOST", text(&AppConfig::otaHost)},
        {"wifi_ssid", "PULTARA_WIFI_SSID", optionalText(&AppConfig::wifiSsid)},
        {"wifi_ip", "PULTARA_WIFI_IP", optionalText(&AppConfig::wifiIp)},
        {"web_buzzer_port", "PULTARA_WEB_BUZZER_PORT", port(&AppConfig::webBuzzerPort, "web buzzer port")},
    };
    return list;
}

QHash<QString, QString> readConfigFile(const QString& path) {
    QHash<QString, QString> values;
    QFile file(path);
    // A missing or unreadable file yields no values, so the defaults stand.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Comment lines, blank lines and "[section]" headers are skipped. Sections are ignored, so
        // every key lives in one namespace.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(u'['))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" and lines starting with "=", which have an empty key. Only the
        // first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". A repeated key
        // overwrites the earlier one.
        if (eq <= 0)
            continue;
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

} // namespace

QString AppConfig::preferencesFile() const { return QDir(configDir).filePath(QStringLiteral("preferences.cbor")); }

QString AppConfig::configFile() const { return QDir(configDir).filePath(QStringLiteral("pultara.conf")); }

QString AppConfig::defaultConfigDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Falls back to the home folder when the platform reports no generic config location.
    return QDir(base.isEmpty() ? QDir::homePath() : base).filePath(QStringLiteral("Pultara"));
}

QString AppConfig::defaultDocumentsDir() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

QString AppConfig::defaultLogDir() {
    const QString dir = QCoreApplication::applicationDirPath();
    // Falls back to the current working directory when no application folder is known.
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

AppConfig AppConfig::defaults() {
    AppConfig c;
    c.configDir = defaultConfigDir();
    c.documentsDir = defaultDocumentsDir();
    c.logDir = defaultLogDir();
    c.udpPort = 1234;
    c.buzzerNetwork = QStringLiteral("Pultara");
    c.buzzerPassword = QStringLiteral("Mellowfin");
    // Reserved example domains: an unconfigured build talks to nobody by accident.
    c.catalogServer = QStringLiteral("https://katalog.pultara.example");
    c.apiServer = QStringLiteral("https://api.pultara.example");
    c.webServer = QStringLiteral("https://www.pultara.example");
    c.vendorWebsite = QStringLiteral("https://www.pultara.example");
    c.otaHost = QStringLiteral("192.168.4.1");
    return c;
}

QStringList AppConfig::environmentVariables() {
    // PULTARA_CONFIG_DIR is handled outside the binding table, so it is added here by hand.
    QStringList names{QStringLiteral("PULTARA_CONFIG_DIR")};
    for (const Binding& b : bindings())
        names << QString::fromLatin1(b.envVar);
    return names;
}

AppConfig AppConfig::load(const QProcessEnvironment& env) {
    AppConfig c = defaults();
    // The config folder must be settled before the file is read, because the file's path depends
    // on it. It cannot be changed by the file itself, and an empty variable is ignored.
    if (const QString dir = env.value(QStringLiteral("PULTARA_CONFIG_DIR")); !dir.isEmpty())
        c.configDir = dir;

    const QHash<QString, QString> file = readConfigFile(c.configFile());
    for (const Binding& b : bindings()) {
        const auto it = file.constFind(QString::fromLatin1(b.fileKey));
        // Keys missing from the table are ignored. Values are applied in table order, and each row
        // sets a different field.
        if (it != file.cend())
            b.apply(c, *it);
    }
    for (const Binding& b : bindings()) {
        const QString name = QString::fromLatin1(b.envVar);
        // The environment pass runs after the file, so the environment wins. contains() is true
        // for a variable set to an empty value: that blanks a text field and makes a port setter
        // warn.
        if (env.contains(name))
            b.apply(c, env.value(name));
    }
    return c;
}

void AppConfig::pointServersAt(const QString& httpBase, const QString& otaHostAndPort) {
    // Overwrites all four HTTP addresses with one base and replaces the OTA host, leaving ports,
    // folders and Wi-Fi values untouched.
    catalogServer = httpBase;
    apiServer = httpBase;
    webServer = httpBase;
    vendorWebsite = httpBase;
    otaHost = otaHostAndPort;
}
