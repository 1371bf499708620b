/*
 * Assembles a quiz engine for tests out of real services, fakes and a manual clock, so that tests
 * drive it by delivering datagrams and advancing time. Members are built in declaration order, and
 * the chain depends on it: the temporary folder exists before the preferences file inside it, and
 * the clock and the `sent` log exist before the link whose socket factory captures them. Outgoing
 * datagrams collect in `sent`, which `to` and `commandsTo` read back from a mark. Incoming ones go
 * through `receive`, which needs the socket the link created when it started listening.
 */
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>

#include "fake_audio_player.h"
#include "fake_udp_socket.h"
#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "platform/wifi_info.h"
#include "providers/game_provider.h"
#include "services/audio_service.h"
#include "services/buzzer_communication_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"
#include "task_helpers.h"

// The engine with everything around it: a listening link on a recording socket, the audio
// service on fake players, real settings and preferences in a temporary folder, and a
// manual clock.
struct Engine {
    // Reference point in milliseconds that `t()` and `to()` subtract from clock readings, so tests
    // compare small offsets.
    static constexpr qint64 kEpoch = 1'767'225'600'000;

    QTemporaryDir dir;
    ManualClock clock;
    PreferencesStore prefs{dir.filePath(QStringLiteral("preferences.cbor"))};
    QList<SentDatagram> sent;
    // Stays null until the link calls its socket factory, so with `listen = false` nothing can be
    // received before the link starts listening.
    FakeUdpSocket* socket = nullptr;
    BuzzerCommunicationService link{clock, prefs, {1234, dir.path(), [this] {
                                                       auto s = std::make_unique<FakeUdpSocket>(clock, sent);
                                                       socket = s.get();
                                                       return s;
                                                   }}};
    FakeAudioPlayer* sfx = nullptr;
    FakeAudioPlayer* music = nullptr;
    AudioService audio{[this]() -> std::unique_ptr<AudioPlayer> {
        auto p = std::make_unique<FakeAudioPlayer>();
        (sfx ? music : sfx) = p.get();
        return p;
    }};
    SettingsService settings{prefs};
    FixedWifiInfo wifi{QStringLiteral("Pultara"), QStringLiteral("192.168.4.2")};
    NetworkService network{wifi, QStringLiteral("Pultara")};
    std::unique_ptr<GameProvider> game;

    // Listening comes first so the socket exists when `registerBuzzer` delivers. Buzzers
    // 1..buzzerCount then register from 10.0.0.n.
    explicit Engine(int buzzerCount = 0, bool listen = true) {
        if (listen)
            runTask(link.startListening());
        makeGame();
        for (int n = 1; n <= buzzerCount; ++n)
            registerBuzzer(n);
    }
    void makeGame() {
        game = std::make_unique<GameProvider>(GameProvider::Services{audio, link, settings, network, prefs, clock});
    }

    static QString ip(int n) { return QStringLiteral("10.0.0.%1").arg(n); }
    // Five fixed bytes plus n give a six-byte address unique per buzzer, as long as n fits in a
    // byte.
    static QByteArray mac(int n) { return QByteArray::fromHex("AABBCC0000") + char(n); }
    qint64 t() const { return clock.msSinceEpoch() - kEpoch; }

    void receive(const QByteArray& bytes, int n) { socket->deliver(bytes, ip(n)); }
    // Delivers a datagram from 10.0.0.n carrying buzzer n's address, then runs posted events and
    // lets 20 ms pass for follow-up work on the clock.
    void registerBuzzer(int n) {
        receive(char(100) + mac(n) + char(90), n);
        settle(20);
    }
    // The press of buzzer n, delivered to the engine.
    void press(int n) {
        receive(char(101) + mac(n), n);
        QCoreApplication::sendPostedEvents();
    }
    BuzzerPtr buzzer(int n) const {
        for (const auto& b : link.buzzers) {
            if (b->ipAddress == ip(n))
                return b;
        }
        return nullptr;
    }
    // Posted events run before the clock moves, so work queued by a delivery is in place when
    // timers fire.
    void settle(int ms = 0) {
        QCoreApplication::sendPostedEvents();
        clock.advance(ms);
    }
    // Loads `questions` as catalog "K" and starts the game, re-arming included.
    void startGame(QList<Question> questions) {
        game->loadQuestions(std::move(questions), QStringLiteral("K"));
        auto start = game->startGame();
        finish(start);
    }
    template <typename T>
    void finish(QCoro::Task<T>& task, int ms = 3000) {
        clock.advance(ms);
        QVERIFY2(task.isReady(), "operation did not finish on the clock");
    }

    // First bytes of datagrams to buzzer n since `mark`, as "time:cmd".
    QStringList to(int n, qsizetype mark = 0) const {
        QStringList out;
        for (qsizetype i = mark; i < sent.size(); ++i) {
            if (sent[i].ip == ip(n))
                out << QStringLiteral("%1:%2").arg(sent[i].atMs - kEpoch).arg(int(quint8(sent[i].bytes.at(0))));
        }
        return out;
    }
    // Just the commands to buzzer n since `mark`, without repeats' times.
    QList<int> commandsTo(int n, qsizetype mark = 0) const {
        QList<int> out;
        for (qsizetype i = mark; i < sent.size(); ++i) {
            if (sent[i].ip == ip(n))
                out << int(quint8(sent[i].bytes.at(0)));
        }
        return out;
    }
    void clearAudio() {
        sfx->calls.clear();
        music->calls.clear();
    }
};

// Each question has four answers, with the first one right, and is numbered from 1 in its text.
// With `musicFirst`, only the first question gets an audio clip from second 10 to 20.
inline QList<Question> sampleQuestions(int count, bool musicFirst = false) {
    QList<Question> list;
    for (int i = 0; i < count; ++i) {
        Question q;
        q.questionText = QStringLiteral("Frage %1").arg(i + 1);
        q.answers = {{QStringLiteral("Richtig %1").arg(i + 1), true}, {QStringLiteral("Falsch A"), false},
                     {QStringLiteral("Falsch B"), false}, {QStringLiteral("Falsch C"), false}};
        if (musicFirst && i == 0) {
            q.audioPath = QStringLiteral("/musik/lied.mp3");
            q.audioStartSec = 10;
            q.audioEndSec = 20;
        }
        list.append(q);
    }
    return list;
}
