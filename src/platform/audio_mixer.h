#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/audio_player.h"

// The one sound output of the program, shared by every player. Sounds are decoded once into
// 16-bit stereo PCM at 44.1 kHz and mixed here into the device's buffers, so starting a
// sound costs no decoding and no device work: the next buffer simply carries it.
//
// Without a sound device (no card, no sound server, HDMI unplugged) the mixer opens the
// device-less driver instead: buffers are consumed at the real pace and thrown away, so
// positions, loops and completions behave exactly as with sound, only silently.
namespace audio {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

struct Pcm {
    std::vector<qint16> samples; // interleaved stereo
    qint64 frames() const { return static_cast<qint64>(samples.size()) / kChannels; }
    qint64 durationMs() const { return frames() * 1000 / kSampleRate; }
};
using PcmPtr = std::shared_ptr<const Pcm>;

inline qint64 framesFromMs(qint64 ms) { return ms * kSampleRate / 1000; }
inline qint64 msFromFrames(qint64 frames) { return frames * 1000 / kSampleRate; }

// What one player plays. Guarded by the mixer's lock: the audio thread reads and advances it.
struct Voice {
    PcmPtr pcm;
    qint64 frame = 0;
    bool playing = false;
    bool looping = false;
    bool ended = false;      // reached its end without looping; the player reports completion
    qint64 startedNs = 0;    // steady-clock time of the last play()
    qint64 firstMixedNs = 0; // when the audio thread first mixed it after that play()
};

class Mixer {
public:
    // The shared mixer; opens the output on first use and closes it with the last player.
    static std::shared_ptr<Mixer> shared();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // False when no sound device could be opened and the mixer plays into the void.
    bool hasDevice() const { return _hasDevice; }

    // The decoded sound of `source`; shipped sounds are decoded once and kept. Decoding runs
    // on a worker thread. Throws AudioError for a missing, unreadable or undecodable source.
    QCoro::Task<PcmPtr> load(AudioSource source);
    // The already decoded sound of `source`, if any (no waiting).
    PcmPtr cached(const AudioSource& source) const;
    // Decodes shipped sounds ahead of their first use.
    void preload(const AudioSource& source);

    std::shared_ptr<Voice> addVoice();
    void removeVoice(const std::shared_ptr<Voice>& voice);
    // Runs `change` on `voice` under the mixer's lock.
    template <typename F>
    auto with(Voice& voice, F&& change) {
        std::lock_guard lock(_mutex);
        return change(voice);
    }

    static qint64 nowNs();

private:
    Mixer();
    static void _hook(void* self, quint8* stream, int bytes);
    void _mix(qint16* out, qint64 frames);
    QString _cacheKey(const AudioSource& source) const;
    void _remember(const QString& key, const AudioSource& source, PcmPtr pcm);

    bool _hasDevice = false;
    mutable std::mutex _mutex; // the voices; taken by the audio thread
    std::vector<std::shared_ptr<Voice>> _voices;

    QHash<QString, PcmPtr> _assets; // shipped sounds, kept for the program's life
    QList<QPair<QString, PcmPtr>> _recentFiles; // the last few files from disk
};

// Decodes the bytes of a sound file (mp3, wav, ogg, flac) to the mixer's format. Thread-safe;
// throws AudioError.
PcmPtr decode(const QByteArray& bytes, const QString& name);

} // namespace audio
