/*
 * Plays sound effects on one player and, on a second player, either looping background music or a
 * looping stretch of a music question that can be paused for a buzz and resumed. Each operation
 * that decides what a player plays bumps that player's generation counter. A load starts its sound
 * after the awaited load only if the service still exists and no newer decision bumped the
 * counter. The public flags isMusicPlaying, isSnippetPlaying and snippetPaused describe the music
 * player, and changes to them are announced with changed().
 */
#include "services/audio_service.h"

#include <cmath>

#include <QDebug>
#include <QPointer>

#include "services/settings_service.h"

namespace {
void logError(const char* prefix, const std::exception& e) {
    qWarning().noquote() << QString::fromLatin1(prefix) + QString::fromUtf8(e.what());
}
// Maps a sound name to its bundled file, e.g. "buzzer" becomes "audio/buzzer.mp3".
QString assetFor(const QString& name) { return QStringLiteral("audio/") + name + QStringLiteral(".mp3"); }
} // namespace

AudioService::AudioService(const AudioPlayerFactory& factory, QObject* parent)
    : QObject(parent), _sfxPlayer(factory()), _musicPlayer(factory()) {
    // Effects are decoded ahead, so a buzz is heard with the press rather than after decoding.
    for (const char* name : {"ding", "buzzer", "airhorn", "discord", "klatschen", "awww"})
        _sfxPlayer->preload(AudioSource::asset(assetFor(QString::fromLatin1(name))));
}

AudioService::~AudioService() = default;

// Copies the four audio settings; when music is on, the chosen track is preloaded but not started,
// and changed() is not emitted.
void AudioService::applySettings(const SettingsService& settings) {
    buzzerSoundEnabled = settings.buzzerSoundEnabled;
    selectedBuzzerSound = settings.selectedBuzzerSound;
    musicEnabled = settings.musicEnabled;
    selectedMusic = settings.selectedMusic;
    if (_musicPlayer && musicEnabled)
        _musicPlayer->preload(AudioSource::asset(assetFor(selectedMusic)));
}

void AudioService::_endSnippetWatch() { QObject::disconnect(_snippetWatch); }

QCoro::Task<> AudioService::startMusic() {
    if (!musicEnabled || !_musicPlayer)
        co_return;
    // The QPointer turns null if the service is destroyed while the load below is awaited. The
    // generation is taken before the load, so any stop, snippet, buzz pause or resume during the
    // await makes this start stale.
    QPointer<AudioService> self(this);
    const quint64 generation = ++_musicGeneration;
    try {
        _endSnippetWatch(); // background music plays its whole track
        _musicPlayer->setLooping(true);
        co_await _musicPlayer->setSource(AudioSource::asset(assetFor(selectedMusic)));
        // A stop, a pause for a buzz or other music that came while loading wins.
        if (!self || generation != _musicGeneration || !_musicPlayer)
            co_return;
        _musicPlayer->play();
        isMusicPlaying = true;
        // The same player now plays the music: no snippet is playing or waiting any more.
        isSnippetPlaying = false;
        snippetPaused = false;
        emit changed();
    } catch (const std::exception& e) {
        logError("[Audio] Music error: ", e);
    }
}

// Bumps the generation first, so a track or snippet still loading never starts after this.
// Clearing snippetPaused means a paused snippet can no longer be resumed, and changed() fires even
// when nothing was playing.
QCoro::Task<> AudioService::stopMusic() {
    ++_musicGeneration;
    _endSnippetWatch();
    try {
        if (_musicPlayer)
            _musicPlayer->stop();
    } catch (const std::exception&) {
        // stopping a player that has nothing loaded is no problem
    }
    isMusicPlaying = false;
    isSnippetPlaying = false;
    snippetPaused = false;
    emit changed();
    co_return;
}

QCoro::Task<> AudioService::toggleMusic() {
    if (isMusicPlaying)
        co_await stopMusic();
    else
        co_await startMusic();
}

// Stopping first means a new effect cuts off the one before it. Effects have their own counter, so
// an effect never cancels a music load, nor the other way round.
QCoro::Task<> AudioService::_playEffect(QString asset, const char* errorPrefix) {
    if (!_sfxPlayer)
        co_return;
    QPointer<AudioService> self(this);
    const quint64 generation = ++_sfxGeneration;
    try {
        _sfxPlayer->stop();
        co_await _sfxPlayer->setSource(AudioSource::asset(asset));
        if (!self || generation != _sfxGeneration || !_sfxPlayer)
            co_return; // a later effect took the player meanwhile
        _sfxPlayer->play();
    } catch (const std::exception& e) {
        logError(errorPrefix, e);
    }
}

QCoro::Task<> AudioService::playBuzzerSound() {
    if (!buzzerSoundEnabled)
        co_return;
    co_await _playEffect(assetFor(selectedBuzzerSound), "[Audio] Buzzer sound error: ");
}

QCoro::Task<> AudioService::playCorrectSound() {
    co_await _playEffect(QStringLiteral("audio/klatschen.mp3"), "[Audio] Correct sound error: ");
}

QCoro::Task<> AudioService::playWrongSound() {
    co_await _playEffect(QStringLiteral("audio/awww.mp3"), "[Audio] Wrong sound error: ");
}

// Unlike startMusic, this plays even when background music is off. Times are seconds rounded to
// milliseconds: startSec 12.5 and endSec 42.25 give 12500 and 42250, and each position report at
// or past 42250 seeks back to 12500. With endSec 0, or endSec not above startSec, no watch is set
// and the looping player repeats the whole file.
QCoro::Task<> AudioService::playMusicSnippet(QString path, double startSec, double endSec) {
    if (!_musicPlayer)
        co_return;
    QPointer<AudioService> self(this);
    const quint64 generation = ++_musicGeneration;
    try {
        snippetPaused = false;
        _endSnippetWatch();
        // Whatever played before ends now, also when the snippet's file turns out missing.
        _musicPlayer->stop();
        // Announces only when a flag actually changes; the final flags follow once the load is
        // done.
        if (isMusicPlaying || isSnippetPlaying) {
            isMusicPlaying = false;
            isSnippetPlaying = false;
            emit changed();
        }
        _musicPlayer->setLooping(true);
        co_await _musicPlayer->setSource(AudioSource::fromMediaPath(path));
        if (!self || generation != _musicGeneration || !_musicPlayer)
            co_return;
        const qint64 startMs = std::llround(startSec * 1000.0);
        if (startSec > 0)
            _musicPlayer->seek(startMs);
        _musicPlayer->play();
        if (endSec > 0 && endSec > startSec) {
            const qint64 endMs = std::llround(endSec * 1000.0);
            // The lambda holds the raw player. The connection uses this service as its context and
            // is cut by _endSnippetWatch, which dispose() calls before the players are destroyed.
            AudioPlayer* player = _musicPlayer.get();
            _snippetWatch = connect(player, &AudioPlayer::positionChanged, this, [player, startMs, endMs](qint64 ms) {
                if (ms >= endMs)
                    player->seek(startMs);
            });
        }
        isSnippetPlaying = true;
        isMusicPlaying = false;
        emit changed();
    } catch (const std::exception& e) {
        logError("[Audio] Snippet error: ", e);
    }
}

// With no snippet playing, this stops background music altogether. A playing snippet is paused
// instead: its loop watch stays connected, and snippetPaused marks it for tryResumeSnippet. The
// bumped generation keeps a snippet that is still loading from starting over the pause.
QCoro::Task<> AudioService::pauseSnippetForBuzzer() {
    if (!_musicPlayer)
        co_return;
    if (!isSnippetPlaying) {
        co_await stopMusic();
        co_return;
    }
    ++_musicGeneration;
    _musicPlayer->pause();
    isMusicPlaying = false;
    isSnippetPlaying = false;
    snippetPaused = true;
    emit changed();
}

// Returns true only when a paused snippet was resumed. If resume throws, the paused mark is
// dropped and false is returned without changed().
QCoro::Task<bool> AudioService::tryResumeSnippet() {
    if (!snippetPaused || !_musicPlayer)
        co_return false;
    ++_musicGeneration;
    try {
        _musicPlayer->resume();
    } catch (const std::exception&) {
        snippetPaused = false;
        co_return false;
    }
    isSnippetPlaying = true;
    snippetPaused = false;
    emit changed();
    co_return true;
}

// A restart happens only while music plays, so the new track loads; otherwise the name is kept for
// the next start.
QCoro::Task<> AudioService::setSelectedMusic(QString name) {
    selectedMusic = std::move(name);
    if (isMusicPlaying) {
        co_await stopMusic();
        co_await startMusic();
    }
    emit changed();
}

void AudioService::setMusicEnabled(bool on) {
    musicEnabled = on;
    if (!on)
        stopMusic();
    emit changed();
}

void AudioService::setSelectedBuzzerSound(const QString& name) {
    selectedBuzzerSound = name;
    emit changed();
}

void AudioService::setBuzzerSoundEnabled(bool on) {
    buzzerSoundEnabled = on;
    emit changed();
}

// The watch is cut before the players are destroyed, because its lambda points at the music
// player. After this, every play method finds a null player and returns.
void AudioService::dispose() {
    _endSnippetWatch();
    _sfxPlayer.reset();
    _musicPlayer.reset();
}
