/*
 * Drives the catalog screens through the UI fixture: the overview with its empty state and search,
 * creating, renaming and deleting catalogs, the question list with reordering, the question
 * editor's checks and audio snippet timeline, JSON export and import through faked file dialogs,
 * and a slow import with its progress dialog. Each test builds a fresh Ui, adds catalogs to the
 * store with runTask so they exist before a screen reads them, and settles the event loop before
 * it checks labels, buttons, the message bar and the stored catalogs. File dialogs are answered
 * from ui.files->nextAnswers, which must be filled before the click, and ui.files->asked records
 * every request.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtTest>

#include "screens/import_progress.h"
#include "screens/question_editor.h"
#include "screens/questions_screen.h"
#include "services/question_exchange.h"
#include "ui_fixture.h"
#include "utils/widgets.h"

namespace {

// Stamps the catalog with the fixture clock's time and waits for the store to add it; the returned
// pointer is the object later edits show up in, which the reorder checks rely on.
QuestionCatalogPtr addCatalog(Ui& ui, const QString& id, const QString& name, QList<Question> questions = {}) {
    auto c = std::make_shared<QuestionCatalog>(id, name, ui.clock.now(), std::move(questions));
    runTask(ui.catalogs.addCatalog(c));
    return c;
}

// Sets only the text and the answers; every other field keeps its default.
Question question(const QString& text, QList<Answer> answers) {
    Question q;
    q.questionText = text;
    q.answers = std::move(answers);
    return q;
}

QStringList texts(const QList<QLabel*>& labels) {
    QStringList out;
    for (QLabel* l : labels)
        out << l->text();
    return out;
}

// On failure QVERIFY returns from this helper only, not from the calling test, which carries on.
void answerNameDialog(Ui& ui, const QString& text) {
    QWidget* dialog = ui.dialog(QStringLiteral("nameDialog"));
    QVERIFY(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    field->setText(text);
    ui.clickIn(dialog, QStringLiteral("OK"));
}

// Null once the sheet has closed, which the tests use to see whether a save was accepted.
QuestionEditorSheet* editor(Ui& ui) { return ui.find<QuestionEditorSheet>(QStringLiteral("questionEditor")); }

} // namespace

class TestCatalogScreens : public QObject {
    Q_OBJECT

private slots:
    // Multimedia messages are also silenced, since the editor tests play audio.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\nqt.multimedia.*=false")); }
    void overviewEmptyStateSearchAndCards();
    void createRenameDeleteAndLoad();
    void detailCardsAndReorder();
    void editorDefaultsAndSaving();
    void editorSnippetTimelineAndPreview();
    void importAndExportThroughTheDialogs();
    void aLongImportShowsItsProgressAndCanBeCancelled();
};

void TestCatalogScreens::overviewEmptyStateSearchAndCards() {
    Ui ui;
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    // With no catalogs only the empty state shows; the search field stays hidden.
    QVERIFY(ui.find(QStringLiteral("catalogsEmptyState"))->isVisible());
    QVERIFY(!ui.find(QStringLiteral("searchField"))->isVisible());
    ui.render(QStringLiteral("20_catalogs_empty"));

    addCatalog(ui, QStringLiteral("1"), QStringLiteral("Geografie"), {question(QStringLiteral("Q"), {{QStringLiteral("a"), true}})});
    addCatalog(ui, QStringLiteral("2"), QStringLiteral("GEOGRAFIE 2"));
    addCatalog(ui, QStringLiteral("3"), QStringLiteral("Musik"),
               {question(QStringLiteral("Q1"), {}), question(QStringLiteral("Q2"), {})});
    ui.settle();
    // Cards keep the order of adding: the singular for one question, "Noch keine Fragen" for none,
    // the plural for two.
    QCOMPARE(texts(ui.all<QLabel>(QStringLiteral("catalogCount"))), (QStringList{"1 Frage", "Noch keine Fragen", "2 Fragen"}));
    const auto plays = ui.all<QPushButton>(QStringLiteral("playCatalog"));
    QCOMPARE(plays.size(), 3);
    // Only the catalog without questions can't be played.
    QVERIFY(plays[0]->isEnabled() && !plays[1]->isEnabled() && plays[2]->isEnabled());
    ui.render(QStringLiteral("21_catalogs_overview"));

    auto* search = ui.find<QLineEdit>(QStringLiteral("searchField"));
    // Search ignores case: "geo" finds "Geografie" and "GEOGRAFIE 2" but not "Musik".
    search->setText(QStringLiteral("geo"));
    ui.settle();
    QCOMPARE(texts(ui.all<QLabel>(QStringLiteral("catalogName"))), (QStringList{"Geografie", "GEOGRAFIE 2"}));
    search->setText(QStringLiteral("xyz"));
    ui.settle();
    // A search with no hit shows noMatches; clearing the field brings back all three cards.
    QVERIFY(ui.find(QStringLiteral("noMatches"))->isVisible());
    search->clear();
    ui.settle();
    QCOMPARE(ui.all<QLabel>(QStringLiteral("catalogName")).size(), 3);
}

void TestCatalogScreens::createRenameDeleteAndLoad() {
    Ui ui;
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    ui.click(ui.find(QStringLiteral("newCatalog")));
    answerNameDialog(ui, QStringLiteral("   "));
    QVERIFY(ui.catalogs.catalogs.isEmpty()); // blank: nothing created
    ui.click(ui.find(QStringLiteral("newCatalog")));
    // The name is trimmed to "Geschichte", and the new catalog's detail screen opens at once.
    answerNameDialog(ui, QStringLiteral("  Geschichte "));
    ui.settle();
    QCOMPARE(ui.catalogs.catalogs.size(), 1);
    QCOMPARE(ui.catalogs.catalogs.first()->name, QStringLiteral("Geschichte"));
    auto* detail = qobject_cast<CatalogDetailScreen*>(ui.app->navigator().top());
    QVERIFY(detail);
    QVERIFY(!ui.find<QPushButton>(QStringLiteral("playCatalog"))->isEnabled());
    ui.render(QStringLiteral("22_catalog_detail_empty"));
    // The title gets the free width of the bar: the whole name, not its first letter.
    QCOMPARE(detail->findChild<QLabel*>(QStringLiteral("catalogTitle"))->text(), QStringLiteral("Geschichte"));

    // Rename: blanks keep the old name, blanks around a word are dropped.
    ui.click(ui.find(QStringLiteral("renameCatalog")));
    answerNameDialog(ui, QStringLiteral("  "));
    QCOMPARE(ui.catalogs.catalogs.first()->name, QStringLiteral("Geschichte"));
    ui.click(ui.find(QStringLiteral("renameCatalog")));
    answerNameDialog(ui, QStringLiteral(" Antike "));
    QCOMPARE(ui.catalogs.catalogs.first()->name, QStringLiteral("Antike"));

    // Deleted from the list while the detail screen is still on the stack.
    const QString id = ui.catalogs.catalogs.first()->id;
    ui.catalogs.catalogs.first()->questions.append(question(QStringLiteral("Wann?"), {{QStringLiteral("753"), true}}));
    runTask(ui.catalogs.updateCatalog(ui.catalogs.catalogs.first()));
    // The overview is pushed over the detail screen, so that screen stays alive while its catalog
    // is deleted.
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    ui.click(ui.all<QPushButton>(QStringLiteral("deleteCatalog")).first());
    QWidget* confirm = ui.dialog(QStringLiteral("confirmDeleteCatalog"));
    QVERIFY(confirm);
    // The confirmation names the catalog by its current name, after the rename.
    QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("\"Antike\" löschen?"));
    ui.clickIn(confirm, QStringLiteral("Löschen"));
    ui.settle();
    QVERIFY(ui.catalogs.catalogs.isEmpty());
    // isVisibleTo is checked against the detail screen itself, since the overview covers it and
    // isVisible would be false anyway.
    QVERIFY(detail->findChild<QLabel*>(QStringLiteral("catalogMissing"))->isVisibleTo(detail));
    for (const char* action : {"renameCatalog", "importJson", "exportJson", "playCatalog", "newQuestion"})
        QVERIFY2(!detail->findChild<QWidget*>(QString::fromLatin1(action))->isVisibleTo(detail), action);
    // An import into the deleted catalog writes nothing and says so.
    ui.app->navigator().pop(); // back on the detail screen of the deleted catalog
    ui.settle();
    // An unchanged count of requests shows that importJson stopped before it asked for a file.
    const qsizetype asked = ui.files->asked.size();
    detail->importJson();
    QCOMPARE(ui.files->asked.size(), asked); // no file dialog either
    QVERIFY(MessageBar::current(ui.app->window()));
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("Fehler: Katalog nicht gefunden"));
    // The import did not create the documents folder either.
    QVERIFY(!QDir(ui.config.documentsDir).exists());
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    // id is not used any further; Q_UNUSED silences the warning.
    Q_UNUSED(id);

    // Loading into the game: message, back to the lobby with the catalog bar.
    auto c = addCatalog(ui, QStringLiteral("7"), QStringLiteral("Erdkunde"),
                        {question(QStringLiteral("Q"), {{QStringLiteral("a"), true}}), question(QStringLiteral("R"), {})});
    ui.settle();
    // Playing from the overview loads the catalog into the game and goes back to the lobby, so
    // only one screen is left on the stack.
    ui.click(ui.all<QPushButton>(QStringLiteral("playCatalog")).first());
    QCOMPARE(ui.app->navigator().count(), 1);
    QCOMPARE(ui.game().catalogName, QStringLiteral("Erdkunde"));
    // The count covers both questions, including the one without answers.
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("\"Erdkunde\" geladen — 2 Fragen"));
    QVERIFY(ui.find(QStringLiteral("questionCatalogBar"))->isVisible());
}

void TestCatalogScreens::detailCardsAndReorder() {
    Ui ui;
    // A question with answers but none marked right gets an orange (#FF9800) subtitle.
    Question none = question(QStringLiteral("Zwei Antworten, keine richtig"), {{QStringLiteral("a"), false}, {QStringLiteral("b"), false}});
    Question mc = question(QStringLiteral("Drei richtig"), {{QStringLiteral("a"), true}, {QStringLiteral("b"), true}, {QStringLiteral("c"), true}});
    mc.explanation = QStringLiteral("Weil.");
    mc.audioPath = QStringLiteral("/m.mp3");
    Question third = question(QStringLiteral("Dritte"), {{QStringLiteral("x"), true}});
    auto c = addCatalog(ui, QStringLiteral("1"), QStringLiteral("K"), {none, mc, third});
    // The detail screen is built for id "1" and pushed directly, without the overview.
    auto* detail = new CatalogDetailScreen(*ui.app, QStringLiteral("1"));
    ui.app->navigator().push(detail);
    ui.settle();
    const auto subtitles = ui.all<QLabel>(QStringLiteral("questionSubtitle"));
    QCOMPARE(subtitles[0]->text(), QStringLiteral("2 Antworten · 0 richtig"));
    QVERIFY(subtitles[0]->styleSheet().contains(QStringLiteral("#FF9800")));
    // Only the question with three right answers has more than one, so there is one mcBadge.
    QCOMPARE(ui.all<QLabel>(QStringLiteral("mcBadge")).size(), 1);
    ui.render(QStringLiteral("23_catalog_detail"));

    // Drag the first of three to the end: 2, 3, 1.
    auto* list = ui.find<QListWidget>(QStringLiteral("questionList"));
    // Qt's moveRow takes the insert position before the move, so 3, the row count, puts row 0
    // after the last row; the catalog's questions follow the list.
    QVERIFY(list->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    ui.settle();
    QCOMPARE(c->questions[0].questionText, QStringLiteral("Drei richtig"));
    QCOMPARE(c->questions[1].questionText, QStringLiteral("Dritte"));
    QCOMPARE(c->questions[2].questionText, QStringLiteral("Zwei Antworten, keine richtig"));
    // moveQuestion takes indices in the current order: from 2, the former first question, to 0.
    detail->moveQuestion(2, 0); // and back up to the front
    QCOMPARE(c->questions[0].questionText, QStringLiteral("Zwei Antworten, keine richtig"));

    // The first delete button removes the first question, which leaves 2 of 3.
    ui.click(ui.all<QPushButton>(QStringLiteral("deleteQuestion")).first());
    QCOMPARE(c->questions.size(), 2);
}

void TestCatalogScreens::editorDefaultsAndSaving() {
    Ui ui;
    auto c = addCatalog(ui, QStringLiteral("1"), QStringLiteral("K"));
    auto* detail = new CatalogDetailScreen(*ui.app, QStringLiteral("1"));
    ui.app->navigator().push(detail);
    ui.settle();
    ui.click(ui.find(QStringLiteral("newQuestion")));
    QuestionEditorSheet* sheet = editor(ui);
    QVERIFY(sheet);
    QCOMPARE(sheet->sheetFraction(), 0.92);
    // A new question starts with four answer rows and only the first one marked right.
    QCOMPARE(sheet->answers().size(), 4);
    QVERIFY(sheet->answers()[0].isCorrect && !sheet->answers()[1].isCorrect);

    // No text: refused.
    sheet->_save();
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("Bitte eine Frage eingeben"));
    auto* field = sheet->findChild<QPlainTextEdit*>(QStringLiteral("questionField"));
    field->setPlainText(QStringLiteral("  Wie heißt das?  "));
    // First and third filled and wrong, the second blank and marked: refused.
    sheet->_toggleCorrect(0);
    sheet->_toggleCorrect(1);
    const auto fields = sheet->findChildren<QLineEdit*>(QStringLiteral("answerField"));
    QTest::keyClicks(fields[0], QStringLiteral("Eins"));
    QTest::keyClicks(fields[2], QStringLiteral("Drei"));
    sheet->_save();
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("Bitte mindestens eine richtige Antwort markieren"));
    // A refused save keeps the sheet open.
    QVERIFY(editor(ui));

    // A seventh answer carries "A" again.
    sheet->addAnswer();
    sheet->addAnswer();
    sheet->addAnswer();
    QCOMPARE(sheet->answers().size(), 7);
    QCOMPARE(sheet->findChildren<QLineEdit*>(QStringLiteral("answerField")).last()->placeholderText(), QStringLiteral("Antwort A"));
    ui.render(QStringLiteral("24_editor_new_question"));

    // With "Drei" marked right the save goes through; an explanation of only spaces is stored as
    // absent.
    sheet->_toggleCorrect(2);
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("explanationField"))->setPlainText(QStringLiteral("   "));
    sheet->_save();
    ui.settle();
    QVERIFY(!editor(ui));
    QCOMPARE(c->questions.size(), 1);
    const Question& q = c->questions.first();
    QCOMPARE(q.questionText, QStringLiteral("Wie heißt das?"));
    // The three blank rows are dropped and the text is trimmed: "Eins" (wrong) and "Drei" (right)
    // stay in their order.
    QCOMPARE(q.answers, (QList<Answer>{{QStringLiteral("Eins"), false}, {QStringLiteral("Drei"), true}}));
    QVERIFY(!q.explanation); // blanks: absent

    // Text and four blank answers: a question with no answers.
    ui.click(ui.find(QStringLiteral("newQuestion")));
    editor(ui)->findChild<QPlainTextEdit*>(QStringLiteral("questionField"))->setPlainText(QStringLiteral("Schätzfrage"));
    editor(ui)->_save();
    ui.settle();
    QCOMPARE(c->questions.size(), 2);
    QVERIFY(c->questions.last().answers.isEmpty());

    // Editing replaces in place; cancelling changes nothing.
    detail->openEditor(0);
    ui.settle();
    QCOMPARE(editor(ui)->findChild<QLabel*>(QStringLiteral("editorTitle"))->text(), QStringLiteral("Frage bearbeiten"));
    editor(ui)->cancel();
    ui.settle();
    QCOMPARE(c->questions.first().questionText, QStringLiteral("Wie heißt das?"));
}

void TestCatalogScreens::editorSnippetTimelineAndPreview() {
    Ui ui;
    Question music = question(QStringLiteral("Welches Lied?"), {{QStringLiteral("Das"), true}});
    // The stored snippet runs from 12.5 s to 20 s of the file.
    music.audioPath = QStringLiteral("/musik/lied.mp3");
    music.audioStartSec = 12.5;
    music.audioEndSec = 20.0;
    music.imagePath = QStringLiteral("asset:assets/images/logo.png");
    addCatalog(ui, QStringLiteral("1"), QStringLiteral("K"), {music});
    auto* detail = new CatalogDetailScreen(*ui.app, QStringLiteral("1"));
    ui.app->navigator().push(detail);
    ui.settle();
    detail->openEditor(0);
    ui.settle();
    QuestionEditorSheet* sheet = editor(ui);
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("audioFileName"))->text(), QStringLiteral("lied.mp3"));
    QVERIFY(!sheet->timeline()->isVisible()); // the duration is not known yet
    runTask(sheet->loadDuration());           // the fake player reports 60 s
    ui.settle();
    SnippetTimeline* t = sheet->timeline();
    QVERIFY(t->isVisible());
    QCOMPARE(t->duration, 60.0);
    QCOMPARE(t->end, 20.0); // a stored end is kept
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("startLabel"))->text(), QStringLiteral("Start: 12.5s"));
    // The length is end minus start: 20 - 12.5 = 7.5 s.
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("lengthLabel"))->text(), QStringLiteral("Länge: 7.5s"));
    ui.render(QStringLiteral("25_editor_music_question"));

    // Midway between the handles, with the playhead farther away: the start moves.
    t->playhead = 59;
    // The grab point is 16.25 s, 3.75 s from each handle; with the playhead far away at 59 s, the
    // start handle is taken.
    t->beginDrag((t->secToX(12.5) + t->secToX(20)) / 2);
    QCOMPARE(t->dragTarget(), std::optional(_TimelineDragTarget::start));
    t->dragTo(t->secToX(40)); // past the end: stops 0.1 s before it
    QCOMPARE(t->start, 19.9);
    t->endDrag();
    t->playhead = 0;
    // Grabbing at 50 s is 30 s from the end handle at 20 s and 30.1 s from the start at 19.9 s, so
    // the end handle moves.
    t->beginDrag(t->secToX(50));
    QCOMPARE(t->dragTarget(), std::optional(_TimelineDragTarget::end));
    t->dragTo(t->secToX(10)); // end before the start: clamped 0.1 s after it
    QCOMPARE(t->end, 20.0);
    t->endDrag();

    // Preview: starts at the start, stops when the player reaches the end.
    t->start = 12.5;
    t->end = 20.0;
    runTask(sheet->_togglePreview());
    QVERIFY(sheet->previewing());
    FakeAudioPlayer* preview = ui.players.last();
    // Seeks are in milliseconds: 12.5 s becomes 12500.
    QVERIFY(preview->calls.contains(QStringLiteral("seek:12500")));
    // At 19999 ms the preview still runs and the playhead reads 19.999 s; at 20000 ms, the end, it
    // stops and stop is the player's last call.
    preview->playTo(19999);
    QVERIFY(sheet->previewing());
    QCOMPARE(t->playhead, 19.999);
    preview->playTo(20000);
    QVERIFY(!sheet->previewing());
    QCOMPARE(preview->calls.last(), QStringLiteral("stop"));

    // Another file resets start, end and duration; an asset path has no remove button.
    ui.files->nextAnswers << QStringLiteral("/musik/anderes.mp3");
    sheet->pickAudio();
    ui.settle();
    QCOMPARE(t->duration, 0.0);
    QCOMPARE(t->end, 0.0);
    QVERIFY(!t->isVisible());
    QVERIFY(sheet->findChild<QWidget*>(QStringLiteral("removeAudio")));
    sheet->cancel();
    ui.settle();
}

void TestCatalogScreens::importAndExportThroughTheDialogs() {
    Ui ui;
    QTemporaryDir media;
    // Writes the bytes into the temporary folder and returns the file's full path.
    auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        QFile f(media.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    QList<Question> questions;
    // Twelve questions; the first three get picture files whose names contain a space.
    for (int i = 0; i < 12; ++i) {
        Question q = question(QStringLiteral("Frage %1").arg(i + 1), {{QStringLiteral("ja"), true}});
        if (i < 3)
            q.imagePath = writeFile(QStringLiteral("bild %1.png").arg(i), "png" + QByteArray::number(i));
        questions << q;
    }
    addCatalog(ui, QStringLiteral("1"), QStringLiteral("Quiz Nr. 1 (Teil 2)"), questions);
    auto* detail = new CatalogDetailScreen(*ui.app, QStringLiteral("1"));
    ui.app->navigator().push(detail);
    ui.settle();

    const QString exported = media.filePath(QStringLiteral("export.json"));
    ui.files->nextAnswers << exported;
    ui.click(ui.find(QStringLiteral("exportJson")));
    // The proposed file name comes from the catalog name: "Quiz Nr. 1 (Teil 2)" becomes
    // "Quiz_Nr_1_Teil_2.json", with spaces turned into underscores and the dot and brackets
    // dropped.
    QCOMPARE(ui.files->asked.last(), QStringLiteral("save:Fragen exportieren:Quiz_Nr_1_Teil_2.json"));
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("Exportiert: Quiz_Nr_1_Teil_2.json"));
    QVERIFY(QFileInfo(exported).size() > 0);

    // Into another catalog of 20 questions: exactly the 12, their pictures in the documents folder.
    QList<Question> twenty;
    for (int i = 0; i < 20; ++i)
        twenty << question(QStringLiteral("Alt %1").arg(i), {});
    // The 20 old questions are replaced, so exactly the 12 imported ones remain.
    auto target = addCatalog(ui, QStringLiteral("2"), QStringLiteral("Ziel"), twenty);
    auto* other = new CatalogDetailScreen(*ui.app, QStringLiteral("2"));
    ui.app->navigator().push(other);
    ui.settle();
    ui.files->nextAnswers << exported;
    // The ternary passes the second catalog's import button only when a catalogDetailScreen is
    // found, and null otherwise.
    ui.click(ui.find<QWidget>(QStringLiteral("catalogDetailScreen")) ? other->findChild<QWidget*>(QStringLiteral("importJson")) : nullptr);
    // QTRY_COMPARE keeps the event loop running until the worker thread's result has been applied.
    QTRY_COMPARE(target->questions.size(), 12); // read on a worker thread
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("12 Fragen importiert, 3 Bilder"));
    // Pictures are copied into images under the documents folder, and the space in "bild 0.png"
    // becomes an underscore.
    QCOMPARE(*target->questions.first().imagePath, QDir(ui.config.documentsDir).filePath(QStringLiteral("images/bild_0.png")));

    // A broken file: "Fehler: " and the catalog keeps its questions.
    const QString broken = writeFile(QStringLiteral("kaputt.json"), "{\"kein\": \"Array\"}");
    ui.files->nextAnswers << broken;
    ui.click(other->findChild<QWidget*>(QStringLiteral("importJson")));
    QTRY_VERIFY(MessageBar::current(ui.app->window())->text().startsWith(QStringLiteral("Fehler: ")));
    QCOMPARE(target->questions.size(), 12);

    // As a new catalog from the overview: the name proposed from the file name.
    const QString geschichte = media.filePath(QStringLiteral("Geschichte.json"));
    // The same export under another name, so the proposed catalog name is the base name
    // "Geschichte".
    QFile::copy(exported, geschichte);
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    ui.files->nextAnswers << geschichte;
    // Importing from the overview reads the file, then asks for the new catalog's name in the name
    // dialog.
    ui.click(ui.find(QStringLiteral("importCatalog")));
    QTRY_VERIFY(ui.dialog(QStringLiteral("nameDialog")));
    QWidget* dialog = ui.dialog(QStringLiteral("nameDialog"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->text(), QStringLiteral("Geschichte"));
    ui.clickIn(dialog, QStringLiteral("OK"));
    ui.settle();
    QCOMPARE(ui.catalogs.catalogs.last()->name, QStringLiteral("Geschichte"));
    QCOMPARE(ui.catalogs.catalogs.last()->questions.size(), 12);
    QCOMPARE(MessageBar::current(ui.app->window())->text(), QStringLiteral("12 Fragen in \"Geschichte\" importiert"));
}

// An import that takes its time runs beside the window: after a moment a dialog counts the
// questions read, and "Abbrechen" stops it.
void TestCatalogScreens::aLongImportShowsItsProgressAndCanBeCancelled() {
    Ui ui;
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    // Atomic, because the work function sets it on the import's own thread.
    std::atomic<bool> stopped = false;
    // Reports 1000 questions but counts only the first 40 as done, so the label stays at "40 von
    // 1000"; each step sleeps 10 ms, and seeing the cancel flag sets stopped and throws
    // ImportCancelled.
    const std::function<void(media::ImportProgress&)> work = [&stopped](media::ImportProgress& progress) {
        progress.total = 1000;
        for (int i = 0; i < 1000; ++i) {
            if (progress.cancelled) {
                stopped = true;
                throw media::ImportCancelled();
            }
            if (i < 40)
                ++progress.done;
            QThread::msleep(10);
        }
    };
    auto running = importWithProgress(ui.screen(), QStringLiteral("Fragen werden importiert"), work);
    QVERIFY(!ui.dialog(QStringLiteral("importProgress"))); // no flash for a quick import
    // QTRY polls the event loop, by default for up to five seconds, until the delayed dialog
    // shows.
    QTRY_VERIFY(ui.dialog(QStringLiteral("importProgress")));
    QWidget* dialog = ui.dialog(QStringLiteral("importProgress"));
    QTRY_COMPARE(dialog->findChild<QLabel*>(QStringLiteral("importProgressText"))->text(), QStringLiteral("40 von 1000"));
    QCOMPARE(dialog->findChild<QProgressBar*>(QStringLiteral("importProgressBar"))->maximum(), 1000);
    ui.render(QStringLiteral("import_progress"));
    ui.clickIn(dialog, QStringLiteral("Abbrechen"));
    // After "Abbrechen" the task finishes, the worker has seen the flag, and runTask gives false
    // for the cancelled import.
    QTRY_VERIFY(running.isReady());
    QVERIFY(stopped);
    QCOMPARE(runTask(std::move(running)), false);
    // The progress dialog closes once the cancelled import is over.
    QTRY_VERIFY(!ui.dialog(QStringLiteral("importProgress")));
}

QTEST_MAIN(TestCatalogScreens)
#include "test_catalog_screens.moc"
