/*
 * Checks the JSON readers and writers for question catalogs, image catalogs and game results, plus
 * the local date-time type they share. Round trips compare the written text byte for byte with the
 * input, so these documents fix the key order, the number formatting and the time precision.
 * Further tests cover defaults for missing fields, the fallback creation time, the ContentError
 * text raised for wrong types, game history stopping at its first bad entry, and which ISO forms
 * the time parser accepts and how it writes them back.
 */
#include <QtTest>

#include "models/dalli_klick_catalog.h"
#include "models/game_result.h"
#include "models/question_catalog.h"

namespace {
// The fixed reading moment, in local time. Its milliseconds show up in fallback output and in
// generated image ids.
const QDateTime kNow(QDate(2026, 3, 14), QTime(20, 15, 7, 123), Qt::LocalTime);
}

class TestContentModels : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void questionReadingDefaults();
    void createdAtFallsBackToTheMomentOfReading();
    void isMusicQuestion();
    void readerErrors_data();
    void readerErrors();
    void gameHistoryStoredForm();
    void gameHistoryStopsAtTheFirstBadGame();
    void isoTimes_data();
    void isoTimes();
};

// Each document must come back identical, so it is written in the writers' own form. That means
// fixed key order, explicit nulls, a whole number of seconds as 20.0, unescaped non-ASCII text,
// and microseconds kept when present.
void TestContentModels::roundTrip_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("document");
    QTest::addRow("question catalog") << "catalog"
        << QByteArray(R"({"id":"1718107509123","name":"Größe & Mehr","createdAt":"2024-06-11T14:05:09.123456","questions":[)"
                      R"({"questionText":"Wer?","imagePath":null,"explanation":"weil \"so\"","audioPath":"asset:audio/jeopardy.mp3","audioStartSec":12.5,"audioEndSec":20.0,)"
                      R"("answers":[{"text":"A","isCorrect":true},{"text":"B ✓","isCorrect":false}]},)"
                      R"({"questionText":"","imagePath":"C:\\Bilder\\x.png","explanation":null,"audioPath":null,"audioStartSec":0.0,"audioEndSec":0.0,"answers":[]}]})");
    // Three zero milliseconds are still written rather than dropped.
    QTest::addRow("catalog, milliseconds only") << "catalog"
        << QByteArray(R"({"id":"1","name":"n","createdAt":"2024-06-11T14:05:09.000","questions":[]})");
    // Image catalogs write createdAt last, after images.
    QTest::addRow("image catalog") << "dalli"
        << QByteArray(R"({"id":"7","name":"Tiere","images":[{"id":"8","imagePath":"asset:img/katze.png","answer":"Katze","hint":null},)"
                      R"({"id":"9","imagePath":"/x/hund.jpg","answer":"Hund","hint":"bellt"}],"createdAt":"2025-01-02T03:04:05.006"})");
    // Game results have no reading moment. Colours are large unsigned numbers, negative points are
    // allowed, and an unanswered result writes null for its team and answer fields.
    QTest::addRow("game") << "game"
        << QByteArray(R"({"playedAt":"2025-03-14T20:15:07.123","catalogName":"🖼 Tiere","teams":[{"name":"Team 1","color":4280391411,"points":-2},)"
                      R"({"name":"Füchse","color":4294924066,"points":5}],"questionResults":[)"
                      R"({"questionText":"Q","teamName":"Füchse","teamColor":4294924066,"answerChosen":"A","correct":true,"unanswered":false},)"
                      R"({"questionText":"R","teamName":null,"teamColor":null,"answerChosen":null,"correct":false,"unanswered":true}]})");
}

void TestContentModels::roundTrip() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, document);
    const Json in = Json::parse(document.toStdString());
    std::string out;
    if (kind == QLatin1String("catalog"))
        out = QuestionCatalog::fromJson(in, kNow).toJson().dump();
    else if (kind == QLatin1String("dalli"))
        out = DalliKlickCatalog::fromJson(in, kNow).toJson().dump();
    else
        out = GameResult::fromJson(in).toJson().dump();
    // The writers' key order and number formatting must reproduce the source text exactly.
    QCOMPARE(QByteArray::fromStdString(out), document); // same text: key order, ".0", microseconds
}

void TestContentModels::questionReadingDefaults() {
    // Only questionText and audioStartSec are given, so every other field falls back to its
    // default.
    const Question q = Question::fromJson(Json::parse(R"({"questionText":"Nur Text","audioStartSec":5})"));
    QCOMPARE(q.questionText, QStringLiteral("Nur Text"));
    QVERIFY(q.answers.isEmpty());
    QVERIFY(!q.imagePath && !q.explanation && !q.audioPath);
    // The integer 5 is accepted for a floating-point field.
    QCOMPARE(q.audioStartSec, 5.0);
    QCOMPARE(q.audioEndSec, 0.0);
    // The value is written back as 5.0, immediately followed by the defaulted end time 0.0.
    QVERIFY(QByteArray::fromStdString(q.toJson().dump()).contains(R"("audioStartSec":5.0,"audioEndSec":0.0)"));
    // An answer without isCorrect reads as false.
    QCOMPARE(Answer::fromJson(Json::parse(R"({"text":"x"})")).isCorrect, false);

    const DalliKlickImage image = DalliKlickImage::fromJson(Json::parse(R"({"imagePath":"/a.png"})"), kNow);
    // An image without an id takes the reading moment in milliseconds since the epoch as its id.
    QCOMPARE(image.id, QString::number(kNow.toMSecsSinceEpoch()));
    QCOMPARE(image.answer, QString());
    QVERIFY(!image.hint);
}

// A missing, unparsable or null createdAt falls back to the reading moment instead of raising an
// error. A numeric createdAt does raise, as readerErrors shows.
void TestContentModels::createdAtFallsBackToTheMomentOfReading() {
    for (const char* doc : {R"({"id":"1","name":"a"})", R"({"id":"1","name":"a","createdAt":"gestern"})",
                            R"({"id":"1","name":"a","createdAt":null})"}) {
        const QuestionCatalog c = QuestionCatalog::fromJson(Json::parse(doc), kNow);
        QCOMPARE(c.createdAt.time, kNow);
        QCOMPARE(c.createdAt.toIso(), QStringLiteral("2026-03-14T20:15:07.123"));
    }
}

// Only a set, non-empty audio path marks a music question. An empty QString assigned explicitly
// still does not count.
void TestContentModels::isMusicQuestion() {
    Question q;
    QVERIFY(!q.isMusicQuestion());
    q.audioPath = QString();
    QVERIFY(!q.isMusicQuestion());
    q.audioPath = QStringLiteral("/m.mp3");
    QVERIFY(q.isMusicQuestion());
}

// Each row names text that must appear in the ContentError message. For a wrong field type that
// text is the field's name; for a wrong element type it is a word for the element.
void TestContentModels::readerErrors_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("errorPart");
    QTest::addRow("isCorrect as text") << "catalog" << QByteArray(R"({"id":"1","name":"a","questions":[{"answers":[{"isCorrect":"true"}]}]})") << "isCorrect";
    QTest::addRow("questionText as number") << "catalog" << QByteArray(R"({"id":"1","name":"a","questions":[{"questionText":3}]})") << "questionText";
    QTest::addRow("answers as object") << "catalog" << QByteArray(R"({"id":"1","name":"a","questions":[{"answers":{}}]})") << "answers";
    QTest::addRow("question not an object") << "catalog" << QByteArray(R"({"id":"1","name":"a","questions":[1]})") << "Frage";
    QTest::addRow("audioStartSec as text") << "catalog" << QByteArray(R"({"id":"1","name":"a","questions":[{"audioStartSec":"5"}]})") << "audioStartSec";
    QTest::addRow("missing id") << "catalog" << QByteArray(R"({"name":"a"})") << "id";
    QTest::addRow("name as number") << "catalog" << QByteArray(R"({"id":"1","name":5})") << "name";
    QTest::addRow("createdAt as number") << "catalog" << QByteArray(R"({"id":"1","name":"a","createdAt":5})") << "createdAt";
    QTest::addRow("image catalog without name") << "dalli" << QByteArray(R"({"id":"1"})") << "name";
    QTest::addRow("hint as bool") << "dalli" << QByteArray(R"({"id":"1","name":"a","images":[{"hint":true}]})") << "hint";
    QTest::addRow("images element not an object") << "dalli" << QByteArray(R"({"id":"1","name":"a","images":["x"]})") << "Bild";
    // Missing teams is an error, unlike the missing question fields above, which take defaults.
    QTest::addRow("game without teams") << "game" << QByteArray(R"({"playedAt":"2025-01-01T00:00:00.000","questionResults":[]})") << "teams";
    QTest::addRow("game with bad date") << "game" << QByteArray(R"({"playedAt":"bald","teams":[],"questionResults":[]})") << "playedAt";
    QTest::addRow("team colour as text") << "game" << QByteArray(R"({"playedAt":"2025-01-01T00:00:00.000","teams":[{"name":"a","color":"red","points":1}],"questionResults":[]})") << "color";
    // correct is required, while unanswered may be missing (see gameHistoryStoredForm).
    QTest::addRow("result without correct") << "game" << QByteArray(R"({"playedAt":"2025-01-01T00:00:00.000","teams":[],"questionResults":[{"questionText":"q"}]})") << "correct";
}

void TestContentModels::readerErrors() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, document);
    QFETCH(QString, errorPart);
    const Json in = Json::parse(document.toStdString());
    try {
        if (kind == QLatin1String("catalog"))
            QuestionCatalog::fromJson(in, kNow);
        else if (kind == QLatin1String("dalli"))
            DalliKlickCatalog::fromJson(in, kNow);
        else
            GameResult::fromJson(in);
        // Reaching this line means the reader accepted the document. QFAIL records the failure and
        // returns.
        QFAIL("expected a read error");
    } catch (const ContentError& e) {
        // On failure, the actual message is printed.
        QVERIFY2(e.text().contains(errorPart), qPrintable(e.text()));
    }
}

void TestContentModels::gameHistoryStoredForm() {
    GameResult g;
    g.playedAt = LocalDateTime::from(kNow);
    // 0xFFFF5722 does not fit a signed 32-bit integer. The check below expects it stored as an
    // unsigned decimal and read back unchanged.
    g.teams = {{QStringLiteral("Team 1"), 0xFFFF5722, 3}};
    g.questionResults = {{QStringLiteral("Q"), std::nullopt, std::nullopt, std::nullopt, false, true}};
    const std::string text = GameHistory::toJsonText({g});
    QVERIFY(QByteArray::fromStdString(text).contains(R"("color":4294924066)"));
    std::optional<QString> error;
    const QList<GameResult> back = GameHistory::fromJsonText(QByteArray::fromStdString(text), &error);
    QVERIFY(!error);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().teams.first().color, 0xFFFF5722u);
    // playedAt survives the text form at full precision.
    QCOMPARE(back.first().playedAt, g.playedAt);
    QCOMPARE(back.first().questionResults, g.questionResults);

    // "unanswered" missing reads as false, "teamColor" null as no colour.
    const GameResult old = GameResult::fromJson(Json::parse(
        R"({"playedAt":"2025-01-01T10:00:00.000","teams":[],"questionResults":[{"questionText":"q","teamColor":null,"correct":true}]})"));
    QVERIFY(!old.questionResults.first().unanswered);
    QVERIFY(!old.questionResults.first().teamColor);
    // A missing catalogName reads as an empty string.
    QCOMPARE(old.catalogName, QString());
}

void TestContentModels::gameHistoryStopsAtTheFirstBadGame() {
    // The second game has a numeric playedAt. Reading stops there, keeps the first game and
    // reports an error, so the valid third game is lost.
    const QByteArray text = R"([{"playedAt":"2025-01-01T10:00:00.000","teams":[],"questionResults":[]},{"playedAt":1},)"
                            R"({"playedAt":"2025-01-02T10:00:00.000","teams":[],"questionResults":[]}])";
    std::optional<QString> error;
    const QList<GameResult> games = GameHistory::fromJsonText(text, &error);
    QCOMPARE(games.size(), 1);
    QVERIFY(error.has_value());
    // A top-level object instead of a list is reported through the same error out-parameter.
    GameHistory::fromJsonText("{}", &error);
    QVERIFY(error->contains(QStringLiteral("Liste")));
}

// The parser fills in zeros for a missing fraction, missing seconds or a missing time, and it
// accepts a space in place of T. Writing always uses T and at least three fraction digits, and
// keeps six only when the last three are not all zero, so .123000 is written as .123.
void TestContentModels::isoTimes_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("written"); // empty: not a date
    QTest::addRow("milliseconds") << "2024-06-11T14:05:09.123" << "2024-06-11T14:05:09.123";
    QTest::addRow("microseconds kept") << "2024-06-11T14:05:09.123456" << "2024-06-11T14:05:09.123456";
    QTest::addRow("zero microseconds dropped") << "2024-06-11T14:05:09.123000" << "2024-06-11T14:05:09.123";
    QTest::addRow("no fraction") << "2024-06-11T14:05:09" << "2024-06-11T14:05:09.000";
    QTest::addRow("space separator") << "2024-06-11 14:05" << "2024-06-11T14:05:00.000";
    QTest::addRow("date only") << "2024-06-11" << "2024-06-11T00:00:00.000";
    QTest::addRow("a word") << "gestern" << "";
    // An impossible day is rejected rather than rolled over into the next month.
    QTest::addRow("impossible date") << "2024-02-31T10:00:00" << "";
}

void TestContentModels::isoTimes() {
    QFETCH(QString, input);
    QFETCH(QString, written);
    const auto parsed = LocalDateTime::parse(input);
    // An empty expected text means the parse must fail.
    QCOMPARE(parsed.has_value(), !written.isEmpty());
    if (parsed)
        QCOMPARE(parsed->toIso(), written);
}

// Runs without a GUI application object. The moc include supplies the Q_OBJECT code for this
// class.
QTEST_GUILESS_MAIN(TestContentModels)
#include "test_content_models.moc"
