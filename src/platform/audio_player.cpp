#include "platform/audio_player.h"

#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>

#include <qcoro/qcorosignal.h>

AudioSource AudioSource::fromMediaPath(const QString& path) {
    if (path.startsWith(QLatin1String("asset:")))
        return asset(path.mid(6));
    return file(path);
}

namespace {
// Chooses the media backend before the first player exists. On Linux the FFmpeg backend of
// Qt 6.4 is used: the GStreamer one crashes now and then when a player switches or drops its
// source (seen in about one of eight runs of the asset test). A backend named in
// QT_MEDIA_BACKEND by the user still wins.
QMediaPlayer* makePlayer(QObject* parent) {
#if defined(Q_OS_LINUX)
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    Q_UNUSED(chosen);
#endif
    return new QMediaPlayer(parent);
}
} // namespace

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent), _player(makePlayer(this)), _output(new QAudioOutput(this)) {
    _player->setAudioOutput(_output);
    connect(_player, &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit completed();
    });
}

QtAudioPlayer::~QtAudioPlayer() { _player->stop(); }

QUrl QtAudioPlayer::urlFor(const AudioSource& source) {
    if (source.kind == AudioSource::Kind::Asset)
        return QUrl(QStringLiteral("qrc:/") + source.path);
    return QUrl::fromLocalFile(source.path);
}

void QtAudioPlayer::setLooping(bool looping) { _player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once); }

QCoro::Task<> QtAudioPlayer::setSource(AudioSource source) {
    const QString localPath = source.kind == AudioSource::Kind::Asset ? QStringLiteral(":/") + source.path : source.path;
    QFile probe(localPath);
    if (!probe.exists())
        throw AudioError(("Datei nicht gefunden: " + localPath).toStdString());
    if (!probe.open(QIODevice::ReadOnly))
        throw AudioError(("Datei nicht lesbar: " + localPath).toStdString());
    probe.close();

    _player->stop();
    _player->setSource(urlFor(source));
    _hasSource = true;
    // Wait until the backend has looked at the data, so undecodable files surface here.
    QPointer<QMediaPlayer> player(_player);
    for (int i = 0; i < 50 && player; ++i) {
        const auto status = player->mediaStatus();
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
            || status == QMediaPlayer::BufferingMedia)
            co_return;
        if (status == QMediaPlayer::InvalidMedia)
            throw AudioError(("Audio kann nicht gelesen werden: " + localPath + " (" + player->errorString() + ")")
                                 .toStdString());
        co_await qCoro(player.data(), &QMediaPlayer::mediaStatusChanged, std::chrono::milliseconds(100));
    }
}

void QtAudioPlayer::play() { _player->play(); }

void QtAudioPlayer::pause() { _player->pause(); }

void QtAudioPlayer::resume() {
    if (!_hasSource)
        throw AudioError("Nichts zum Fortsetzen");
    _player->play();
}

void QtAudioPlayer::seek(qint64 ms) { _player->setPosition(ms); }

void QtAudioPlayer::stop() { _player->stop(); }

qint64 QtAudioPlayer::duration() const { return _player->duration(); }

QCoro::Task<qint64> QtAudioPlayer::loadDuration(AudioSource source) {
    co_await setSource(std::move(source));
    QPointer<QMediaPlayer> player(_player);
    for (int i = 0; i < 30 && player && player->duration() <= 0; ++i)
        co_await qCoro(player.data(), &QMediaPlayer::durationChanged, std::chrono::milliseconds(100));
    if (!player || player->duration() <= 0)
        throw AudioError("Die Länge der Datei ist nicht bekannt");
    co_return player->duration();
}
