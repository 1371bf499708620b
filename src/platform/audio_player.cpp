/*
 * Plays one source through a voice in a shared mixer. setSource takes a decoded buffer from the
 * mixer's cache or waits for the mixer to load it, then installs it in the voice. play, pause,
 * seek and stop change the voice's fields, and a poll timer reports position and completion. Every
 * access to the voice goes through the mixer's with() call; the player itself keeps only the
 * duration, a source generation counter and the last reported position.
 */
#include "platform/audio_player.h"

#include <QPointer>
#include <QTimer>

#include "platform/audio_mixer.h"

// Strips the 6-character "asset:" prefix, so "asset:audio/ding.mp3" becomes
// asset("audio/ding.mp3"); any other string becomes a file source unchanged.
AudioSource AudioSource::fromMediaPath(const QString& path) {
    if (path.startsWith(QLatin1String("asset:")))
        return asset(path.mid(6));
    return file(path);
}

namespace {
// Position reports while playing; what follows the position (snippet ends, the editor's
// playhead) is never more than this late.
constexpr int kPollMs = 20;
} // namespace

SdlAudioPlayer::SdlAudioPlayer(QObject* parent)
    : AudioPlayer(parent), _mixer(audio::Mixer::shared()), _voice(_mixer->addVoice()), _pollTimer(new QTimer(this)) {
    _pollTimer->setInterval(kPollMs);
    connect(_pollTimer, &QTimer::timeout, this, &SdlAudioPlayer::_poll);
}

// The voice added in the constructor is removed here, so it lives as long as the player.
SdlAudioPlayer::~SdlAudioPlayer() { _mixer->removeVoice(_voice); }

void SdlAudioPlayer::setLooping(bool looping) {
    _mixer->with(*_voice, [&](audio::Voice& v) { v.looping = looping; });
}

QCoro::Task<> SdlAudioPlayer::setSource(AudioSource source) {
    stop();
    // The old buffer is cleared at once, so while a new one loads there is nothing to play and
    // resume() throws.
    _mixer->with(*_voice, [](audio::Voice& v) { v.pcm.reset(); });
    _durationMs = 0;
    // Each call takes a new generation. A load that finishes after a later setSource sees a
    // different number and drops its result instead of replacing the newer source.
    const quint64 generation = ++_sourceGeneration;
    audio::PcmPtr pcm = _mixer->cached(source);
    if (!pcm) {
        // The player may go while the decoder works; the mixer stays until the load is done.
        std::shared_ptr<audio::Mixer> mixer = _mixer;
        QPointer<SdlAudioPlayer> self(this);
        pcm = co_await mixer->load(std::move(source));
        if (!self || generation != _sourceGeneration)
            co_return; // a newer source (or the player's end) overtook this one
    }
    _durationMs = pcm->durationMs();
    _mixer->with(*_voice, [&](audio::Voice& v) {
        v.pcm = std::move(pcm);
        v.frame = 0;
        v.ended = false;
    });
    // -1 matches no position, so the first poll after play() reports even position 0.
    _lastReportedMs = -1;
}

void SdlAudioPlayer::_setPlaying(bool playing) {
    _mixer->with(*_voice, [&](audio::Voice& v) {
        // Only a start from not-playing resets the clock fields; play() while already playing
        // keeps frame and start time. A voice left at its end restarts from frame 0.
        if (playing && v.pcm && !v.playing) {
            if (v.ended || v.frame >= v.pcm->frames())
                v.frame = 0;
            v.startedNs = audio::Mixer::nowNs();
            v.firstMixedNs = 0;
        }
        v.playing = playing && v.pcm;
        v.ended = false;
    });
    if (playing)
        _pollTimer->start();
    else
        _pollTimer->stop();
}

void SdlAudioPlayer::play() { _setPlaying(true); }

void SdlAudioPlayer::pause() { _setPlaying(false); }

void SdlAudioPlayer::resume() {
    const bool loaded = _mixer->with(*_voice, [](audio::Voice& v) { return static_cast<bool>(v.pcm); });
    if (!loaded)
        throw AudioError("Nichts zum Fortsetzen");
    _setPlaying(true);
}

void SdlAudioPlayer::seek(qint64 ms) {
    _mixer->with(*_voice, [&](audio::Voice& v) {
        const qint64 total = v.pcm ? v.pcm->frames() : 0;
        // Clamps to [0, frames]; with a 1000-frame buffer, a seek past the end lands on frame
        // 1000, and with no buffer on 0.
        v.frame = std::clamp<qint64>(audio::framesFromMs(ms), 0, total);
    });
}

void SdlAudioPlayer::stop() {
    _mixer->with(*_voice, [](audio::Voice& v) {
        v.playing = false;
        v.frame = 0;
        v.ended = false;
    });
    _pollTimer->stop();
}

qint64 SdlAudioPlayer::duration() const { return _durationMs; }

qint64 SdlAudioPlayer::position() const {
    return _mixer->with(*_voice, [](audio::Voice& v) { return audio::msFromFrames(v.frame); });
}

bool SdlAudioPlayer::isPlaying() const {
    return _mixer->with(*_voice, [](audio::Voice& v) { return v.playing; });
}

qint64 SdlAudioPlayer::firstMixedNs() const {
    return _mixer->with(*_voice, [](audio::Voice& v) { return v.firstMixedNs; });
}

QCoro::Task<qint64> SdlAudioPlayer::loadDuration(AudioSource source) {
    QPointer<SdlAudioPlayer> self(this);
    co_await setSource(std::move(source));
    if (!self || _durationMs <= 0)
        throw AudioError("Die Länge der Datei ist nicht bekannt");
    co_return qint64(_durationMs);
}

void SdlAudioPlayer::preload(const AudioSource& source) { _mixer->preload(source); }

void SdlAudioPlayer::_poll() {
    struct State {
        qint64 ms;
        bool ended;
    };
    // Reads the position and consumes the ended flag in one with() call, so each end is reported
    // by one poll only.
    const State state = _mixer->with(*_voice, [](audio::Voice& v) {
        const State s{audio::msFromFrames(v.frame), v.ended};
        v.ended = false;
        return s;
    });
    if (state.ms != _lastReportedMs) {
        _lastReportedMs = state.ms;
        emit positionChanged(state.ms);
    }
    // The timer is stopped before completed() is emitted, so a handler that calls play() again
    // leaves it running.
    if (state.ended) {
        _pollTimer->stop();
        emit completed();
    }
}
