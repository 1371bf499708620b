// The statistics screen and a game's detail on the real window, with the history stored in a
// real preferences file.
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include "screens/stats_screen.h"
#include "ui_fixture.h"
#include "utils/widgets.h"

namespace {

// Drives the statistics screen through the app's window: each test builds a Ui fixture, fills the
// game history, opens the screen with its button and reads labels found by object name. The
// helpers build a GameResult on one fixed evening where only the minute varies, store a three-game
// history, collect the visible texts of same-named labels, and count the games a second
// preferences store reads back from the file. Delete and clear tests go from a card or header
// button through a confirm dialog to the stored JSON. The detail tests reach rows and the PDF
// export through openDetail. Because only the minute varies, game(3, …) is played at 20:03, which
// appears both as the card date "14.03.2025  20:03" and in the PDF name Buzzer_20250314_2003.pdf.
GameResult game(int minute, const QString& catalog, QList<TeamResult> teams, QList<QuestionResult> results = {}) {
    GameResult g;
    g.playedAt = LocalDateTime{QDateTime(QDate(2025, 3, 14), QTime(20, minute)), 0};
    g.catalogName = catalog;
    g.teams = std::move(teams);
    g.questionResults = std::move(results);
    return g;
}
// The third value is the team's points, as the chip text "Blau: 2 Pkt" shows. Blau and Rot both
// have 2, so a game holding just those two is a tie, while Grün's 4 wins any game it is in.
const TeamResult kBlue{QStringLiteral("Blau"), 0xFF2196F3, 2};
const TeamResult kGreen{QStringLiteral("Grün"), 0xFF4CAF50, 4};
const TeamResult kRed{QStringLiteral("Rot"), 0xFFF44336, 2};

// Three games: the newest is a tie between Blau (stored first) and Rot.
void storeHistory(Ui& ui) {
    // The middle game has an empty catalog name and one skipped question, so its card shows "1
    // Fragen" and no catalog label, while the other two show "0 Fragen".
    ui.game().history = {game(1, QStringLiteral("Erdkunde"), {kBlue, kGreen}),
                         game(2, QString(), {kRed, kGreen, kBlue}, {QuestionResult{QStringLiteral("Q"), {}, {}, {}, false, true}}),
                         game(3, QStringLiteral("Tiere"), {kBlue, kRed})};
    // runTask waits for the returned task to finish before the caller goes on to open the screen.
    runTask(ui.game().clearHistoryAndPersist());
}

// The screen pushed by the statsButton click is read from the navigator's top. qobject_cast yields
// null if another widget is on top, which emptyHistory checks with QVERIFY.
StatsScreen* openStats(Ui& ui) {
    ui.click(ui.find(QStringLiteral("statsButton")));
    return qobject_cast<StatsScreen*>(ui.app->navigator().top());
}

// Keeps only labels visible relative to parent, in findChildren order, so a label hidden inside a
// card drops out. isVisibleTo also answers correctly while the parent itself is not shown.
QStringList texts(QWidget* parent, const QString& name) {
    QStringList out;
    for (QLabel* l : parent->findChildren<QLabel*>(name)) {
        if (l->isVisibleTo(parent))
            out << l->text();
    }
    return out;
}

// A second PreferencesStore on the same file makes the count come from what was written to disk,
// not from the in-memory history.
qsizetype storedGames(Ui& ui) {
    PreferencesStore fresh(ui.config.preferencesFile());
    const auto text = runTask(fresh.getInstance())->getString(QStringLiteral("game_history"));
    // A missing game_history key gives -1, which clearAll expects once everything is deleted.
    if (!text)
        return -1;
    std::optional<QString> error;
    return GameHistory::fromJsonText(text->toUtf8(), &error).size();
}

} // namespace

// Each slot builds its own Ui fixture, so no history or window carries over from one test to the
// next.
class TestStatsScreen : public QObject {
    Q_OBJECT

private slots:
    void emptyHistory();
    void cardsNewestFirst();
    void deleteOneRenumbersAndStores();
    void aFailedDeleteKeepsTheGame();
    void clearAll();
    void detailSheetRows();
    void pdfThroughTheSheet();
};

void TestStatsScreen::emptyHistory() {
    Ui ui;
    StatsScreen* screen = openStats(ui);
    QVERIFY(screen);
    // With nothing stored, the empty state is shown and the clear-all button stays hidden.
    QVERIFY(screen->findChild<QWidget*>(QStringLiteral("statsEmptyState"))->isVisible());
    QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("clearAllButton"))->isVisible());
    ui.render(QStringLiteral("43_stats_empty"));
}

void TestStatsScreen::cardsNewestFirst() {
    Ui ui;
    storeHistory(ui);
    StatsScreen* screen = openStats(ui);
    ui.settle();
    QVERIFY(screen->findChild<QWidget*>(QStringLiteral("clearAllButton"))->isVisible());
    // Numbers count from the oldest game, so the newest, game(3), comes first as "Spiel 3".
    QCOMPARE(texts(screen, QStringLiteral("gameNumber")), (QStringList{"Spiel 3", "Spiel 2", "Spiel 1"}));
    QCOMPARE(texts(screen, QStringLiteral("winner")), (QStringList{"🏆 Blau", "🏆 Grün", "🏆 Grün"})); // tie: stored first
    QCOMPARE(texts(screen, QStringLiteral("questionCount")), (QStringList{"0 Fragen", "1 Fragen", "0 Fragen"}));
    // Only the first, newest card's date is checked: minute 3 gives 20:03, and two spaces separate
    // the date from the time.
    QCOMPARE(texts(screen, QStringLiteral("playedAt")).first(), QStringLiteral("14.03.2025  20:03"));
    QCOMPARE(texts(screen, QStringLiteral("catalogName")), (QStringList{"Tiere", "Erdkunde"})); // none without a catalog
    const QList<QWidget*> cards = screen->findChildren<QWidget*>(QStringLiteral("gameCard"));
    QCOMPARE(cards.size(), 3);
    // Each card's team chips, best first, and a chip row that wraps inside its card.
    QStringList chips;
    for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("teamChips")))
        chips << row->accessibleName();
    // Chips sort by points, highest first, and keep stored order among equal points. Game 2 stores
    // Rot, Grün, Blau and shows Grün 4, then Rot 2 before Blau 2.
    QCOMPARE(chips, (QStringList{"Blau: 2 Pkt, Rot: 2 Pkt", "Grün: 4 Pkt, Rot: 2 Pkt, Blau: 2 Pkt", "Grün: 4 Pkt, Blau: 2 Pkt"}));
    // Index 1 is the middle card's row, the one with three chips, since the rows come in the same
    // newest-first order as the list above.
    QWidget* row = screen->findChildren<QWidget*>(QStringLiteral("teamChips")).at(1);
    QVERIFY(row->heightForWidth(120) > row->heightForWidth(1000)); // three chips do not fit in 120 px
    ui.render(QStringLiteral("44_stats"));
    // Buzzer keep-alives announce changes all the time: the cards stay as they are.
    for (int i = 0; i < 50; ++i)
        ui.app->game().notifyChanged();
    ui.settle();
    // Comparing widget pointers shows that the 50 change notifications did not rebuild the cards;
    // a rebuild would yield new widgets even if their texts matched.
    QCOMPARE(screen->findChildren<QWidget*>(QStringLiteral("gameCard")), cards);
}

void TestStatsScreen::deleteOneRenumbersAndStores() {
    Ui ui;
    storeHistory(ui);
    StatsScreen* screen = openStats(ui);
    ui.settle();
    // The first deleteGame button sits on the newest card, game 3, the tie won by Blau.
    ui.click(ui.all<QPushButton>(QStringLiteral("deleteGame")).first()); // the newest
    QWidget* dialog = ui.dialog(QStringLiteral("confirmDeleteGame"));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Spiel löschen?"));
    // clickIn presses the dialog's button that carries this text.
    ui.clickIn(dialog, QStringLiteral("Löschen"));
    ui.settle();
    // With game 3 gone, the two remaining games keep their numbers from the oldest, and both were
    // won by Grün.
    QCOMPARE(texts(screen, QStringLiteral("gameNumber")), (QStringList{"Spiel 2", "Spiel 1"}));
    QCOMPARE(texts(screen, QStringLiteral("winner")), (QStringList{"🏆 Grün", "🏆 Grün"}));
    // Reading back from the file shows that the deletion reached storage, not just the screen.
    QCOMPARE(storedGames(ui), 2);
}

void TestStatsScreen::aFailedDeleteKeepsTheGame() {
    Ui ui;
    storeHistory(ui);
    StatsScreen* screen = openStats(ui);
    ui.settle();
    // The preferences file can no longer be replaced: a folder now stands where it was.
    QFile::remove(ui.config.preferencesFile());
    // Creating a child folder under the file's path leaves a directory where the preferences file
    // was, so it cannot be written again.
    QVERIFY(QDir().mkpath(ui.config.preferencesFile() + QStringLiteral("/blocked")));
    ui.click(ui.all<QPushButton>(QStringLiteral("deleteGame")).first());
    // The expected warning is registered before the click that logs it. Qt Test also fails the
    // test if that warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Persist history error")));
    ui.clickIn(ui.dialog(QStringLiteral("confirmDeleteGame")), QStringLiteral("Löschen"));
    ui.settle();
    // When persisting fails, the in-memory history keeps all three games and no card is removed.
    QCOMPARE(ui.game().history.size(), 3);
    QCOMPARE(texts(screen, QStringLiteral("gameNumber")).size(), 3);
    // The failure is reported in a message bar whose text starts with "Fehler: ".
    QVERIFY(MessageBar::current(ui.app->window()));
    QVERIFY(MessageBar::current(ui.app->window())->text().startsWith(QStringLiteral("Fehler: ")));
}

void TestStatsScreen::clearAll() {
    Ui ui;
    storeHistory(ui);
    StatsScreen* screen = openStats(ui);
    ui.click(screen->findChild<QWidget*>(QStringLiteral("clearAllButton")));
    QWidget* dialog = ui.dialog(QStringLiteral("confirmClear"));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Statistik löschen?"));
    ui.clickIn(dialog, QStringLiteral("Löschen"));
    ui.settle();
    // After clearing, the empty state shows again on the same screen object.
    QVERIFY(screen->findChild<QWidget*>(QStringLiteral("statsEmptyState"))->isVisible());
    QCOMPARE(storedGames(ui), -1); // the key is gone
}

void TestStatsScreen::detailSheetRows() {
    Ui ui;
    // The five rows cover a right answer, a wrong answer too long for its row, a skipped question,
    // a team without colour, and a team without answer text.
    QList<QuestionResult> results{
        QuestionResult{QStringLiteral("Richtig beantwortet"), QStringLiteral("Blau"), 0xFF2196F3, QStringLiteral("Wien"), true, false},
        QuestionResult{QStringLiteral("Falsch beantwortet"), QStringLiteral("Rot"), 0xFFF44336,
                       QStringLiteral("Eine sehr lange Antwort, die in der Zeile keinen Platz hat und deshalb mit Auslassungszeichen endet, "
                                      "so lang ist sie wirklich, und noch länger als das"),
                       false, false},
        QuestionResult{QStringLiteral("Übersprungen"), {}, {}, {}, false, true},
        QuestionResult{QStringLiteral("Ohne Farbe"), QStringLiteral("Gast"), {}, QStringLiteral("X"), true, false},
        QuestionResult{QStringLiteral("Ohne Antworttext"), QStringLiteral("Blau"), 0xFF2196F3, {}, false, false},
    };
    // The history is assigned without being persisted, since the screen only reads it in memory.
    // Gelb has 0 points, so the teams rank Grün, then Blau and Rot on 2, then Gelb.
    ui.game().history = {game(5, QStringLiteral("Quiz"), {kBlue, kGreen, kRed, TeamResult{QStringLiteral("Gelb"), 0xFFFFEB3B, 0}}, results)};
    StatsScreen* screen = openStats(ui);
    // openDetail takes an index into the stored history; with a single game, 0 is that game.
    GameDetailSheet* sheet = screen->openDetail(0);
    ui.settle();
    QVERIFY(sheet);
    // The first three places get medals, and later places get their number with a dot.
    QCOMPARE(texts(sheet, QStringLiteral("rankSign")), (QStringList{"🥇", "🥈", "🥉", "4."}));
    const QList<QWidget*> rows = sheet->findChildren<QWidget*>(QStringLiteral("questionRow"));
    QCOMPARE(rows.size(), 5);
    QCOMPARE(texts(rows[0], QStringLiteral("resultLine")), QStringList{"Blau"});
    // fullText keeps the untruncated answer, shown wrapped in quotes.
    QCOMPARE(rows[0]->findChild<ElidedLabel*>(QStringLiteral("answerText"))->fullText(), QStringLiteral("\"Wien\""));
    // The shown text of the long answer is cut and ends with an ellipsis.
    QVERIFY(rows[1]->findChild<ElidedLabel*>(QStringLiteral("answerText"))->text().endsWith(u'…'));
    // A skipped question shows "Nicht beantwortet" in place of a team name.
    QCOMPARE(texts(rows[2], QStringLiteral("resultLine")), QStringList{"Nicht beantwortet"});
    QVERIFY(!rows[3]->findChild<QWidget*>(QStringLiteral("teamDot")));     // no colour: no dot
    QVERIFY(rows[0]->findChild<QWidget*>(QStringLiteral("teamDot")));
    QVERIFY(!rows[4]->findChild<QWidget*>(QStringLiteral("answerText"))); // ends after the team name
    // Coloured by result: green, red, grey.
    QVERIFY(rows[0]->styleSheet().contains(theme::css(QColor(0xFFE8F5E9))));
    QVERIFY(rows[1]->styleSheet().contains(theme::css(QColor(0xFFFFEBEE))));
    QVERIFY(rows[2]->styleSheet().contains(theme::css(QColor(0xFFFAFAFA))));
    // QCOMPARE on doubles compares fuzzily, so 0.90 matches despite floating-point error.
    QCOMPARE(sheet->fraction(), 0.90);
    ui.render(QStringLiteral("45_game_detail"));
    // The sheet is closed and the events settled before the fixture goes away at the end of the
    // test.
    ui.click(sheet->findChild<QWidget*>(QStringLiteral("closeSheet")));
    ui.settle();
}

void TestStatsScreen::pdfThroughTheSheet() {
    Ui ui;
    storeHistory(ui);
    StatsScreen* screen = openStats(ui);
    // The index follows stored order, not display order. Index 2 is game(3) at 20:03, hence the
    // suggested name Buzzer_20250314_2003.pdf.
    GameDetailSheet* sheet = screen->openDetail(2);
    ui.settle();
    const QString target = ui.dir.filePath(QStringLiteral("Buzzer_20250314_2003.pdf"));
    // The next file prompt answers with this path.
    ui.files->nextAnswers = {target};
    ui.click(sheet->findChild<QWidget*>(QStringLiteral("exportPdf")));
    // asked records each prompt as kind, title and suggested name, joined by colons.
    QCOMPARE(ui.files->asked.last(), QStringLiteral("save:PDF speichern:Buzzer_20250314_2003.pdf"));
    QVERIFY(QFile::exists(target));
    QFile pdf(target);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with the bytes %PDF-.
    QVERIFY(pdf.read(5) == "%PDF-");
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("Gespeichert: Buzzer_20250314_2003.pdf"));

    // Saved under another name: the message names the file as it was saved.
    ui.files->nextAnswers = {ui.dir.filePath(QStringLiteral("Quizabend.pdf"))};
    ui.click(sheet->findChild<QWidget*>(QStringLiteral("exportPdf")));
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("Gespeichert: Quizabend.pdf"));

    // Cancelled: nothing written, nothing said.
    delete MessageBar::current(ui.app->window());
    // nullopt answers the prompt as cancelled.
    ui.files->nextAnswers = {std::nullopt};
    ui.click(sheet->findChild<QWidget*>(QStringLiteral("exportPdf")));
    QVERIFY(!MessageBar::current(ui.app->window()));

    // A place that cannot be written: said in red.
    ui.files->nextAnswers = {ui.dir.filePath(QStringLiteral("nicht/da/export.pdf"))};
    ui.click(sheet->findChild<QWidget*>(QStringLiteral("exportPdf")));
    QVERIFY(MessageBar::current(ui.app->window())->text().startsWith(QStringLiteral("Fehler: ")));
}

QTEST_MAIN(TestStatsScreen)
#include "test_stats_screen.moc"
