// The program's own sound files and the real player, on whatever this machine has: CI has no
// sound device, so these tests also prove that the player works (silently) without one.
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/audio_player.h"
#include "services/audio_service.h"
#include "task_helpers.h"

class TestAudioAssets : public QObject {
    Q_OBJECT

private slots:
    void everyShippedSoundLoadsWithADuration_data();
    void everyShippedSoundLoadsWithADuration();
    void missingAndBrokenFilesAreErrors();
    void playsOnAtTheRealPaceAndSeeks();
    void aSoundWithoutLoopingCompletesOnce();
    void aThousandSourceSwitchesInARow();
    void snippetLoopsOnTheRealPlayer();
    void logoShips();
};

// Each shipped sound is one row; a new sound file needs its name here and, if it is a short
// effect, also in the list the test uses to tell effects from music.
void TestAudioAssets::everyShippedSoundLoadsWithADuration_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"ding", "buzzer", "airhorn", "discord", "jeopardy", "quizmusik1", "quizmusik2", "ticktack1",
                             "ticktack2", "klatschen", "awww"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAudioAssets::everyShippedSoundLoadsWithADuration() {
    QFETCH(QString, name);
    const QString asset = QStringLiteral("audio/") + name + QStringLiteral(".mp3");
    // The asset must be in the Qt resource system under ":/audio/<name>.mp3".
    QVERIFY(QFile::exists(QStringLiteral(":/") + asset));
    SdlAudioPlayer player;
    // The duration the load returns has to match what the player reports afterwards.
    const qint64 ms = runTask(player.loadDuration(AudioSource::asset(asset)));
    QCOMPARE(player.duration(), ms);
    // Names in this list are effects and must last more than 200 ms and less than 5 s; every other
    // sound counts as music and must last 20 to 61 s, so a 30000 ms piece passes and a 3000 ms one
    // fails.
    const bool isMusic = !QStringList{"ding", "buzzer", "airhorn", "discord", "klatschen", "awww"}.contains(name);
    if (isMusic)
        QVERIFY2(ms >= 20000 && ms <= 61000, qPrintable(QString::number(ms)));
    else
        QVERIFY2(ms > 200 && ms < 5000, qPrintable(QString::number(ms)));
}

void TestAudioAssets::missingAndBrokenFilesAreErrors() {
    SdlAudioPlayer player;
    // Fails three ways: a missing file, a missing asset, and 4096 bytes of 'x' that do not decode
    // as audio.
    QVERIFY_THROWS_EXCEPTION(AudioError, runTask(player.setSource(AudioSource::file(QStringLiteral("/nicht/da.mp3")))));
    QVERIFY_THROWS_EXCEPTION(AudioError, runTask(player.setSource(AudioSource::asset(QStringLiteral("audio/nix.mp3")))));
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("kaputt.mp3")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QVERIFY_THROWS_EXCEPTION(AudioError, runTask(player.setSource(AudioSource::file(junk.fileName()))));
    // Nothing is left loaded that a resume could start.
    QVERIFY_THROWS_EXCEPTION(AudioError, player.resume());
    // A media path with the "asset:" prefix becomes an asset source holding the rest of the path.
    QCOMPARE(AudioSource::fromMediaPath(QStringLiteral("asset:audio/ding.mp3")), AudioSource::asset(QStringLiteral("audio/ding.mp3")));
}

void TestAudioAssets::playsOnAtTheRealPaceAndSeeks() {
    SdlAudioPlayer player;
    runTask(player.setSource(AudioSource::asset(QStringLiteral("audio/jeopardy.mp3"))));
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    QElapsedTimer clock;
    clock.start();
    player.play();
    // Polls for up to 5 s until 300 ms of sound has been played.
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300, 5000);
    // The output takes sound at the device's pace, with or without a device.
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!positions.isEmpty());
    QVERIFY(player.firstMixedNs() > 0);
    player.pause();
    const qint64 paused = player.position();
    // During 120 ms of real waiting, a paused player must not move.
    QTest::qWait(120);
    QCOMPARE(player.position(), paused);
    player.seek(20000);
    // Seeking sets the position at once, without waiting for playback.
    QCOMPARE(player.position(), 20000);
    player.resume();
    QTRY_VERIFY(player.position() > 20000);
    player.stop();
    // Stopping resets the position to the start.
    QCOMPARE(player.position(), 0);
    QVERIFY(!player.isPlaying());
}

void TestAudioAssets::aSoundWithoutLoopingCompletesOnce() {
    SdlAudioPlayer player;
    runTask(player.setSource(AudioSource::asset(QStringLiteral("audio/ding.mp3"))));
    QSignalSpy completed(&player, &AudioPlayer::completed);
    // Starts 100 ms before the end so completion comes quickly.
    player.seek(player.duration() - 100);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 3000);
    QVERIFY(!player.isPlaying());
    // The extra 100 ms shows that completion is signalled once and not again.
    QTest::qWait(100);
    QCOMPARE(completed.count(), 1);

    // Looping: it wraps around instead of completing.
    player.setLooping(true);
    player.seek(player.duration() - 50);
    player.play();
    // A position under 500 ms after starting 50 ms before the end shows playback wrapped back to
    // the start.
    QTRY_VERIFY_WITH_TIMEOUT(player.position() < 500, 3000);
    QVERIFY(player.isPlaying());
    QCOMPARE(completed.count(), 1);
}

void TestAudioAssets::aThousandSourceSwitchesInARow() {
    // Media backends have crashed on quick source changes; this player must take any number.
    SdlAudioPlayer a;
    SdlAudioPlayer b;
    const QStringList names{"ding", "buzzer", "airhorn", "discord", "klatschen", "awww"};
    for (int i = 0; i < 1000; ++i) {
        // Odd i uses `a` and even i uses `b`, cycling through the six effects: i = 7 loads
        // "buzzer" on `a`.
        SdlAudioPlayer& p = (i % 2) ? a : b;
        runTask(p.setSource(AudioSource::asset(QStringLiteral("audio/") + names[i % names.size()] + QStringLiteral(".mp3"))));
        p.play();
        if (i % 100 == 0)
            QTest::qWait(5); // let the output thread mix in between
    }
    // At least one of the two players must have got as far as playing.
    QTRY_VERIFY(a.position() > 0 || b.position() > 0);
}

void TestAudioAssets::snippetLoopsOnTheRealPlayer() {
    AudioService service([] { return std::make_unique<SdlAudioPlayer>(); });
    auto* music = static_cast<SdlAudioPlayer*>(service.musicPlayer());
    // The start and end in seconds become 10000 ms and 10300 ms on the player.
    runTask(service.playMusicSnippet(QStringLiteral("asset:audio/quizmusik1.mp3"), 10.0, 10.3));
    QVERIFY(service.isSnippetPlaying);
    QVERIFY(music->position() >= 10000);
    // Over a second of playing, the position keeps coming back between start and end.
    QElapsedTimer clock;
    clock.start();
    qint64 highest = 0;
    // Samples every 10 ms for one second: the position must never drop below the start, and the
    // highest value may pass the end by less than 100 ms before the service seeks back.
    while (clock.elapsed() < 1000) {
        QTest::qWait(10);
        highest = std::max(highest, music->position());
        QVERIFY2(music->position() >= 10000, qPrintable(QString::number(music->position())));
    }
    QVERIFY2(highest < 10300 + 100, qPrintable(QString::number(highest)));

    // The real player has to pause and resume a snippet just as the fakes do.
    runTask(service.pauseSnippetForBuzzer());
    QVERIFY(!music->isPlaying());
    QVERIFY(runTask(service.tryResumeSnippet()));
    QVERIFY(music->isPlaying());
    runTask(service.stopMusic());
    QVERIFY(!music->isPlaying());
}

void TestAudioAssets::logoShips() {
    const QImage logo(QStringLiteral(":/assets/images/logo.png"));
    QVERIFY(!logo.isNull());
    QVERIFY(logo.width() > logo.height());
}

QTEST_GUILESS_MAIN(TestAudioAssets)
#include "test_audio_assets.moc"
