/*
 * Reads the program's arguments into a CommandLine and builds the --help text. parse walks the
 * arguments after the program name, stops at the first help, version or unknown option, steps over
 * Qt's own options with their values, and collects the demo, control and screenshot settings.
 * helpText prints the option table, then one line per variable name that AppConfig reports, each
 * paired with its description from kVariables.
 */
#include "app/command_line.h"

#include "platform/app_config.h"

namespace {

struct Line {
    const char* name;
    const char* text;
};

// Shown by --help; --control is for tests and stays out of it.
constexpr Line kOptions[] = {
    {"--demo", "Demo: vier simulierte Buzzer auf diesem Rechner, ein Demo-Quiz und ein Bilderquiz."},
    {"--screenshot DATEI", "Das Fenster als PNG in DATEI speichern und beenden."},
    {"-v, --version", "Die Version ausgeben und beenden."},
    {"-h, --help", "Diese Übersicht ausgeben und beenden."},
};

// Descriptions looked up by name. The help lists the names AppConfig reports, so a name missing
// here gets an empty description and a name only here is never shown.
constexpr Line kVariables[] = {
    {"PULTARA_CONFIG_DIR", "Ordner für Einstellungen, Kataloge und den Spielverlauf."},
    {"PULTARA_DOCUMENTS_DIR", "Ordner für Bilder, Töne und Exporte."},
    {"PULTARA_LOG_DIR", "Ordner für das Buzzer-Protokoll (buzzer_log.txt)."},
    {"PULTARA_UDP_PORT", "UDP-Port der Buzzer (Standard 1234)."},
    {"PULTARA_BUZZER_NETWORK", "Name des Buzzer-WLANs."},
    {"PULTARA_BUZZER_PASSWORD", "Passwort des Buzzer-WLANs."},
    {"PULTARA_CATALOG_SERVER", "Adresse der Online-Bibliothek."},
    {"PULTARA_API_SERVER", "Adresse des KI-Assistenten."},
    {"PULTARA_WEB_SERVER", "Adresse der Versionsdatei für den Update-Hinweis."},
    {"PULTARA_VENDOR_WEBSITE", "Web-Seite, die die Einstellungen öffnen."},
    {"PULTARA_OTA_HOST", "Adresse des Buzzers beim Firmware-Update (Standard 192.168.4.1)."},
    {"PULTARA_WIFI_SSID", "WLAN-Name statt des erkannten (Tests, Demo)."},
    {"PULTARA_WIFI_IP", "IP-Adresse statt der erkannten (Tests, Demo)."},
    {"PULTARA_WEB_BUZZER_PORT", "Handy-Buzzer einschalten, auf diesem Port (Standard in den Einstellungen: 8080)."},
};

// Qt's own options, which QApplication takes from the command line: passed through.
bool isQtOption(const QString& a, bool* takesValue) {
    // Options that take a value; given without '=', the value is the next argument.
    static const QStringList withValue = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                          "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session",
                                          "-style", "-stylesheet", "-display", "-geometry"};
    static const QStringList alone = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    // The name is the part before '=', with a doubled leading dash cut to one: "--style=fusion"
    // becomes "-style", found in withValue, and takesValue is false because the value is attached.
    QString name = a.section(u'=', 0, 0);
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 1);
    *takesValue = withValue.contains(name) && !a.contains(u'=');
    return withValue.contains(name) || alone.contains(name);
}

QString columns(const char* name, const char* text) {
    // A field width of −26 pads the name on the left-aligned side to 26 characters; a longer name
    // pushes the text further right and is not cut.
    return QStringLiteral("  %1 %2\n").arg(QString::fromUtf8(name), -26).arg(QString::fromUtf8(text));
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine cli;
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Help and version return at once, so anything after them is ignored; but an unknown
        // option before them wins, as in "pultara --bogus -h", which ends in an error.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cli.action = Action::help;
            return cli;
        }
        if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
            cli.action = Action::version;
            return cli;
        }
        if (a == QLatin1String("--demo")) {
            cli.demo = true;
        } else if (a == QLatin1String("--control")) {
            cli.control = true;
        } else if (a == QLatin1String("--screenshot") || a.startsWith(QLatin1String("--screenshot="))) {
            // "--screenshot=" with nothing after it, or "--screenshot" as the last argument,
            // leaves the path empty and gives the error below.
            if (a.contains(u'=')) {
                cli.screenshotPath = a.section(u'=', 1);
            } else if (i + 1 < arguments.size()) {
                cli.screenshotPath = arguments[++i];
            }
            if (cli.screenshotPath.isEmpty()) {
                cli.action = Action::error;
                cli.error = QStringLiteral("--screenshot braucht einen Dateinamen.");
                return cli;
            }
        } else if (bool takesValue = false; isQtOption(a, &takesValue)) {
            // Steps over the value; a Qt option at the very end without its value simply ends the
            // loop.
            if (takesValue)
                ++i;
        } else {
            // Everything else, positional arguments included, is an error.
            cli.action = Action::error;
            cli.error = QStringLiteral("Unbekannte Option: ") + a;
            return cli;
        }
    }
    return cli;
}

QString CommandLine::helpText() {
    QString text = QStringLiteral("Pultara — Quiz-Moderation mit WLAN-Buzzern\n\nAufruf: pultara [Optionen]\n\nOptionen:\n");
    for (const Line& line : kOptions)
        text += columns(line.name, line.text);
    text += QStringLiteral("  (dazu die üblichen Qt-Optionen wie -platform, -style, -reverse)\n");
    text += QStringLiteral("\nUmgebungsvariablen (außer PULTARA_CONFIG_DIR auch in pultara.conf im Einstellungsordner,\n"
                          "klein geschrieben ohne PULTARA_, z. B. udp_port=1234):\n");
    // Lines follow AppConfig's order, not the order of kVariables.
    const QStringList known = AppConfig::environmentVariables();
    for (const QString& name : known) {
        const char* description = "";
        for (const Line& line : kVariables) {
            if (name == QLatin1String(line.name))
                description = line.text;
        }
        text += columns(name.toUtf8().constData(), description);
    }
    return text;
}
