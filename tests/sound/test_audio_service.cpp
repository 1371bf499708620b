/*
 * Tests the audio service against fake players whose recorded calls show what the service asks
 * for: snippets looping between a start and an end, background music, sound effects, pausing a
 * snippet for a buzz, settings, logged failures and loads overtaken by later requests. `Audio`
 * builds a service whose factory hands out fakes; the first one made becomes `sfx` and the second
 * `music`, so these tests rely on the service creating its effects player before its music player.
 * Tests move playback with `playTo`, whose position report is what triggers the service's snippet
 * end check.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "fake_audio_player.h"
#include "platform/preferences_store.h"
#include "services/audio_service.h"
#include "services/settings_service.h"
#include "task_helpers.h"

namespace {
struct Audio {
    FakeAudioPlayer* sfx = nullptr;
    FakeAudioPlayer* music = nullptr;
    std::unique_ptr<AudioService> service;
    Audio() {
        int made = 0;
        service = std::make_unique<AudioService>([&]() -> std::unique_ptr<AudioPlayer> {
            auto p = std::make_unique<FakeAudioPlayer>();
            (made++ == 0 ? sfx : music) = p.get();
            return p;
        });
    }
    // Clears both call logs, so the next check only sees calls made after this point.
    void clear() {
        sfx->calls.clear();
        music->calls.clear();
    }
};
} // namespace

class TestAudioService : public QObject {
    Q_OBJECT

private slots:
    void snippetLoopsBetweenStartAndEnd();
    void snippetWithoutUsableEndLoopsTheWholeFile_data();
    void snippetWithoutUsableEndLoopsTheWholeFile();
    void aNewSnippetOrMusicReplacesTheWatch();
    void pauseForABuzzAndResume();
    void buzzDuringBackgroundMusicStopsIt();
    void musicDisabled();
    void effectsAndSettings();
    void failuresAreLoggedAndTheGameGoesOn();
    void aStopOrALaterSoundWhileLoadingWins();
};

void TestAudioService::snippetLoopsBetweenStartAndEnd() {
    Audio a;
    QSignalSpy changed(a.service.get(), &AudioService::changed);
    runTask(a.service->playMusicSnippet(QStringLiteral("/musik/lied.mp3"), 12.5, 20));
    // The order matters: stop the old sound, turn looping on, load, seek to 12.5 s, and only then
    // play.
    QCOMPARE(a.music->calls, (QStringList{"stop", "looping:on", "source:/musik/lied.mp3", "seek:12500", "play"}));
    QVERIFY(a.service->isSnippetPlaying);
    QVERIFY(!a.service->isMusicPlaying);
    QCOMPARE(changed.count(), 1);
    a.clear();
    // 19999 ms is still before the 20 s end, so nothing happens.
    a.music->playTo(19999);
    QVERIFY(a.music->calls.isEmpty());
    a.music->playTo(20000);
    // Reaching the end, 20000 ms, seeks back to the start, 12500 ms.
    QCOMPARE(a.music->calls, QStringList{"seek:12500"});
    a.music->playTo(20250); // passed it between two reports: back again
    // The end check reacts to any position at or past the end, not only to an exact hit.
    QCOMPARE(a.music->calls, (QStringList{"seek:12500", "seek:12500"}));
}

void TestAudioService::snippetWithoutUsableEndLoopsTheWholeFile_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QStringList>("calls");
    // An end of 0, or an end before the start, means there is no end to watch; a start of 0 also
    // drops the seek.
    QTest::addRow("end 0") << 10.0 << 0.0 << QStringList{"stop", "looping:on", "source:asset:audio/quizmusik1.mp3", "seek:10000", "play"};
    QTest::addRow("end before start") << 10.0 << 5.0 << QStringList{"stop", "looping:on", "source:asset:audio/quizmusik1.mp3", "seek:10000", "play"};
    QTest::addRow("no start") << 0.0 << 0.0 << QStringList{"stop", "looping:on", "source:asset:audio/quizmusik1.mp3", "play"};
}

void TestAudioService::snippetWithoutUsableEndLoopsTheWholeFile() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QStringList, calls);
    Audio a;
    runTask(a.service->playMusicSnippet(QStringLiteral("asset:audio/quizmusik1.mp3"), start, end));
    QCOMPARE(a.music->calls, calls);
    a.clear();
    a.music->playTo(50000);
    // 50000 ms is past every end given, so any seek here would come from an end watch.
    QVERIFY(a.music->calls.isEmpty()); // no watch: the looping player repeats the whole file
}

void TestAudioService::aNewSnippetOrMusicReplacesTheWatch() {
    Audio a;
    runTask(a.service->playMusicSnippet(QStringLiteral("/a.mp3"), 10, 20));
    runTask(a.service->playMusicSnippet(QStringLiteral("/b.mp3"), 30, 40));
    a.clear();
    // The second snippet replaced the first one's end of 20 s with its own end of 40 s and its
    // start of 30 s.
    a.music->playTo(20000); // the first snippet's end means nothing now
    QVERIFY(a.music->calls.isEmpty());
    a.music->playTo(40000);
    QCOMPARE(a.music->calls, QStringList{"seek:30000"});

    // Background music removes the snippet's end watch and plays its whole track.
    runTask(a.service->startMusic());
    a.clear();
    a.music->playTo(45000); // background music plays its whole track
    QVERIFY(a.music->calls.isEmpty());
    QVERIFY(a.service->isMusicPlaying);
    QVERIFY(!a.service->isSnippetPlaying);
}

void TestAudioService::pauseForABuzzAndResume() {
    Audio a;
    runTask(a.service->playMusicSnippet(QStringLiteral("/a.mp3"), 10, 20));
    a.clear();
    runTask(a.service->pauseSnippetForBuzzer());
    // Pausing for a buzz pauses the player instead of stopping it, so the place in the snippet is
    // kept.
    QCOMPARE(a.music->calls, QStringList{"pause"});
    QVERIFY(a.service->snippetPaused && !a.service->isSnippetPlaying && !a.service->isMusicPlaying);
    QVERIFY(runTask(a.service->tryResumeSnippet()));
    QCOMPARE(a.music->calls, (QStringList{"pause", "resume"}));
    QVERIFY(a.service->isSnippetPlaying && !a.service->snippetPaused);
    a.clear();
    a.music->playTo(20000); // the watch survived the pause
    QCOMPARE(a.music->calls, QStringList{"seek:10000"});
    // Resuming only works after a pause for a buzz; with nothing paused it returns false.
    QVERIFY(!runTask(a.service->tryResumeSnippet())); // nothing paused

    runTask(a.service->pauseSnippetForBuzzer());
    a.music->failResume = true;
    // When the player cannot resume, tryResumeSnippet returns false and clears the paused flag.
    QVERIFY(!runTask(a.service->tryResumeSnippet()));
    QVERIFY(!a.service->snippetPaused);

    runTask(a.service->stopMusic());
    a.clear();
    // After stopMusic, reaching the old end no longer seeks.
    a.music->playTo(20000); // stopped: the watch is gone
    QVERIFY(a.music->calls.isEmpty());
}

void TestAudioService::buzzDuringBackgroundMusicStopsIt() {
    Audio a;
    runTask(a.service->startMusic());
    QCOMPARE(a.music->calls, (QStringList{"looping:on", "source:asset:audio/jeopardy.mp3", "play"}));
    a.clear();
    runTask(a.service->pauseSnippetForBuzzer());
    // Background music is stopped, not paused, by a buzz, so it cannot be resumed.
    QCOMPARE(a.music->calls, QStringList{"stop"});
    QVERIFY(!a.service->isMusicPlaying);
    QVERIFY(!runTask(a.service->tryResumeSnippet())); // the engine then starts the music afresh
    runTask(a.service->startMusic());
    // The first recorded call is skipped and the rest must be a fresh start of the music.
    QCOMPARE(a.music->calls.mid(1), (QStringList{"looping:on", "source:asset:audio/jeopardy.mp3", "play"}));
}

void TestAudioService::musicDisabled() {
    Audio a;
    a.service->setMusicEnabled(false);
    a.clear();
    runTask(a.service->startMusic());
    // With music disabled, neither starting nor toggling touches the player.
    runTask(a.service->toggleMusic());
    QVERIFY(a.music->calls.isEmpty());
    QVERIFY(!a.service->isMusicPlaying);
    runTask(a.service->playMusicSnippet(QStringLiteral("/a.mp3"), 0, 0)); // snippets still play
    QVERIFY(a.music->calls.contains(QStringLiteral("play")));

    Audio b;
    runTask(b.service->startMusic());
    b.clear();
    // Disabling music while it plays stops it at once.
    b.service->setMusicEnabled(false); // turning it off stops the music
    QCOMPARE(b.music->calls, QStringList{"stop"});
    QVERIFY(!b.service->isMusicPlaying);
}

void TestAudioService::effectsAndSettings() {
    QTemporaryDir dir;
    PreferencesStore prefs(dir.filePath(QStringLiteral("p.cbor")));
    SettingsService settings(prefs);
    settings.selectedBuzzerSound = QStringLiteral("airhorn");
    settings.selectedMusic = QStringLiteral("ticktack2");
    settings.buzzerSoundEnabled = false;
    Audio a;
    // Applying the settings sets the buzzer sound, the music choice and the buzzer-sound switch
    // together.
    a.service->applySettings(settings);
    runTask(a.service->playBuzzerSound());
    QVERIFY(a.sfx->calls.isEmpty()); // buzzer sound off
    runTask(a.service->playCorrectSound());
    runTask(a.service->playWrongSound());
    // Each effect stops the previous one on the shared effects player before loading its own file.
    QCOMPARE(a.sfx->calls, (QStringList{"stop", "source:asset:audio/klatschen.mp3", "play", "stop", "source:asset:audio/awww.mp3", "play"}));
    a.service->setBuzzerSoundEnabled(true);
    a.clear();
    runTask(a.service->playBuzzerSound());
    QCOMPARE(a.sfx->calls, (QStringList{"stop", "source:asset:audio/airhorn.mp3", "play"}));

    runTask(a.service->startMusic());
    a.clear();
    // Choosing music while it plays restarts it with the new piece; while it is stopped, the
    // choice is only remembered.
    runTask(a.service->setSelectedMusic(QStringLiteral("quizmusik2"))); // playing: restarts with the new piece
    QCOMPARE(a.music->calls, (QStringList{"stop", "looping:on", "source:asset:audio/quizmusik2.mp3", "play"}));
    runTask(a.service->toggleMusic());
    QVERIFY(!a.service->isMusicPlaying);
    a.clear();
    runTask(a.service->setSelectedMusic(QStringLiteral("quizmusik1"))); // not playing: only remembered
    QVERIFY(a.music->calls.isEmpty());
}

void TestAudioService::failuresAreLoggedAndTheGameGoesOn() {
    Audio a;
    a.music->missing.insert(QStringLiteral("/weg.mp3"));
    // QTest fails the test unless exactly this warning appears, so the log text is part of what is
    // checked.
    QTest::ignoreMessage(QtWarningMsg, "[Audio] Snippet error: Datei nicht gefunden: /weg.mp3");
    runTask(a.service->playMusicSnippet(QStringLiteral("/weg.mp3"), 3, 9));
    QVERIFY(!a.service->isSnippetPlaying);
    QVERIFY(!a.music->calls.contains(QStringLiteral("play")));

    a.sfx->missing.insert(QStringLiteral("asset:audio/awww.mp3"));
    QTest::ignoreMessage(QtWarningMsg, "[Audio] Wrong sound error: Datei nicht gefunden: asset:audio/awww.mp3");
    runTask(a.service->playWrongSound());
    a.music->missing.insert(QStringLiteral("asset:audio/jeopardy.mp3"));
    QTest::ignoreMessage(QtWarningMsg, "[Audio] Music error: Datei nicht gefunden: asset:audio/jeopardy.mp3");
    runTask(a.service->startMusic());
    QVERIFY(!a.service->isMusicPlaying);

    // A music question whose file is gone does not leave the previous music playing.
    Audio b;
    runTask(b.service->startMusic());
    b.clear();
    b.music->missing.insert(QStringLiteral("/weg.mp3"));
    QTest::ignoreMessage(QtWarningMsg, "[Audio] Snippet error: Datei nicht gefunden: /weg.mp3");
    runTask(b.service->playMusicSnippet(QStringLiteral("/weg.mp3"), 0, 0));
    // A failed snippet still stops the running music first, so both flags end up false.
    QCOMPARE(b.music->calls.first(), QStringLiteral("stop"));
    QVERIFY(!b.service->isMusicPlaying && !b.service->isSnippetPlaying);
}

void TestAudioService::aStopOrALaterSoundWhileLoadingWins() {
    Audio a;
    a.music->holdLoads = true;
    // While loads are held, the task waits inside the load until releaseLoads.
    auto starting = a.service->startMusic();
    runTask(a.service->stopMusic()); // the round ended while the music was still loading
    a.music->releaseLoads();
    runTask(std::move(starting));
    // A stop during loading wins: the finished load must not start playing.
    QVERIFY(!a.music->calls.contains(QStringLiteral("play")));
    QVERIFY(!a.service->isMusicPlaying);

    a.clear();
    a.music->holdLoads = true;
    auto snippet = a.service->playMusicSnippet(QStringLiteral("/a.mp3"), 0, 0);
    // A buzz during the snippet's load counts as coming later and keeps the snippet silent.
    runTask(a.service->pauseSnippetForBuzzer()); // a buzz came first
    a.music->releaseLoads();
    runTask(std::move(snippet));
    QVERIFY(!a.music->calls.contains(QStringLiteral("play")));

    a.sfx->holdLoads = true;
    auto buzz = a.service->playBuzzerSound();
    auto applause = a.service->playCorrectSound();
    a.sfx->releaseLoads();
    runTask(std::move(buzz));
    runTask(std::move(applause));
    // Of two effects loading at once on the effects player, only the one asked for last plays.
    QCOMPARE(a.sfx->calls.count(QStringLiteral("play")), 1); // only the later effect sounds
}

QTEST_GUILESS_MAIN(TestAudioService)
#include "test_audio_service.moc"
