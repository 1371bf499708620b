#include "platform/audio_mixer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace audio {

namespace {

// 512 frames are 11.6 ms at 44.1 kHz: a sound started now reaches the device within one such
// buffer, short enough that the room hears the buzz with the press.
constexpr int kBufferFrames = 512;
constexpr int kRecentFiles = 3;

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
std::weak_ptr<Mixer>& sharedMixer() {
    static std::weak_ptr<Mixer> mixer;
    return mixer;
}

bool openDevice() {
    return Mix_OpenAudioDevice(kSampleRate, AUDIO_S16SYS, kChannels, kBufferFrames, nullptr, 0) == 0;
}

QString localPathOf(const AudioSource& source) {
    return source.kind == AudioSource::Kind::Asset ? QStringLiteral(":/") + source.path : source.path;
}

QByteArray readSource(const AudioSource& source) {
    const QString path = localPathOf(source);
    QFile file(path);
    if (!file.exists())
        throw AudioError(("Datei nicht gefunden: " + path).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw AudioError(("Datei nicht lesbar: " + path).toStdString());
    return file.readAll();
}

} // namespace

PcmPtr decode(const QByteArray& bytes, const QString& name) {
    // One decode at a time: the decoders behind SDL_mixer are not promised to be reentrant.
    static std::mutex decoding;
    std::lock_guard lock(decoding);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.constData(), static_cast<int>(bytes.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk || chunk->alen == 0) {
        if (chunk)
            Mix_FreeChunk(chunk);
        throw AudioError(("Audio kann nicht gelesen werden: " + name + " (" + QString::fromUtf8(Mix_GetError()) + ")")
                             .toStdString());
    }
    auto pcm = std::make_shared<Pcm>();
    pcm->samples.resize(chunk->alen / sizeof(qint16));
    std::memcpy(pcm->samples.data(), chunk->abuf, pcm->samples.size() * sizeof(qint16));
    Mix_FreeChunk(chunk);
    return pcm;
}

std::shared_ptr<Mixer> Mixer::shared() {
    std::lock_guard lock(sharedMutex());
    std::shared_ptr<Mixer> mixer = sharedMixer().lock();
    if (!mixer) {
        mixer = std::shared_ptr<Mixer>(new Mixer());
        sharedMixer() = mixer;
    }
    return mixer;
}

Mixer::Mixer() {
    // SDL would otherwise take over SIGINT and SIGTERM and turn them into events nobody
    // reads: the program could no longer be ended from outside.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && openDevice()) {
        _hasDevice = true;
    } else {
        const QString reason = QString::fromUtf8(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // The device-less driver consumes buffers at the real pace, so everything that follows
        // the playing position (snippet loops, previews, completions) still works.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        const bool silentOpen = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && openDevice();
        SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr);
        static bool told = false; // once per run, however often the output is reopened
        if (!told)
            qWarning().noquote() << "[Audio] No sound device (" + reason + "): the game goes on without sound"
                                        + (silentOpen ? QString() : QStringLiteral(" (") + QString::fromUtf8(SDL_GetError()) + u')');
        told = true;
        if (!silentOpen)
            return;
    }
    Mix_HookMusic(&Mixer::_hook, this);
}

Mixer::~Mixer() {
    Mix_HookMusic(nullptr, nullptr); // waits for a running callback
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

qint64 Mixer::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Mixer::_hook(void* self, quint8* stream, int bytes) {
    // SDL_mixer hands over a buffer already filled with silence.
    static_cast<Mixer*>(self)->_mix(reinterpret_cast<qint16*>(stream),
                                     bytes / static_cast<int>(sizeof(qint16) * kChannels));
}

void Mixer::_mix(qint16* out, qint64 frames) {
    std::lock_guard lock(_mutex);
    for (const std::shared_ptr<Voice>& voice : _voices) {
        if (!voice->playing || !voice->pcm)
            continue;
        if (voice->firstMixedNs == 0)
            voice->firstMixedNs = nowNs();
        const qint16* in = voice->pcm->samples.data();
        const qint64 total = voice->pcm->frames();
        qint64 done = 0;
        while (done < frames) {
            if (voice->frame >= total) {
                if (!voice->looping || total == 0) {
                    voice->playing = false;
                    voice->ended = true;
                    break;
                }
                voice->frame = 0;
            }
            const qint64 n = std::min(frames - done, total - voice->frame);
            const qint16* src = in + voice->frame * kChannels;
            qint16* dst = out + done * kChannels;
            for (qint64 i = 0; i < n * kChannels; ++i)
                dst[i] = static_cast<qint16>(std::clamp(dst[i] + src[i], -32768, 32767));
            voice->frame += n;
            done += n;
        }
    }
}

std::shared_ptr<Voice> Mixer::addVoice() {
    auto voice = std::make_shared<Voice>();
    std::lock_guard lock(_mutex);
    _voices.push_back(voice);
    return voice;
}

void Mixer::removeVoice(const std::shared_ptr<Voice>& voice) {
    std::lock_guard lock(_mutex);
    _voices.erase(std::remove(_voices.begin(), _voices.end(), voice), _voices.end());
}

QString Mixer::_cacheKey(const AudioSource& source) const {
    if (source.kind == AudioSource::Kind::Asset)
        return QStringLiteral("asset:") + source.path;
    // A file that was replaced on disk is decoded again.
    const QFileInfo info(source.path);
    return source.path + u'|' + QString::number(info.size()) + u'|'
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

PcmPtr Mixer::cached(const AudioSource& source) const {
    const QString key = _cacheKey(source);
    if (source.kind == AudioSource::Kind::Asset)
        return _assets.value(key);
    for (const auto& [k, pcm] : _recentFiles) {
        if (k == key)
            return pcm;
    }
    return nullptr;
}

void Mixer::_remember(const QString& key, const AudioSource& source, PcmPtr pcm) {
    if (source.kind == AudioSource::Kind::Asset) {
        _assets.insert(key, std::move(pcm));
        return;
    }
    _recentFiles.removeIf([&](const auto& entry) { return entry.first == key; });
    _recentFiles.prepend({key, std::move(pcm)});
    while (_recentFiles.size() > kRecentFiles)
        _recentFiles.removeLast();
}

QCoro::Task<PcmPtr> Mixer::load(AudioSource source) {
    PcmPtr hit = cached(source);
    if (hit)
        co_return hit;
    const QString key = _cacheKey(source);
    // The worker reads and decodes; this frame may be resumed after the caller moved on, so
    // it keeps the mixer alive itself.
    std::shared_ptr<Mixer> keepAlive = sharedMixer().lock();
    struct Decoded {
        PcmPtr pcm;
        std::string error;
    };
    // (The future is a named variable: GCC 12 destroys temporaries inside a co_await
    // expression twice.)
    QFuture<Decoded> decoding = QtConcurrent::run([source]() -> Decoded {
        try {
            return {decode(readSource(source), localPathOf(source)), {}};
        } catch (const std::exception& e) {
            return {nullptr, e.what()};
        }
    });
    const Decoded decoded = co_await decoding;
    if (!decoded.pcm)
        throw AudioError(decoded.error);
    _remember(key, source, decoded.pcm);
    co_return decoded.pcm;
}

void Mixer::preload(const AudioSource& source) {
    if (cached(source))
        return;
    [](std::shared_ptr<Mixer> self, AudioSource s) -> QCoro::Task<> {
        try {
            co_await self->load(std::move(s));
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("[Audio] Preload error: ") + QString::fromUtf8(e.what());
        }
    }(sharedMixer().lock(), source);
}

} // namespace audio
