/*
 * Exercises the question-catalog and image-catalog services against a real preferences file in a
 * temporary directory. The tests check when the services emit changed, what text they save under
 * their keys, and how they behave on restart, damaged input and failed writes. The Stores fixture
 * owns the directory, a manual clock, the preferences store and both services. The services hold
 * references to the store, so they must go before it does. Tests run the asynchronous calls
 * through runTask, and they read or overwrite stored text directly so they can see exactly what a
 * service wrote.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "task_helpers.h"

namespace {

// Members are built in declaration order: dir exists before path() is called for prefs, and prefs
// exists before the services that bind to *prefs. They are destroyed in reverse order, so the
// services go before the store they reference.
struct Stores {
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<PreferencesStore> prefs = std::make_unique<PreferencesStore>(path());
    std::unique_ptr<CatalogService> catalogs = std::make_unique<CatalogService>(*prefs, clock);
    std::unique_ptr<DalliKlickService> dalli = std::make_unique<DalliKlickService>(*prefs, clock);

    QString path() const { return dir.filePath(QStringLiteral("preferences.cbor")); }
    // Simulates an application restart on the same file. Both services are dropped first because
    // they refer to *prefs, which the next assignment destroys. A new store then opens the file,
    // and new services bind to it with nothing carried over in memory until load() runs.
    void restart() {
        dalli.reset();
        catalogs.reset();
        prefs = std::make_unique<PreferencesStore>(path());
        catalogs = std::make_unique<CatalogService>(*prefs, clock);
        dalli = std::make_unique<DalliKlickService>(*prefs, clock);
    }
    void store(const QString& key, const QString& text) {
        // getInstance is itself a task, so it is run to get the instance, and then the task
        // returned by setString is run. Writing behind a service's back lets a test tell whether
        // the service later rewrites the key.
        runTask(runTask(prefs->getInstance())->setString(key, text));
    }
    // The tests treat an empty optional as a key that was never written.
    std::optional<QString> stored(const QString& key) { return runTask(prefs->getInstance())->getString(key); }
    // Lists the copies set aside in the unreadable folder beside the preferences file. QDir gives
    // an empty list while that folder does not exist.
    QStringList keptAside() const {
        return QDir(dir.filePath(QStringLiteral("unreadable"))).entryList(QDir::Files);
    }
};

// Builds a one-question catalog with a single correct answer. The name is embedded in the question
// text so each catalog can be recognised in the saved text.
QuestionCatalogPtr catalog(const QString& id, const QString& name, const QDateTime& now) {
    Question q;
    q.questionText = QStringLiteral("Frage von ") + name;
    q.answers = {{QStringLiteral("Ja"), true}};
    return std::make_shared<QuestionCatalog>(id, name, now, QList<Question>{q});
}

} // namespace

class TestCatalogStores : public QObject {
    Q_OBJECT

private slots:
    void emptyStoreLoadsNothingAndStaysSilent();
    void changesNotifyBeforeTheSaveAndSurviveARestart();
    void updateAndDeleteOfUnknownIdsStillNotifyAndSave();
    void damagedDocumentKeepsWhatWasReadAndTheOriginal_data();
    void damagedDocumentKeepsWhatWasReadAndTheOriginal();
    void failedSaveIsLoggedAndKeepsTheChange();
    void imageCatalogStore();
};

// Loading from a directory with no preferences file must emit nothing and must not create the
// file, so a read alone never writes.
void TestCatalogStores::emptyStoreLoadsNothingAndStaysSilent() {
    Stores s;
    QSignalSpy changed(s.catalogs.get(), &CatalogService::changed);
    QSignalSpy dalliChanged(s.dalli.get(), &DalliKlickService::changed);
    runTask(s.catalogs->load());
    runTask(s.dalli->load());
    QVERIFY(s.catalogs->catalogs.isEmpty());
    QCOMPARE(changed.count() + dalliChanged.count(), 0);
    QVERIFY(!QFile::exists(s.path()));
}

void TestCatalogStores::changesNotifyBeforeTheSaveAndSurviveARestart() {
    Stores s;
    runTask(s.catalogs->load());
    // Starts with a value so that a handler that never ran can be told apart from one that read
    // nothing.
    std::optional<QString> storedAtNotify = QStringLiteral("unset");
    connect(s.catalogs.get(), &CatalogService::changed, this,
            [&] { storedAtNotify = runTask(s.prefs->getInstance())->getString(QStringLiteral("question_catalogs")); });
    auto a = catalog(QStringLiteral("1"), QStringLiteral("Erdkunde"), s.clock.now());
    runTask(s.catalogs->addCatalog(a));
    QVERIFY(!storedAtNotify.has_value()); // announced before it was written
    runTask(s.catalogs->addCatalog(catalog(QStringLiteral("2"), QStringLiteral("Musik"), s.clock.now())));

    a->name = QStringLiteral("Erdkunde II"); // screens change records in place, then hand them back
    runTask(s.catalogs->updateCatalog(a));
    const QString text = *s.stored(QStringLiteral("question_catalogs"));
    // The saved form is compact JSON with keys in the order id, name, createdAt. The updated
    // catalog stays first, so an update keeps the record's position in the list.
    const QString expectedStart = QStringLiteral("[{\"id\":\"1\",\"name\":\"Erdkunde II\",\"createdAt\":\"");
    QVERIFY(text.startsWith(expectedStart));
    QVERIFY(!text.contains(u'\n'));

    s.restart();
    QSignalSpy changed(s.catalogs.get(), &CatalogService::changed);
    runTask(s.catalogs->load());
    // A load that finds data emits changed exactly once, unlike the silent empty load above.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s.catalogs->catalogs.size(), 2);
    QCOMPARE(s.catalogs->catalogs[0]->name, QStringLiteral("Erdkunde II"));
    QCOMPARE(s.catalogs->catalogs[1]->questions.first().answers.first().text, QStringLiteral("Ja"));
}

void TestCatalogStores::updateAndDeleteOfUnknownIdsStillNotifyAndSave() {
    Stores s;
    // Both catalogs share id 1; adding does not reject the duplicate.
    runTask(s.catalogs->addCatalog(catalog(QStringLiteral("1"), QStringLiteral("A"), s.clock.now())));
    runTask(s.catalogs->addCatalog(catalog(QStringLiteral("1"), QStringLiteral("A-Kopie"), s.clock.now())));
    // The stored list is overwritten so the next check can see whether the service saved again.
    s.store(QStringLiteral("question_catalogs"), QStringLiteral("[]"));
    QSignalSpy changed(s.catalogs.get(), &CatalogService::changed);
    // Updating an absent id leaves the list unchanged, but it still emits changed and saves the
    // whole in-memory list.
    runTask(s.catalogs->updateCatalog(catalog(QStringLiteral("99"), QStringLiteral("X"), s.clock.now())));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s.catalogs->catalogs.size(), 2);
    QVERIFY(s.stored(QStringLiteral("question_catalogs"))->contains(QStringLiteral("A-Kopie"))); // saved again

    s.store(QStringLiteral("question_catalogs"), QStringLiteral("[]"));
    runTask(s.catalogs->deleteCatalog(QStringLiteral("99")));
    QCOMPARE(changed.count(), 2);
    QVERIFY(s.stored(QStringLiteral("question_catalogs"))->contains(QStringLiteral("A-Kopie")));

    runTask(s.catalogs->deleteCatalog(QStringLiteral("1"))); // every catalog with the id
    QVERIFY(s.catalogs->catalogs.isEmpty());
    // With no catalogs left, the saved text is exactly an empty array.
    QCOMPARE(*s.stored(QStringLiteral("question_catalogs")), QStringLiteral("[]"));
}

// Each row pairs damaged stored text with the number of catalogs load() should keep. In the
// bad-isCorrect row, reading stops at the second entry: the first is kept and the valid third one
// is not. The other rows, including 5000 nested brackets, keep nothing.
void TestCatalogStores::damagedDocumentKeepsWhatWasReadAndTheOriginal_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("readable");
    QTest::addRow("not JSON") << "[{\"id\":\"1\",\"name\":" << 0;
    QTest::addRow("truncated") << "[{\"id\":\"1\",\"name\":\"a\"},{\"id\":\"2\",\"na" << 0;
    QTest::addRow("object, not array") << R"({"id":"1","name":"a"})" << 0;
    QTest::addRow("second entry has a text isCorrect")
        << R"([{"id":"1","name":"a"},{"id":"2","name":"b","questions":[{"answers":[{"isCorrect":"true"}]}]},{"id":"3","name":"c"}])" << 1;
    QTest::addRow("deeply nested") << QString(QStringLiteral("[")).repeated(5000) + QString(QStringLiteral("]")).repeated(5000) << 0;
}

void TestCatalogStores::damagedDocumentKeepsWhatWasReadAndTheOriginal() {
    QFETCH(QString, document);
    QFETCH(int, readable);
    Stores s;
    s.store(QStringLiteral("question_catalogs"), document);
    QSignalSpy changed(s.catalogs.get(), &CatalogService::changed);
    // ignoreMessage both hides and requires the warning, so the test also fails if load logs no
    // matching message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[CatalogService\\] Load error: ")));
    runTask(s.catalogs->load());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(s.catalogs->catalogs.size(), readable);

    // Exactly one copy is set aside. Its name starts with the key, and it holds the stored text
    // unchanged.
    const QStringList kept = s.keptAside();
    QCOMPARE(kept.size(), 1);
    QVERIFY(kept.first().startsWith(QStringLiteral("question_catalogs-")));
    QFile f(s.dir.filePath(QStringLiteral("unreadable/") + kept.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), document);

    // The next change saves what could be read; the original stays kept.
    runTask(s.catalogs->addCatalog(catalog(QStringLiteral("9"), QStringLiteral("neu"), s.clock.now())));
    // Saving over the damaged key does not set a second copy aside.
    QCOMPARE(s.keptAside().size(), 1);
}

void TestCatalogStores::failedSaveIsLoggedAndKeepsTheChange() {
    QTemporaryDir dir;
    // Because blocker is a plain file, blocker/preferences.cbor has a file as its parent directory
    // and cannot be written.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ManualClock clock;
    PreferencesStore prefs(dir.filePath(QStringLiteral("blocker/preferences.cbor")));
    CatalogService catalogs(prefs, clock);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[CatalogService\\] Save error: ")));
    // The catalog service logs the save error and returns normally, and the new catalog stays in
    // memory.
    runTask(catalogs.addCatalog(catalog(QStringLiteral("1"), QStringLiteral("A"), clock.now())));
    QCOMPARE(catalogs.catalogs.size(), 1);

    DalliKlickService dalli(prefs, clock);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DalliKlickService\\] Save error: ")));
    // The image-catalog service logs the error and then lets PreferencesError escape, yet it still
    // keeps the added catalog.
    QVERIFY_THROWS_EXCEPTION(PreferencesError,
                             runTask(dalli.addCatalog(std::make_shared<DalliKlickCatalog>(QStringLiteral("1"), QStringLiteral("B"), clock.now()))));
    QCOMPARE(dalli.catalogs.size(), 1);
}

void TestCatalogStores::imageCatalogStore() {
    Stores s;
    auto c = std::make_shared<DalliKlickCatalog>(QStringLiteral("5"), QStringLiteral("Tiere"), s.clock.now(),
                                                 QList<DalliKlickImage>{{QStringLiteral("6"), QStringLiteral("/k.png"), QStringLiteral("Katze")}});
    runTask(s.dalli->addCatalog(c));
    s.restart();
    runTask(s.dalli->load());
    QCOMPARE(s.dalli->catalogs.size(), 1);
    QCOMPARE(s.dalli->catalogs.first()->images.first().answer, QStringLiteral("Katze"));

    // A damaged image catalog document does not stop the start: what was read stays, the rest is kept aside.
    s.store(QStringLiteral("dalli_klick_catalogs"), QStringLiteral(R"([{"id":"1","name":"ok"},{"id":"2"}])"));
    s.restart();
    runTask(s.dalli->load());
    QCOMPARE(s.dalli->catalogs.size(), 1);
    QCOMPARE(s.keptAside().size(), 1);
    QVERIFY(s.keptAside().first().startsWith(QStringLiteral("dalli_klick_catalogs-")));
}

// Runs without a GUI application object. The moc include supplies the Q_OBJECT code for the class
// defined in this source file.
QTEST_GUILESS_MAIN(TestCatalogStores)
#include "test_catalog_stores.moc"
