#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/audio_player.h"

class SettingsService;

// Sound effects, looping background music and the snippets of music questions, which pause
// for a buzz and resume afterwards. Errors never leave the playing operations: each writes
// one "[Audio]" line and the game goes on silently.
class AudioService final : public QObject {
    Q_OBJECT
public:
    explicit AudioService(const AudioPlayerFactory& factory, QObject* parent = nullptr);
    ~AudioService() override;
    Q_DISABLE_COPY_MOVE(AudioService)

    void applySettings(const SettingsService& settings);

    QCoro::Task<> startMusic();
    QCoro::Task<> stopMusic();
    QCoro::Task<> toggleMusic();
    QCoro::Task<> playBuzzerSound();
    QCoro::Task<> playCorrectSound();
    QCoro::Task<> playWrongSound();
    QCoro::Task<> playMusicSnippet(QString path, double startSec, double endSec);
    QCoro::Task<> pauseSnippetForBuzzer();
    QCoro::Task<bool> tryResumeSnippet();

    QCoro::Task<> setSelectedMusic(QString name);
    void setMusicEnabled(bool on);
    void setSelectedBuzzerSound(const QString& name);
    void setBuzzerSoundEnabled(bool on);
    void dispose();

    AudioPlayer* sfxPlayer() const { return _sfxPlayer.get(); }
    AudioPlayer* musicPlayer() const { return _musicPlayer.get(); }

    bool musicEnabled = true;
    bool buzzerSoundEnabled = true;
    QString selectedBuzzerSound = QStringLiteral("buzzer");
    QString selectedMusic = QStringLiteral("jeopardy");
    bool isMusicPlaying = false;
    bool isSnippetPlaying = false;
    bool snippetPaused = false;

signals:
    void changed();

private:
    QCoro::Task<> _playEffect(QString asset, const char* errorPrefix);
    void _endSnippetWatch();

    std::unique_ptr<AudioPlayer> _sfxPlayer;
    std::unique_ptr<AudioPlayer> _musicPlayer;
    QMetaObject::Connection _snippetWatch;
    // Bumped by everything that decides what a player plays; a load that finishes after a
    // newer decision does not start its sound.
    quint64 _musicGeneration = 0;
    quint64 _sfxGeneration = 0;
};
