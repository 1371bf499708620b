// The clients of the vendor's servers and of a buzzer's update server, against the loopback
// stand-in and the test server.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/http_client.h"
#include "platform/preferences_store.h"
#include "services/api_service.h"
#include "services/catalog_library.h"
#include "services/firmware_update.h"
#include "services/update_service.h"
#include "task_helpers.h"
#include "test_http_server.h"
#include "vendor_sim.h"

using namespace std::chrono_literals;

namespace {

// Collects the diagnostic lines written while it lives.
struct LogCapture {
    // lines is static because qInstallMessageHandler takes a plain function pointer, so the
    // capture-less lambda can only reach static data. Two captures alive at the same time would
    // share the same list.
    static inline QStringList lines;
    QtMessageHandler previous;
    LogCapture() {
        lines.clear();
        // Keeps the handler that was active before, so the destructor can put it back when the
        // capture goes out of scope.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

// Returns the path whether or not the write succeeded.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

class TestVendorServices : public QObject {
    Q_OBJECT

private slots:
    void update_newerRule_data();
    void update_newerRule();
    void update_checkAgainstServer_data();
    void update_checkAgainstServer();
    void update_slowServer_givesUpAfterEightSeconds();

    void api_promptLines_data();
    void api_promptLines();
    void api_answerRules_data();
    void api_answerRules();
    void api_codeFences_data();
    void api_codeFences();
    void api_generate_sendsTheExactBodyAndKeepsOneToken();
    void api_tokenThatCannotBeStored_failsThatGenerationOnly();

    void library_index_data();
    void library_index();
    void library_filterAndGroups();
    void library_importsDownloadedCatalogsWithTheirMedia();

    void firmware_sizeText_data();
    void firmware_sizeText();
    void firmware_uploadIsCheckedByTheReceivingServer();
    void firmware_progressFollowsTheAnswer();
    void firmware_failures_data();
    void firmware_failures();
    void firmware_reachability();

private:
    // One HTTP client shared by every test in this class.
    QtHttpClient _http;
};

// ---- update check ----------------------------------------------------------------------------------

void TestVendorServices::update_newerRule_data() {
    // Versions are compared piece by piece as numbers ("2.0.10" is above "2.0.9"). A missing piece
    // counts as 0, anything after "+" is ignored, and a piece with a suffix counts as 0, so
    // "3.0.0-beta" equals "3.0.0" and is not newer.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("newer");
    QTest::newRow("minor") << "2.1.0" << "2.0.9" << true;
    QTest::newRow("patch as a number, not text") << "2.0.10" << "2.0.9" << true;
    QTest::newRow("missing piece is 0") << "2.0" << "2.0.0" << false;
    QTest::newRow("build numbers ignored") << "2.0.0+5" << "2.0.0+4" << false;
    QTest::newRow("older") << "1.9.9" << "2.0.0" << false;
    QTest::newRow("suffix makes the piece 0") << "3.0.0-beta" << "3.0.0" << false;
    QTest::newRow("empty is never newer") << "" << "0.1.0" << false;
    QTest::newRow("major beats the rest") << "1.0.0" << "0.99.99" << true;
}

void TestVendorServices::update_newerRule() {
    QFETCH(QString, file);
    QFETCH(QString, own);
    QFETCH(bool, newer);
    QCOMPARE(UpdateService::_isNewer(file, own), newer);
}

void TestVendorServices::update_checkAgainstServer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version"); // empty: no update
    QTest::addColumn<bool>("logged");
    QTest::newRow("newer") << 200 << QByteArray(R"({"version":"2.0.0","download_url":"https://x/d","changelog":"Neu"})")
                           << "2.0.0" << false;
    QTest::newRow("same") << 200 << QByteArray(R"({"version":"0.1.0"})") << "" << false;
    QTest::newRow("no version") << 200 << QByteArray(R"({"changelog":"x"})") << "" << false;
    QTest::newRow("404 is silent") << 404 << QByteArray("weg") << "" << false;
    QTest::newRow("non-string member") << 200 << QByteArray(R"({"version":2})") << "" << true;
    QTest::newRow("not an object") << 200 << QByteArray(R"(["2.0.0"])") << "" << true;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << "" << true;
}

void TestVendorServices::update_checkAgainstServer() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QFETCH(bool, logged);
    // The server gives the same status and body to every request.
    TestHttpServer server([&](const TestHttpServer::Request&) { return TestHttpServer::Response{status, body, "application/json"}; });
    QVERIFY(server.listen());
    // The installed version is "0.1.0", so the "same" row and any missing version give no update.
    UpdateService updates(_http, QUrl(QString::fromLatin1(server.url("/base/"))), QStringLiteral("0.1.0"));
    LogCapture log;
    const std::optional<UpdateInfo> info = runTask(updates.checkForUpdate());
    // The version file is fetched inside the base path.
    QCOMPARE(server.requests().first().path, QByteArray("/base/version.json"));
    QCOMPARE(info.has_value(), !version.isEmpty());
    if (info) {
        QCOMPARE(info->version, version);
        QCOMPARE(info->downloadUrl, QStringLiteral("https://x/d"));
        QCOMPARE(info->changelog, QStringLiteral("Neu"));
    }
    // Only malformed answers log "Check failed"; a 404 and a missing version stay silent.
    const bool wroteLine = !log.lines.filter(QStringLiteral("[UpdateService] Check failed: ")).isEmpty();
    QCOMPARE(wroteLine, logged);
}

void TestVendorServices::update_slowServer_givesUpAfterEightSeconds() {
    TestHttpServer server([](const TestHttpServer::Request&) {
        // The answer is delayed by 9500 ms, longer than the client waits.
        return TestHttpServer::Response{200, R"({"version":"9.0.0"})", "application/json", 9500};
    });
    QVERIFY(server.listen());
    UpdateService updates(_http, QUrl(QString::fromLatin1(server.url(""))), QStringLiteral("0.1.0"));
    LogCapture log;
    QElapsedTimer took;
    took.start();
    QVERIFY(!runTask(updates.checkForUpdate()).has_value());
    // The check must give up after about eight seconds: no earlier than 7.5 s and before the
    // delayed answer arrives. It must return nothing and log exactly one failure.
    QVERIFY2(took.elapsed() >= 7500 && took.elapsed() < 9400, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(log.lines.filter(QStringLiteral("[UpdateService] Check failed: ")).size(), 1);
}

// ---- generation --------------------------------------------------------------------------------------

void TestVendorServices::api_promptLines_data() {
    // The first three lines depend on the request: the trimmed topic and the count, the
    // difficulty, and one of two lines on multiple choice.
    QTest::addColumn<QString>("topic");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("difficulty");
    QTest::addColumn<bool>("multipleChoice");
    QTest::addColumn<QStringList>("firstLines");
    QTest::newRow("defaults, topic trimmed")
        << "  Österreichische Geschichte " << 10 << "Mittel" << true
        << QStringList{QStringLiteral("Erstelle 10 Quiz-Fragen zum Thema \"Österreichische Geschichte\"."),
                       QStringLiteral("Schwierigkeitsgrad: Mittel."),
                       QStringLiteral("Mische auch Multiple-Choice-Fragen ein (mehrere richtige Antworten möglich, markiere "
                                      "isCorrect: true bei allen richtigen).")};
    QTest::newRow("single choice")
        << "Käse" << 5 << "Leicht" << false
        << QStringList{QStringLiteral("Erstelle 5 Quiz-Fragen zum Thema \"Käse\"."), QStringLiteral("Schwierigkeitsgrad: Leicht."),
                       QStringLiteral("Nur Einfachwahl-Fragen (genau eine richtige Antwort).")};
}

void TestVendorServices::api_promptLines() {
    QFETCH(QString, topic);
    QFETCH(int, count);
    QFETCH(QString, difficulty);
    QFETCH(bool, multipleChoice);
    QFETCH(QStringList, firstLines);
    const QString prompt = buildPrompt(GenerationRequest{topic, count, difficulty, multipleChoice});
    // The fixed tail starts with an empty line and is the same for every request. The expected
    // prompt is both parts joined with line breaks, with no newline at the end.
    const QStringList fixed{
        QString(),
        QStringLiteral("Antworte NUR mit einem JSON-Array, kein erklärender Text, keine Markdown-Codeblöcke."),
        QStringLiteral("Format exakt so:"),
        QStringLiteral("["),
        QStringLiteral("  {"),
        QStringLiteral("    \"questionText\": \"Frage hier\","),
        QStringLiteral("    \"answers\": ["),
        QStringLiteral("      {\"text\": \"Antwort A\", \"isCorrect\": true},"),
        QStringLiteral("      {\"text\": \"Antwort B\", \"isCorrect\": false},"),
        QStringLiteral("      {\"text\": \"Antwort C\", \"isCorrect\": false},"),
        QStringLiteral("      {\"text\": \"Antwort D\", \"isCorrect\": false}"),
        QStringLiteral("    ]"),
        QStringLiteral("  }"),
        QStringLiteral("]"),
        QStringLiteral("Jede Frage hat 4 Antworten. Stelle sicher dass mindestens eine Antwort isCorrect: true hat."),
    };
    QCOMPARE(prompt, (firstLines + fixed).join(u'\n'));
}

void TestVendorServices::api_answerRules_data() {
    // readAnswer succeeds only for status 200 with "ok" being the JSON value true. Otherwise the
    // error text is "Exception: " followed by the message, or by the error when the message is
    // null, or by a default text. With status 500 even ok:true fails, and the message is used.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");  // when it succeeds
    QTest::addColumn<QString>("failure"); // the error's text otherwise
    QTest::newRow("ok") << 200 << R"({"ok":true,"result":"[]"})" << "[]" << "";
    QTest::newRow("message") << 200 << R"({"ok":false,"message":"Limit erreicht","error":"x"})" << ""
                             << "Exception: Limit erreicht";
    QTest::newRow("error when message is null") << 200 << R"({"ok":false,"message":null,"error":"kaputt"})" << ""
                                                << "Exception: kaputt";
    QTest::newRow("neither") << 200 << R"({"ok":false})" << "" << "Exception: Fehler beim Generieren";
    QTest::newRow("ok must be true itself") << 200 << R"({"ok":"true","result":"[]"})" << ""
                                            << "Exception: Fehler beim Generieren";
    QTest::newRow("status other than 200") << 500 << R"({"ok":true,"result":"[]","message":"Wartung"})" << ""
                                           << "Exception: Wartung";
}

void TestVendorServices::api_answerRules() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, result);
    QFETCH(QString, failure);
    if (failure.isEmpty()) {
        QCOMPARE(ApiService::readAnswer(status, body), result);
        return;
    }
    try {
        ApiService::readAnswer(status, body);
        QFAIL("accepted");
    } catch (const ApiError& e) {
        QCOMPARE(e.text(), failure);
    }
}

void TestVendorServices::api_codeFences_data() {
    // Code fences, with or without "json", are removed, and only an array of question objects is
    // accepted. -1 marks rows that must throw ContentError.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("questions"); // -1: not readable
    QTest::newRow("fenced with json") << "```json\n[{\"questionText\":\"A\"}]\n```" << 1;
    QTest::newRow("fenced without word") << "```\n[{\"questionText\":\"A\"},{}]```" << 2;
    QTest::newRow("plain") << "  [] " << 0;
    QTest::newRow("with paths of this machine") << R"([{"questionText":"A","imagePath":"/etc/passwd","audioPath":"/home/a/x.mp3"}])" << 1;
    QTest::newRow("object") << "{\"questions\":[]}" << -1;
    QTest::newRow("answer of the wrong form") << "[{\"answers\":\"A\"}]" << -1;
    QTest::newRow("not json") << "Hier sind deine Fragen:" << -1;
}

void TestVendorServices::api_codeFences() {
    QFETCH(QString, text);
    QFETCH(int, questions);
    if (questions >= 0) {
        const QList<Question> read = readGeneratedQuestions(text);
        QCOMPARE(read.size(), questions);
        // Media paths in the service's answer name nothing of ours: dropped, never exported.
        for (const Question& q : read)
            QVERIFY(!q.imagePath && !q.audioPath);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(ContentError, readGeneratedQuestions(text));
}

void TestVendorServices::api_generate_sendsTheExactBodyAndKeepsOneToken() {
    // VendorSim is started with default options.
    VendorSim sim({});
    QVERIFY(sim.start());
    QTemporaryDir dir;
    const QString prefsFile = dir.filePath(QStringLiteral("prefs.cbor"));
    const QString prompt = buildPrompt(GenerationRequest{QStringLiteral("Käse"), 5, QStringLiteral("Leicht"), true});
    QString token;
    {
        PreferencesStore prefs(prefsFile);
        ApiService api(_http, prefs, QUrl(sim.apiServer()));
        const QString result = runTask(api.generate(prompt));
        QCOMPARE(readGeneratedQuestions(result).size(), 5);
        token = runTask(api.token());
        // The first generate creates the token: 48 lowercase hex characters, kept under
        // "device_token".
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(token).hasMatch());
        QCOMPARE(prefs.getString(QStringLiteral("device_token")), token);
        // The body is compared byte for byte: the keys token, platform and prompt in that order,
        // with the prompt escaped as a JSON string.
        const QByteArray expected = "{\"token\":\"" + token.toLatin1() + "\",\"platform\":\"windows\",\"prompt\":"
                                    + QByteArray::fromStdString(Json(prompt.toStdString()).dump()) + "}";
        QCOMPARE(sim.lastGenerateBody(), expected);
        // The token is a secret of the installation: only its owner may read the file.
        QCOMPARE(QFile::permissions(prefsFile) & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    }
    PreferencesStore reopened(prefsFile);
    ApiService later(_http, reopened, QUrl(sim.apiServer()));
    runTask(later.generate(prompt));
    QCOMPARE(QString::fromStdString(Json::parse(sim.lastGenerateBody().toStdString())["token"].get<std::string>()), token);
}

void TestVendorServices::api_tokenThatCannotBeStored_failsThatGenerationOnly() {
    VendorSim sim({});
    QVERIFY(sim.start());
    QTemporaryDir dir;
    // The preferences "file" is a folder: every write fails.
    const QString blocked = dir.filePath(QStringLiteral("prefs.cbor"));
    QDir().mkpath(blocked);
    PreferencesStore prefs(blocked);
    ApiService api(_http, prefs, QUrl(sim.apiServer()));
    const QString prompt = buildPrompt(GenerationRequest{QStringLiteral("Käse")});
    // Storing the token fails, so generate throws PreferencesError and sends no request at all.
    QVERIFY_THROWS_EXCEPTION(PreferencesError, runTask(api.generate(prompt)));
    QVERIFY(sim.lastGenerateBody().isEmpty());
    // The token created by the failed attempt is still held in memory and is the one sent next
    // time.
    const QString kept = runTask(api.token());
    runTask(api.generate(prompt)); // the token in memory is sent from the next attempt on
    QVERIFY(sim.lastGenerateBody().contains(kept.toLatin1()));
}

// ---- online library ----------------------------------------------------------------------------------

void TestVendorServices::library_index_data() {
    // Entries without "type" count as question catalogs, and readIndex keeps only those of the
    // requested mode. Wrong types are refused even in entries of the other mode, while nulls take
    // the defaults. {"!"} marks rows that must throw.
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<bool>("dalli");
    QTest::addColumn<QStringList>("names"); // {"!"}: unreadable
    const QByteArray mixed = R"([{"id":"a","name":"A"},{"id":"b","name":"B","type":"dalli"},{"id":"c","name":"C","type":"questions"}])";
    QTest::newRow("questions mode, defaults") << mixed << false << QStringList{"A", "C"};
    QTest::newRow("dalli mode") << mixed << true << QStringList{"B"};
    QTest::newRow("float count") << QByteArray(R"([{"name":"A","questionCount":12.0}])") << false << QStringList{"!"};
    QTest::newRow("number as name") << QByteArray(R"([{"name":5}])") << false << QStringList{"!"};
    QTest::newRow("wrong type in an entry of the other mode")
        << QByteArray(R"([{"name":"A"},{"name":"B","type":"dalli","language":1}])") << false << QStringList{"!"};
    QTest::newRow("object, not array") << QByteArray(R"({"name":"A"})") << false << QStringList{"!"};
    QTest::newRow("nulls take defaults") << QByteArray(R"([{"name":"A","category":null,"questionCount":null}])") << false
                                         << QStringList{"A"};
}

void TestVendorServices::library_index() {
    QFETCH(QByteArray, index);
    QFETCH(bool, dalli);
    QFETCH(QStringList, names);
    const auto mode = dalli ? CatalogLibraryMode::dalliKlick : CatalogLibraryMode::questions;
    if (names == QStringList{"!"}) {
        QVERIFY_THROWS_EXCEPTION(ContentError, catalog_library::readIndex(index, mode));
        return;
    }
    const QList<LibraryEntry> entries = catalog_library::readIndex(index, mode);
    QStringList got;
    for (const LibraryEntry& e : entries)
        got << e.name;
    QCOMPARE(got, names);
    if (!dalli) {
        // The defaults of a question entry: category "Allgemein", language "DE" and a count of 0.
        QCOMPARE(entries.first().category, QStringLiteral("Allgemein"));
        QCOMPARE(entries.first().language, QStringLiteral("DE"));
        QCOMPARE(entries.first().questionCount, 0);
    }
}

void TestVendorServices::library_filterAndGroups() {
    auto entry = [](QString name, QString description, QString category) {
        LibraryEntry e;
        e.id = name;
        e.name = std::move(name);
        e.description = std::move(description);
        e.category = std::move(category);
        return e;
    };
    const QList<LibraryEntry> all{entry("Pharaonen", "", "Geschichte"), entry("Flüsse", "Lange Ströme", "Geografie"),
                                  entry("Rom", "", "Geschichte"), entry("Mix", "Gesamtwissen", "Allgemein")};
    QStringList found;
    // The search ignores case and matches name, description or category as substrings: "GES" finds
    // two categories and one description.
    for (const LibraryEntry& e : catalog_library::filter(all, QStringLiteral("GES")))
        found << e.name;
    QCOMPARE(found, (QStringList{"Pharaonen", "Rom", "Mix"})); // category, category, description
    QCOMPARE(catalog_library::filter(all, QStringLiteral(" rom")).size(), 0); // not trimmed

    // Groups follow the order in which each category first appears, and entries keep their order
    // inside a group.
    const auto groups = catalog_library::group(all);
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups[0].first, QStringLiteral("Geschichte"));
    QCOMPARE(groups[0].second.size(), 2);
    QCOMPARE(groups[0].second[1].name, QStringLiteral("Rom"));
    QCOMPARE(groups[1].first, QStringLiteral("Geografie"));
    QCOMPARE(groups[2].first, QStringLiteral("Allgemein"));
    // Only web URLs may be downloaded; a file URL is refused.
    QVERIFY(!catalog_library::isDownloadable(QUrl(QStringLiteral("file:///etc/passwd"))));
    QVERIFY(catalog_library::isDownloadable(QUrl(QStringLiteral("https://katalog.example/k.json"))));
}

void TestVendorServices::library_importsDownloadedCatalogsWithTheirMedia() {
    VendorSim sim({});
    QVERIFY(sim.start());
    QTemporaryDir docs;
    // The index comes from VendorSim's catalog server; the same body is read once for each mode.
    const HttpResponse index = runTask(_http.get(catalog_library::indexUrl(QUrl(sim.catalogServer())), 5s));
    QCOMPARE(index.statusCode, 200);
    const QList<LibraryEntry> questions = catalog_library::readIndex(index.body.toUtf8(), CatalogLibraryMode::questions);
    const QList<LibraryEntry> pictures = catalog_library::readIndex(index.body.toUtf8(), CatalogLibraryMode::dalliKlick);
    QVERIFY(questions.size() >= 5);
    QVERIFY(pictures.size() >= 1);

    // Fixed time for the imports, given in milliseconds since the epoch.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000);
    for (const LibraryEntry& e : questions) {
        const HttpResponse file = runTask(_http.get(QUrl(e.url), 5s));
        QCOMPARE(file.statusCode, 200);
        const QuestionCatalogPtr catalog = catalog_library::importQuestions(file.body.toUtf8(), e.name, QStringLiteral("7"),
                                                                           docs.path(), now);
        QCOMPARE(catalog->name, e.name);
        QCOMPARE(catalog->questions.size(), e.questionCount);
        for (const Question& q : catalog->questions) {
            for (const auto& path : {q.imagePath, q.audioPath}) {
                if (path && !path->isEmpty()) {
                    // Every media path that is set must lie inside the documents folder and point
                    // to a real file of more than 1000 bytes.
                    QVERIFY2(path->startsWith(docs.path() + u'/'), qPrintable(*path));
                    QVERIFY(QFileInfo(*path).size() > 1000);
                }
            }
        }
    }
    QVERIFY(!QDir(docs.filePath(QStringLiteral("images"))).isEmpty());
    QVERIFY(!QDir(docs.filePath(QStringLiteral("audio"))).isEmpty());

    const LibraryEntry& dalli = pictures.first();
    const HttpResponse file = runTask(_http.get(QUrl(dalli.url), 5s));
    // The picture catalog takes the name and id passed in, not the ones in the file. Its images go
    // to dalli_images with no spaces in the file names and must load as images.
    const DalliKlickCatalogPtr catalog = catalog_library::importDalli(file.body.toUtf8(), QStringLiteral("Aus der Bibliothek"),
                                                                      QStringLiteral("8"), docs.path(), now);
    QCOMPARE(catalog->name, QStringLiteral("Aus der Bibliothek")); // the file's own name is not used
    QCOMPARE(catalog->id, QStringLiteral("8"));
    QCOMPARE(catalog->images.size(), dalli.questionCount);
    for (const DalliKlickImage& image : catalog->images) {
        QVERIFY2(image.imagePath.startsWith(docs.filePath(QStringLiteral("dalli_images")) + u'/'), qPrintable(image.imagePath));
        QVERIFY2(!QFileInfo(image.imagePath).fileName().contains(u' '), qPrintable(image.imagePath));
        QVERIFY(!QImage(image.imagePath).isNull());
    }
}

// ---- firmware update -------------------------------------------------------------------------------

void TestVendorServices::firmware_sizeText_data() {
    // Below 1024 the size is shown in B. Below 1048576 it is shown in KB with one decimal, so
    // 1048575 / 1024 = 1023.999 rounds to "1024.0 KB". From 1048576 it is shown in MB, so 1345872
    // / 1048576 = 1.28 gives "1.3 MB".
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(1023) << "1023 B";
    QTest::newRow("kilobytes") << qint64(1536) << "1.5 KB";
    QTest::newRow("exactly a megabyte") << qint64(1048576) << "1.0 MB";
    QTest::newRow("just below a megabyte") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("firmware size") << qint64(1'345'872) << "1.3 MB";
}

void TestVendorServices::firmware_sizeText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(firmware_update::_formatSize(bytes), text);
}

void TestVendorServices::firmware_uploadIsCheckedByTheReceivingServer() {
    VendorSim sim({});
    QVERIFY(sim.start());
    QTemporaryDir dir;
    // 300000 bytes, each set from its index, so the content is not all zeros.
    QByteArray firmware(300'000, '\0');
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char(i * 7 + i / 256);
    const QString path = writeFile(dir.filePath(QStringLiteral("Pultara_firmware_v2.1.bin")), firmware);
    QStringList messages;
    LogCapture log;
    // The step callback adds a message only when it differs from the last one, so the list shows
    // each stage once. The last argument is passed as nullptr.
    const firmware_update::Result result = runTask(firmware_update::upload(
        _http, firmware_update::updateUrl(sim.otaHost()), path, QStringLiteral("Pultara"),
        [&](const firmware_update::Step& s) {
            if (messages.isEmpty() || messages.last() != s.message)
                messages << s.message;
        },
        nullptr));
    QCOMPARE(result.message, QStringLiteral("Update erfolgreich! Buzzer startet neu..."));
    QCOMPARE(int(result.outcome), int(firmware_update::Outcome::Success));
    // VendorSim keeps only an upload whose MD5 header matches the bytes it received.
    QCOMPARE(sim.lastFirmware(), firmware); // the server found the MD5 header right for exactly these bytes
    // 300000 / 1024 = 292.97, shown as "293.0 KB".
    QCOMPARE(messages, (QStringList{"Firmware wird gelesen...", "Verbinde mit Buzzer...", "Lade hoch... (293.0 KB)"}));
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(firmware, QCryptographicHash::Md5).toHex());
    QVERIFY(log.lines.contains(QStringLiteral("[OTA] MD5: ") + digest + QStringLiteral("  Size: 300000 bytes")));
    QVERIFY(log.lines.contains(QStringLiteral("[OTA] Response 200: OK")));
}

void TestVendorServices::firmware_progressFollowsTheAnswer() {
    // Any request gets 200 with a 600-byte body.
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Response{200, QByteArray(600, 'x')}; });
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("f.bin")), "firmware");
    QList<double> progress;
    runTask(firmware_update::upload(_http, QUrl(QString::fromLatin1(server.url("/update"))), path, QStringLiteral("Pultara"),
                                    [&](const firmware_update::Step& s) {
                                        if (progress.isEmpty() || progress.last() != s.progress)
                                            progress << s.progress;
                                    },
                                    nullptr));
    // Repeated values are dropped, so the steps seen are start, 0.05, 0.95 and done.
    QCOMPARE(progress, (QList<double>{0.0, 0.05, 0.95, 1.0}));
    const auto& request = server.requests().first();
    // The MD5 header carries the hex digest of the file's bytes.
    QCOMPARE(request.headers.value("md5"), QCryptographicHash::hash("firmware", QCryptographicHash::Md5).toHex());
    // The body is multipart with one part named "update", holding the file's own name and sent as
    // application/octet-stream.
    const QList<MultipartPart> parts = parseMultipart(request.body, request.headers.value("content-type"));
    QCOMPARE(parts.size(), 1);
    QCOMPARE(headerParameter(parts[0].headers.value("content-disposition"), "name"), QByteArray("update"));
    QCOMPARE(headerParameter(parts[0].headers.value("content-disposition"), "filename"), QByteArray("f.bin"));
    QCOMPARE(parts[0].headers.value("content-type"), QByteArray("application/octet-stream"));
}

void TestVendorServices::firmware_failures_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("messageStart");
    QTest::newRow("buzzer answers 500") << "500" << "Fehler HTTP 500: Update failed (simulated)";
    QTest::newRow("refused connection") << "refused" << "Verbindung fehlgeschlagen.\nMit WLAN \"Pultara\" verbunden?\n\n";
    QTest::newRow("unreadable file") << "nofile" << "Fehler: Datei kann nicht gelesen werden: ";
}

void TestVendorServices::firmware_failures() {
    QFETCH(QString, situation);
    QFETCH(QString, messageStart);
    // VendorSim is set to answer the upload with status 500; the other rows change the host or the
    // file instead.
    VendorSim::Options options;
    options.otaStatus = 500;
    VendorSim sim(options);
    QVERIFY(sim.start());
    QTemporaryDir dir;
    QString path = writeFile(dir.filePath(QStringLiteral("f.bin")), "firmware");
    QString host = sim.otaHost();
    if (situation == QLatin1String("refused"))
        host = QStringLiteral("127.0.0.1:9");
    if (situation == QLatin1String("nofile"))
        path = dir.filePath(QStringLiteral("weg.bin"));
    const firmware_update::Result result = runTask(firmware_update::upload(
        _http, firmware_update::updateUrl(host), path, QStringLiteral("Pultara"), [](const firmware_update::Step&) {}, nullptr));
    QCOMPARE(int(result.outcome), int(firmware_update::Outcome::Failure));
    QVERIFY2(result.message.startsWith(messageStart), qPrintable(result.message));
    // After the prefix, which names the network passed to upload, comes the socket's error text.
    if (situation == QLatin1String("refused"))
        QVERIFY(result.message.size() > messageStart.size()); // the socket's own text follows
}

void TestVendorServices::firmware_reachability() {
    VendorSim::Options options;
    VendorSim plain(options);
    // The second server redirects, and checkServer must still report it as reachable.
    options.otaRedirect = true;
    VendorSim redirecting(options);
    QVERIFY(plain.start() && redirecting.start());
    QVERIFY(runTask(firmware_update::checkServer(_http, firmware_update::rootUrl(plain.otaHost()))));
    QVERIFY(runTask(firmware_update::checkServer(_http, firmware_update::rootUrl(redirecting.otaHost()))));
    QVERIFY(!runTask(firmware_update::checkServer(_http, firmware_update::rootUrl(QStringLiteral("127.0.0.1:9")))));
    TestHttpServer missing([](const TestHttpServer::Request&) { return TestHttpServer::Response{404, "nope"}; });
    QVERIFY(missing.listen());
    // A server that answers 404 counts as not reachable, just like a refused connection.
    QVERIFY(!runTask(firmware_update::checkServer(_http, firmware_update::rootUrl(QStringLiteral("127.0.0.1:%1").arg(missing.port())))));
}

QTEST_MAIN(TestVendorServices)
#include "test_vendor_services.moc"
