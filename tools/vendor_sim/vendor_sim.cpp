/*
 * Runs four loopback HTTP servers inside one QObject: a catalog library, a text generator, a web
 * server with a version file, and a buzzer's firmware-update page. Each server's handler picks a
 * response for the request and passes it through _logged, which emits one served line. start
 * checks that the address is loopback, binds all four ports, and only then builds the catalog
 * files from the embedded samples into _files, because the index URLs need the bound port. Options
 * switch the handlers into failure modes. The generation and update handlers keep the last bytes
 * they received so tests can read them.
 */
#include "vendor_sim.h"

#include "sample_pictures.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

using Json = nlohmann::ordered_json;

namespace {

// Missing resources abort the process through qFatal instead of yielding empty bytes, so every
// sample and media file the catalogs name must be compiled into the resources.
QByteArray resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("vendor sim: missing resource %s", qPrintable(path));
    return file.readAll();
}

// Json::parse throws on malformed sample content, and nothing here catches it.
Json sample(const QString& name) { return Json::parse(resource(QStringLiteral(":/vendor_sim/samples/") + name).toStdString()); }

std::string text(const QString& s) { return s.toStdString(); }

// Only the first character changes, so "sonne" becomes "Sonne"; an empty string is returned as is.
QString capitalised(const QString& s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1); }

// The sample's shorthand for media ("picture": "sonne", "audio": "x.mp3") turned into the
// embedded pairs of an exchange file. Picture names get a space on purpose: files from the
// library carry names like that.
void embedMedia(Json& element, const QString& pictureName) {
    // The shorthand key is replaced by base64 PNG bytes from sample_pictures. Without a given
    // name, "sonne" is stored as "Sonne Bild.png". get<std::string> throws if the value is not a
    // string.
    if (auto it = element.find("picture"); it != element.end()) {
        const QString picture = QString::fromStdString(it->get<std::string>());
        element.erase(it);
        element["imageData"] = QByteArray(sample_pictures::png(picture).toBase64()).toStdString();
        element["imageFileName"] = text(pictureName.isEmpty() ? capitalised(picture) + QStringLiteral(" Bild.png")
                                                              : pictureName);
    }
    // The audio is read through resource(), so an unknown file aborts the process. The stored name
    // gets a prefix: "x.mp3" becomes "Musik x.mp3".
    if (auto it = element.find("audio"); it != element.end()) {
        const QString audio = QString::fromStdString(it->get<std::string>());
        element.erase(it);
        element["audioData"] = resource(QStringLiteral(":/vendor_sim/media/") + audio).toBase64().toStdString();
        element["audioFileName"] = text(QStringLiteral("Musik ") + audio);
    }
}

QByteArray jsonBytes(const Json& j) { return QByteArray::fromStdString(j.dump()); }

// Positional fields are status, body, content type and delay; the delay defaults to an immediate
// answer.
LoopbackHttpServer::Response jsonResponse(int status, const Json& body, int delayMs = 0) {
    return {status, jsonBytes(body), "application/json; charset=utf-8", delayMs};
}

QString serverBase(const LoopbackHttpServer& server) { return QString::fromLatin1(server.url("")); }

} // namespace

// Each handler captures this and tags its log line with "katalog", "api", "web" or "buzzer". The
// servers are owned by the members and die with the object.
VendorSim::VendorSim(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
    _catalog = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return _logged("katalog", r, _catalogRequest(r)); });
    _api = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return _logged("api", r, _generateRequest(r)); });
    _web = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return _logged("web", r, _webRequest(r)); });
    _ota = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return _logged("buzzer", r, _otaRequest(r)); });
    for (LoopbackHttpServer* server : {_catalog.get(), _api.get(), _web.get(), _ota.get()})
        server->setKeepRequests(false);
}

VendorSim::~VendorSim() = default;

bool VendorSim::start(QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The address is checked before any server listens, so a non-loopback address leaves all four
    // unbound.
    if (!LoopbackHttpServer::isLoopback(_options.address))
        return fail(QStringLiteral("only loopback addresses (127.0.0.0/8) are allowed, not ") + _options.address.toString());
    const std::pair<LoopbackHttpServer*, quint16> servers[] = {
        {_catalog.get(), _options.catalogPort}, {_api.get(), _options.apiPort},
        {_web.get(), _options.webPort}, {_ota.get(), _options.otaPort}};
    // The loop stops at the first port that cannot be bound. Servers bound earlier in the list
    // keep listening.
    for (const auto& [server, port] : servers) {
        if (!server->listen(_options.address, port))
            return fail(QStringLiteral("cannot listen on %1:%2").arg(_options.address.toString()).arg(port));
    }
    // The index entries embed catalogServer(), which includes the listening port. With port 0 that
    // port is only chosen by listen, so the catalogs are built last.
    _buildCatalogs();
    return true;
}

QString VendorSim::catalogServer() const { return serverBase(*_catalog); }
QString VendorSim::apiServer() const { return serverBase(*_api); }
QString VendorSim::webServer() const { return serverBase(*_web); }
// Unlike the other three accessors, this one gives host and port without a scheme.
QString VendorSim::otaHost() const { return _ota->address().toString() + u':' + QString::number(_ota->port()); }

void VendorSim::_buildCatalogs() {
    // Cleared first, so a second start rebuilds from scratch instead of keeping stale entries.
    _files.clear();
    Json index = sample(QStringLiteral("index.json"));
    Json served = Json::array();
    for (Json& entry : index) {
        const QString file = QString::fromStdString(entry["file"].get<std::string>());
        Json catalog = sample(file);
        int count = 0;
        // An array is a question catalog whose pictures get the default name. An object is a
        // picture catalog whose "images" are each named after their answer plus ".png".
        if (catalog.is_array()) {
            for (Json& question : catalog)
                embedMedia(question, {});
            count = static_cast<int>(catalog.size());
        } else {
            for (Json& image : catalog["images"])
                embedMedia(image, QString::fromStdString(image["answer"].get<std::string>()) + QStringLiteral(".png"));
            count = static_cast<int>(catalog["images"].size());
        }
        _files.insert(file, jsonBytes(catalog));
        Json out = Json::object();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() == "file") {
                out["url"] = text(catalogServer() + QStringLiteral("/kataloge/") + file);
                out["questionCount"] = count;
            } else {
                out[it.key()] = it.value();
            }
        }
        served.push_back(std::move(out));
    }
    // fehlt.json is listed but never stored, so it answers 404. abgeschnitten.json copies the
    // bytes of hauptstaedte.json and is cut at request time. wartung.json is served as HTML.
    if (_options.brokenDownloads) {
        const std::pair<const char*, const char*> broken[] = {
            {"Verschwundener Katalog", "fehlt.json"},
            {"Abgebrochener Download", "abgeschnitten.json"},
            {"Kein Katalog", "wartung.json"}};
        for (const auto& [name, file] : broken)
            served.push_back({{"id", std::string("kaputt-") + file}, {"name", name}, {"description", "Zum Testen der Fehlermeldungen."},
                              {"category", "Fehlerfälle"}, {"type", "questions"},
                              {"url", text(catalogServer() + QStringLiteral("/kataloge/") + QString::fromLatin1(file))}});
        _files.insert(QStringLiteral("abgeschnitten.json"), _files.value(QStringLiteral("hauptstaedte.json")));
        _files.insert(QStringLiteral("wartung.json"), "<html><body>Wartungsarbeiten</body></html>");
    }
    // Only the first entry changes; 12.0 is dumped as a floating-point number rather than an
    // integer.
    if (_options.index == IndexMode::WrongType && !served.empty())
        served[0]["questionCount"] = 12.0; // a float where an integer belongs
    _files.insert(QStringLiteral("kataloge.json"), jsonBytes(served));
}

VendorSim::Response VendorSim::_catalogRequest(const Request& request) {
    // Any query string is dropped. mid(10) then strips the ten characters of "/kataloge/", so
    // "/kataloge/x.json?v=1" looks up "x.json".
    const QString path = QString::fromUtf8(request.path).section(u'?', 0, 0);
    if (request.method != "GET" || !path.startsWith(QLatin1String("/kataloge/")))
        return {404, "Nicht gefunden"};
    // ServerError affects only the index; the catalog files are still served.
    if (path == QLatin1String("/kataloge/kataloge.json") && _options.index == IndexMode::ServerError)
        return {500, "Interner Fehler"};
    const QString name = path.mid(10);
    const auto it = _files.constFind(name);
    if (it == _files.cend())
        return {404, "Nicht gefunden"};
    Response response{200, *it, "application/json; charset=utf-8"};
    if (name != QLatin1String("kataloge.json"))
        response.delayMs = _options.downloadDelayMs;
    // Half the body is sent while claimedLength announces the full size, so a 1000-byte file sends
    // 500 bytes and claims 1000.
    if (name == QLatin1String("abgeschnitten.json")) {
        response.body = it->left(it->size() / 2);
        response.claimedLength = it->size();
    } else if (name == QLatin1String("wartung.json")) {
        response.contentType = "text/html; charset=utf-8";
    }
    return response;
}

// The prompt is parsed line by line. The first line gives the count, clamped to 1..50 (or 5 with
// the topic "Allgemeinwissen" if it does not match). The second line turns "Schwierigkeitsgrad:
// mittel." into "mittel" by removing the prefix and chopping the last character. A third line
// starting with "Mische" enables two-answer questions. Nothing is random, so the output depends
// only on the prompt.
QByteArray VendorSim::generatedQuestions(const QString& prompt) {
    static const QRegularExpression first(QStringLiteral("^Erstelle (\\d+) Quiz-Fragen zum Thema \"(.*)\"\\.$"));
    const QStringList lines = prompt.split(u'\n');
    const QRegularExpressionMatch m = first.match(lines.value(0));
    const int count = m.hasMatch() ? std::clamp(m.captured(1).toInt(), 1, 50) : 5;
    const QString topic = m.hasMatch() ? m.captured(2) : QStringLiteral("Allgemeinwissen");
    QString difficulty = lines.value(1);
    difficulty.remove(QStringLiteral("Schwierigkeitsgrad: ")).chop(1);
    const bool multipleChoice = lines.value(2).startsWith(QLatin1String("Mische"));
    Json questions = Json::array();
    for (int i = 1; i <= count; ++i) {
        const bool two = multipleChoice && i % 3 == 0;
        Json answers = Json::array();
        // The correct answer rotates A, B, C, D. Every third question in mixed mode also marks the
        // answer two places on: for i=3, right is 2 (C), and A is correct too.
        const int right = (i - 1) % 4;
        for (int a = 0; a < 4; ++a) {
            const bool correct = a == right || (two && a == (right + 2) % 4);
            const QString label = correct ? QStringLiteral("Richtige Antwort %1%2").arg(i).arg(QChar(u'A' + a))
                                          : QStringLiteral("Falsche Antwort %1%2").arg(i).arg(QChar(u'A' + a));
            answers.push_back({{"text", text(label)}, {"isCorrect", correct}});
        }
        // For example, topic "Tiere", difficulty "leicht", question 1 of 5 gives "Tiere (leicht),
        // Frage 1 von 5: Welche Antwort ist richtig?".
        const QString question = QStringLiteral("%1 (%2), Frage %3 von %4: %5")
                                     .arg(topic, difficulty)
                                     .arg(i)
                                     .arg(count)
                                     .arg(two ? QStringLiteral("Welche Antworten sind richtig?")
                                              : QStringLiteral("Welche Antwort ist richtig?"));
        questions.push_back({{"questionText", text(question)}, {"answers", answers}});
    }
    return jsonBytes(questions);
}

VendorSim::Response VendorSim::_generateRequest(const Request& request) {
    if (request.method != "POST" || request.path != "/generate.php")
        return {404, "Nicht gefunden"};
    // The body is stored before validation, so tests also see requests that are rejected.
    _lastGenerateBody = request.body;
    const int delay = _options.generateDelayMs;
    Json body;
    try {
        body = Json::parse(request.body.toStdString());
    } catch (const Json::exception&) {
        return jsonResponse(400, {{"ok", false}, {"error", "Ungültige Anfrage"}}, delay);
    }
    static const QRegularExpression tokenForm(QStringLiteral("^[0-9a-f]{48}$"));
    // Exactly three keys are accepted: a 48-character lowercase hex token, platform "windows", and
    // a string prompt. An extra key rejects the request.
    const bool wellFormed = body.is_object() && body.size() == 3 && body.contains("token") && body["token"].is_string()
                            && body.value("platform", "") == "windows" && body.contains("prompt")
                            && body["prompt"].is_string()
                            && tokenForm.match(QString::fromStdString(body["token"].get<std::string>())).hasMatch();
    if (!wellFormed)
        return jsonResponse(400, {{"ok", false}, {"error", "Ungültige Anfrage"}}, delay);
    const QByteArray questions = generatedQuestions(QString::fromStdString(body["prompt"].get<std::string>()));
    // "result" carries the question array as a JSON string, not as nested JSON. Fence and Object
    // wrap that same string. Every mode, errors included, waits the same delay.
    switch (_options.generate) {
    case GenerateMode::Normal:
        return jsonResponse(200, {{"ok", true}, {"result", questions.toStdString()}}, delay);
    case GenerateMode::Fence:
        return jsonResponse(200, {{"ok", true}, {"result", "```json\n" + questions.toStdString() + "\n```"}}, delay);
    case GenerateMode::Object:
        return jsonResponse(200, {{"ok", true}, {"result", "{\"questions\":" + questions.toStdString() + "}"}}, delay);
    case GenerateMode::Refuse:
        return jsonResponse(200, {{"ok", false}, {"message", "Tageslimit erreicht, bitte morgen wieder versuchen."}}, delay);
    case GenerateMode::RefuseBare:
        return jsonResponse(200, {{"ok", false}}, delay);
    case GenerateMode::NotJson:
        return {502, "<html><body>Bad Gateway</body></html>", "text/html; charset=utf-8", delay};
    }
    // Reached only if generate holds a value outside the listed enumerators.
    return {500, "?"};
}

VendorSim::Response VendorSim::_webRequest(const Request& request) {
    if (request.method == "GET" && request.path == "/version.json") {
        // An empty downloadUrl points at this server's own /download page.
        const QString download = _options.downloadUrl.isEmpty() ? webServer() + QStringLiteral("/download") : _options.downloadUrl;
        return jsonResponse(200, {{"version", text(_options.version)},
                                  {"download_url", text(download)},
                                  {"changelog", text(_options.changelog)}});
    }
    if (request.method == "GET" && request.path == "/download")
        return {200, "<html><body><h1>Pultara " + _options.version.toUtf8() + "</h1><p>Testseite des Ersatzservers.</p></body></html>",
                "text/html; charset=utf-8"};
    return {404, "Nicht gefunden"};
}

VendorSim::Response VendorSim::_otaRequest(const Request& request) {
    if (request.method == "GET" && request.path == "/") {
        // The redirect sends an empty body with a Location header toward /update.
        if (_options.otaRedirect)
            return {302, {}, "text/plain", 0, -1, {{"Location", "/update"}}};
        return {200, "<html><body>Pultara Buzzer Firmware-Update</body></html>", "text/html"};
    }
    if (request.method != "POST" || request.path != "/update")
        return {404, "Not found"};
    const int delay = _options.otaDelayMs;
    // A nonzero otaStatus answers before any checks, so even a malformed upload gets that status.
    if (_options.otaStatus != 0)
        return {_options.otaStatus, "Update failed (simulated)", "text/plain", delay};
    const QByteArray contentType = request.headers.value("content-type");
    if (!contentType.startsWith("multipart/form-data"))
        return {400, "Expected multipart/form-data", "text/plain", delay};
    // The checks run in order: multipart content type, exactly one part, field "update" with a
    // non-empty filename, then the md5 header. The header is lowercased before comparing, so an
    // uppercase hex digest also passes. Only a fully accepted upload replaces _lastFirmware.
    const QList<MultipartPart> parts = parseMultipart(request.body, contentType);
    if (parts.size() != 1)
        return {400, "Expected exactly one part, got " + QByteArray::number(parts.size()), "text/plain", delay};
    const MultipartPart& part = parts.first();
    const QByteArray disposition = part.headers.value("content-disposition");
    if (headerParameter(disposition, "name") != "update" || headerParameter(disposition, "filename").isEmpty())
        return {400, "Expected the file in field 'update'", "text/plain", delay};
    const QByteArray digest = QCryptographicHash::hash(part.body, QCryptographicHash::Md5).toHex();
    if (request.headers.value("md5").toLower() != digest)
        return {400, "MD5 mismatch: header " + request.headers.value("md5") + ", data " + digest, "text/plain", delay};
    _lastFirmware = part.body;
    return {200, "OK", "text/plain", delay};
}

// Emits a line such as "[api] POST /generate.php -> 200 (345 bytes)" and returns the response
// unchanged. The size is that of the body actually sent, so a cut-off download logs its half.
VendorSim::Response VendorSim::_logged(const char* server, const Request& request, Response response) {
    emit served(QStringLiteral("[%1] %2 %3 -> %4 (%5 bytes)")
                    .arg(QString::fromLatin1(server), QString::fromLatin1(request.method), QString::fromUtf8(request.path))
                    .arg(response.status)
                    .arg(response.body.size()));
    return response;
}
