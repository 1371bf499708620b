// The picture-reveal mode on screen: image catalogs, the editor, the game in both layouts and
// the result screen, clicked in the real window.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>

#include "screens/dalli_klick_game_screen.h"
#include "screens/dalli_klick_result_screen.h"
#include "screens/dalli_klick_screen.h"
#include "services/dalli_klick_exchange.h"
#include "ui_fixture.h"
#include "utils/widgets.h"

namespace {

// A picture of our own: a coloured field with a circle, so a render shows where it is.
QString drawPicture(const QTemporaryDir& dir, const QString& name, QColor colour, QSize size = {640, 480}) {
    // QImage::Format_RGB32 has no alpha channel, so the fill covers every pixel. The white
    // circle's radius is a quarter of the height. At the default 640 x 480 that gives a radius of
    // 120 around the centre (320, 240).
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.height() / 4, size.height() / 4);
    p.end();
    // The ".png" suffix of the name chooses the format QImage::save writes.
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// Builds a catalog with id "42" named "Tiere und Dinge", holding count pictures with ids "1" to
// count and answers "Antwort 1" to "Antwort count". Colours cycle by i % 3, so a fourth picture
// would repeat the first colour.
DalliKlickCatalogPtr pictureCatalog(const QTemporaryDir& dir, int count = 3) {
    auto c = std::make_shared<DalliKlickCatalog>(QStringLiteral("42"), QStringLiteral("Tiere und Dinge"), QDateTime::currentDateTime());
    const QColor colours[] = {QColor(0x43A047), QColor(0xE53935), QColor(0x1E88E5)};
    for (int i = 0; i < count; ++i) {
        DalliKlickImage image(QString::number(i + 1), drawPicture(dir, QStringLiteral("bild%1.png").arg(i), colours[i % 3]),
                              QStringLiteral("Antwort %1").arg(i + 1));
        // Only the first picture gets a hint. It is long enough that it must wrap, and the game
        // test expects it clamped to at most two lines.
        if (i == 0)
            image.hint = QStringLiteral("Ein sehr langer Tipp, der über die ganze Breite des Bildes geht und dort umbrechen muss, "
                                        "ohne aus seinem Feld zu fallen");
        c->images << image;
    }
    return c;
}

// Returns an empty string when there is no message bar or it is hidden. A comparison against an
// expected message then fails plainly instead of touching a null pointer.
QString messageText(Ui& ui) {
    QLabel* bar = MessageBar::current(ui.app->window());
    return bar && bar->isVisible() ? bar->text() : QString();
}

// qobject_cast yields null when the navigator's top widget is of another type. The tests use
// QVERIFY on the result to check which screen is showing.
template <typename T>
T* top(Ui& ui) {
    return qobject_cast<T*>(ui.app->navigator().top());
}

// isVisibleTo(block) asks whether a button would show if block were shown, so the result does not
// depend on the window's own visibility. Labels come in the order findChildren returns the
// buttons, which the list comparisons below rely on.
QStringList visibleButtons(QWidget* block) {
    QStringList names;
    for (Button* b : block->findChildren<Button*>()) {
        if (b->isVisibleTo(block))
            names << b->label();
    }
    return names;
}

} // namespace

// Each slot creates its own Ui and QTemporaryDir as locals, so no catalog, buzzer or picture
// carries over from one slot to the next.
class TestDalliKlickScreens : public QObject {
    Q_OBJECT

private slots:
    // Turns off every info-level logging category before the first slot runs, leaving warnings and
    // failures in the test log.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void catalogScreen_createSearchDeleteLoad();
    void editor_imagesAnswersOrderExchange();
    void game_wholeRoundInTheWindow();
    void game_layoutsFireworkAndButtonBlock();
    void game_missingPicture_playsWithThePlaceholder();
};

void TestDalliKlickScreens::catalogScreen_createSearchDeleteLoad() {
    Ui ui;
    QTemporaryDir dir;
    ui.app->showGameModeDialog(ui.screen());
    ui.settle();
    // The tile is picked by its object name "modeTile_/dalli". Clicking it is expected to put the
    // catalog screen on top of the navigator.
    ui.click(ui.dialog(QStringLiteral("gameModeDialog"))->findChild<QWidget*>(QStringLiteral("modeTile_/dalli")));
    auto* screen = top<DalliKlickCatalogScreen>(ui);
    QVERIFY(screen);
    QCOMPARE(ui.find<QLabel>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Noch keine Bildkataloge"));
    ui.render(QStringLiteral("dalli_catalogs_empty"));

    // Spaces only: nothing; " Tiere " becomes "Tiere" and its editor opens.
    ui.click(ui.find(QStringLiteral("newCatalog")));
    // The dialog is looked up again for each step rather than kept in a variable, since every
    // click on "newCatalog" opens a fresh one.
    ui.dialog(QStringLiteral("newDalliCatalogDialog"))->findChild<QLineEdit*>()->setText(QStringLiteral("   "));
    ui.click(ui.dialog(QStringLiteral("newDalliCatalogDialog"))->findChild<QWidget*>(QStringLiteral("Erstellen")));
    QCOMPARE(ui.dalli.catalogs.size(), 0);
    ui.click(ui.find(QStringLiteral("newCatalog")));
    ui.dialog(QStringLiteral("newDalliCatalogDialog"))->findChild<QLineEdit*>()->setText(QStringLiteral(" Tiere "));
    ui.click(ui.dialog(QStringLiteral("newDalliCatalogDialog"))->findChild<QWidget*>(QStringLiteral("Erstellen")));
    // The surrounding spaces of " Tiere " are trimmed off, and creating the catalog opens its
    // editor straight away.
    QCOMPARE(ui.dalli.catalogs.size(), 1);
    QCOMPARE(ui.dalli.catalogs[0]->name, QStringLiteral("Tiere"));
    QVERIFY(top<DalliKlickEditorScreen>(ui));
    QVERIFY(!ui.find(QStringLiteral("playCatalog"))->isVisible()); // no pictures, no play button
    // Popping the editor returns to the catalog list, where the catalogs added next must appear.
    ui.app->navigator().pop();
    ui.settle();

    // The expected order below is the order of addition, "Tiere" first, not alphabetical order.
    // The two extra catalogs carry a null QDateTime.
    runTask(ui.dalli.addCatalog(std::make_shared<DalliKlickCatalog>(QStringLiteral("7"), QStringLiteral("Haustiere"), QDateTime())));
    runTask(ui.dalli.addCatalog(std::make_shared<DalliKlickCatalog>(QStringLiteral("8"), QStringLiteral("Pflanzen"), QDateTime())));
    DalliKlickCatalogPtr pictures = pictureCatalog(dir);
    runTask(ui.dalli.addCatalog(pictures));
    ui.settle();
    // fullText is read instead of the shown text, because an ElidedLabel may shorten a long name
    // with an ellipsis.
    auto names = [&ui] {
        QStringList out;
        for (ElidedLabel* l : ui.all<ElidedLabel>(QStringLiteral("catalogName")))
            out << l->fullText();
        return out;
    };
    QCOMPARE(names(), (QStringList{"Tiere", "Haustiere", "Pflanzen", "Tiere und Dinge"}));
    // The search matches case-insensitive substrings: "TIER" keeps "Tiere", "Haustiere" and "Tiere
    // und Dinge" and drops "Pflanzen".
    ui.find<QLineEdit>(QStringLiteral("searchField"))->setText(QStringLiteral("TIER"));
    ui.settle();
    QCOMPARE(names(), (QStringList{"Tiere", "Haustiere", "Tiere und Dinge"}));
    ui.find<QLineEdit>(QStringLiteral("searchField"))->setText(QStringLiteral("Autos"));
    ui.settle();
    QCOMPARE(ui.find<QLabel>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Keine Ergebnisse"));
    ui.find<QLineEdit>(QStringLiteral("searchField"))->clear();
    ui.settle();
    QCOMPARE(ui.all(QStringLiteral("playCatalog")).size(), 1); // only the catalog with pictures
    ui.render(QStringLiteral("dalli_catalogs"));

    // Delete asks first.
    ui.click(ui.all(QStringLiteral("deleteCatalog"))[2]);
    QWidget* question = ui.dialog(QStringLiteral("deleteDalliCatalogDialog"));
    QVERIFY(question);
    QVERIFY(question->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively)); // title and text shown
    ui.click(question->findChild<QWidget*>(QStringLiteral("Löschen")));
    QCOMPARE(names(), (QStringList{"Tiere", "Haustiere", "Tiere und Dinge"}));

    // Only "Tiere und Dinge" holds pictures, so the single play button belongs to it.
    ui.click(ui.all(QStringLiteral("playCatalog"))[0]);
    QCOMPARE(ui.game().dalliKlickCatalog, pictures);
    // Loading a picture catalog leaves the question list empty and returns the navigator to its
    // root widget.
    QVERIFY(ui.game().questions.isEmpty());
    QCOMPARE(ui.app->navigator().top(), ui.app->navigator().widget(0));
    QCOMPARE(messageText(ui), QStringLiteral("\"Tiere und Dinge\" geladen — Spiel starten!"));
}

void TestDalliKlickScreens::editor_imagesAnswersOrderExchange() {
    Ui ui;
    QTemporaryDir dir;
    DalliKlickCatalogPtr c = pictureCatalog(dir);
    runTask(ui.dalli.addCatalog(c));
    // The editor is pushed directly with the catalog's id, bypassing the catalog list.
    ui.app->navigator().push(new DalliKlickEditorScreen(*ui.app, c->id));
    ui.settle();
    auto* editor = top<DalliKlickEditorScreen>(ui);
    ui.render(QStringLiteral("dalli_editor"));

    // A new picture with an empty answer is dropped; with an answer it is appended, a hint
    // of spaces is no hint.
    const QString extra = drawPicture(dir, QStringLiteral("neu.png"), QColor(0x8E24AA));
    // The path is queued as the next answer of the fixture's file picker, so "addImage" receives
    // extra without a real file dialog.
    ui.files->nextAnswers << extra;
    ui.click(ui.find(QStringLiteral("addImage")));
    QWidget* dialog = ui.dialog(QStringLiteral("imageDialog"));
    QVERIFY(dialog);
    ui.click(dialog->findChild<QWidget*>(QStringLiteral("Hinzufügen")));
    // Still three pictures: nothing was typed into the answer field before "Hinzufügen".
    QCOMPARE(c->images.size(), 3);
    ui.files->nextAnswers << extra;
    ui.click(ui.find(QStringLiteral("addImage")));
    dialog = ui.dialog(QStringLiteral("imageDialog"));
    dialog->findChild<QLineEdit*>(QStringLiteral("answerField"))->setText(QStringLiteral("  Lila Kreis "));
    dialog->findChild<QLineEdit*>(QStringLiteral("hintField"))->setText(QStringLiteral("   "));
    // The preview shows the 640 x 480 picture at a height of 120, not as an empty strip.
    auto* preview = dialog->findChild<ImageView*>();
    QVERIFY(preview);
    // 160 x 120 keeps the picture's 640:480 ratio at a height of 120: 120 * 640 / 480 = 160.
    QCOMPARE(preview->size(), QSize(160, 120));
    ui.render(QStringLiteral("dalli_image_dialog"));
    ui.click(dialog->findChild<QWidget*>(QStringLiteral("Hinzufügen")));
    QCOMPARE(c->images.size(), 4);
    // The answer is stored with its outer spaces trimmed. The hint is an optional that stays empty
    // when only spaces were typed.
    QCOMPARE(c->images[3].answer, QStringLiteral("Lila Kreis"));
    QVERIFY(!c->images[3].hint);
    QCOMPARE(c->images[3].imagePath, extra);
    // Every id must be distinct, including the one just assigned, so a set of the four ids holds
    // four entries.
    QSet<QString> ids;
    for (const auto& image : c->images)
        ids << image.id;
    QCOMPARE(ids.size(), 4);

    // Emptying an answer while editing keeps the old one.
    ui.click(ui.all(QStringLiteral("imageRow"))[1]);
    dialog = ui.dialog(QStringLiteral("imageDialog"));
    dialog->findChild<QLineEdit*>(QStringLiteral("answerField"))->clear();
    ui.click(dialog->findChild<QWidget*>(QStringLiteral("Speichern")));
    QCOMPARE(c->images[1].answer, QStringLiteral("Antwort 2"));

    // The first of three to the end: 2, 3, 1 (the list reports the drop below the last row).
    c->images.removeLast();
    editor->moveImage(0, 3);
    QCOMPARE(c->images[0].answer, QStringLiteral("Antwort 2"));
    QCOMPARE(c->images[1].answer, QStringLiteral("Antwort 3"));
    QCOMPARE(c->images[2].answer, QStringLiteral("Antwort 1"));

    // Export, then import into another catalog: its pictures are appended there.
    const QString exported = dir.filePath(QStringLiteral("out.json"));
    ui.files->nextAnswers << exported;
    ui.click(ui.find(QStringLiteral("exportJson")));
    // The expected message names "Tiere_und_Dinge_dalli.json", the catalog name with spaces turned
    // into underscores, not the out.json path given to the picker.
    QCOMPARE(messageText(ui), QStringLiteral("Exportiert: Tiere_und_Dinge_dalli.json"));
    auto other = std::make_shared<DalliKlickCatalog>(QStringLiteral("99"), QStringLiteral("Andere"), QDateTime());
    runTask(ui.dalli.addCatalog(other));
    ui.app->navigator().push(new DalliKlickEditorScreen(*ui.app, other->id));
    ui.settle();
    ui.files->nextAnswers << exported;
    // value(0) returns null rather than failing on an index when no import button exists.
    ui.click(ui.all(QStringLiteral("importJson")).value(0));
    QTRY_COMPARE(other->images.size(), 3); // read on a worker thread
    QCOMPARE(messageText(ui), QStringLiteral("3 Bilder importiert"));
    // Imported picture paths must start with the configured documents directory rather than the
    // temporary folder the originals were drawn in.
    QVERIFY(other->images[0].imagePath.startsWith(ui.config.documentsDir));
}

void TestDalliKlickScreens::game_wholeRoundInTheWindow() {
    Ui ui;
    QTemporaryDir dir;
    // Three buzzers give three teams, matching the three point chips checked on the result screen.
    for (int n = 1; n <= 3; ++n)
        ui.registerBuzzer(n);
    DalliKlickCatalogPtr c = pictureCatalog(dir);
    runTask(ui.dalli.addCatalog(c));
    // With the picture catalog loaded, the start button opens the picture game screen instead of
    // the question game.
    ui.game().loadDalliKlickCatalog(c);
    ui.settle();
    ui.click(ui.find(QStringLiteral("startGameButton")));
    auto* screen = top<DalliKlickGameScreen>(ui);
    QVERIFY(screen);
    ui.settle();
    DalliKlickGame& game = screen->game();
    QVERIFY(ui.app->buzzerLink().gameStarted);
    // Before anyone has buzzed, the button block offers only pause and solution.
    QCOMPARE(visibleButtons(ui.find(QStringLiteral("revealButtons"))), (QStringList{"Pause", "Auflösung"}));
    QVERIFY(ui.find(QStringLiteral("hintButton"))->isVisible());
    ui.render(QStringLiteral("dalli_game_covered"));
    // The keyboard steers it as the buttons and the slider do.
    QApplication::setActiveWindow(ui.app->window());
    auto key = [&ui](Qt::Key k) {
        QTest::keyClick(ui.app->window()->windowHandle(), k);
        ui.settle();
    };
    key(Qt::Key_Space);
    QVERIFY(game._paused);
    // Plus raises the tempo from 1.0 to 1.2 s, and Minus brings it back. The compare on _tempo
    // below confirms the round trip.
    key(Qt::Key_Plus);
    QCOMPARE(ui.find<QLabel>(QStringLiteral("tempoText"))->text(), QStringLiteral("1.2s"));
    key(Qt::Key_Minus);
    key(Qt::Key_Space);
    QVERIFY(!game._paused);
    QCOMPARE(game._tempo, 1.0);
    // After 24 000 ms at tempo 1.0 the bar is expected at 24, one tile per 1000 ms.
    ui.settle(24'000); // half of the tiles
    QCOMPARE(ui.find<QProgressBar>(QStringLiteral("revealProgress"))->value(), 24);
    // The painted picture tells assistive technology how far it is uncovered.
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(ui.find(QStringLiteral("revealPicture")));
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Bild, 24 von 48 Kacheln aufgedeckt"));
    ui.click(ui.find(QStringLiteral("hintButton")));
    QVERIFY(!ui.find(QStringLiteral("hintButton"))->isVisible());
    QVERIFY(ui.find(QStringLiteral("hintBanner"))->isVisible());
    ui.render(QStringLiteral("dalli_game_half"));

    // Buzzer number 2 is the second registered one, hence buzzers[1] for the team name below.
    ui.press(2);
    ui.settle();
    const QString team = ui.app->buzzerLink().buzzers[1]->name;
    QCOMPARE(game._pressedName, team);
    QCOMPARE(visibleButtons(ui.find(QStringLiteral("revealButtons"))), (QStringList{"Falsch", "Richtig", "Auflösung"}));
    QVERIFY(ui.find<QLabel>(QStringLiteral("revealStatusText"))->text().contains(QStringLiteral("hat gedrückt!")));
    ui.click(ui.find(QStringLiteral("rightButton")));
    ui.click(ui.find(QStringLiteral("rightButton"))); // disabled now: counts once
    QCOMPARE(game.scoreOf(team), 1);
    QVERIFY(!ui.find(QStringLiteral("rightButton"))->isEnabled());
    // Marking the answer right resolves the picture and shows the first image's answer.
    QCOMPARE(ui.find<ClampedLabel>(QStringLiteral("solutionText"))->text(), QStringLiteral("Lösung: Antwort 1"));
    // The long hint is cut to its panel's lines, the last one ending in "…".
    const QStringList hintLines = ui.find<ClampedLabel>(QStringLiteral("solutionHint"))->shownLines();
    // At most two lines but more than 20 characters: the hint is shortened, neither hidden nor
    // emptied.
    QVERIFY(hintLines.size() <= 2);
    QVERIFY(hintLines.join(u' ').size() > 20);
    QVERIFY(ui.find(QStringLiteral("solutionHint"))->isVisible());
    QCOMPARE(ui.find<QLabel>(QStringLiteral("revealStatusText"))->text(), team + QStringLiteral(" ✅ +1 Punkt"));
    ui.render(QStringLiteral("dalli_game_resolved"));

    ui.click(ui.find(QStringLiteral("nextImageButton")));
    QCOMPARE(ui.find<QLabel>(QStringLiteral("pictureNumber"))->text(), QStringLiteral("Bild 2 / 3"));
    // Pictures 2 and 3 are resolved with the solution button and give no points, so only the first
    // point counts.
    ui.click(ui.find(QStringLiteral("solutionButton")));
    ui.click(ui.find(QStringLiteral("nextImageButton")));
    ui.click(ui.find(QStringLiteral("solutionButton")));
    // On the last picture the next button turns into "Ergebnis", and clicking it opens the result
    // screen.
    QCOMPARE(ui.find<Button>(QStringLiteral("nextImageButton"))->label(), QStringLiteral("Ergebnis"));
    ui.click(ui.find(QStringLiteral("nextImageButton")));

    auto* result = top<DalliKlickResultScreen>(ui);
    QVERIFY(result);
    QCOMPARE(result->ranking().first()->name, team);
    QStringList chips;
    for (QLabel* chip : ui.all<QLabel>(QStringLiteral("pointsChip")))
        chips << chip->text();
    // Chips follow the ranking: the scoring team with 1 point, then the two others with 0.
    QCOMPARE(chips, (QStringList{"1 Pkt", "0 Pkt", "0 Pkt"}));
    QCOMPARE(ui.find<ElidedLabel>(QStringLiteral("resultsSubtitle"))->fullText(), QStringLiteral("Bilderquiz: Tiere und Dinge"));
    QCOMPARE(ui.game().history.size(), 1);
    // The history entry's catalog name carries the 🖼 prefix, while the subtitle above shows the
    // plain name.
    QCOMPARE(ui.game().history.last().catalogName, QStringLiteral("🖼 Tiere und Dinge"));
    ui.render(QStringLiteral("dalli_result"));

    // Again: the same catalog from its first picture, points at 0.
    ui.click(ui.find(QStringLiteral("playAgain")));
    // Playing again reuses the same game screen object instead of pushing a new one.
    QCOMPARE(top<DalliKlickGameScreen>(ui), screen);
    QCOMPARE(game._currentIndex, 0);
    QVERIFY(game._scores.isEmpty());
    // The way home closes the game: no timer, no armed buzzers.
    ui.click(ui.find(QStringLiteral("endGameButton")));
    // Ending the game asks for confirmation in "endRevealDialog" before the result screen offers
    // the way home.
    ui.click(ui.dialog(QStringLiteral("endRevealDialog"))->findChild<QWidget*>(QStringLiteral("Beenden")));
    ui.click(ui.find(QStringLiteral("toHome")));
    ui.settle();
    QCOMPARE(ui.app->navigator().top(), ui.app->navigator().widget(0));
    QVERIFY(!ui.app->buzzerLink().gameStarted);
    QCOMPARE(ui.game().history.size(), 1); // the second game had no points: nothing stored
}

void TestDalliKlickScreens::game_layoutsFireworkAndButtonBlock() {
    Ui ui;
    QTemporaryDir dir;
    for (int n = 1; n <= 2; ++n)
        ui.registerBuzzer(n);
    DalliKlickCatalogPtr c = pictureCatalog(dir, 2);
    // 600 and 599 lie on either side of the width threshold. At 600 and above the screen is wide
    // and shows the sidebar; below, it shows the score bar.
    for (const int width : {600, 599}) {
        // A local screen outside the navigator is built for each width and destroyed at the end of
        // each pass.
        DalliKlickGameScreen screen(*ui.app, c);
        screen.resize(width, 700);
        screen.show();
        ui.settle();
        QCOMPARE(screen.isWide(), width >= 600);
        QCOMPARE(screen.findChild<QWidget*>(QStringLiteral("revealSidebar"))->isVisible(), width >= 600);
        QCOMPARE(screen.findChild<QWidget*>(QStringLiteral("scoreBar"))->isVisible(), width < 600);
        // Buzzer 1 presses. The wide layout should start the firework in that team's row, the
        // narrow layout at a fixed point.
        ui.press(1);
        ui.settle();
        QTRY_VERIFY(screen.firework());
        const QPointF origin = screen.lastFireworkOrigin();
        if (width >= 600) {
            QWidget* row = nullptr;
            // The pressing team's row is recognised by "2px" in its style sheet; if several match,
            // the last one wins.
            for (QWidget* r : screen.findChildren<QWidget*>(QStringLiteral("revealTeamRow")))
                if (r->styleSheet().contains(QStringLiteral("2px")))
                    row = r;
            QVERIFY(row);
            // mapTo turns the row's top-left corner into the game screen's coordinates, so the
            // rectangle can be compared with the firework origin.
            const QRect rowRect(row->mapTo(&screen, QPoint()), row->size());
            QVERIFY2(rowRect.contains(origin.toPoint()), "the firework does not start at the pressing team's row");
        } else {
            // The narrow origin is 15 % of the width and 40 % of the height: 599 * 0.15 = 89.85
            // and 700 * 0.40 = 280.
            QCOMPARE(origin, QPointF(599 * 0.15, 700 * 0.40));
            QPixmap shot = screen.grab();
            shot.save(QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots/dalli_game_narrow.png")));
        }
        QCOMPARE(visibleButtons(screen.findChild<QWidget*>(QStringLiteral("revealButtons"))),
                 (QStringList{"Falsch", "Richtig", "Auflösung"}));
        // A wrong verdict puts the block back to Pause and Auflösung, and pausing then swaps Pause
        // for Weiter.
        screen.game()._markWrong();
        ui.settle();
        QCOMPARE(visibleButtons(screen.findChild<QWidget*>(QStringLiteral("revealButtons"))), (QStringList{"Pause", "Auflösung"}));
        screen.game().togglePause();
        ui.settle();
        QCOMPARE(visibleButtons(screen.findChild<QWidget*>(QStringLiteral("revealButtons"))), (QStringList{"Weiter", "Auflösung"}));
    }
}

void TestDalliKlickScreens::game_missingPicture_playsWithThePlaceholder() {
    Ui ui;
    auto c = std::make_shared<DalliKlickCatalog>(QStringLiteral("5"), QStringLiteral("Verschwunden"), QDateTime());
    // The picture path points to no existing file, so the picture cannot load.
    c->images << DalliKlickImage(QStringLiteral("1"), QStringLiteral("/nirgends/katze.png"), QStringLiteral("Katze"));
    DalliKlickGameScreen screen(*ui.app, c);
    screen.resize(1000, 700);
    screen.show();
    // 5000 ms gives the reveal time to change tiles even though the picture is missing.
    ui.settle(5000);
    auto* box = screen.findChild<RevealPictureBox*>();
    QVERIFY(box->pictureMissing());
    // The label names only the file, "katze.png", not its full path.
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("pictureMissing"))->text(), QStringLiteral("Bild fehlt: katze.png"));
    // Counts the true entries of _tiles; 43 is the count the test expects after the 5000 ms
    // settle.
    QCOMPARE(int(std::count(screen.game()._tiles.cbegin(), screen.game()._tiles.cend(), true)), 43); // the game goes on
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestDalliKlickScreens)
#include "test_dalli_klick_screens.moc"
