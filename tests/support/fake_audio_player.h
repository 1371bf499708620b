#pragma once

#include <QSet>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include "platform/audio_player.h"

// Records what the audio service asks of a player; a test moves its position by hand.
class FakeAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    QStringList calls;
    QSet<QString> missing; // sources whose loading fails
    bool failResume = false;
    qint64 position = 0;
    bool looping = false;
    bool holdLoads = false; // loads wait for releaseLoads(), as a slow decoder would

    void setLooping(bool on) override {
        looping = on;
        calls << QStringLiteral("looping:%1").arg(on ? "on" : "off");
    }
    QCoro::Task<> setSource(AudioSource source) override {
        const QString name = (source.kind == AudioSource::Kind::Asset ? QStringLiteral("asset:") : QString()) + source.path;
        calls << QStringLiteral("source:") + name;
        if (holdLoads)
            co_await qCoro(this, &FakeAudioPlayer::loadsReleased);
        if (missing.contains(name))
            throw AudioError("Datei nicht gefunden: " + name.toStdString());
        position = 0;
    }
    void releaseLoads() {
        holdLoads = false;
        emit loadsReleased();
    }
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void resume() override {
        if (failResume)
            throw AudioError("nothing to resume");
        calls << QStringLiteral("resume");
    }
    void seek(qint64 ms) override {
        position = ms;
        calls << QStringLiteral("seek:%1").arg(ms);
    }
    void stop() override { calls << QStringLiteral("stop"); }
    qint64 fakeDuration = 60000;
    qint64 duration() const override { return fakeDuration; }
    QCoro::Task<qint64> loadDuration(AudioSource source) override {
        co_await setSource(std::move(source));
        co_return fakeDuration;
    }

    // Plays on to `ms`, reporting the position as a real player does.
    void playTo(qint64 ms) {
        position = ms;
        emit positionChanged(ms);
    }

signals:
    void loadsReleased();
};
