/*
 * Tests the two exchange formats: question lists become a JSON array with embedded base64 media,
 * and picture catalogs become a JSON object with an "images" array. Each test builds real files in
 * a QTemporaryDir, calls question_exchange or dalli_klick_exchange, and then checks the exported
 * bytes or the folder the import wrote into. Imports place media under "audio", "images" or
 * "dalli_images" inside the documents path they are given. The tests cover name cleaning, reuse of
 * identical bytes, rollback on failure or cancel, and dropping any path that arrives without its
 * bytes. The helpers in the anonymous namespace write, read and list files so the folders can be
 * inspected directly.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "models/dalli_klick_catalog.h"
#include "services/dalli_klick_exchange.h"
#include "services/media_files.h"
#include "services/question_exchange.h"

namespace {

// Fixed time passed to every catalog import. imageCatalogExportAndImport expects the new catalog's
// id to be this value in milliseconds since the epoch, so it must stay one constant.
const QDateTime kNow(QDate(2026, 5, 1), QTime(12, 0), Qt::LocalTime);

// Creates the parent folders first, because QFile does not create them. Returns the path so
// callers can assign it in one step, or an empty string when the file cannot be opened.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

// Returns an empty array for a missing or unreadable file, so a comparison with expected bytes
// fails instead of throwing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists only regular files, sorted by name, so comparisons with literal lists do not depend on
// directory order. A folder that does not exist gives an empty list.
QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

} // namespace

// Each private slot is one test. A slot ending in "_data" supplies the rows for the slot of the
// same name without that suffix.
class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void suggestedFileNames_data();
    void suggestedFileNames();
    void questionExportEmbedsFilesAudioFirst();
    void questionImportOnAnotherInstallation();
    void importedPathsWithoutTheirBytesAreNotTrusted();
    void importedNamesStayInsideTheirFolder_data();
    void importedNamesStayInsideTheirFolder();
    void importNeverOverwritesAnotherFile();
    void manyFilesOfOneNameInOneImport();
    void anImportThatFailsOrIsCancelledLeavesNothing();
    void badDocumentsFailWithAClearText_data();
    void badDocumentsFailWithAClearText();
    void importMessages();
    void imageCatalogExportAndImport();
    void imageCatalogImportDefaultsAndAppending();
};

// Spaces become underscores and punctuation and non-ASCII letters are dropped, with no fallback
// when nothing is left. For example, "  " gives "__", so the question file is "__.json" and the
// picture file is "__" + "_dalli.json" = "___dalli.json".
void TestExchange::suggestedFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("questions");
    QTest::addColumn<QString>("images");
    QTest::addRow("punctuation") << "Quiz Nr. 1 (Teil 2)" << "Quiz_Nr_1_Teil_2.json" << "Quiz_Nr_1_Teil_2_dalli.json";
    QTest::addRow("umlauts dropped") << "Größe" << "Gre.json" << "Gre_dalli.json";
    QTest::addRow("ampersand") << "Tiere & Natur" << "Tiere__Natur.json" << "Tiere__Natur_dalli.json";
    QTest::addRow("umlaut in a word") << "Bäume im Wald" << "Bume_im_Wald.json" << "Bume_im_Wald_dalli.json";
    QTest::addRow("two spaces") << "  " << "__.json" << "___dalli.json";
    QTest::addRow("nothing left") << "äöü" << ".json" << "_dalli.json";
}

void TestExchange::suggestedFileNames() {
    QFETCH(QString, name);
    QFETCH(QString, questions);
    QFETCH(QString, images);
    QCOMPARE(question_exchange::suggestedFileName(name), questions);
    QCOMPARE(dalli_klick_exchange::fileName(name), images);
}

void TestExchange::questionExportEmbedsFilesAudioFirst() {
    QTemporaryDir dir;
    const QString song = writeFile(dir.filePath(QStringLiteral("media/My Song.mp3")), "ID3-song-bytes");
    const QString picture = writeFile(dir.filePath(QStringLiteral("media/bild.png")), QByteArray("\x89PNG\0\1\2", 7));
    Question withBoth;
    withBoth.questionText = QStringLiteral("Welcher Song?");
    withBoth.audioPath = song;
    withBoth.imagePath = picture;
    withBoth.audioStartSec = 12;
    withBoth.answers = {{QStringLiteral("A"), true}};
    Question missingAndAsset;
    missingAndAsset.imagePath = dir.filePath(QStringLiteral("media/geloescht.png"));
    missingAndAsset.audioPath = QStringLiteral("asset:audio/jeopardy.mp3");

    // The first question has both media files on disk. The second has a missing image and an
    // "asset:" audio path, so only the first should get data keys.
    const QByteArray doc = question_exchange::exportDocument({withBoth, missingAndAsset});
    const Json parsed = Json::parse(doc.toStdString());
    QCOMPARE(parsed.size(), 2u);
    std::vector<std::string> keys;
    for (auto it = parsed[0].begin(); it != parsed[0].end(); ++it)
        keys.push_back(it.key());
    // The key order shows the plain fields first, then audioData and audioFileName, and only then
    // imageData and imageFileName: audio is embedded before the image.
    QCOMPARE(keys, (std::vector<std::string>{"questionText", "imagePath", "explanation", "audioPath", "audioStartSec",
                                              "audioEndSec", "answers", "audioData", "audioFileName", "imageData",
                                              "imageFileName"}));
    // Only the bare file name is exported, not the sender's folder.
    QCOMPARE(parsed[0]["audioFileName"], "My Song.mp3");
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(parsed[0]["imageData"])), QByteArray("\x89PNG\0\1\2", 7));
    // The whole number 12 is written with a fractional part, and the document is compact with no
    // line breaks.
    QVERIFY(doc.contains(R"("audioStartSec":12.0)"));
    QVERIFY(!doc.contains('\n'));
    QVERIFY(!parsed[1].contains("imageData") && !parsed[1].contains("audioData"));
    QCOMPARE(parsed[1]["audioPath"], "asset:audio/jeopardy.mp3");

    // A path that names a folder is no media file: exported with its path only.
    Question unreadable;
    unreadable.imagePath = dir.filePath(QStringLiteral("media"));
    // Exact bytes: unset optional fields become null, times become 0.0, answers become an empty
    // array, and no data or file-name keys appear.
    QCOMPARE(question_exchange::exportDocument({unreadable}), QByteArray(R"([{"questionText":"","imagePath":")") +
                 dir.filePath(QStringLiteral("media")).toUtf8() + R"(","explanation":null,"audioPath":null,"audioStartSec":0.0,"audioEndSec":0.0,"answers":[]}])");
}

void TestExchange::questionImportOnAnotherInstallation() {
    QTemporaryDir source;
    QTemporaryDir documents;
    Question q;
    q.questionText = QStringLiteral("Welcher Song?");
    q.audioPath = writeFile(source.filePath(QStringLiteral("My Song.mp3")), "song");
    q.imagePath = writeFile(source.filePath(QStringLiteral("bild.png")), "png");
    Question gone;
    gone.imagePath = QStringLiteral("/nicht/mehr/da.png");
    const QByteArray doc = question_exchange::exportDocument({q, gone});

    // The fresh documents folder stands for another machine. Audio goes to "audio/" with the space
    // turned into an underscore ("My Song.mp3" becomes "My_Song.mp3"), and the image goes to
    // "images/". The second question only had a path at export, so it brings no bytes.
    const auto result = question_exchange::importDocument(doc, documents.path());
    QCOMPARE(result.questions.size(), 2);
    QCOMPARE(result.audios, 1);
    QCOMPARE(result.images, 1);
    QCOMPARE(result.questions[0].audioPath, std::optional(documents.filePath(QStringLiteral("audio/My_Song.mp3"))));
    QCOMPARE(readAll(*result.questions[0].audioPath), QByteArray("song"));
    QCOMPARE(result.questions[0].imagePath, std::optional(documents.filePath(QStringLiteral("images/bild.png"))));
    QVERIFY(!result.questions[1].imagePath); // a path without its bytes is not trusted
    // The summary counts questions, then images, then audio. importMessages shows that a part with
    // a zero count is left out.
    QCOMPARE(result.summary(), QStringLiteral("2 Fragen importiert, 1 Bilder, 1 Audio"));

    // Round trip of the question text itself: read, written again, the same text.
    const Json again = Json::parse(question_exchange::exportDocument(result.questions).toStdString());
    // Index 1 is the question whose text was never set; its empty text must survive export, import
    // and export again.
    QCOMPARE(again[1]["questionText"], Json::parse(doc.toStdString())[1]["questionText"]);
}

// A file someone sends names a file of this machine as its picture, without the picture's
// bytes: exported again, the catalog must not carry that file away.
void TestExchange::importedPathsWithoutTheirBytesAreNotTrusted() {
    QTemporaryDir home;
    QTemporaryDir documents;
    const QString secret = writeFile(home.filePath(QStringLiteral("kontoauszug.pdf")), "GEHEIM-1234");
    const QByteArray mine = QByteArray("asset:audio/ding.mp3");
    const QByteArray questions = "[{\"questionText\":\"Q\",\"answers\":[],\"imagePath\":\"" + secret.toUtf8()
                                 + "\",\"audioPath\":\"" + secret.toUtf8() + "\"},"
                                   "{\"questionText\":\"Mit Ton\",\"answers\":[],\"audioPath\":\"" + mine + "\"}]";
    // The first question names a real local file as both image and audio but embeds no data. Both
    // paths must come out unset, while the "asset:" path of the second question passes through
    // unchanged.
    const auto imported = question_exchange::importDocument(questions, documents.path());
    QVERIFY(!imported.questions[0].imagePath);
    QVERIFY(!imported.questions[0].audioPath);
    QCOMPARE(imported.questions[0].questionText, QStringLiteral("Q")); // the question stays
    QCOMPARE(imported.questions[1].audioPath, std::optional(QString::fromUtf8(mine))); // our own sounds are kept
    // Checks the base64 form of the local file's bytes, since that is how they would appear if a
    // re-export embedded the file.
    QVERIFY(!question_exchange::exportDocument(imported.questions).contains(QByteArray("GEHEIM-1234").toBase64()));

    const QByteArray pictures = "{\"name\":\"Bilder\",\"images\":[{\"id\":\"1\",\"answer\":\"A\",\"imagePath\":\""
                                + secret.toUtf8() + "\"}]}";
    // For picture catalogs the entry is kept, but imagePath is an empty QString rather than an
    // unset optional.
    const DalliKlickCatalogPtr catalog = dalli_klick_exchange::importAsCatalog(pictures, documents.path(), kNow);
    QCOMPARE(catalog->images.size(), 1);
    QCOMPARE(catalog->images[0].imagePath, QString());
    QVERIFY(!dalli_klick_exchange::exportDocument(*catalog).contains(QByteArray("GEHEIM-1234").toBase64()));
}

// Hundreds of embedded pictures of one name in one file: each new picture gets the next free
// "_n", each repeat of a picture and each picture already in the folder is reused, and a gap
// in the numbering is filled first.
void TestExchange::manyFilesOfOneNameInOneImport() {
    QTemporaryDir documents;
    const QString images = documents.filePath(QStringLiteral("images"));
    // With bild.png and bild_3.png already present, the first new picture fills the gap as bild_2.
    // The next one skips the taken 3 and becomes bild_4, so new picture i (for i of 1 or more)
    // becomes bild_(i+3), and i = 299 gives bild_302.
    writeFile(images + QStringLiteral("/bild.png"), "alt-1");
    writeFile(images + QStringLiteral("/bild_3.png"), "alt-3"); // bild_2 is free
    QByteArray doc = "[";
    // The document starts as "[" of size 1, so a comma goes before every element except the first.
    auto add = [&doc](const QByteArray& bytes) {
        if (doc.size() > 1)
            doc += ',';
        doc += R"({"questionText":"Q","answers":[],"imageData":")" + bytes.toBase64() + R"(","imageFileName":"bild.png"})";
    };
    for (int i = 0; i < 300; ++i)
        add("neu-" + QByteArray::number(i));
    for (int i = 0; i < 300; ++i)
        add("neu-" + QByteArray::number(i)); // the same pictures again
    // These bytes equal the existing bild_3.png and bild.png, so these two questions must point at
    // those files instead of writing new ones.
    add("alt-3");
    add("alt-1");
    doc += ']';
    const auto result = question_exchange::importDocument(doc, documents.path());
    QCOMPARE(result.questions.size(), 602);
    auto nameOf = [&result](int i) { return QFileInfo(*result.questions[i].imagePath).fileName(); };
    QCOMPARE(nameOf(0), QStringLiteral("bild_2.png"));
    QCOMPARE(nameOf(1), QStringLiteral("bild_4.png"));
    QCOMPARE(nameOf(299), QStringLiteral("bild_302.png"));
    for (int i = 0; i < 300; ++i)
        QCOMPARE(result.questions[300 + i].imagePath, result.questions[i].imagePath);
    QCOMPARE(nameOf(600), QStringLiteral("bild_3.png"));
    QCOMPARE(nameOf(601), QStringLiteral("bild.png"));
    // 2 files that were already there plus 300 new ones; the 300 repeats and the last two add
    // nothing.
    QCOMPARE(filesIn(images).size(), 302);
    QCOMPARE(readAll(*result.questions[299].imagePath), QByteArray("neu-299"));
}

void TestExchange::anImportThatFailsOrIsCancelledLeavesNothing() {
    QTemporaryDir documents;
    const QString images = documents.filePath(QStringLiteral("images"));
    writeFile(images + QStringLiteral("/da.png"), "schon da");
    auto element = [](const QByteArray& base64, const QByteArray& name) {
        return R"({"questionText":"Q","answers":[],"imageData":")" + base64 + R"(","imageFileName":")" + name + "\"}";
    };
    // Three valid elements. The middle one carries the same bytes as the existing da.png, so it is
    // reused and must never be deleted by the rollback.
    const QByteArray good = element(QByteArray("eins").toBase64(), "a.png") + ',' + element(QByteArray("schon da").toBase64(), "da.png")
                            + ',' + element(QByteArray("zwei").toBase64(), "b.png");
    // The fourth picture is not base64: the three before it were written, and are removed again,
    // except the file that was there before.
    QVERIFY_THROWS_EXCEPTION(ContentError,
                             question_exchange::importDocument("[" + good + ',' + element("%%%", "c.png") + "]", documents.path()));
    // After the ContentError only the file that existed before the import remains, with its
    // content unchanged.
    QCOMPARE(filesIn(images), QStringList{"da.png"});
    QCOMPARE(readAll(images + QStringLiteral("/da.png")), QByteArray("schon da"));

    // Cancelled from outside after the first question.
    media::ImportProgress progress;
    QByteArray many = "[" + good;
    for (int i = 0; i < 50; ++i)
        many += ',' + element(QByteArray::number(i).toBase64(), "n.png");
    many += ']';
    // Cancelled before the call starts. The import still records the question count (3 + 50 = 53)
    // in total, then throws ImportCancelled and removes what it wrote.
    progress.cancelled = true;
    QVERIFY_THROWS_EXCEPTION(media::ImportCancelled, question_exchange::importDocument(many, documents.path(), &progress));
    QCOMPARE(filesIn(images), QStringList{"da.png"});
    QCOMPARE(progress.total.load(), 53);

    media::ImportProgress counted;
    // A fresh progress object: a full import advances done once per question, up to the same 53.
    const auto result = question_exchange::importDocument(many, documents.path(), &counted);
    QCOMPARE(counted.done.load(), 53);
    QCOMPARE(result.questions.size(), 53);

    // The same for a picture catalog.
    const QByteArray pictures = R"({"images":[{"id":"1","answer":"A","imageData":")" + QByteArray("x").toBase64()
                                + R"(","imageFileName":"x.png"},{"id":"2","answer":"B","imageData":"%%%","imageFileName":"y.png"}]})";
    // The first picture, x.png, is written before the invalid second one fails, and it must be
    // gone afterwards. filesIn gives an empty list whether or not the folder itself remains.
    QVERIFY_THROWS_EXCEPTION(ContentError, dalli_klick_exchange::importAsCatalog(pictures, documents.path(), kNow));
    QCOMPARE(filesIn(documents.filePath(QStringLiteral("dalli_images"))), QStringList());
}

void TestExchange::importedNamesStayInsideTheirFolder_data() {
    // Only the last path part after "/" or "\" is kept. Spaces become underscores, control
    // characters are removed, and ":" and "?" become underscores. When nothing usable remains
    // (".." or a trailing slash), the name "datei" is used. For example, "a:b?.mp3" gives
    // "a_b_.mp3".
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("written");
    QTest::addRow("directory parts") << "../../etc/My Song.mp3" << "My_Song.mp3";
    QTest::addRow("windows path") << "C:\\Users\\a\\Musik\\lied.mp3" << "lied.mp3";
    QTest::addRow("dot-dot") << ".." << "datei";
    QTest::addRow("empty after the slash") << "musik/" << "datei";
    QTest::addRow("control characters") << QStringLiteral("li\ned\x01.mp3") << "lied.mp3";
    QTest::addRow("reserved characters") << "a:b?.mp3" << "a_b_.mp3";
}

void TestExchange::importedNamesStayInsideTheirFolder() {
    QFETCH(QString, fileName);
    QFETCH(QString, written);
    QTemporaryDir documents;
    Json doc = Json::array();
    doc.push_back({{"questionText", "q"}, {"audioData", "bGllZA=="}, {"audioFileName", fileName.toStdString()}});
    const auto result = question_exchange::importDocument(QByteArray::fromStdString(doc.dump()), documents.path());
    // The written path must lie directly in documents/audio, whatever folders the sent name tried
    // to reach.
    QCOMPARE(*result.questions.first().audioPath, documents.filePath(QStringLiteral("audio/") + written));
    QCOMPARE(filesIn(documents.filePath(QStringLiteral("audio"))), QStringList{written});
    // Only "audio" and "images" may exist at the top level. The images folder is created even
    // though this document carries only audio, and nothing lands outside these two folders.
    QCOMPARE(QDir(documents.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("audio"), QStringLiteral("images")}));
}

void TestExchange::importNeverOverwritesAnotherFile() {
    QTemporaryDir documents;
    const QString existing = writeFile(documents.filePath(QStringLiteral("images/katze.png")), "andere Katze");
    // Each call is a separate import, so reuse has to come from comparing with files already on
    // disk. The element has no questionText or answers, so import must accept their absence.
    auto importPicture = [&](const QByteArray& bytes) {
        Json doc = Json::array();
        doc.push_back({{"imageData", bytes.toBase64().toStdString()}, {"imageFileName", "katze.png"}});
        return *question_exchange::importDocument(QByteArray::fromStdString(doc.dump()), documents.path())
                    .questions.first()
                    .imagePath;
    };
    // The existing katze.png holds other bytes, so it is left alone and the new picture becomes
    // katze_2.
    QCOMPARE(importPicture("meine Katze"), documents.filePath(QStringLiteral("images/katze_2.png")));
    QCOMPARE(readAll(existing), QByteArray("andere Katze"));
    QCOMPARE(importPicture("andere Katze"), existing);                                        // same bytes: reused
    QCOMPARE(importPicture("meine Katze"), documents.filePath(QStringLiteral("images/katze_2.png"))); // reused too
    // New bytes again: katze and katze_2 are taken, so katze_3 is used, giving three files in
    // total.
    QCOMPARE(importPicture("dritte"), documents.filePath(QStringLiteral("images/katze_3.png")));
    QCOMPARE(filesIn(documents.filePath(QStringLiteral("images"))).size(), 3);

    // The image catalog import follows the same rule in its own folder.
    writeFile(documents.filePath(QStringLiteral("dalli_images/hund.png")), "fremder Hund");
    // The entry's own imagePath "x" is replaced by the written file because data is present.
    const QByteArray file = R"({"name":"T","images":[{"id":"1","imagePath":"x","answer":"Hund","imageData":")" +
                            QByteArray("mein Hund").toBase64() + R"(","imageFileName":"hund.png"}]})";
    const auto catalog = dalli_klick_exchange::importAsCatalog(file, documents.path(), kNow);
    QCOMPARE(catalog->images.first().imagePath, documents.filePath(QStringLiteral("dalli_images/hund_2.png")));
    QCOMPARE(readAll(documents.filePath(QStringLiteral("dalli_images/hund.png"))), QByteArray("fremder Hund"));
}

void TestExchange::badDocumentsFailWithAClearText_data() {
    // Each row must raise ContentError, and the error text must contain the given fragment. The
    // rows cover syntax, shape, value types, bad base64, nesting 100000 deep, a number too large
    // for a double, and invalid UTF-8.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("errorPart");
    QTest::addRow("not JSON") << QByteArray("Hallo Welt") << "Kein gültiges JSON";
    QTest::addRow("truncated") << QByteArray(R"([{"questionText":"a","answers":[{"text":"b")") << "Kein gültiges JSON";
    QTest::addRow("object instead of array") << QByteArray(R"({"questionText":"a"})") << "Liste";
    QTest::addRow("element not an object") << QByteArray(R"(["a"])") << "Frage";
    QTest::addRow("wrong value type") << QByteArray(R"([{"answers":[{"isCorrect":1}]}])") << "isCorrect";
    QTest::addRow("base64 with invalid characters") << QByteArray(R"([{"imageData":"ab$d","imageFileName":"x.png"}])") << "Base64";
    QTest::addRow("media name not a string") << QByteArray(R"([{"imageData":"YQ==","imageFileName":5}])") << "imageFileName";
    QTest::addRow("deeply nested") << (QByteArray(100000, '[') + QByteArray(100000, ']')) << "verschachtelt";
    QTest::addRow("number overflow") << QByteArray(R"([{"questionText":"a","audioStartSec":1e999}])") << "Zahl außerhalb";
    QTest::addRow("invalid UTF-8") << QByteArray("[{\"questionText\":\"\xff\"}]") << "Kein gültiges JSON";
}

void TestExchange::badDocumentsFailWithAClearText() {
    QFETCH(QByteArray, document);
    QFETCH(QString, errorPart);
    QTemporaryDir documents;
    try {
        question_exchange::importDocument(document, documents.path());
        QFAIL("expected an import error");
    } catch (const ContentError& e) {
        QVERIFY2(e.text().contains(errorPart), qPrintable(e.text()));
    }
    // No row may leave a file in the images folder.
    QVERIFY(filesIn(documents.filePath(QStringLiteral("images"))).isEmpty());
}

void TestExchange::importMessages() {
    question_exchange::ImportResult r;
    // The questions only need to exist for the count; resize(12) is enough.
    r.questions.resize(12);
    r.images = 3;
    QCOMPARE(r.summary(), QStringLiteral("12 Fragen importiert, 3 Bilder"));
    r.images = 0;
    QCOMPARE(r.summary(), QStringLiteral("12 Fragen importiert"));
    // The catalog name is the file name without its folder and without ".json".
    QCOMPARE(question_exchange::catalogNameFromFileName(QStringLiteral("/home/a/Geschichte.json")), QStringLiteral("Geschichte"));
    QCOMPARE(question_exchange::importedAsCatalogMessage(4, QStringLiteral("Geschichte")),
             QStringLiteral("4 Fragen in \"Geschichte\" importiert"));
}

void TestExchange::imageCatalogExportAndImport() {
    QTemporaryDir source;
    QTemporaryDir documents;
    const QString katze = writeFile(source.filePath(QStringLiteral("katze.png")), "miau");
    DalliKlickCatalog catalog(QStringLiteral("1"), QStringLiteral("Tiere & Natur"), kNow,
                              {{QStringLiteral("10"), katze, QStringLiteral("Katze"), QStringLiteral("Haustier")},
                               {QStringLiteral("11"), QStringLiteral("asset:images/hund.png"), QStringLiteral("Hund")},
                               {QStringLiteral("12"), QStringLiteral("C:\\Users\\a\\Bilder\\weg.png"), QStringLiteral("Weg")}});
    // The first image is a real file, the second an "asset:" path, and the third a Windows path
    // that does not exist here.
    const QByteArray doc = dalli_klick_exchange::exportDocument(catalog);
    const Json parsed = Json::parse(doc.toStdString());
    QVERIFY(doc.startsWith(R"({"name":"Tiere & Natur","images":[{"id":"10","imagePath":")"));
    QCOMPARE(parsed["images"][0]["imageFileName"], katze.toStdString()); // no backslash: the whole path
    QVERIFY(!parsed["images"][1].contains("imageData"));
    QVERIFY(!parsed["images"][2].contains("imageData"));
    // The export carries the name and images but not the catalog's own id or createdAt; import
    // builds a new id from the time it is given.
    QVERIFY(!parsed.contains("id") && !parsed.contains("createdAt"));

    const auto imported = dalli_klick_exchange::importAsCatalog(doc, documents.path(), kNow);
    QCOMPARE(imported->name, QStringLiteral("Tiere & Natur"));
    QCOMPARE(imported->id, QString::number(kNow.toMSecsSinceEpoch()));
    QCOMPARE(imported->images.size(), 3);
    // Since the data was embedded, the picture is written to dalli_images under its file name, and
    // the optional hint is kept.
    QCOMPARE(imported->images[0].imagePath, documents.filePath(QStringLiteral("dalli_images/katze.png")));
    QCOMPARE(imported->images[0].hint, std::optional(QStringLiteral("Haustier")));
    QCOMPARE(imported->images[1].imagePath, QStringLiteral("asset:images/hund.png"));
    QCOMPARE(imported->images[2].imagePath, QString()); // a path of the sender's machine, without its bytes
    QCOMPARE(imported->images[2].id, QStringLiteral("12"));
    QCOMPARE(dalli_klick_exchange::importedCatalogMessage(*imported), QStringLiteral("\"Tiere & Natur\" importiert (3 Bilder)"));
}

void TestExchange::imageCatalogImportDefaultsAndAppending() {
    QTemporaryDir documents;
    // The first entry has imageData null beside a path and a file name; the second has neither
    // data nor a path.
    const QByteArray file = R"({"images":[{"imagePath":"/a.png","imageData":null,"imageFileName":"a.png"},{"id":"7","answer":"B"}]})";
    const auto catalog = dalli_klick_exchange::importAsCatalog(file, documents.path(), kNow);
    // A document without "name" gets this default name.
    QCOMPARE(catalog->name, QStringLiteral("Importierter Katalog"));
    QCOMPARE(catalog->images[0].imagePath, QString()); // a null data key: the pair is ignored, the path not trusted
    QCOMPARE(catalog->images[1].imagePath, QString());
    // The dalli_images folder is created even though nothing was written into it.
    QVERIFY(QDir(documents.filePath(QStringLiteral("dalli_images"))).exists());

    // importImages reads the same document but returns only the images, for appending to an
    // existing catalog.
    const auto images = dalli_klick_exchange::importImages(file, documents.path(), kNow);
    QCOMPARE(images.size(), 2);
    QCOMPARE(dalli_klick_exchange::importedImagesMessage(images.size()), QStringLiteral("2 Bilder importiert"));

    // Each of these fails: an array at the top level, a name that is not a string, "images" that
    // is not an array, and invalid base64.
    for (const QByteArray& bad : {QByteArray("[]"), QByteArray(R"({"name":3})"), QByteArray(R"({"images":{}})"),
                                  QByteArray(R"({"images":[{"imageData":"%%%","imageFileName":"x.png"}]})")}) {
        QVERIFY_THROWS_EXCEPTION(ContentError, dalli_klick_exchange::importAsCatalog(bad, documents.path(), kNow));
    }
}

QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"
