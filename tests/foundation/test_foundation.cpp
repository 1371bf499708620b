/*
 * Covers the foundation layer the engine builds on: layered app configuration, the manual and real
 * clocks, the preferences store and the settings service on top of it. Configuration tests feed a
 * built process environment and a temporary config file to AppConfig::load. Clock tests schedule
 * callbacks and either advance the manual clock by hand or wait on the real event loop.
 * Preferences and settings tests work on files in a temporary folder, reopen a new store on the
 * same path to show what reached disk, and provoke unreadable files, wrong value types and failing
 * writes.
 */
#include <unistd.h>

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "manual_clock.h"
#include "platform/app_config.h"
#include "platform/preferences_store.h"
#include "services/settings_service.h"
#include "task_helpers.h"

class TestFoundation : public QObject {
    Q_OBJECT

private slots:
    void config_defaultsFileAndEnvironmentLayer();
    void config_invalidPortKeepsDefault();

    void clock_firesInTimeOrderWithSchedulingTieBreak();
    void clock_periodicTimersAndCancel();
    void clock_sleepResumesCoroutinesAndQueuedEventsArriveBetweenFirings();
    void realClock_ordersCancelsAndRepeats();

    void prefs_roundTripAcrossRestart();
    void prefs_wrongTypeReadsAsNothing();
    void prefs_unreadableFileIsKeptAside();
    void prefs_failedWriteIsReportedAndRolledBack();
    void prefs_aFileThatCannotBeOpenedIsNeverReplaced_data();
    void prefs_aFileThatCannotBeOpenedIsNeverReplaced();

    void settings_emptyStoreGivesDefaultsAndWritesNothing();
    void settings_oneChangeWritesAllTwelveKeysAndSurvivesRestart();
    void settings_earlierKeysKeepTheirValues();
};

// Values come in three layers: built-in defaults, then the config file in the configured folder,
// then environment variables, each overriding the one before.
void TestFoundation::config_defaultsFileAndEnvironmentLayer() {
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("pultara.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The file mixes a comment line with keys written both with and without spaces around the
    // equals sign, so both forms must parse.
    conf.write("# test\napi_server = http://127.0.0.1:9000\nbuzzer_network=QuizNetz\nudp_port=4321\n");
    conf.close();

    QProcessEnvironment env;
    env.insert(QStringLiteral("PULTARA_CONFIG_DIR"), dir.path());
    // The file says 4321; this environment value must win.
    env.insert(QStringLiteral("PULTARA_UDP_PORT"), QStringLiteral("5555"));
    env.insert(QStringLiteral("PULTARA_WIFI_SSID"), QStringLiteral("Pultara"));
    env.insert(QStringLiteral("PULTARA_WIFI_IP"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("PULTARA_OTA_HOST"), QStringLiteral("127.0.0.1:8080"));
    const AppConfig c = AppConfig::load(env);

    QCOMPARE(c.configDir, dir.path());
    QCOMPARE(c.preferencesFile(), dir.filePath(QStringLiteral("preferences.cbor")));
    QCOMPARE(c.apiServer, QStringLiteral("http://127.0.0.1:9000")); // from the file
    QCOMPARE(c.buzzerNetwork, QStringLiteral("QuizNetz"));           // from the file
    QCOMPARE(c.udpPort, quint16(5555));                               // environment beats the file
    QCOMPARE(c.wifiSsid.value_or(QString()), QStringLiteral("Pultara"));
    QCOMPARE(c.wifiIp.value_or(QString()), QStringLiteral("127.0.0.1"));
    QCOMPARE(c.otaHost, QStringLiteral("127.0.0.1:8080"));
    // Untouched values keep their defaults.
    QCOMPARE(c.buzzerPassword, QStringLiteral("Mellowfin"));
    QVERIFY(c.catalogServer.endsWith(QStringLiteral(".example")));

    // With an empty environment no override applies and each value checked here is its default.
    const AppConfig d = AppConfig::load(QProcessEnvironment());
    QCOMPARE(d.buzzerNetwork, QStringLiteral("Pultara"));
    QCOMPARE(d.otaHost, QStringLiteral("192.168.4.1"));
    QCOMPARE(d.udpPort, quint16(1234));
    QVERIFY(!d.wifiSsid.has_value());
}

void TestFoundation::config_invalidPortKeepsDefault() {
    QProcessEnvironment env;
    // The folder does not exist, so no file layer applies.
    env.insert(QStringLiteral("PULTARA_CONFIG_DIR"), QDir::tempPath() + QStringLiteral("/pultara-none"));
    // 70000 is above the 65535 a quint16 can hold, so the value is rejected and the default 1234
    // stays.
    env.insert(QStringLiteral("PULTARA_UDP_PORT"), QStringLiteral("70000"));
    QCOMPARE(AppConfig::load(env).udpPort, quint16(1234));
}

// Timers fire in due-time order; equal due times fire in the order they were scheduled.
void TestFoundation::clock_firesInTimeOrderWithSchedulingTieBreak() {
    ManualClock clock;
    const qint64 start = clock.msSinceEpoch();
    QStringList fired;
    // Each entry records the callback name and the elapsed manual time, for example a@10.
    auto note = [&](const QString& what) { fired << what + QLatin1Char('@') + QString::number(clock.msSinceEpoch() - start); };

    clock.singleShot(30, nullptr, [&] { note(QStringLiteral("c")); });
    clock.singleShot(10, nullptr, [&] {
        note(QStringLiteral("a"));
        // Scheduled from inside advance(): due within the same advance, so it fires too.
        clock.singleShot(5, nullptr, [&] { note(QStringLiteral("a+5")); });
        clock.singleShot(20, nullptr, [&] { note(QStringLiteral("a+20")); }); // same due time as c, later order
    });
    clock.singleShot(10, nullptr, [&] { note(QStringLiteral("b")); });
    clock.singleShot(31, nullptr, [&] { note(QStringLiteral("late")); });

    // Trace: a and b fire at 10 in scheduling order; a schedules a+5 for 15 and a+20 for 30; at
    // 30, c was scheduled before a+20 so it goes first; late at 31 stays pending.
    clock.advance(30);
    QCOMPARE(fired, (QStringList{"a@10", "b@10", "a+5@15", "c@30", "a+20@30"}));
    // advance leaves the clock at exactly the target time, not at the last firing.
    QCOMPARE(clock.msSinceEpoch() - start, qint64(30));
    clock.advance(1);
    QCOMPARE(fired.last(), QStringLiteral("late@31"));
}

void TestFoundation::clock_periodicTimersAndCancel() {
    ManualClock clock;
    int ticks = 0;
    const auto id = clock.startPeriodic(1000, nullptr, [&] { ++ticks; });
    // 3500 ms covers ticks at 1000, 2000 and 3000; the fourth would fall at 4000.
    clock.advance(3500);
    QCOMPARE(ticks, 3);
    clock.cancel(id);
    clock.advance(5000);
    QCOMPARE(ticks, 3);

    // A destroyed context drops its timers.
    auto* context = new QObject;
    int contextTicks = 0;
    clock.startPeriodic(100, context, [&] { ++contextTicks; });
    // Ticks at 100 and 200 happen before the context dies; the one due at 300 never fires.
    clock.advance(250);
    delete context;
    clock.advance(1000);
    QCOMPARE(contextTicks, 2);
    // Both periodic timers are gone: the first by cancel, the second by its context's destruction.
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestFoundation::clock_sleepResumesCoroutinesAndQueuedEventsArriveBetweenFirings() {
    ManualClock clock;
    QStringList steps;
    QObject receiver;
    // The coroutine sleeps to 150, posts a queued call, then sleeps 250 more to 400, while a plain
    // timer waits at 200 in between.
    auto sequence = [&]() -> QCoro::Task<> {
        steps << QStringLiteral("start");
        co_await clock.sleep(150);
        steps << QStringLiteral("after150");
        // Queued work posted here must be delivered before the next timer fires.
        QMetaObject::invokeMethod(&receiver, [&] { steps << QStringLiteral("queued"); }, Qt::QueuedConnection);
        co_await clock.sleep(250);
        steps << QStringLiteral("after400");
    };
    clock.singleShot(200, nullptr, [&] { steps << QStringLiteral("timer200"); });
    auto task = sequence();
    QCOMPARE(steps, QStringList{"start"});
    // At 149 the first sleep is still pending.
    clock.advance(149);
    QCOMPARE(steps.size(), 1);
    // Reaching 150 resumes the coroutine, and the queued call is delivered before advance returns.
    clock.advance(1);
    QCOMPARE(steps, (QStringList{"start", "after150", "queued"}));
    // Advancing to 400 fires timer200 first, then resumes the second sleep, due at 150 + 250.
    clock.advance(250);
    QCOMPARE(steps, (QStringList{"start", "after150", "queued", "timer200", "after400"}));
    // The coroutine ran to its end, so the task is finished.
    QVERIFY(task.isReady());
}

// The real clock runs on the Qt event loop, so the test waits with QTRY and qWait instead of
// advancing time.
void TestFoundation::realClock_ordersCancelsAndRepeats() {
    RealClock clock;
    QStringList fired;
    clock.singleShot(30, nullptr, [&] { fired << QStringLiteral("c"); });
    clock.singleShot(10, nullptr, [&] { fired << QStringLiteral("a"); });
    clock.singleShot(10, nullptr, [&] { fired << QStringLiteral("b"); });
    const auto dropped = clock.singleShot(20, nullptr, [&] { fired << QStringLiteral("cancelled"); });
    clock.cancel(dropped);
    int ticks = 0;
    Clock::TimerId periodic = 0;
    // The callback cancels its own timer on the third tick; periodic is assigned before any tick
    // can run, since ticks need the event loop.
    periodic = clock.startPeriodic(5, nullptr, [&] {
        if (++ticks == 3)
            clock.cancel(periodic);
    });
    auto* context = new QObject;
    // Deleting the context before the 15 ms timer fires drops that timer, so dead context never
    // appears.
    clock.singleShot(15, context, [&] { fired << QStringLiteral("dead context"); });
    delete context;
    QTRY_COMPARE(fired, (QStringList{"a", "b", "c"}));
    // Another 30 ms would leave room for several more 5 ms ticks; ticks stays 3 and nothing fires
    // late.
    QTest::qWait(30);
    QCOMPARE(ticks, 3);
    QCOMPARE(fired.size(), 3);
}

void TestFoundation::prefs_roundTripAcrossRestart() {
    QTemporaryDir dir;
    // The sub folder does not exist yet; the store's writes have to create it.
    const QString path = dir.filePath(QStringLiteral("sub/preferences.cbor"));
    {
        PreferencesStore store(path);
        auto* p = runTask(store.getInstance());
        QVERIFY(!p->getString(QStringLiteral("a")).has_value());
        // Non-ASCII characters and quotes must round-trip unchanged.
        runTask(p->setString(QStringLiteral("a"), QStringLiteral("Größe \"x\" ✓")));
        runTask(p->setBool(QStringLiteral("b"), false));
        runTask(p->setInt(QStringLiteral("c"), -42));
        runTask(p->setInt(QStringLiteral("gone"), 1));
        runTask(p->remove(QStringLiteral("gone")));
        QCOMPARE(p->getBool(QStringLiteral("b")), std::optional<bool>(false));
    }
    // A new store on the same path sees only what reached the file.
    PreferencesStore again(path);
    auto* p = runTask(again.getInstance());
    QCOMPARE(p->getString(QStringLiteral("a")).value(), QStringLiteral("Größe \"x\" ✓"));
    QCOMPARE(p->getBool(QStringLiteral("b")), std::optional<bool>(false));
    QCOMPARE(p->getInt(QStringLiteral("c")), std::optional<int>(-42));
    QVERIFY(!p->getInt(QStringLiteral("gone")).has_value());
    // Nothing but the store file is left behind (no temporary from the atomic writes).
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"preferences.cbor"});
}

// A key holding a value of another type than the getter asks for reads as empty and logs a warning
// naming the key.
void TestFoundation::prefs_wrongTypeReadsAsNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.cbor"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCborMap old; // as an older version might have written it
    old.insert(QStringLiteral("music_enabled"), 1);
    old.insert(QStringLiteral("selected_music"), true);
    old.insert(QStringLiteral("answer_timer_seconds"), QStringLiteral("7"));
    f.write(QCborValue(old).toCbor());
    f.close();
    PreferencesStore store(path);
    auto* p = runTask(store.getInstance());
    // Each expected warning is registered right before the getter that logs it; the first names
    // the stored type int and the requested type bool.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("music_enabled.*int.*bool")));
    QVERIFY(!p->getBool(QStringLiteral("music_enabled")).has_value());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("selected_music")));
    QVERIFY(!p->getString(QStringLiteral("selected_music")).has_value());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("answer_timer_seconds")));
    QVERIFY(!p->getInt(QStringLiteral("answer_timer_seconds")).has_value());
}

void TestFoundation::prefs_unreadableFileIsKeptAside() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.cbor"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{ this is not a preferences file");
    f.close();
    // What a write cut off by a crash leaves beside the file goes at the next start.
    QFile leftover(path + QStringLiteral(".Ab3dE9"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("half a document");
    leftover.close();
    PreferencesStore store(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unreadable preferences file kept as")));
    // Opening warns that the unreadable file was kept aside.
    auto* p = runTask(store.getInstance());
    runTask(p->setBool(QStringLiteral("x"), true));
    // After the first write the garbage sits under a preferences.cbor.unreadable- name with its
    // bytes unchanged, and the leftover beside it is gone.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("preferences.cbor.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{ this is not a preferences file"));
    QVERIFY(!leftover.exists());
}

void TestFoundation::prefs_failedWriteIsReportedAndRolledBack() {
    QTemporaryDir dir;
    // The store's path names a folder below a plain file: it can never be written.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder named blocker cannot be created where a file of that name exists, so any write to
    // this path fails.
    PreferencesStore store(dir.filePath(QStringLiteral("blocker/preferences.cbor")));
    auto* p = runTask(store.getInstance());
    // The failure surfaces as PreferencesError from the set call.
    QVERIFY_THROWS_EXCEPTION(PreferencesError, runTask(p->setInt(QStringLiteral("k"), 3)));
    // The value is not kept in memory after the failed write either.
    QVERIFY(!p->getInt(QStringLiteral("k")).has_value());
}

void TestFoundation::prefs_aFileThatCannotBeOpenedIsNeverReplaced_data() {
    QTest::addColumn<bool>("asFolder");
    QTest::addRow("a folder in its place") << true;
    if (::geteuid() != 0) // root reads a file whatever its permissions say
        QTest::addRow("no read permission") << false;
}

// In both rows something exists at the path but cannot be read: a directory, or a file with only
// the owner's write permission.
void TestFoundation::prefs_aFileThatCannotBeOpenedIsNeverReplaced() {
    QFETCH(bool, asFolder);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.cbor"));
    if (asFolder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        {
            PreferencesStore earlier(path);
            // An earlier store writes a real value first, so there is content that must not be
            // lost.
            runTask(runTask(earlier.getInstance())->setString(QStringLiteral("question_catalogs"), QStringLiteral("[1]")));
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    // Size and modification time taken before and after show the file was never touched.
    const QFileInfo before(path);
    PreferencesStore store(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read.*nothing will be saved")));
    auto* p = runTask(store.getInstance());
    // The read failure is kept in readError, and the store then refuses writes instead of
    // replacing a file it could not read.
    QVERIFY(p->readError().has_value());
    QVERIFY_THROWS_EXCEPTION(PreferencesError, runTask(p->setBool(QStringLiteral("music_enabled"), false)));
    QVERIFY(!p->getBool(QStringLiteral("music_enabled")).has_value());
    const QFileInfo after(path);
    QCOMPARE(after.isDir(), asFolder);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    // The refused set did not count as a write.
    QCOMPARE(p->writeCount(), 0);
}

namespace {
// The twelve keys the settings service is expected to write on a change.
const QStringList kSettingKeys = {
    "buzzer_sound_enabled", "selected_buzzer_sound", "music_enabled",         "selected_music",
    "lock_after_wrong",     "result_color_enabled",  "review_sound_enabled", "allow_negative_points",
    "reveal_on_wrong",      "show_answers_on_demand", "answer_timer_enabled", "answer_timer_seconds"};
}

void TestFoundation::settings_emptyStoreGivesDefaultsAndWritesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.cbor"));
    PreferencesStore prefs(path);
    SettingsService settings(prefs);
    QSignalSpy changed(&settings, &SettingsService::changed);
    // load emits changed once even when nothing is stored.
    runTask(settings.load());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(settings.buzzerSoundEnabled, true);
    QCOMPARE(settings.selectedBuzzerSound, QStringLiteral("buzzer"));
    QCOMPARE(settings.musicEnabled, true);
    QCOMPARE(settings.selectedMusic, QStringLiteral("jeopardy"));
    QCOMPARE(settings.lockAfterWrong, false);
    QCOMPARE(settings.resultColorEnabled, true);
    QCOMPARE(settings.reviewSoundEnabled, true);
    QCOMPARE(settings.allowNegativePoints, true);
    QCOMPARE(settings.revealOnWrong, false);
    QCOMPARE(settings.showAnswersOnDemand, false);
    QCOMPARE(settings.answerTimerEnabled, false);
    QCOMPARE(settings.answerTimerSeconds, 5);
    // Loading defaults writes nothing, so no file is created.
    QVERIFY(!QFile::exists(path));
}

void TestFoundation::settings_oneChangeWritesAllTwelveKeysAndSurvivesRestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.cbor"));
    {
        PreferencesStore prefs(path);
        SettingsService settings(prefs);
        runTask(settings.load());
        QSignalSpy changed(&settings, &SettingsService::changed);
        // The setter updates memory and emits changed at once, without awaiting the write.
        settings.setAnswerTimerSeconds(8);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(settings.answerTimerSeconds, 8); // in memory at once
        settings.setSelectedMusic(QStringLiteral("ticktack2"));
        settings.setLockAfterWrong(true);
        // Three setters give three writes: each puts all twelve keys into the store in a single
        // write.
        QCOMPARE(prefs.writeCount(), 3); // one atomic write per change, not one per key
        auto* p = runTask(prefs.getInstance());
        // Every key is present after the changes, including those still at their defaults.
        for (const QString& key : kSettingKeys)
            QVERIFY2(p->contains(key), qPrintable(key));
    }
    // A restart with a new store and service reads the changed values back; musicEnabled was never
    // set and keeps true.
    PreferencesStore prefs(path);
    SettingsService restarted(prefs);
    runTask(restarted.load());
    QCOMPARE(restarted.answerTimerSeconds, 8);
    QCOMPARE(restarted.selectedMusic, QStringLiteral("ticktack2"));
    QCOMPARE(restarted.lockAfterWrong, true);
    QCOMPARE(restarted.musicEnabled, true);
}

void TestFoundation::settings_earlierKeysKeepTheirValues() {
    QTemporaryDir dir;
    PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
    auto* p = runTask(prefs.getInstance());
    // Keys written directly, as an earlier run might have left them, are picked up by load.
    runTask(p->setBool(QStringLiteral("music_enabled"), false));
    runTask(p->setString(QStringLiteral("selected_buzzer_sound"), QStringLiteral("airhorn")));
    SettingsService settings(prefs);
    runTask(settings.load());
    QCOMPARE(settings.musicEnabled, false);
    QCOMPARE(settings.selectedBuzzerSound, QStringLiteral("airhorn"));
    QCOMPARE(settings.reviewSoundEnabled, true); // never written: default
}

QTEST_GUILESS_MAIN(TestFoundation)
#include "test_foundation.moc"
