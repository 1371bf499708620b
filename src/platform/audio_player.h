#pragma once

#include <functional>
#include <memory>
#include <stdexcept>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>


// What an audio player plays: a resource that ships with the program, or a file on disk.
struct AudioSource {
    enum class Kind { Asset, File };
    Kind kind;
    QString path; // asset: resource path such as "audio/ding.mp3"; file: absolute path

    static AudioSource asset(QString path) { return {Kind::Asset, std::move(path)}; }
    static AudioSource file(QString path) { return {Kind::File, std::move(path)}; }
    // "asset:" + resource path, or a file path.
    static AudioSource fromMediaPath(const QString& path);
    friend bool operator==(const AudioSource&, const AudioSource&) = default;
};

class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One audio player. Errors (missing file, undecodable data) come out of setSource as
// AudioError; a machine without a sound device is no error. Loading a new source stops
// what the player played before.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    virtual void setLooping(bool looping) = 0;
    virtual QCoro::Task<> setSource(AudioSource source) = 0;
    virtual void play() = 0;   // from the current position
    virtual void pause() = 0;
    virtual void resume() = 0; // throws AudioError when there is nothing to resume
    virtual void seek(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual qint64 duration() const = 0; // ms, 0 when unknown
    // Loads `source` and reports its length in ms; throws AudioError when it cannot.
    virtual QCoro::Task<qint64> loadDuration(AudioSource source) = 0;
    // Gets a sound ready ahead of its first use, where the player can.
    virtual void preload(const AudioSource& source) { Q_UNUSED(source); }

signals:
    void positionChanged(qint64 ms);
    void completed();
};

using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

namespace audio {
class Mixer;
struct Voice;
} // namespace audio
class QTimer;

// The program's player: decodes a source once (shipped sounds stay decoded) and plays it
// through the shared mixer. Works the same on a machine without a sound device, silently.
class SdlAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit SdlAudioPlayer(QObject* parent = nullptr);
    ~SdlAudioPlayer() override;

    void setLooping(bool looping) override;
    QCoro::Task<> setSource(AudioSource source) override;
    void play() override;
    void pause() override;
    void resume() override;
    void seek(qint64 ms) override;
    void stop() override;
    qint64 duration() const override;
    QCoro::Task<qint64> loadDuration(AudioSource source) override;
    void preload(const AudioSource& source) override;

    qint64 position() const;
    bool isPlaying() const;
    // Steady-clock time (ns) at which the sound started by the last play() first went into a
    // device buffer; 0 until then.
    qint64 firstMixedNs() const;

private:
    void _poll();
    void _setPlaying(bool playing);

    std::shared_ptr<audio::Mixer> _mixer;
    std::shared_ptr<audio::Voice> _voice;
    QTimer* _pollTimer;
    quint64 _sourceGeneration = 0;
    qint64 _durationMs = 0;
    qint64 _lastReportedMs = -1;
};
