// pultara-vendor-sim: the vendor's servers and a buzzer's update server on loopback.
#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>

#include "vendor_sim.h"

namespace {

// Looks the value up in order and sets out to the first matching mode. If nothing matches, out
// keeps its previous value and the function returns false.
template <typename Mode>
bool pick(const QString& value, const QList<QPair<QString, Mode>>& choices, Mode& out) {
    for (const auto& [name, mode] : choices) {
        if (name == value) {
            out = mode;
            return true;
        }
    }
    return false;
}

// An unset option returns 0 and leaves ok untouched. ok only ever goes from true to false, so
// every port is read and a single later check covers them all. A value of 70000 parses but fails
// the range test, abc fails to parse, and both clear ok.
quint16 portValue(const QCommandLineParser& parser, const QCommandLineOption& option, bool& ok) {
    if (!parser.isSet(option))
        return 0;
    bool valid = false;
    const uint port = parser.value(option).toUInt(&valid);
    ok = ok && valid && port <= 65535;
    return static_cast<quint16>(port);
}

} // namespace

int main(int argc, char** argv) {
    // Pictures are drawn with QPainter; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before this constructor, which selects the platform. An
    // existing value in the environment is kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pultara-vendor-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in for the servers Pultara talks to, on loopback only:\n"
        "  catalog server  GET /kataloge/kataloge.json and the catalog files it lists\n"
        "                  (sample question and picture-reveal catalogs, media embedded)\n"
        "  API server      POST /generate.php (questions made from the prompt's topic and count)\n"
        "  web server      GET /version.json\n"
        "  buzzer          GET / and POST /update (checks the multipart field \"update\" and the MD5 header)\n"
        "At start it prints one line per server in the form of Pultara's configuration variables,\n"
        "e.g. PULTARA_CATALOG_SERVER=http://127.0.0.1:40123, then logs every request to stderr.\n"
        "Start Pultara with those variables set to use it."));
    parser.addHelpOption();
    const QCommandLineOption bind(QStringLiteral("bind"), QStringLiteral("Loopback address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption catalogPort(QStringLiteral("catalog-port"), QStringLiteral("Port of the catalog server (default: a free one)."), QStringLiteral("port"));
    const QCommandLineOption apiPort(QStringLiteral("api-port"), QStringLiteral("Port of the API server."), QStringLiteral("port"));
    const QCommandLineOption webPort(QStringLiteral("web-port"), QStringLiteral("Port of the web server."), QStringLiteral("port"));
    const QCommandLineOption otaPort(QStringLiteral("ota-port"), QStringLiteral("Port of the simulated buzzer's update server."), QStringLiteral("port"));
    const QCommandLineOption index(QStringLiteral("index"), QStringLiteral("Index answer: ok, wrong-type (questionCount 12.0), error (status 500)."),
                                   QStringLiteral("mode"), QStringLiteral("ok"));
    const QCommandLineOption broken(QStringLiteral("broken-downloads"),
                                    QStringLiteral("List three more catalogs whose download fails: 404, cut off, not a catalog."));
    const QCommandLineOption downloadDelay(QStringLiteral("download-delay"), QStringLiteral("Answer catalog downloads after this many ms."),
                                           QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption generate(QStringLiteral("generate"),
                                      QStringLiteral("Generation answer: ok, refuse (\"ok\": false with a message), refuse-bare (without), "
                                                     "fence (```json ... ```), object (an object, not an array), not-json."),
                                      QStringLiteral("mode"), QStringLiteral("ok"));
    const QCommandLineOption generateDelay(QStringLiteral("generate-delay"), QStringLiteral("Answer generation requests after this many ms."),
                                           QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption version(QStringLiteral("app-version"), QStringLiteral("Version in /version.json (default 9.0.0)."),
                                     QStringLiteral("version"), QStringLiteral("9.0.0"));
    const QCommandLineOption changelog(QStringLiteral("changelog"), QStringLiteral("Change notes in /version.json."), QStringLiteral("text"));
    const QCommandLineOption downloadUrl(QStringLiteral("download-url"), QStringLiteral("Download address in /version.json."), QStringLiteral("url"));
    const QCommandLineOption otaStatus(QStringLiteral("ota-status"), QStringLiteral("Answer every upload with this HTTP status instead of checking it."),
                                       QStringLiteral("status"));
    const QCommandLineOption otaDelay(QStringLiteral("ota-delay"), QStringLiteral("Answer uploads after this many ms (a slow buzzer)."),
                                      QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption otaRedirect(QStringLiteral("ota-redirect"), QStringLiteral("Answer the reachability check with 302."));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Do not log requests."));
    parser.addOptions({bind, catalogPort, apiPort, webPort, otaPort, index, broken, downloadDelay, generate, generateDelay, version, changelog,
                       downloadUrl, otaStatus, otaDelay, otaRedirect, quiet});
    // process() handles --help and unknown options itself and ends the program before any value
    // below is read.
    parser.process(app);

    VendorSim::Options options;
    // ok collects every validation result and is checked once, after all options are read.
    bool ok = true;
    options.address = QHostAddress(parser.value(bind));
    options.catalogPort = portValue(parser, catalogPort, ok);
    options.apiPort = portValue(parser, apiPort, ok);
    options.webPort = portValue(parser, webPort, ok);
    options.otaPort = portValue(parser, otaPort, ok);
    // Because of the && chain, a mode is only looked up while ok is still true. After an earlier
    // failure the options keep their defaults, which no longer matters because the program exits.
    ok = ok && pick<VendorSim::IndexMode>(parser.value(index), {{QStringLiteral("ok"), VendorSim::IndexMode::Normal},
                                                                {QStringLiteral("wrong-type"), VendorSim::IndexMode::WrongType},
                                                                {QStringLiteral("error"), VendorSim::IndexMode::ServerError}},
                                          options.index);
    ok = ok && pick<VendorSim::GenerateMode>(parser.value(generate),
                                             {{QStringLiteral("ok"), VendorSim::GenerateMode::Normal},
                                              {QStringLiteral("refuse"), VendorSim::GenerateMode::Refuse},
                                              {QStringLiteral("refuse-bare"), VendorSim::GenerateMode::RefuseBare},
                                              {QStringLiteral("fence"), VendorSim::GenerateMode::Fence},
                                              {QStringLiteral("object"), VendorSim::GenerateMode::Object},
                                              {QStringLiteral("not-json"), VendorSim::GenerateMode::NotJson}},
                                             options.generate);
    options.brokenDownloads = parser.isSet(broken);
    // Delays and the upload status are read with toInt, so a non-numeric value becomes 0 without
    // clearing ok. Options declared with a default get that default from the parser when unset.
    options.generateDelayMs = parser.value(generateDelay).toInt();
    options.downloadDelayMs = parser.value(downloadDelay).toInt();
    options.version = parser.value(version);
    // The change notes are only assigned when given, so otherwise the Options default stays. The
    // download URL is assigned even when unset, as an empty string.
    if (parser.isSet(changelog))
        options.changelog = parser.value(changelog);
    options.downloadUrl = parser.value(downloadUrl);
    options.otaStatus = parser.value(otaStatus).toInt();
    options.otaDelayMs = parser.value(otaDelay).toInt();
    options.otaRedirect = parser.isSet(otaRedirect);
    // Exit code 2 marks bad command-line values, and exit code 1 marks a failure to start the
    // servers.
    if (!ok) {
        std::fprintf(stderr, "pultara-vendor-sim: invalid option value (see --help)\n");
        return 2;
    }

    VendorSim sim(options);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "pultara-vendor-sim: %s\n", qPrintable(error));
        return 1;
    }
    // The request log goes to stderr, so stdout carries only the variable lines.
    if (!parser.isSet(quiet))
        QObject::connect(&sim, &VendorSim::served, [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    std::printf("PULTARA_CATALOG_SERVER=%s\nPULTARA_API_SERVER=%s\nPULTARA_WEB_SERVER=%s\nPULTARA_OTA_HOST=%s\n",
                qPrintable(sim.catalogServer()), qPrintable(sim.apiServer()), qPrintable(sim.webServer()),
                qPrintable(sim.otaHost()));
    // Flushed at once because stdout is fully buffered when it is a pipe. Without the flush, a
    // parent process reading these lines would wait until the program exits.
    std::fflush(stdout);
    // From here on, every request is served from the event loop until the process is stopped.
    return QCoreApplication::exec();
}
