// The PDF of a game, read back with real PDF readers (poppler's pdftotext, pdffonts, pdfinfo).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "services/game_pdf.h"

namespace {

// Builds three teams with 3, 5 and 3 points and `questions` results that cycle by i % 3: answered
// correctly by the first team, answered wrongly by the second, and unanswered. So 60 questions
// give exactly 20 unanswered ones.
GameResult game(const QString& catalog, int questions) {
    GameResult g;
    // The play time every expected header, footer and file name is derived from.
    g.playedAt = LocalDateTime{QDateTime(QDate(2025, 3, 14), QTime(20, 30, 7)), 0};
    g.catalogName = catalog;
    g.teams = {TeamResult{QStringLiteral("Die Füchse"), 0xFF2196F3, 3}, TeamResult{QStringLiteral("Straßenbahn"), 0xFF4CAF50, 5},
               TeamResult{QStringLiteral("Gleichstand"), 0xFFF44336, 3}};
    for (int i = 0; i < questions; ++i) {
        QuestionResult r;
        r.questionText = QStringLiteral("Frage %1: Wie heißt die Hauptstadt von Österreich?").arg(i + 1);
        switch (i % 3) {
        case 0:
            r.teamName = QStringLiteral("Die Füchse");
            r.teamColor = 0xFF2196F3;
            r.answerChosen = QStringLiteral("Wien");
            r.correct = true;
            break;
        case 1:
            r.teamName = QStringLiteral("Straßenbahn");
            r.answerChosen = QStringLiteral("Graz");
            break;
        default:
            r.unanswered = true;
        }
        g.questionResults.append(r);
    }
    return g;
}

// Writes the rendered bytes to game.pdf in a folder of its own. dir is declared before path and
// members are built in declaration order, so dir exists when path is taken from it.
struct Pdf {
    QTemporaryDir dir;
    QString path;
    explicit Pdf(const QByteArray& bytes) : path(dir.filePath(QStringLiteral("game.pdf"))) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    // Waits up to 30 seconds and returns only standard output. A tool that is missing or fails
    // yields empty text, so the later checks fail instead of hanging.
    static QString run(const QString& tool, const QStringList& args) {
        QProcess p;
        p.start(tool, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Page 0 means the whole document; otherwise -f and -l limit the output to one page. The final
    // "-" sends the text to standard output.
    QString text(int page = 0) const {
        QStringList args{QStringLiteral("-layout")};
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        return run(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    }
    // Reads the count from pdfinfo's "Pages:" line, and returns -1 when that line is missing.
    int pages() const {
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        for (const QString& line : info.split(u'\n')) {
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        }
        return -1;
    }
    QString fonts() const { return run(QStringLiteral("pdffonts"), {path}); }
};

// pdftotext spreads text over columns with -layout; compare without runs of spaces.
QString squeezed(QString s) { return s.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" ")); }

} // namespace

class TestGamePdf : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void smallGame();
    void gameWithoutQuestions();
    void longGameFlowsOverPages();
    void charactersOutsideTheFont();
    void helpers_data();
    void helpers();
};

// Stops the whole test case early when pdftotext is not installed, rather than failing each test
// separately.
void TestGamePdf::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("poppler-utils (pdftotext, pdfinfo, pdffonts) are needed; ./test.sh installs them");
}

void TestGamePdf::smallGame() {
    QFile logo(QStringLiteral(":/assets/images/logo.png"));
    QVERIFY(logo.open(QIODevice::ReadOnly));
    // render takes the game and a pair of link text and logo bytes; here the logo comes from the
    // application's resources.
    const Pdf pdf(game_pdf::render(game(QStringLiteral("Erdkunde"), 3), {QStringLiteral("https://www.pultara.example"), logo.readAll()}));
    QCOMPARE(pdf.pages(), 1);
    const QString text = squeezed(pdf.text());
    // The ranking puts 5 points first. The two teams tied on 3 keep the order they were given in:
    // the first team before the third.
    for (const char* part : {"Erdkunde", "14.03.2025 20:30", "Spielstatistik · 14.03.2025 20:30", "ENDSTAND", "1. Straßenbahn 5 Pkt",
                             "2. Die Füchse 3 Pkt", "3. Gleichstand 3 Pkt", "FRAGEN & ANTWORTEN",
                             "1. Frage 1: Wie heißt die Hauptstadt von Österreich?", "Die Füchse · \"Wien\"",
                             "Straßenbahn · \"Graz\"", "Nicht beantwortet", "https://www.pultara.example", "Seite 1 / 1"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    const QString fonts = pdf.fonts();
    // The trailing space in "Helvetica " tells the regular font apart from Helvetica-Bold in the
    // pdffonts listing.
    QVERIFY2(fonts.contains(QStringLiteral("Helvetica ")) && fonts.contains(QStringLiteral("Helvetica-Bold")), qPrintable(fonts));

    // A look at page 1, kept with the other renders.
    const QString folder = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    // Renders only page 1, at 60 dpi, into a single PNG. The exit code is not checked, so a
    // missing pdftoppm does not fail the test.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                   QStringLiteral("1"), QStringLiteral("-singlefile"), pdf.path,
                                                   QDir(folder).filePath(QStringLiteral("50_pdf_page1"))});
}

void TestGamePdf::gameWithoutQuestions() {
    // An empty catalog name and empty logo bytes select the default title and the text fallback
    // for the logo.
    const Pdf pdf(game_pdf::render(game(QString(), 0), {QStringLiteral("https://x.example"), QByteArray()}));
    QCOMPARE(pdf.pages(), 1);
    const QString text = squeezed(pdf.text());
    QVERIFY(text.contains(QStringLiteral("Spielauswertung"))); // no catalog: the default title
    QVERIFY(text.contains(QStringLiteral("Pultara")));          // no logo: the name as text
    QVERIFY(!text.contains(QStringLiteral("FRAGEN & ANTWORTEN")));
    QVERIFY(text.contains(QStringLiteral("ENDSTAND")));
}

void TestGamePdf::longGameFlowsOverPages() {
    const Pdf pdf(game_pdf::render(game(QStringLiteral("Marathon"), 60), {QStringLiteral("https://x.example"), QByteArray()}));
    const int pages = pdf.pages();
    // 60 questions must need at least three pages, and every page must carry both the footer with
    // its own number and the header line.
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    for (int n = 1; n <= pages; ++n) {
        const QString page = squeezed(pdf.text(n));
        QVERIFY2(page.contains(QStringLiteral("Seite %1 / %2").arg(n).arg(pages)), qPrintable(page.right(200)));
        QVERIFY(page.contains(QStringLiteral("Spielstatistik · 14.03.2025 20:30")));
    }
    const QString all = squeezed(pdf.text());
    QVERIFY(all.contains(QStringLiteral("60. Frage 60:")));
    // 60 questions with every third one unanswered gives 20.
    QCOMPARE(all.count(QStringLiteral("Nicht beantwortet")), 20);
}

void TestGamePdf::charactersOutsideTheFont() {
    GameResult g = game(QStringLiteral("🎉🎲"), 1);
    g.teams.first().name = QStringLiteral("Łukasz & Ödön 🎉");
    g.questionResults.first().teamName = QStringLiteral("Łukasz & Ödön 🎉");
    g.questionResults.first().answerChosen = QStringLiteral("Привет — „ja“ 5 €");
    const Pdf pdf(game_pdf::render(g, {QStringLiteral("https://x.example"), QByteArray()}));
    QCOMPARE(pdf.pages(), 1);
    const QString text = squeezed(pdf.text());
    // Umlauts stay, what the font cannot show becomes one visible "?" each, the rest of the
    // line is intact.
    QVERIFY2(text.contains(QStringLiteral("?ukasz & Ödön ?")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\"?????? — „ja“ 5 €\"")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Spielauswertung"))); // an emoji-only name leaves an empty title
}

void TestGamePdf::helpers_data() {
    // pdfSafe trims the text and keeps Latin-1 characters. It removes every other character
    // entirely, so an emoji (two UTF-16 units) leaves no trace, and "Łódź" keeps only "ód".
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("safe");
    QTest::addRow("umlauts stay") << "  Größe & Äpfel " << "Größe & Äpfel";
    QTest::addRow("emoji go whole") << "Quiz 🎉 Nacht" << "Quiz  Nacht";
    QTest::addRow("only emoji") << "🎉🎲" << "";
    QTest::addRow("outside Latin-1") << "Łódź" << "ód";
}

void TestGamePdf::helpers() {
    QFETCH(QString, input);
    QFETCH(QString, safe);
    QCOMPARE(game_pdf::pdfSafe(input), safe);
    // The file name is built from the play time as year, month and day, then hour and minute.
    QCOMPARE(game_pdf::fileName(game(QString(), 0)), QStringLiteral("Buzzer_20250314_2030.pdf"));
    // winAnsi gives one byte per character: ß keeps its Latin-1 code, while €, which is not in
    // Latin-1, gets its Windows-1252 code.
    QCOMPARE(game_pdf::winAnsi(QStringLiteral("Straße €")), QByteArray("Stra\xdf" "e \x80"));
}

QTEST_GUILESS_MAIN(TestGamePdf)
#include "test_game_pdf.moc"
