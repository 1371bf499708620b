/*
 * Drives the quiz side of the program in its real window: the lobby with buzzer cards, network
 * bar, colours and health warnings; the game screen's enabling, tap and explanation rules; the
 * catalog-end and points dialogs; and the results ranking. Each slot builds its own Ui, registers
 * buzzers, loads questions and works through the screens by clicks, buzzer presses and key clicks,
 * checking widgets looked up by object name. A few slots test smaller parts on their own: battery
 * badges, firework particles and the Switch and Chip widgets. Two helper blocks sit in anonymous
 * namespaces: tileFor and startGame at the top, and an accessibility-tree walk shared by the
 * accessibility checks near the end.
 */
#include <QAccessible>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QtTest>

#include "screens/buzzer_status_dialog.h"
#include "screens/game_screen.h"
#include "screens/home_screen.h"
#include "screens/question_panel.h"
#include "screens/results_screen.h"
#include "services/audio_service.h"
#include "ui_fixture.h"
#include "utils/firework.h"
#include "utils/widgets.h"

namespace {
// Finds a tile by its answer text, so tests name answers rather than positions. Returns null when
// no tile on the question panel shows that text.
AnswerTile* tileFor(Ui& ui, const QString& text) {
    auto* panel = ui.find<QuestionPanel>(QStringLiteral("questionPanel"));
    for (AnswerTile* tile : panel->tiles()) {
        if (tile->answerText() == text)
            return tile;
    }
    return nullptr;
}
// Clicks the lobby's start button and waits 1000 ms before the caller inspects the game screen.
void startGame(Ui& ui) {
    ui.click(ui.find(QStringLiteral("startGameButton")));
    ui.settle(1000);
}
} // namespace

class TestScreens : public QObject {
    Q_OBJECT

private slots:
    // Besides info logging, every qt.multimedia category is muted; the newline separates the two
    // filter rules.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\nqt.multimedia.*=false")); }

    void lobbyEmptyStateAndTestBuzzers();
    void keyboardDrivesTheGameLikeItsButtons();
    void lobbyWarnsOfWeakAndSilentBuzzers();
    void everyControlHasAName();
    void whatHappensWithoutAClickIsAnnounced();
    void lobbyNameFieldRule();
    void lobbyNetworkBarAndWifiDialog();
    void lobbyBuzzersCatalogAndColours();
    void batteryBadges_data();
    void batteryBadges();
    void gameScreenEnablingRules();
    void longNamesAndBigScoresFit();
    void outsideTextIsNeverMarkup();
    void catalogEndedDialogOpensOnce();
    void pointsEditorBounds();
    void tapRuleSingleChoice_data();
    void tapRuleSingleChoice();
    void tapRuleMultipleChoice();
    void explanationOnlyAfterCorrectOrSolution();
    void resultsRankingAndButtons();
    void fireworkParticles();
    void uiKitSwitchAndChips();
};

void TestScreens::lobbyEmptyStateAndTestBuzzers() {
    Ui ui;
    QVERIFY(ui.find(QStringLiteral("emptyState"))->isVisible());
    QVERIFY(!ui.find(QStringLiteral("startGameButton"))->isEnabled());
    ui.render(QStringLiteral("01_lobby_empty"));
    // The button adds four cards named "Team 1" to "Team 4", each with the link-off icon. That
    // alone is enough to enable the start button.
    ui.click(ui.find(QStringLiteral("addTestBuzzers")));
    const auto cards = ui.all<BuzzerCard>(QStringLiteral("buzzerCard"));
    QCOMPARE(cards.size(), 4);
    QStringList names;
    for (BuzzerCard* c : cards) {
        names << c->nameField()->text();
        QCOMPARE(c->findChild<IconLabel*>(QStringLiteral("linkIcon"))->text(), theme::icon::linkOff);
    }
    QCOMPARE(names, (QStringList{"Team 1", "Team 2", "Team 3", "Team 4"}));
    QVERIFY(ui.find(QStringLiteral("startGameButton"))->isEnabled());
    QCOMPARE(ui.find<QLabel>(QStringLiteral("buzzerCount"))->text(), QStringLiteral("4 Buzzer verbunden"));
}

void TestScreens::lobbyNameFieldRule() {
    Ui ui;
    ui.registerBuzzer(1);
    ui.registerBuzzer(2);
    ui.registerBuzzer(3);
    // Points change the order: Team 3 first.
    ui.app->buzzerLink().buzzers[2]->points = 5;
    ui.game().notifyChanged();
    ui.settle();
    BuzzerCard* first = ui.all<BuzzerCard>(QStringLiteral("buzzerCard")).first();
    QCOMPARE(first->buzzer()->name, QStringLiteral("Team 3"));
    QLineEdit* field = first->nameField();
    field->setFocus();
    // selectAll before typing makes the key clicks replace the whole name.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Eulen"));
    QCOMPARE(first->buzzer()->name, QStringLiteral("Eulen")); // every edit applies at once
    // The preference key is "buzzer_name_" followed by the buzzer's address. Nothing is stored
    // while the name is only being edited.
    QVERIFY(!runTask(ui.prefs.getInstance())->getString(QStringLiteral("buzzer_name_AA:BB:CC:00:00:03"))); // not saved yet
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(first->buzzer()->name, QStringLiteral("Team 1")); // emptied: "Team " + list position + 1
    QTest::keyClicks(field, QStringLiteral("Die Adler"));
    // Return commits the edit: only now is "Die Adler" written to the preferences under that key.
    QTest::keyClick(field, Qt::Key_Return);
    ui.settle();
    QCOMPARE(runTask(ui.prefs.getInstance())->getString(QStringLiteral("buzzer_name_AA:BB:CC:00:00:03")),
             std::optional(QStringLiteral("Die Adler")));
    ui.render(QStringLiteral("02_lobby_teams"));
}

void TestScreens::lobbyNetworkBarAndWifiDialog() {
    Ui ui;
    // A 10 ms settle lets the first network check answer before the bar is read.
    ui.settle(10);
    QCOMPARE(ui.find<QLabel>(QStringLiteral("networkText"))->text(), QStringLiteral("Verbunden mit Pultara (192.168.4.2)"));
    QVERIFY(ui.app->buzzerLink().isListening);
    ui.settle(10'000); // two more periodic checks answer the same
    QCOMPARE(ui.find<QLabel>(QStringLiteral("networkText"))->text(), QStringLiteral("Verbunden mit Pultara (192.168.4.2)"));

    // The second fixture is given "Heimnetz". The bar is then expected to name that network, and
    // the buzzer link not to listen.
    Ui away(QStringLiteral("Heimnetz"));
    away.settle(10);
    QCOMPARE(away.find<QLabel>(QStringLiteral("networkText"))->text(),
             QStringLiteral("Verbunden mit \"Heimnetz\". Bitte mit \"Pultara\" verbinden."));
    QVERIFY(!away.app->buzzerLink().isListening);
    away.settle(5000); // the periodic check never opens the dialog
    QVERIFY(!away.dialog(QStringLiteral("wifiDialog")));
    QCOMPARE(away.find<QLabel>(QStringLiteral("networkText"))->text(),
             QStringLiteral("Verbunden mit \"Heimnetz\". Bitte mit \"Pultara\" verbinden."));
    // Only the network button opens the dialog. The compare above shows the periodic check leaves
    // the text unchanged.
    away.click(away.find(QStringLiteral("networkButton")));
    away.settle();
    QWidget* dialog = away.dialog(QStringLiteral("wifiDialog"));
    QVERIFY(dialog);
    const QString dialogText = dialog->findChild<QLabel*>(QStringLiteral("wifiDialogText"))->text();
    QVERIFY2(dialogText.contains(QStringLiteral("Mellowfin")) && dialogText.contains(QStringLiteral("Pultara")),
             qPrintable(dialogText));
    QVERIFY2(!dialogText.contains(QStringLiteral("\"\"")), qPrintable(dialogText)); // no empty network name
    away.render(QStringLiteral("13_wifi_dialog"));
    // The dialog's settings button hands "wifi-settings" to the URL opener and closes the dialog.
    away.clickIn(dialog, QStringLiteral("WLAN-Einstellungen öffnen"));
    QCOMPARE(away.urls->opened, QStringList{"wifi-settings"});
    QVERIFY(!away.dialog(QStringLiteral("wifiDialog")));
}

void TestScreens::lobbyBuzzersCatalogAndColours() {
    Ui ui;
    // The second argument is the battery level. 95, 45 and 12 fall into the three colour bands of
    // batteryBadges_data: green, orange and red.
    ui.registerBuzzer(1, 95);
    ui.registerBuzzer(2, 45);
    ui.registerBuzzer(3, 12);
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("Erdkunde"));
    ui.settle();
    QCOMPARE(ui.find<QLabel>(QStringLiteral("questionCatalogBarText"))->text(),
             QStringLiteral("Fragenkatalog geladen: \"Erdkunde\"  (3 Fragen)"));
    ui.render(QStringLiteral("03_lobby_buzzers_catalog"));
    // Loading a picture catalog swaps the question bar for the image bar, and closing the image
    // bar unloads the catalog.
    ui.game().loadDalliKlickCatalog(std::make_shared<DalliKlickCatalog>(QStringLiteral("1"), QStringLiteral("Tiere"), ui.clock.now()));
    ui.settle();
    QVERIFY(!ui.find(QStringLiteral("questionCatalogBar"))->isVisible());
    QVERIFY(ui.find(QStringLiteral("imageCatalogBar"))->isVisible());
    ui.click(ui.find(QStringLiteral("imageCatalogBarClose")));
    QVERIFY(!ui.game().dalliKlickCatalog);

    // Colour dialog: a new colour at once, sent to the buzzer.
    BuzzerCard* card = ui.all<BuzzerCard>(QStringLiteral("buzzerCard")).first();
    ui.clickIn(card, QStringLiteral("colorButton"));
    QWidget* dialog = ui.dialog(QStringLiteral("colorDialog"));
    QVERIFY(dialog);
    ui.render(QStringLiteral("04_lobby_colour_dialog"));
    // mark holds how many datagrams were already sent, so only the one caused by the swatch click
    // is compared.
    const qsizetype mark = ui.sent.size();
    ui.clickIn(dialog, QStringLiteral("swatch5"));
    QCOMPARE(card->buzzer()->color, kTeamPalette[5]);
    QCOMPARE(ui.sent.mid(mark).first().bytes, QByteArray::fromHex("38ff0096"));
    ui.clickIn(dialog, QStringLiteral("OK"));
    QVERIFY(!ui.dialog(QStringLiteral("colorDialog")));
}

// Rows sit on either side of each band edge: 89 and 50 are green with different glyphs, and 49 and
// 20 are orange. 19 keeps the battery2 glyph of 20 but turns red, and 14 drops to battery1.
void TestScreens::batteryBadges_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<quint32>("color");
    QTest::addRow("100") << 100 << theme::icon::batteryFull << 0xFF43A047u;
    QTest::addRow("89") << 89 << theme::icon::battery5 << 0xFF43A047u;
    QTest::addRow("50") << 50 << theme::icon::battery4 << 0xFF43A047u;
    QTest::addRow("49") << 49 << theme::icon::battery3 << 0xFFFF9800u;
    QTest::addRow("20") << 20 << theme::icon::battery2 << 0xFFFF9800u;
    QTest::addRow("19") << 19 << theme::icon::battery2 << 0xFFF44336u;
    QTest::addRow("14") << 14 << theme::icon::battery1 << 0xFFF44336u;
}

// rgba() returns 0xAARRGGBB, matching the table's constants with full alpha.
void TestScreens::batteryBadges() {
    QFETCH(int, level);
    QFETCH(QString, glyph);
    QFETCH(quint32, color);
    const BatteryLook look = batteryLook(level);
    QCOMPARE(look.glyph, glyph);
    QCOMPARE(look.color.rgba(), color);
}

void TestScreens::gameScreenEnablingRules() {
    Ui ui;
    ui.registerBuzzer(1);
    ui.registerBuzzer(2);
    startGame(ui); // no catalog: the buzzer-only view
    auto* screen = qobject_cast<GameScreen*>(ui.screen());
    QVERIFY(screen);
    QVERIFY(!screen->isSplitView());
    auto* next = ui.find(QStringLiteral("nextQuestionButton"));
    auto* wrong = ui.find(QStringLiteral("wrongButton"));
    auto* right = ui.find(QStringLiteral("rightButton"));
    // Before anyone presses, only the next button is enabled; a press flips all three.
    QVERIFY(next->isEnabled() && !wrong->isEnabled() && !right->isEnabled());
    // The timer is switched on after the game has started but before the press, and the banner
    // still shows the countdown.
    ui.settings.answerTimerEnabled = true;
    ui.press(2);
    QVERIFY(!next->isEnabled() && wrong->isEnabled() && right->isEnabled());
    QCOMPARE(screen->banner()->text(), QStringLiteral("🔔  Team 2  hat gedrückt!"));
    QVERIFY(screen->banner()->showsCountdown());
    QVERIFY(ui.find<BuzzerRow>(QStringLiteral("buzzerRow")) != nullptr);
    ui.render(QStringLiteral("05_game_buzzer_only_pressed"));
    // The empty part of the list shows the page colour, not what was there before.
    QCOMPARE(ui.app->window()->grab().toImage().pixelColor(640, 500), theme::kBackground);
    ui.clock.advance(3000);
    ui.settle();
    QCOMPARE(screen->banner()->countdownColor().rgba(), 0xFFF44336u); // two seconds left: red
    ui.click(right);
    // While the verdict shows, nothing can judge the same answer again.
    QVERIFY(!right->isEnabled() && !wrong->isEnabled());
    // The button is disabled while the verdict shows, so this second click adds no point; the team
    // stays at 1.
    ui.click(right);
    // After 2500 ms the verdict text is in the banner, its countdown is gone and the next button
    // is enabled again.
    ui.settle(2500);
    QCOMPARE(screen->banner()->text(), QStringLiteral("✅  Richtig!  +1 Punkt  (Team 2)"));
    QVERIFY(!screen->banner()->showsCountdown());
    QVERIFY(next->isEnabled());
    QCOMPARE(ui.app->buzzerLink().buzzers[1]->points, 1);
    // "Nächste Frage" in the buzzer-only view starts a new round, never a catalog end.
    ui.click(next);
    ui.settle(1000);
    QVERIFY(!ui.game().catalogEnded);
    QCOMPARE(ui.game().answerState, BuzzerAnswerState::none);
}

void TestScreens::longNamesAndBigScoresFit() {
    Ui ui;
    ui.registerBuzzer(1);
    ui.registerBuzzer(2);
    BuzzerPtr first = ui.app->buzzerLink().buzzers[0];
    first->name = QStringLiteral("Die unglaublich schnellen Quizfüchse aus dem Nachbardorf hinter dem Berg");
    first->points = 999;
    ui.app->buzzerLink().buzzers[1]->points = -12;
    // 120 extra characters make the catalog name long enough that it must be elided.
    const QString longCatalog = QStringLiteral("Allgemeinwissen für Fortgeschrittene — Teil 3: ") + QString(120, u'x');
    ui.game().loadQuestions(demoQuestions(), longCatalog);
    startGame(ui);
    first->points = 999; // the start zeroed them
    ui.app->buzzerLink().buzzers[1]->points = -12;
    ui.game().notifyChanged();
    ui.settle();
    ui.render(QStringLiteral("06b_game_long_names"));

    QStringList shownPoints;
    for (auto* row : ui.all<BuzzerRow>(QStringLiteral("buzzerRow"))) {
        PointsChip* chip = row->chip();
        shownPoints << chip->text();
        // The whole number fits its chip, and the chip stays whole inside its row.
        QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->text()));
        QVERIFY(row->rect().contains(chip->geometry()));
        if (row->buzzer() == first) {
            QVERIFY2(row->shownName().endsWith(u'…'), qPrintable(row->shownName())); // cut, not clipped
            QVERIFY(row->accessibleName().contains(first->name));
        }
    }
    // Rows follow the points, 999 before -12, and each number is shown in full.
    QCOMPARE(shownPoints, (QStringList{"999", "-12"}));
    // The two halves stay equal, whatever the catalog is called.
    const int teams = ui.find(QStringLiteral("teamColumn"))->width();
    const int panel = ui.find(QStringLiteral("questionPanel"))->width();
    // A tolerance of 2 pixels allows for rounding when the width is split between the two halves.
    QVERIFY2(std::abs(teams - panel) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(teams).arg(panel)));
    QCOMPARE(ui.find<ElidedLabel>(QStringLiteral("catalogName"))->fullText(), longCatalog);
}

void TestScreens::outsideTextIsNeverMarkup() {
    // Team names come from phones and buzzers, questions from other people's files: what looks
    // like markup is shown as it is written.
    Ui ui;
    ui.registerBuzzer(1);
    ui.app->buzzerLink().buzzers[0]->name = QStringLiteral("<i>Wir</i>");
    QList<Question> questions = demoQuestions();
    questions[0].questionText = QStringLiteral("Wofür steht <br> in HTML?");
    questions[0].answers[0].text = QStringLiteral("<b>fett</b>");
    ui.game().loadQuestions(questions, QStringLiteral("HTML"));
    startGame(ui);
    ui.settle();
    int shown = 0;
    // Every top-level widget is searched, so dialogs and the main window count alike. Only visible
    // labels containing '<' are checked.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QLabel* label : top->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->text().contains(u'<'))
                continue;
            ++shown;
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        }
    }
    QVERIFY(shown >= 1); // the question (rows and tiles draw their text themselves)
}

void TestScreens::catalogEndedDialogOpensOnce() {
    Ui ui;
    ui.registerBuzzer(1);
    QList<Question> one{demoQuestions().first()};
    ui.game().loadQuestions(one, QStringLiteral("Eins"));
    startGame(ui);
    // A loaded catalog gives the split view, unlike the buzzer-only view of a game without one.
    QVERIFY(qobject_cast<GameScreen*>(ui.screen())->isSplitView());
    ui.render(QStringLiteral("06_game_split_view"));
    // With a single question, the next button ends the catalog.
    ui.click(ui.find(QStringLiteral("nextQuestionButton")));
    ui.settle(1000);
    ui.settle();
    QVERIFY(ui.dialog(QStringLiteral("catalogEnded")));
    QVERIFY(!ui.game().catalogEnded); // cleared before the dialog opened
    ui.render(QStringLiteral("07_catalog_ended"));
    ui.game().notifyChanged(); // more redraws: still one dialog
    ui.settle();
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        open += (w->objectName() == QLatin1String("catalogEnded") && w->isVisible()) ? 1 : 0;
    QCOMPARE(open, 1);
    QTest::keyClick(ui.dialog(QStringLiteral("catalogEnded")), Qt::Key_Escape);
    QVERIFY(ui.dialog(QStringLiteral("catalogEnded"))); // only its buttons close it
    ui.clickIn(ui.dialog(QStringLiteral("catalogEnded")), QStringLiteral("Nochmal spielen"));
    ui.settle(1000);
    QVERIFY(!ui.dialog(QStringLiteral("catalogEnded")));
    // Playing again restarts at question index 0.
    QCOMPARE(ui.game().currentIndex, 0);
}

void TestScreens::pointsEditorBounds() {
    Ui ui;
    ui.registerBuzzer(1);
    startGame(ui);
    BuzzerPtr team = ui.app->buzzerLink().buzzers.first();
    // From 998, two presses of plus reach the expected 999.
    team->points = 998;
    ui.game().notifyChanged();
    ui.settle();
    ui.click(ui.find(QStringLiteral("pointsChip")));
    QWidget* editor = ui.dialog(QStringLiteral("pointsEditor"));
    QVERIFY(editor);
    auto* value = editor->findChild<QLabel*>(QStringLiteral("pointsValue"));
    ui.clickIn(editor, QStringLiteral("plus"));
    ui.clickIn(editor, QStringLiteral("plus"));
    QCOMPARE(value->text(), QStringLiteral("999"));
    ui.render(QStringLiteral("08_points_editor"));
    ui.clickIn(editor, QStringLiteral("Speichern"));
    QCOMPARE(team->points, 999);

    // A start of -2 tests the lower side: the first minus press shows 0, and Abbrechen leaves the
    // stored -2 untouched.
    team->points = -2;
    ui.game().notifyChanged();
    ui.settle();
    ui.click(ui.find(QStringLiteral("pointsChip")));
    editor = ui.dialog(QStringLiteral("pointsEditor"));
    ui.clickIn(editor, QStringLiteral("minus")); // a negative start becomes 0 at the first press
    QCOMPARE(editor->findChild<QLabel*>(QStringLiteral("pointsValue"))->text(), QStringLiteral("0"));
    ui.clickIn(editor, QStringLiteral("Abbrechen"));
    QCOMPARE(team->points, -2);
}

void TestScreens::tapRuleSingleChoice_data() {
    QTest::addColumn<bool>("revealOnWrong");
    QTest::addRow("three different wrong answers end the question") << false;
    QTest::addRow("reveal on wrong: the first wrong answer ends it") << true;
}

void TestScreens::tapRuleSingleChoice() {
    QFETCH(bool, revealOnWrong);
    Ui ui;
    ui.settings.revealOnWrong = revealOnWrong;
    ui.settings.resultColorEnabled = false;
    for (int n = 1; n <= 4; ++n)
        ui.registerBuzzer(n);
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("K"));
    startGame(ui);
    auto* panel = ui.find<QuestionPanel>(QStringLiteral("questionPanel"));
    // Tiles do nothing while nobody has buzzed.
    ui.click(tileFor(ui, QStringLiteral("Venus")));
    QVERIFY(ui.game().questionResults.isEmpty());

    const QStringList wrongs{QStringLiteral("Venus"), QStringLiteral("Mars"), QStringLiteral("Erde")};
    // Buzzers 1 to 3 each press and pick a different wrong answer. The loop stops at the step that
    // ends the question: the first with revealOnWrong, otherwise the third.
    for (int i = 0; i < 3; ++i) {
        ui.press(i + 1);
        QCOMPARE(ui.game().answerState, BuzzerAnswerState::pressed);
        ui.click(tileFor(ui, wrongs[i]));
        if (i == 0) { // the same wrong answer twice counts once
            ui.click(tileFor(ui, wrongs[i]));
            QCOMPARE(ui.game().questionResults.size(), 1);
        }
        ui.settle(1000);
        // last marks the step where the panel must be resolved and the state stay wrong instead of
        // going back to none.
        const bool last = i == 2 || revealOnWrong;
        QCOMPARE(panel->resolved(), last);
        QCOMPARE(ui.game().answerState, last ? BuzzerAnswerState::wrong : BuzzerAnswerState::none);
        if (last)
            break;
    }
    QCOMPARE(tileFor(ui, QStringLiteral("Merkur"))->look().background.rgba(), 0xFF4CAF50u); // the solution shows
    // One result is recorded per judged answer: 1 with revealOnWrong, 3 otherwise.
    QCOMPARE(ui.game().questionResults.size(), revealOnWrong ? 1 : 3);
    ui.render(revealOnWrong ? QStringLiteral("09_panel_reveal_on_wrong") : QStringLiteral("09_panel_three_wrong"));
}

void TestScreens::tapRuleMultipleChoice() {
    Ui ui;
    ui.settings.resultColorEnabled = false;
    ui.registerBuzzer(1);
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("K"));
    startGame(ui);
    // The next button moves to the second demo question, which is the multiple-choice one.
    ui.click(ui.find(QStringLiteral("nextQuestionButton")));
    ui.settle(1000);
    QVERIFY(ui.find(QStringLiteral("multipleChoiceHint"))->isVisible());
    ui.press(1);
    // Ticking and unticking does not judge; the state stays pressed until Köln and Basel are both
    // ticked and the answer counts as correct.
    ui.click(tileFor(ui, QStringLiteral("Köln")));   // tick
    ui.click(tileFor(ui, QStringLiteral("Köln")));   // untick
    ui.click(tileFor(ui, QStringLiteral("Köln")));   // tick again
    QCOMPARE(ui.game().answerState, BuzzerAnswerState::pressed);
    QCOMPARE(tileFor(ui, QStringLiteral("Köln"))->look().background.rgba(), 0xFFA5D6A7u);
    ui.render(QStringLiteral("10_panel_multiple_choice_ticked"));
    ui.click(tileFor(ui, QStringLiteral("Basel")));
    ui.settle(1000);
    QCOMPARE(ui.game().answerState, BuzzerAnswerState::correct);
    QCOMPARE(ui.game().questionResults.last().answerChosen, std::optional(QStringLiteral("Alle 2 richtige Antworten")));
    QCOMPARE(ui.app->buzzerLink().buzzers.first()->points, 1);
}

void TestScreens::explanationOnlyAfterCorrectOrSolution() {
    Ui ui;
    ui.settings.resultColorEnabled = false;
    ui.registerBuzzer(1);
    ui.registerBuzzer(2);
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("K"));
    startGame(ui);
    ui.press(1);
    ui.click(tileFor(ui, QStringLiteral("Venus"))); // wrong: never an explanation
    ui.settle(1000);
    QVERIFY(!ui.dialog(QStringLiteral("explanationDialog")));
    ui.press(2);
    ui.click(tileFor(ui, QStringLiteral("Merkur")));
    // Settling 299 ms and then 1 ms pins the explanation's opening to exactly 300 ms after the
    // correct answer.
    ui.settle(299);
    QVERIFY(!ui.dialog(QStringLiteral("explanationDialog")));
    ui.settle(1);
    QVERIFY(ui.dialog(QStringLiteral("explanationDialog")));
    ui.render(QStringLiteral("11_explanation"));
    ui.clickIn(ui.dialog(QStringLiteral("explanationDialog")), QStringLiteral("OK"));

    // "Lösung" shows the solution and offers the explanation too.
    ui.click(ui.find(QStringLiteral("previousQuestion")));
    ui.settle(1000);
    ui.click(ui.find(QStringLiteral("showSolution")));
    QVERIFY(ui.find<QuestionPanel>(QStringLiteral("questionPanel"))->resolved());
    // Once the solution shows, its button is disabled and cannot be pressed again.
    QVERIFY(!ui.find(QStringLiteral("showSolution"))->isEnabled());
    ui.settle(300);
    QVERIFY(ui.dialog(QStringLiteral("explanationDialog")));
}

void TestScreens::resultsRankingAndButtons() {
    Ui ui;
    for (int n = 1; n <= 5; ++n)
        ui.registerBuzzer(n);
    auto& link = ui.app->buzzerLink();
    link.buzzers[0]->name = QStringLiteral("Die Eulen");
    startGame(ui);
    // Points are set after the start has zeroed them: Team 2 and Team 3 tie at 4, Team 5 has 1,
    // and Die Eulen and Team 4 have 0.
    link.buzzers[1]->points = 4;
    link.buzzers[2]->points = 4;
    link.buzzers[4]->points = 1;
    ui.settle(1500);
    ui.press(3); // Team 3 buzzes in once: its fastest reaction shows on the ranking
    ui.settle();
    QVERIFY(ui.find<QLabel>(QStringLiteral("buzzOrder"))->text().startsWith(QStringLiteral("Reihenfolge: Team 3 (")));
    auto end = ui.game().endGame();
    ui.settle(1000);
    QVERIFY(qobject_cast<ResultsScreen*>(ui.screen()));
    QStringList signs, names;
    for (QLabel* l : ui.all<QLabel>(QStringLiteral("rankSign")))
        signs << l->text();
    for (QLabel* l : ui.all<QLabel>(QStringLiteral("teamName")))
        names << l->text();
    QCOMPARE(signs, (QStringList{"🥇", "🥈", "🥉", "4.", "5."}));
    // Ties keep the buzzer order: Team 2 comes before Team 3, and of the zero-point teams Die
    // Eulen before Team 4.
    QCOMPARE(names, (QStringList{"Team 2", "Team 3", "Team 5", "Die Eulen", "Team 4"}));
    QCOMPARE(ui.all<QLabel>(QStringLiteral("pointsChip")).first()->text(), QStringLiteral("4 Pkt"));
    const QList<QLabel*> details = ui.all<QLabel>(QStringLiteral("rankingDetail"));
    // Only Team 3 buzzed, so exactly one row has a fastest-reaction detail, given in seconds.
    QCOMPARE(details.size(), 1);
    QVERIFY(details.first()->text().startsWith(QStringLiteral("Schnellste Reaktion: ")));
    QVERIFY(details.first()->text().endsWith(QStringLiteral(" s")));
    ui.render(QStringLiteral("12_results"));

    // Test blink: a second request while one runs is ignored.
    auto* screen = qobject_cast<ResultsScreen*>(ui.screen());
    // While Team 3's blink runs, the request for Team 2 is ignored. After 3000 ms no test runs and
    // the link has stopped blinking.
    auto first = screen->testBlink(QStringLiteral("Team 3"));
    QCOMPARE(screen->runningTest(), std::optional(QStringLiteral("Team 3")));
    auto second = screen->testBlink(QStringLiteral("Team 2"));
    QCOMPARE(screen->runningTest(), std::optional(QStringLiteral("Team 3")));
    ui.settle(3000);
    QVERIFY(!screen->runningTest());
    QVERIFY(!link.isBlinking);

    ui.click(ui.find(QStringLiteral("toHome")));
    ui.settle(1000);
    QVERIFY(qobject_cast<HomeScreen*>(ui.screen()));
}

void TestScreens::fireworkParticles() {
    // A fixed seed makes the spawned particles the same on every run.
    std::mt19937 random(7);
    QList<FireworkParticle> particles = FireworkOverlay::spawn(QPointF(0, 0), QColor(0xFF2196F3), random);
    QCOMPARE(particles.size(), 55);
    const QList<QColor> colors = FireworkOverlay::colorsFor(QColor(0xFF2196F3));
    // The third colour is the base mixed halfway with white, each channel (c / 255 + 1) / 2. For
    // example 0x21 gives (0.129 + 1) / 2 ≈ 0.565.
    QCOMPARE(colors[2], QColor::fromRgbF(float((0x21 / 255.0 + 1) / 2), float((0x96 / 255.0 + 1) / 2), float((0xF3 / 255.0 + 1) / 2)));
    for (const FireworkParticle& p : particles) {
        QVERIFY(p.decay >= 0.016 && p.decay < 0.030);
        QVERIFY(p.size >= 2.0 && p.size < 4.5);
        QVERIFY(colors.contains(p.color));
    }
    // A particle at the window's edge, stepped to its end: never moved or drawn once gone.
    QImage canvas(50, 50, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    FireworkParticle p = particles.first();
    const double x0 = p.x;
    QList<FireworkParticle> one{p};
    FireworkOverlay::paintParticles(painter, one);
    QVERIFY(one.first().x != x0);
    // A life of 0 marks the particle as gone, so the second paint must leave its x where it was.
    one.first().life = 0;
    const double frozen = one.first().x;
    FireworkOverlay::paintParticles(painter, one);
    QCOMPARE(one.first().x, frozen);
}

void TestScreens::uiKitSwitchAndChips() {
    theme::apply(*qApp);
    QWidget sample;
    sample.setStyleSheet(QStringLiteral("background: white;"));
    auto* row = new QHBoxLayout(&sample);
    auto* on = new Switch(&sample);
    auto* off = new Switch(&sample);
    on->setChecked(true);
    row->addWidget(on);
    row->addWidget(off);
    auto* chosen = new Chip(QStringLiteral("Jeopardy"), &sample);
    auto* other = new Chip(QStringLiteral("Quizmusik 1"), &sample);
    chosen->setChecked(true);
    row->addWidget(chosen);
    row->addWidget(other);
    sample.resize(420, 60);
    // Two clicks toggle the switch on and back off.
    QTest::mouseClick(off, Qt::LeftButton);
    QVERIFY(off->isChecked());
    QTest::mouseClick(off, Qt::LeftButton);
    QVERIFY(!off->isChecked());
    QVERIFY(chosen->styleSheet().contains(QStringLiteral("#2B3A8A")));
    const QString folder = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    sample.grab().save(QDir(folder).filePath(QStringLiteral("00_ui_kit.png")));
}

void TestScreens::keyboardDrivesTheGameLikeItsButtons() {
    Ui ui;
    for (int n = 1; n <= 3; ++n)
        ui.registerBuzzer(n);
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("Demo"));
    startGame(ui);
    QWidget* window = ui.app->window();
    // Key clicks go to the window handle, so the window must be active. It is activated again
    // after each dialog closes.
    QApplication::setActiveWindow(window);
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(window->windowHandle(), k, mods);
        ui.settle();
    };
    ui.press(2);
    QCOMPARE(ui.game().answerState, BuzzerAnswerState::pressed);

    // While a text field has the focus, letters are typing.
    auto* field = new QLineEdit(ui.screen());
    field->show();
    field->setFocus();
    key(Qt::Key_B);
    QCOMPARE(ui.game().answerState, BuzzerAnswerState::pressed);
    delete field;

    // "?" lists the keys; while that dialog is open the keys belong to it.
    key(Qt::Key_Question);
    QWidget* help = ui.dialog(QStringLiteral("shortcutHelp"));
    QVERIFY(help);
    key(Qt::Key_B);
    QCOMPARE(ui.game().answerState, BuzzerAnswerState::pressed);
    ui.click(help->findChild<QWidget*>(QStringLiteral("Schließen")));
    QApplication::setActiveWindow(window);

    // B taps the second answer tile: the tap rule judges it, as a click would.
    const int judged = int(ui.game().questionResults.size());
    // B judges the second tile, so the state leaves pressed whether that answer was right or
    // wrong.
    key(Qt::Key_B);
    QVERIFY(ui.game().answerState != BuzzerAnswerState::pressed);
    // Two 3000 ms settles let the verdict and any explanation delay pass before the next step.
    ui.settle(3000);
    ui.settle(3000);
    // Space: "Nächste Frage".
    const int before = ui.game().currentIndex;
    // A right answer opens its explanation; while it shows, the keys belong to that dialog.
    if (QWidget* explanation = ui.dialog(QStringLiteral("explanationDialog"))) {
        key(Qt::Key_Space);
        QCOMPARE(ui.game().currentIndex, before);
        explanation->close();
        ui.settle();
        QApplication::setActiveWindow(window);
    }
    key(Qt::Key_Space);
    ui.settle(1000);
    QCOMPARE(ui.game().currentIndex, before + 1);
    QVERIFY(int(ui.game().questionResults.size()) > judged); // the tapped answer was judged
    // M: music on/off, as its button.
    const bool music = ui.app->audio().isMusicPlaying;
    key(Qt::Key_M);
    ui.settle(100);
    QCOMPARE(ui.app->audio().isMusicPlaying, !music);
}

void TestScreens::lobbyWarnsOfWeakAndSilentBuzzers() {
    Ui ui;
    ui.registerBuzzer(1, 14);
    ui.registerBuzzer(2, 90);
    ui.settle(1000);
    auto* bar = ui.find<QLabel>(QStringLiteral("healthBar"));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("Akku schwach: Team 1 (14 %)"));
    ui.settle(7000);
    // After 7000 ms team 1 reports again while team 2 stays silent, so team 2's lastSeen falls
    // behind.
    ui.registerBuzzer(1, 14); // team 1 keeps reporting; team 2 falls silent
    const BuzzerPtr two = ui.app->buzzerLink().buzzers[1];
    // The settle length is 10 000 minus the milliseconds already passed since team 2 was last
    // seen. For example, if 7000 ms have passed, it settles 3000 ms.
    ui.settle(int(10'000 - two->lastSeen.msecsTo(ui.clock.now()))); // exactly 10 s: not yet
    QCOMPARE(bar->text(), QStringLiteral("Akku schwach: Team 1 (14 %)"));
    ui.settle(1500); // the lobby looks once a second
    QVERIFY2(bar->text().startsWith(QStringLiteral("Akku schwach: Team 1 (14 %) · Keine Meldung: Team 2 (seit 1")),
             qPrintable(bar->text()));
    QStringList seen;
    for (QLabel* l : ui.all<QLabel>(QStringLiteral("lastSeen")))
        seen << l->text();
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].startsWith(QStringLiteral("vor ")));
    // The active card shows a recent "vor …" time; the silent one ends in " s still".
    QVERIFY(seen[1].endsWith(QStringLiteral(" s still")));
    ui.render(QStringLiteral("lobby_health"));

    // The technician's view: what the link counted per buzzer, the silent one's age growing.
    ui.click(ui.find(QStringLiteral("buzzerStatusButton")));
    auto* status = qobject_cast<BuzzerStatusDialog*>(ui.dialog(QStringLiteral("buzzerStatus")));
    QVERIFY(status);
    QTableWidget* table = status->table();
    QCOMPARE(table->rowCount(), 2);
    // Reads a row's cells left to right: name, address, IP, battery, age, then three counters.
    auto row = [table](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        return cells;
    };
    // Team 2: one keep-alive; every datagram that went to it, of them one repeat (the colour's).
    const QString age = QStringLiteral("vor %1 s").arg(two->lastSeen.secsTo(ui.clock.now()));
    // Counting the datagrams sent to team 2's IP gives the expected value of the seventh column.
    const auto sentTo = std::count_if(ui.sent.cbegin(), ui.sent.cend(), [](const SentDatagram& d) { return d.ip == QLatin1String("10.0.0.2"); });
    QCOMPARE(row(1), (QStringList{"Team 2", "AA:BB:CC:00:00:02", "10.0.0.2", "90 %", age, "1", QString::number(sentTo), "1"}));
    QCOMPARE(row(0)[5], QStringLiteral("2")); // team 1 reported twice
    ui.settle(2000);
    // After another 2000 ms the age cell must show the new distance from lastSeen.
    QCOMPARE(row(1)[4], QStringLiteral("vor %1 s").arg(two->lastSeen.secsTo(ui.clock.now())));
    ui.render(QStringLiteral("lobby_buzzer_status"));
}

namespace {

// U+E000 to U+F8FF is the private use area of the Basic Multilingual Plane, where icon fonts place
// their glyphs.
bool privateUse(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
}

// Walks the accessibility tree below `root`: every button has a name, and no name or text
// is an icon glyph.
QStringList accessibilityFaults(QWidget* root) {
    QStringList faults;
    // std::function lets the lambda call itself. The depth limit of 60 stops the walk in a very
    // deep or looping tree.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 60)
            return;
        // Invisible nodes are skipped together with their subtrees, so hidden pages report no
        // faults.
        if (node->state().invisible)
            return;
        const QString name = node->text(QAccessible::Name);
        const QAccessible::Role role = node->role();
        QObject* object = node->object();
        // where names the class and object name of the node's object, or stays empty for a node
        // without one.
        const QString where = object ? QString::fromLatin1(object->metaObject()->className()) + u':' + object->objectName() : QString();
        // Check boxes count as buttons here: both need a name that is not blank.
        if ((role == QAccessible::Button || role == QAccessible::CheckBox) && name.trimmed().isEmpty())
            faults << QStringLiteral("button without name ") + where;
        if (privateUse(name) || privateUse(node->text(QAccessible::Value)))
            faults << QStringLiteral("glyph in text ") + where;
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(root), 0);
    return faults;
}

} // namespace

void TestScreens::everyControlHasAName() {
    Ui ui;
    for (int n = 1; n <= 3; ++n)
        ui.registerBuzzer(n);
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("Demo"));
    ui.settle();
    // Faults are collected over the lobby, the game after a press, the results and each named
    // route, and reported together at the end.
    QStringList faults = accessibilityFaults(ui.app->window());
    startGame(ui);
    ui.press(2);
    ui.settle();
    faults += accessibilityFaults(ui.app->window());
    auto end = ui.game().endGame();
    ui.settle(1000);
    faults += accessibilityFaults(ui.app->window()); // results
    for (const QString& route : {QStringLiteral("/settings"), QStringLiteral("/stats"), QStringLiteral("/questions"),
                                 QStringLiteral("/dalli"), QStringLiteral("/ai"), QStringLiteral("/ota"),
                                 QStringLiteral("/library")}) {
        // Each route is pushed, given 4000 ms to load, checked and popped again, so every route
        // starts from the same screen.
        QVERIFY(ui.app->navigator().pushNamed(route));
        ui.settle(4000);
        for (const QString& fault : accessibilityFaults(ui.app->window()))
            faults << route + QStringLiteral(": ") + fault;
        ui.app->navigator().pop();
        ui.settle();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestScreens::whatHappensWithoutAClickIsAnnounced() {
    Ui ui;
    for (int n = 1; n <= 3; ++n)
        ui.registerBuzzer(n);
    ui.settings.answerTimerEnabled = true;
    ui.settings.answerTimerSeconds = 5;
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("Demo"));
    startGame(ui);
    // The painted banner speaks through its accessible name and description, which it
    // announces as they change (no platform bridge runs here to hear the announcement).
    QAccessibleInterface* banner = QAccessible::queryAccessibleInterface(ui.find(QStringLiteral("buzzInBanner")));
    QVERIFY(banner);
    auto spoken = [banner] { return banner->text(QAccessible::Name) + u'|' + banner->text(QAccessible::Description); };
    // With no press, the banner's name and description are both empty, joined by '|'.
    QCOMPARE(spoken(), QStringLiteral("|"));
    ui.press(2);
    ui.settle(50);
    // The description counts down from the 5 s timer: 2000 ms later it reads 3 s.
    QCOMPARE(spoken(), QStringLiteral("Team 2 hat gedrückt!|noch 5 s"));
    ui.settle(2000);
    QCOMPARE(spoken(), QStringLiteral("Team 2 hat gedrückt!|noch 3 s"));
    ui.settle(3000); // the time ran out: the banner is gone and says nothing
    QCOMPARE(spoken(), QStringLiteral("|"));
    // The tiles say what they show: their letter, their answer and, once judged, the verdict.
    QStringList tiles;
    // Tiles are found by the object names answerTile0 to answerTile3. Missing ones are skipped,
    // and value() returns an empty string for an absent entry.
    for (int i = 0; i < 4; ++i)
        if (auto* tile = ui.find(QStringLiteral("answerTile%1").arg(i)))
            tiles << QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name);
    QVERIFY2(tiles.value(0).startsWith(QStringLiteral("A ")) && tiles.value(1).startsWith(QStringLiteral("B ")),
             qPrintable(tiles.join(u';')));
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestScreens)
#include "test_screens.moc"
