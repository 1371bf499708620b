// The program's own sound files, played by the real Qt player. A machine without a sound
// device (CI) must still load them.
#include <QFile>
#include <QImage>
#include <QMediaPlayer>
#include <QtTest>

#include "platform/audio_player.h"
#include "task_helpers.h"

class TestAudioAssets : public QObject {
    Q_OBJECT

private slots:
    void everyShippedSoundLoadsWithADuration_data();
    void everyShippedSoundLoadsWithADuration();
    void missingFilesAreErrors();
    void logoShips();
};

void TestAudioAssets::everyShippedSoundLoadsWithADuration_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"ding", "buzzer", "airhorn", "discord", "jeopardy", "quizmusik1", "quizmusik2", "ticktack1",
                             "ticktack2", "klatschen", "awww"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAudioAssets::everyShippedSoundLoadsWithADuration() {
    QFETCH(QString, name);
    const QString asset = QStringLiteral("audio/") + name + QStringLiteral(".mp3");
    QVERIFY(QFile::exists(QStringLiteral(":/") + asset));
    QtAudioPlayer player;
    runTask(player.setSource(AudioSource::asset(asset)));
    QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0, 10000);
    const bool isMusic = !QStringList{"ding", "buzzer", "airhorn", "discord", "klatschen", "awww"}.contains(name);
    if (isMusic)
        QVERIFY2(player.duration() >= 20000 && player.duration() <= 61000, qPrintable(QString::number(player.duration())));
    else
        QVERIFY(player.duration() < 5000);
}

void TestAudioAssets::missingFilesAreErrors() {
    QtAudioPlayer player;
    QVERIFY_THROWS_EXCEPTION(AudioError, runTask(player.setSource(AudioSource::file(QStringLiteral("/nicht/da.mp3")))));
    QVERIFY_THROWS_EXCEPTION(AudioError, runTask(player.setSource(AudioSource::asset(QStringLiteral("audio/nix.mp3")))));
    QCOMPARE(AudioSource::fromMediaPath(QStringLiteral("asset:audio/ding.mp3")), AudioSource::asset(QStringLiteral("audio/ding.mp3")));
}

void TestAudioAssets::logoShips() {
    const QImage logo(QStringLiteral(":/assets/images/logo.png"));
    QVERIFY(!logo.isNull());
    QVERIFY(logo.width() > logo.height());
}

QTEST_GUILESS_MAIN(TestAudioAssets)
#include "test_audio_assets.moc"
