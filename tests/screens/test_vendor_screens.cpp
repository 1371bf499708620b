// The screens that talk to the vendor's servers and to a buzzer's update server, clicked in
// the real window against the loopback stand-in.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/klingora_app.h"
#include "screens/ai_catalog_screen.h"
#include "screens/catalog_library_screen.h"
#include "screens/ota_screen.h"
#include "screens/update_banner.h"
#include "ui_fixture.h"
#include "utils/widgets.h"
#include "vendor_sim.h"

namespace {

// Drives the catalog library, the catalog generator, the firmware upload screen and the update
// banner in the app's window. Each test starts a VendorSim with chosen Options and points a Ui
// fixture's AppConfig at its servers through pointedAt. Screens are reached by button clicks or
// navigator routes, and top<T> casts the navigator's top widget to the screen type, so QTRY_*
// checks can poll its state while replies arrive. Results are read from labels found by object
// name, from the message bar via messageText, from the fixture's catalog stores, and from what the
// simulator last received. The lambda holds sim by reference, so it may only run while that
// VendorSim lives; a Ui built without it keeps its default hosts.
auto pointedAt(const VendorSim& sim) {
    return [&sim](AppConfig& c) {
        c.catalogServer = sim.catalogServer();
        c.apiServer = sim.apiServer();
        c.webServer = sim.webServer();
        c.otaHost = sim.otaHost();
    };
}

// Returns the texts of the given labels in list order, hidden labels included.
QStringList texts(const QList<QLabel*>& labels) {
    QStringList out;
    for (QLabel* l : labels)
        out << l->text();
    return out;
}

// A hidden bar counts as no message, so an old bar that is no longer shown doesn't leak into later
// checks.
QString messageText(Ui& ui) {
    QLabel* bar = MessageBar::current(ui.app->window());
    return bar && bar->isVisible() ? bar->text() : QString();
}

// Matches cards on their entryId property and returns null if none matches. Callers that chain
// findChild on the result rely on the card being present.
QWidget* cardOf(Ui& ui, const QString& entryId) {
    for (QWidget* card : ui.all(QStringLiteral("libraryEntryCard"))) {
        if (card->property("entryId").toString() == entryId)
            return card;
    }
    return nullptr;
}

// Returns the path even when the file could not be opened, so a failed write only shows up later
// as a missing file.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// qobject_cast gives null when the widget on top is of another type.
template <typename T>
T* top(Ui& ui) {
    return qobject_cast<T*>(ui.app->navigator().top());
}

} // namespace

// Each slot makes its own VendorSim and Ui, so neither servers nor catalog stores carry over
// between tests.
class TestVendorScreens : public QObject {
    Q_OBJECT

private slots:
    void library_listsGroupsSearchesAndDownloadsTwoAtOnce();
    void library_badIndexAndBadDownloads();
    void library_pictureMode();
    void generator_formPreviewSave();
    void generator_errorsStayInTheForm_data();
    void generator_errorsStayInTheForm();
    void ota_uploadsToTheSimulatedBuzzer();
    void ota_withoutBuzzer_andFailures();
    void ota_closingDuringAnUpload_touchesNoClosedScreen();
    void banner_showsOnceAndIsDismissed();
};

void TestVendorScreens::library_listsGroupsSearchesAndDownloadsTwoAtOnce() {
    VendorSim::Options options;
    options.downloadDelayMs = 600; // long enough to start the second while the first runs
    VendorSim sim(options);
    QVERIFY(sim.start());
    // The Ui is declared after sim, so it is destroyed first and its config never outlives the
    // servers it points at.
    Ui ui(pointedAt(sim));
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    ui.click(ui.find(QStringLiteral("openLibrary")));
    auto* screen = top<CatalogLibraryScreen>(ui);
    QVERIFY(screen);
    // QTRY_VERIFY spins the event loop until the index has loaded, up to Qt Test's default
    // timeout.
    QTRY_VERIFY(!screen->isLoading());
    ui.settle();
    QVERIFY(!screen->error());
    QCOMPARE(texts(ui.all<QLabel>(QStringLiteral("libraryGroupHeader"))),
             (QStringList{"Geografie", "Geschichte", "Musik", "Allgemein"}));
    QVERIFY(!cardOf(ui, QStringLiteral("himmel-wasser"))); // a picture catalog: not in this mode
    // The entry without category, language and difficulty: "Allgemein", DE, no badge.
    QWidget* mixed = cardOf(ui, QStringLiteral("bunt-gemischt"));
    QVERIFY(mixed);
    QVERIFY(!mixed->findChild<QLabel*>(QStringLiteral("difficultyBadge")));
    QCOMPARE(mixed->findChild<QLabel*>(QStringLiteral("entryLanguageText"))->text(), QStringLiteral("DE"));
    QWidget* rivers = cardOf(ui, QStringLiteral("fluesse-gebirge"));
    QVERIFY(rivers->findChild<QLabel*>(QStringLiteral("difficultyBadge"))->styleSheet().contains(QStringLiteral("rgba(255,152,0,1")));
    // Five entries show as "5 Einträge".
    QCOMPARE(rivers->findChild<QLabel*>(QStringLiteral("entryCountText"))->text(), QStringLiteral("5 Einträge"));
    ui.render(QStringLiteral("library_questions"));

    auto* search = ui.find<QLineEdit>(QStringLiteral("librarySearch"));
    search->setText(QStringLiteral("ges"));
    ui.settle();
    QCOMPARE(texts(ui.all<QLabel>(QStringLiteral("libraryGroupHeader"))), QStringList{"Geschichte"});
    search->setText(QStringLiteral("Quantenphysik"));
    ui.settle();
    QCOMPARE(ui.find<QLabel>(QStringLiteral("libraryEmpty"))->text(), QStringLiteral("Keine Treffer für \"Quantenphysik\""));
    // Clearing the search brings every card back, so cardOf below can find the entries again.
    search->clear();
    ui.settle();

    // Two entries at once; the first one's button gives way to a progress circle.
    ui.click(cardOf(ui, QStringLiteral("musik-erkennen"))->findChild<QWidget*>(QStringLiteral("downloadButton")));
    QVERIFY(cardOf(ui, QStringLiteral("musik-erkennen"))->findChild<QWidget*>(QStringLiteral("downloadSpinner")));
    QVERIFY(!cardOf(ui, QStringLiteral("musik-erkennen"))->findChild<QWidget*>(QStringLiteral("downloadButton")));
    ui.click(cardOf(ui, QStringLiteral("antike"))->findChild<QWidget*>(QStringLiteral("downloadButton")));
    // The 600 ms delay keeps the first download running while the second starts, so downloading()
    // holds both.
    QCOMPARE(screen->downloading().size(), 2);
    QTRY_COMPARE(ui.catalogs.catalogs.size(), 2);
    QTRY_VERIFY(screen->downloading().isEmpty());
    ui.settle();
    // The two downloads may finish in either order, so the names are sorted and the music catalog
    // is picked by name below.
    QStringList names{ui.catalogs.catalogs[0]->name, ui.catalogs.catalogs[1]->name};
    names.sort();
    QCOMPARE(names, (QStringList{"Antike Welten", "Musik erkennen"}));
    QVERIFY(messageText(ui).endsWith(QStringLiteral("\" erfolgreich importiert")));
    const auto music = ui.catalogs.catalogs[0]->name == QLatin1String("Musik erkennen") ? ui.catalogs.catalogs[0] : ui.catalogs.catalogs[1];
    QVERIFY(music->questions[0].isMusicQuestion());
    // audioPath is dereferenced because the first question is a music question; the file the
    // import wrote must be larger than 100,000 bytes.
    QVERIFY(QFileInfo(*music->questions[0].audioPath).size() > 100'000);

    // The same entry again: a further catalog of that name with an id of its own.
    ui.click(cardOf(ui, QStringLiteral("antike"))->findChild<QWidget*>(QStringLiteral("downloadButton")));
    QTRY_COMPARE(ui.catalogs.catalogs.size(), 3);
    QSet<QString> ids;
    for (const auto& c : ui.catalogs.catalogs)
        ids << c->id;
    // Three distinct ids show that importing antike a second time added a catalog instead of
    // replacing the first.
    QCOMPARE(ids.size(), 3);
}

void TestVendorScreens::library_badIndexAndBadDownloads() {
    VendorSim::Options options;
    // An index of the wrong type must end in the error state rather than an empty list.
    options.index = VendorSim::IndexMode::WrongType;
    options.brokenDownloads = true;
    VendorSim sim(options);
    QVERIFY(sim.start());
    Ui ui(pointedAt(sim));
    ui.app->navigator().pushNamed(QStringLiteral("/library"));
    auto* screen = top<CatalogLibraryScreen>(ui);
    QTRY_VERIFY(!screen->isLoading());
    QVERIFY(screen->error());
    QVERIFY(ui.find(QStringLiteral("libraryError"))->isVisible());
    ui.render(QStringLiteral("library_error"));

    sim.options().index = VendorSim::IndexMode::Normal;
    sim.options().brokenDownloads = true;
    // The stand-in built its files at start; a fresh one serves the corrected index.
    VendorSim fixed(sim.options());
    QVERIFY(fixed.start());
    // Popping and pushing the route again builds a new screen, which loads from the corrected
    // server.
    ui.app->navigator().pop();
    ui.settle();
    ui.config.catalogServer = fixed.catalogServer(); // read by the screen when it loads
    ui.app->navigator().pushNamed(QStringLiteral("/library"));
    screen = top<CatalogLibraryScreen>(ui);
    QTRY_VERIFY(!screen->isLoading());
    ui.settle();
    QVERIFY(!screen->error());

    // Each broken entry must end in a message with this start and import nothing. Only the missing
    // file has a fixed full text.
    const QList<QPair<QString, QString>> broken{
        {QStringLiteral("kaputt-fehlt.json"), QStringLiteral("Fehler: Exception: Download fehlgeschlagen")},
        {QStringLiteral("kaputt-abgeschnitten.json"), QStringLiteral("Fehler: ")},
        {QStringLiteral("kaputt-wartung.json"), QStringLiteral("Fehler: ")}};
    for (const auto& [id, message] : broken) {
        ui.click(cardOf(ui, id)->findChild<QWidget*>(QStringLiteral("downloadButton")));
        // Waiting for downloading() to empty before the next click keeps each message tied to its
        // own entry.
        QTRY_VERIFY(screen->downloading().isEmpty());
        ui.settle();
        QVERIFY2(messageText(ui).startsWith(message), qPrintable(messageText(ui)));
        QCOMPARE(ui.catalogs.catalogs.size(), 0);
    }
    ui.render(QStringLiteral("library_download_failed"));
}

void TestVendorScreens::library_pictureMode() {
    VendorSim sim({});
    QVERIFY(sim.start());
    Ui ui(pointedAt(sim));
    ui.app->navigator().pushNamed(QStringLiteral("/dalli-library"));
    auto* screen = top<CatalogLibraryScreen>(ui);
    QTRY_VERIFY(!screen->isLoading());
    ui.settle();
    // Picture mode lists only the two picture catalogs; the question catalogs such as antike are
    // left out.
    QCOMPARE(ui.all(QStringLiteral("libraryEntryCard")).size(), 2);
    QVERIFY(!cardOf(ui, QStringLiteral("antike")));
    // "Profi" is none of the three known difficulties: grey.
    QVERIFY(cardOf(ui, QStringLiteral("himmel-wasser"))
                ->findChild<QLabel*>(QStringLiteral("difficultyBadge"))
                ->styleSheet()
                .contains(QStringLiteral("rgba(158,158,158,1")));
    ui.render(QStringLiteral("library_pictures"));
    ui.click(cardOf(ui, QStringLiteral("formen-dinge"))->findChild<QWidget*>(QStringLiteral("downloadButton")));
    // Picture catalogs are stored in ui.dalli, not in ui.catalogs.
    QTRY_COMPARE(ui.dalli.catalogs.size(), 1);
    QCOMPARE(ui.dalli.catalogs[0]->name, QStringLiteral("Formen und Dinge"));
    QCOMPARE(ui.dalli.catalogs[0]->images.size(), 5);
    // QTRY is used because the success message may appear after the catalog is stored.
    QTRY_COMPARE(messageText(ui), QStringLiteral("\"Formen und Dinge\" erfolgreich importiert"));
}

void TestVendorScreens::generator_formPreviewSave() {
    VendorSim sim({});
    QVERIFY(sim.start());
    Ui ui(pointedAt(sim));
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    ui.click(ui.find(QStringLiteral("aiAssistant")));
    auto* screen = top<AiCatalogScreen>(ui);
    QVERIFY(screen);
    ui.click(ui.find(QStringLiteral("aiGenerate")));
    // An empty topic is refused before any request is sent, so the state stays idle.
    QCOMPARE(messageText(ui), QStringLiteral("Bitte ein Thema eingeben"));
    QCOMPARE(screen->state(), _AiState::idle);

    // The topic has padding on both sides; the prompt and the suggested name both use it trimmed.
    ui.find<QLineEdit>(QStringLiteral("aiTopic"))->setText(QStringLiteral("  Käse aus Europa "));
    ui.click(ui.find(QStringLiteral("count_5")));
    ui.click(ui.find(QStringLiteral("difficulty_Schwer")));
    ui.click(ui.find(QStringLiteral("aiMultipleChoice")));
    ui.render(QStringLiteral("generator_form"));
    ui.click(ui.find(QStringLiteral("aiGenerate")));
    // The switch to loading happens during the click itself. The spinner replaces the generate
    // button until a reply arrives.
    QCOMPARE(screen->state(), _AiState::loading);
    QVERIFY(ui.find(QStringLiteral("aiLoading"))->isVisible());
    QVERIFY(!ui.find(QStringLiteral("aiGenerate"))->isVisible());
    QTRY_COMPARE(screen->state(), _AiState::preview);
    ui.settle(); // new cards are shown on the next turn of the event loop
    // The body the simulator received is parsed. Its prompt begins with count 5, the trimmed topic
    // and Schwer, followed by the question-type line set by the aiMultipleChoice click.
    const Json sent = Json::parse(sim.lastGenerateBody().toStdString());
    QVERIFY(QString::fromStdString(sent["prompt"].get<std::string>())
                .startsWith(QStringLiteral("Erstelle 5 Quiz-Fragen zum Thema \"Käse aus Europa\".\nSchwierigkeitsgrad: Schwer.\n"
                                           "Nur Einfachwahl-Fragen")));
    QCOMPARE(ui.find<QLineEdit>(QStringLiteral("aiName"))->text(), QStringLiteral("Käse aus Europa"));
    QCOMPARE(ui.all(QStringLiteral("aiPreviewCard")).size(), 5);
    // Preview questions are numbered from 1.
    QVERIFY(ui.all<QLabel>(QStringLiteral("aiPreviewQuestion")).first()->text().startsWith(QStringLiteral("1. Käse aus Europa")));
    ui.render(QStringLiteral("generator_preview"));

    // "Neu generieren" keeps the inputs; the next answer replaces the preview.
    ui.click(ui.find(QStringLiteral("aiRegenerate")));
    // Regenerating goes back to idle with an empty preview but keeps the request, so the count is
    // still 5.
    QCOMPARE(screen->state(), _AiState::idle);
    QVERIFY(screen->preview().isEmpty());
    QCOMPARE(screen->request().count, 5);
    ui.click(ui.find(QStringLiteral("aiGenerate")));
    QTRY_COMPARE(screen->state(), _AiState::preview);
    // A name of spaces only counts as empty on save.
    ui.find<QLineEdit>(QStringLiteral("aiName"))->setText(QStringLiteral("   "));
    ui.click(ui.find(QStringLiteral("aiSave")));
    QCOMPARE(ui.catalogs.catalogs.size(), 1);
    QCOMPARE(ui.catalogs.catalogs[0]->name, QStringLiteral("Käse aus Europa")); // empty name: the trimmed topic
    QCOMPARE(ui.catalogs.catalogs[0]->questions.size(), 5);
    // Saving pops back to the questions screen and reports the name with the question count.
    QCOMPARE(ui.app->navigator().top()->objectName(), QStringLiteral("questionsScreen"));
    QCOMPARE(messageText(ui), QStringLiteral("\"Käse aus Europa\" gespeichert (5 Fragen)"));
}

// Each row pairs a failure mode with the start of the expected error text. The not-json row's
// start is empty, so that case only demands some non-empty text.
void TestVendorScreens::generator_errorsStayInTheForm_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("refused") << int(VendorSim::GenerateMode::Refuse)
                             << "Exception: Tageslimit erreicht, bitte morgen wieder versuchen.";
    QTest::newRow("refused without message") << int(VendorSim::GenerateMode::RefuseBare) << "Exception: Fehler beim Generieren";
    QTest::newRow("object instead of array") << int(VendorSim::GenerateMode::Object) << "Die Antwort muss eine Liste";
    QTest::newRow("not json") << int(VendorSim::GenerateMode::NotJson) << "";
}

void TestVendorScreens::generator_errorsStayInTheForm() {
    QFETCH(int, mode);
    QFETCH(QString, errorStart);
    VendorSim::Options options;
    options.generate = VendorSim::GenerateMode(mode);
    VendorSim sim(options);
    QVERIFY(sim.start());
    Ui ui(pointedAt(sim));
    ui.app->navigator().pushNamed(QStringLiteral("/ai"));
    auto* screen = top<AiCatalogScreen>(ui);
    ui.find<QLineEdit>(QStringLiteral("aiTopic"))->setText(QStringLiteral("Käse"));
    ui.click(ui.find(QStringLiteral("aiGenerate")));
    // Every failure mode must end in the error state, whatever the cause.
    QTRY_COMPARE(screen->state(), _AiState::error);
    auto* box = ui.find<QLabel>(QStringLiteral("aiError"));
    QVERIFY(box->isVisible());
    QVERIFY2(box->text().startsWith(errorStart) && !box->text().isEmpty(), qPrintable(box->text()));
    // The form stays usable: the generate button is back and the topic is kept.
    QVERIFY(ui.find(QStringLiteral("aiGenerate"))->isVisible());
    QCOMPARE(ui.find<QLineEdit>(QStringLiteral("aiTopic"))->text(), QStringLiteral("Käse"));
    QCOMPARE(ui.catalogs.catalogs.size(), 0);
    if (mode == int(VendorSim::GenerateMode::Refuse))
        ui.render(QStringLiteral("generator_error"));
    // The service answers again: the same form goes on to the preview.
    sim.options().generate = VendorSim::GenerateMode::Fence;
    ui.click(ui.find(QStringLiteral("aiGenerate")));
    QTRY_COMPARE(screen->state(), _AiState::preview);
    QCOMPARE(screen->preview().size(), 10);
}

void TestVendorScreens::ota_uploadsToTheSimulatedBuzzer() {
    VendorSim sim({});
    QVERIFY(sim.start());
    Ui ui(pointedAt(sim));
    QTemporaryDir dir;
    // 1536 bytes is 1536 / 1024 = 1.5 KB, which is the size label the ready step shows.
    const QByteArray firmware(1536, 'f');
    const QString path = writeFile(dir, QStringLiteral("Pultara_firmware_v2.1.bin"), firmware);

    ui.app->navigator().pushNamed(QStringLiteral("/settings"));
    ui.settle();
    ui.click(ui.find(QStringLiteral("firmwareUpdateButton")));
    auto* screen = top<OtaScreen>(ui);
    QVERIFY(screen);
    // Reachability is checked when the screen opens; QTRY waits until the check ends with the host
    // reachable.
    QTRY_VERIFY(screen->isReachable() && !screen->isChecking());
    QCOMPARE(ui.find<QLabel>(QStringLiteral("otaConnectionTitle"))->text(),
             QStringLiteral("Buzzer erreichbar (") + sim.otaHost() + u')');
    QVERIFY(ui.find(QStringLiteral("otaPick"))->isEnabled());
    ui.render(QStringLiteral("ota_instructions"));

    // The next open-file prompt answers with the firmware path.
    ui.files->nextAnswers << path;
    ui.click(ui.find(QStringLiteral("otaPick")));
    // The prompt is recorded as kind, title and extension filter, joined by colons.
    QCOMPARE(ui.files->asked.last(), QStringLiteral("open:Firmware .bin auswählen:bin"));
    QCOMPARE(screen->step(), _OtaStep::ready);
    QCOMPARE(ui.find<QLabel>(QStringLiteral("otaFileName"))->text(), QStringLiteral("Pultara_firmware_v2.1.bin"));
    QCOMPARE(ui.find<QLabel>(QStringLiteral("otaFileSize"))->text(), QStringLiteral("1.5 KB"));
    ui.render(QStringLiteral("ota_ready"));
    ui.click(ui.find(QStringLiteral("otaStart")));
    // Uploading starts during the click; success comes only once the simulator has replied.
    QCOMPARE(screen->step(), _OtaStep::uploading);
    QTRY_COMPARE(screen->step(), _OtaStep::success);
    // The simulator received exactly the bytes of the chosen file.
    QCOMPARE(sim.lastFirmware(), firmware);
    QCOMPARE(ui.find<QLabel>(QStringLiteral("otaSuccessMessage"))->text(), QStringLiteral("Update erfolgreich! Buzzer startet neu..."));
    QCOMPARE(ui.find<QLabel>(QStringLiteral("otaPercent"))->text(), QStringLiteral("100%"));
    ui.render(QStringLiteral("ota_success"));
    // "Another" goes back to the instructions and forgets the chosen file.
    ui.click(ui.find(QStringLiteral("otaAnother")));
    QCOMPARE(screen->step(), _OtaStep::instructions);
    QVERIFY(!screen->firmwarePath());
}

void TestVendorScreens::ota_withoutBuzzer_andFailures() {
    VendorSim::Options options;
    // The simulated buzzer answers every upload with HTTP 500.
    options.otaStatus = 500;
    VendorSim sim(options);
    QVERIFY(sim.start());
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("f.bin"), "firmware");
    {
        Ui ui; // the update host is a closed loopback port: nobody answers
        // This Ui is destroyed at the closing brace, before the second one is built, so only one
        // fixture exists at a time.
        ui.app->navigator().pushNamed(QStringLiteral("/ota"));
        auto* screen = top<OtaScreen>(ui);
        QTRY_VERIFY(!screen->isChecking());
        QCOMPARE(ui.find<QLabel>(QStringLiteral("otaConnectionTitle"))->text(), QStringLiteral("Buzzer nicht erreichbar"));
        QCOMPARE(ui.find<QLabel>(QStringLiteral("otaConnectionLine"))->text(), QStringLiteral("Mit WLAN \"Pultara\" verbinden"));
        QVERIFY(!ui.find(QStringLiteral("otaPick"))->isEnabled());
        QVERIFY(ui.find(QStringLiteral("otaPickHint"))->isVisible());
        ui.render(QStringLiteral("ota_unreachable"));
    }
    Ui ui(pointedAt(sim));
    ui.app->navigator().pushNamed(QStringLiteral("/ota"));
    auto* screen = top<OtaScreen>(ui);
    QTRY_VERIFY(screen->isReachable());
    ui.files->nextAnswers << path;
    ui.click(ui.find(QStringLiteral("otaPick")));
    ui.click(ui.find(QStringLiteral("otaStart")));
    QTRY_COMPARE(screen->step(), _OtaStep::error);
    // The error shows the HTTP status followed by the text the simulator returned.
    QCOMPARE(ui.find<QLabel>(QStringLiteral("otaErrorMessage"))->text(), QStringLiteral("Fehler HTTP 500: Update failed (simulated)"));
    ui.render(QStringLiteral("ota_error"));
    ui.click(ui.find(QStringLiteral("otaRetry")));
    QCOMPARE(screen->step(), _OtaStep::ready); // the file is still chosen
    // Retrying also clears the error message.
    QVERIFY(screen->message().isEmpty());
}

void TestVendorScreens::ota_closingDuringAnUpload_touchesNoClosedScreen() {
    VendorSim::Options options;
    // The buzzer delays its answer by 1.5 s, so the screen can be closed while the upload is still
    // running.
    options.otaDelayMs = 1500;
    VendorSim sim(options);
    QVERIFY(sim.start());
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("f.bin"), QByteArray(50'000, 'x'));
    Ui ui(pointedAt(sim));
    ui.app->navigator().pushNamed(QStringLiteral("/ota"));
    // A QPointer becomes null when the screen is deleted, which lets the test see it close.
    QPointer<OtaScreen> screen = top<OtaScreen>(ui);
    QTRY_VERIFY(screen->isReachable());
    ui.files->nextAnswers << path;
    ui.click(ui.find(QStringLiteral("otaPick")));
    ui.click(ui.find(QStringLiteral("otaStart")));
    QCOMPARE(screen->step(), _OtaStep::uploading);
    // The screen is popped while the upload is still in flight.
    ui.app->navigator().pop();
    ui.settle();
    QTRY_VERIFY(!screen);
    QTest::qWait(2000); // past the buzzer's answer: nothing may reach the closed screen
    ui.settle();
    // The navigator is back at its first widget: the late answer pushed nothing and changed
    // nothing.
    QCOMPARE(ui.app->navigator().top(), ui.app->navigator().widget(0));
}

void TestVendorScreens::banner_showsOnceAndIsDismissed() {
    {
        Ui quiet; // no version file to be had: the banner takes no space
        auto* banner = quiet.find<UpdateBanner>(QStringLiteral("updateBanner"));
        QTRY_VERIFY(banner->hasChecked());
        // A banner that found no update takes zero height.
        QCOMPARE(banner->height(), 0);
    }
    VendorSim sim({});
    QVERIFY(sim.start());
    Ui ui(pointedAt(sim));
    auto* banner = ui.find<UpdateBanner>(QStringLiteral("updateBanner"));
    // info is filled once the version check finds an update.
    QTRY_VERIFY(banner->info().has_value());
    ui.settle();
    // Once an update is found, the banner grows taller than 30 px to show the version and the
    // notes.
    QVERIFY(banner->height() > 30);
    QCOMPARE(ui.find<QLabel>(QStringLiteral("updateVersion"))->text(), QStringLiteral("Update verfügbar: v9.0.0"));
    QCOMPARE(ui.find<ElidedLabel>(QStringLiteral("updateNotes"))->fullText(), sim.options().changelog);
    // Positions are compared in window coordinates: the banner sits above the network bar.
    QVERIFY(banner->mapTo(ui.app->window(), QPoint()).y() < ui.find(QStringLiteral("networkBar"))->mapTo(ui.app->window(), QPoint()).y());
    ui.render(QStringLiteral("home_update_banner"));
    ui.click(ui.find(QStringLiteral("updateDownload")));
    // The download button opens the web server's /download page, which the fixture records in
    // opened.
    QCOMPARE(ui.urls->opened, QStringList{sim.webServer() + QStringLiteral("/download")});
    ui.click(ui.find(QStringLiteral("updateDismiss")));
    // Dismissing hides the banner.
    QVERIFY(!banner->isVisible());
}

QTEST_MAIN(TestVendorScreens)
#include "test_vendor_screens.moc"
