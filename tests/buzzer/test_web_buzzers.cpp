// Phones as buzzers, spoken to as a phone's browser does: WebSocket clients on loopback
// against the real server, the real link on a real UDP port with simulated hardware buzzers,
// and the engine deciding who was first.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QtTest>

#include "fake_audio_player.h"
#include "free_udp_port.h"
#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "platform/wifi_info.h"
#include "providers/game_provider.h"
#include "services/audio_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"
#include "services/web_buzzer_server.h"
#include "simulated_buzzer.h"
#include "task_helpers.h"

namespace {

// One phone's browser: its own id, the page's origin, and every message the host sent it.
class Phone {
public:
    // The socket's origin is built from the page's own host and port, as a browser would send it,
    // so the server's origin check accepts it; the lambda keeps every text frame as a JSON object.
    Phone(const QUrl& page, QString id) : _page(page), _id(std::move(id)), socket(origin(page)) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // Text that is not a JSON object becomes an empty object here, so it is kept but never
            // matches a type in last().
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
    }
    static QString origin(const QUrl& page) { return QStringLiteral("http://") + page.authority(); }

    // Points at the same host and port as the page, with the ws scheme and the /ws path, then
    // waits up to 5 s for the connection; false means it never connected.
    bool open() {
        QUrl ws = _page;
        ws.setScheme(QStringLiteral("ws"));
        ws.setPath(QStringLiteral("/ws"));
        socket.open(ws);
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // Each message is sent as a single text frame holding the serialised object.
    void sendJson(const QJsonObject& message) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson())); }
    void join(const QString& name, const QString& pin) {
        sendJson({{QStringLiteral("type"), QStringLiteral("join")}, {QStringLiteral("id"), _id},
                  {QStringLiteral("name"), name}, {QStringLiteral("pin"), pin}});
    }
    void press() { sendJson({{QStringLiteral("type"), QStringLiteral("press")}}); }
    // The last message of a type ("" when none came).
    QJsonObject last(const QString& type) const {
        // Scans from the newest message backwards, so a repeated type returns its latest copy; an
        // empty object means none has arrived, and state() then yields an empty string.
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (messages[i].value(QLatin1String("type")).toString() == type)
                return messages[i];
        }
        return {};
    }
    QString state() const { return last(QStringLiteral("state")).value(QLatin1String("state")).toString(); }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QUrl _page;
    QString _id;
    QWebSocket socket;
    QList<QJsonObject> messages;
};

// Gives each phone a 32-digit, zero-padded hexadecimal id; for example, idOf(255) is 30 zeros
// followed by "ff", so equal n means the same browser coming back.
QString idOf(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// The link, the engine and the phone server as the program runs them, on loopback.
struct Room {
    // Members are built in declaration order: the directory before prefs, clock and prefs before
    // link, and every service before game, which takes references to them.
    QTemporaryDir dir;
    ManualClock clock;
    PreferencesStore prefs{dir.filePath(QStringLiteral("preferences.cbor"))};
    // The link listens on this free UDP port, and the simulated hardware sends to that port as
    // well.
    quint16 port = freeUdpPort();
    BuzzerCommunicationService link{clock, prefs, {port, dir.path(), {}}};
    AudioService audio{[] { return std::make_unique<FakeAudioPlayer>(); }};
    SettingsService settings{prefs};
    // The Wi-Fi reports the network name that NetworkService expects, so the game's network check
    // in the constructor succeeds.
    FixedWifiInfo wifi{QStringLiteral("Pultara"), QStringLiteral("127.0.0.1")};
    NetworkService network{wifi, QStringLiteral("Pultara")};
    GameProvider game{{audio, link, settings, network, prefs, clock}};
    std::unique_ptr<WebBuzzerServer> server;
    std::vector<std::unique_ptr<SimulatedBuzzer>> hardware;
    // The address last told that it has the turn, kept so that a change can end the old turn
    // before announcing the new one.
    QString lastTurn;

    explicit Room(int maxPhones = 64) {
        runTask(game.checkAndConnectNetwork());
        WebBuzzerServer::Options options;
        options.address = QHostAddress::LocalHost;
        // Port 0 lets the system choose a free TCP port; pageUrl() then gives the URL actually in
        // use.
        options.port = 0;
        options.maxPhones = maxPhones;
        server = std::make_unique<WebBuzzerServer>(clock, link, options);
        server->start();
        // As the program does: the phone whose press the engine took is told at once.
        QObject::connect(&game, &GameProvider::changed, [this] {
            // An empty address stands for "no active buzzer" or an active buzzer without an IP; it
            // still ends the previous turn.
            const QString address = game.activeBuzzer && game.activeBuzzer->ipAddress ? *game.activeBuzzer->ipAddress : QString();
            // Changes that keep the same active buzzer send nothing, so a phone is told of its
            // turn only once.
            if (address == lastTurn)
                return;
            server->endTurn(lastTurn);
            server->tellTurn(address);
            lastTurn = address;
        });
    }
    QUrl page() const { return server->pageUrl(); }
    // Returns null if the socket cannot connect or no "joined" reply arrives within 5 s, so
    // callers check the pointer before using it.
    std::unique_ptr<Phone> joined(int n, const QString& name) {
        auto phone = std::make_unique<Phone>(page(), idOf(n));
        if (!phone->open())
            return nullptr;
        // Joins with the server's actual PIN; tests that need a refusal build their own Phone
        // instead.
        phone->join(name, server->pin());
        if (!QTest::qWaitFor([&] { return !phone->last(QStringLiteral("joined")).isEmpty(); }, 5000))
            return nullptr;
        return phone;
    }
    SimulatedBuzzer* addHardware(int n) {
        hardware.push_back(std::make_unique<SimulatedBuzzer>(n, QHostAddress(QStringLiteral("127.0.0.%1").arg(n + 1)), port,
                                                             QHostAddress::LocalHost, port));
        hardware.back()->open();
        // A keep-alive is what registers the hardware with the link, so it appears in link.buzzers
        // right after this call.
        hardware.back()->sendKeepAlive();
        return hardware.back().get();
    }
    BuzzerPtr buzzerAt(const QString& address) const {
        for (const BuzzerPtr& b : link.buzzers) {
            // ipAddress is an optional, so buzzers without an address never match.
            if (b->ipAddress == address)
                return b;
        }
        return nullptr;
    }
    // The game's tasks wait on the manual clock, so 3 s are advanced before checking that the task
    // has finished; a failure returns only from this helper, not from the test.
    void run(QCoro::Task<> task) {
        clock.advance(3000);
        QVERIFY(task.isReady());
    }
};

} // namespace

class TestWebBuzzers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void thePageIsServedAndNeedsNothingFromElsewhere();
    void joiningNeedsThePinTheOriginAndASeat();
    void aPhoneAndHardwarePlayOneGame();
    void aReconnectKeepsTheBuzzerUntilTheSeatIsGivenUp();
    void badInputClosesOnlyThatConnection_data();
    void badInputClosesOnlyThatConnection();
    void aStuckFingerCannotFloodTheEngine();
};

void TestWebBuzzers::thePageIsServedAndNeedsNothingFromElsewhere() {
    Room room;
    QNetworkAccessManager net;
    // Fetches the page at the server's URL over plain HTTP, as a phone's browser would on first
    // load.
    QNetworkReply* reply = net.get(QNetworkRequest(room.page()));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QString html = QString::fromUtf8(reply->readAll());
    QVERIFY(html.contains(QStringLiteral("Spiel-PIN")));
    // The page must be self-contained: no external script tags, no https links, and a
    // Content-Security-Policy that starts from denying everything.
    QVERIFY(!html.contains(QStringLiteral("<script src")));
    QVERIFY(!html.contains(QStringLiteral("https://")));
    QVERIFY(reply->rawHeader("Content-Security-Policy").contains("default-src 'none'"));
    reply->deleteLater();
}

void TestWebBuzzers::joiningNeedsThePinTheOriginAndASeat() {
    Room room;
    // A wrong PIN: refused and closed, no buzzer.
    Phone wrong(room.page(), idOf(1));
    QVERIFY(wrong.open());
    // Chooses whichever of two PINs differs from the real one, so the refusal does not depend on
    // which PIN the server drew.
    wrong.join(QStringLiteral("Schummler"), room.server->pin() == QLatin1String("0000") ? QStringLiteral("1111") : QStringLiteral("0000"));
    QTRY_VERIFY(wrong.closed());
    QCOMPARE(wrong.last(QStringLiteral("refused")).value(QLatin1String("reason")).toString(), QStringLiteral("pin"));
    // Another site in the player's browser cannot open a buzzer connection.
    QWebSocket foreign(QStringLiteral("http://evil.example"));
    QUrl ws = room.page();
    ws.setScheme(QStringLiteral("ws"));
    foreign.open(ws);
    QTRY_VERIFY(foreign.state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(room.link.buzzers.size(), 0);

    // A name already taken gets its own number.
    auto a = room.joined(2, QStringLiteral("Füchse"));
    // Names are matched without regard to case, so the second team keeps its own spelling and gets
    // a number appended.
    auto b = room.joined(3, QStringLiteral("füchse"));
    // Leading and trailing whitespace is removed and inner runs collapse to one space, while
    // markup is kept as plain text.
    auto c = room.joined(4, QStringLiteral("  Eulen\n\t<b>  "));
    QVERIFY(a && b && c);
    QCOMPARE(b->last(QStringLiteral("joined")).value(QLatin1String("name")).toString(), QStringLiteral("füchse 2"));
    QCOMPARE(c->last(QStringLiteral("joined")).value(QLatin1String("name")).toString(), QStringLiteral("Eulen <b>"));
    QTRY_COMPARE(room.link.buzzers.size(), 3);
    const QString address = a->last(QStringLiteral("joined")).value(QLatin1String("address")).toString();
    // Phone buzzers are registered under a "web:" address, and their MAC starts with "02".
    QVERIFY(address.startsWith(QLatin1String("web:02")));
    const BuzzerPtr fox = room.buzzerAt(address);
    QVERIFY(fox);
    QCOMPARE(fox->name, QStringLiteral("Füchse"));
    QCOMPARE(fox->macAddress->left(2), QStringLiteral("02"));
    // The lobby's colour reaches the page.
    QTRY_COMPARE(a->state(), QStringLiteral("color"));
    QVERIFY(a->last(QStringLiteral("state")).value(QLatin1String("color")).toString().startsWith(u'#'));

    // 64 phones in all; the 65th is refused.
    std::vector<std::unique_ptr<Phone>> more;
    // Three phones have already joined, so 61 more bring the total to 64, the Room's default
    // maxPhones.
    for (int n = 10; n < 10 + 61; ++n) {
        more.push_back(room.joined(n, QStringLiteral("Team")));
        QVERIFY(more.back());
    }
    QTRY_COMPARE(room.link.buzzers.size(), 64);
    Phone last(room.page(), idOf(99));
    QVERIFY(last.open());
    last.join(QStringLiteral("Zu spät"), room.server->pin());
    QTRY_VERIFY(last.closed());
    // A full room refuses with reason "full" and closes; neither the link nor the server count
    // goes past 64.
    QCOMPARE(last.last(QStringLiteral("refused")).value(QLatin1String("reason")).toString(), QStringLiteral("full"));
    QCOMPARE(room.link.buzzers.size(), 64);
    QCOMPARE(room.server->phoneCount(), 64);
}

void TestWebBuzzers::aPhoneAndHardwarePlayOneGame() {
    Room room;
    SimulatedBuzzer* h1 = room.addHardware(1);
    SimulatedBuzzer* h2 = room.addHardware(2);
    auto fox = room.joined(1, QStringLiteral("Füchse"));
    auto owl = room.joined(2, QStringLiteral("Eulen"));
    QVERIFY(fox && owl);
    // Two hardware buzzers and two phones give four registered buzzers before the game starts.
    QTRY_COMPARE(room.link.buzzers.size(), 4);
    const QString foxAddress = fox->last(QStringLiteral("joined")).value(QLatin1String("address")).toString();

    QList<Question> questions;
    for (int i = 1; i <= 2; ++i) {
        Question q;
        q.questionText = QStringLiteral("Frage %1").arg(i);
        q.answers = {{QStringLiteral("Ja"), true}, {QStringLiteral("Nein"), false}};
        questions << q;
    }
    room.game.loadQuestions(questions, QStringLiteral("Gemischt"));
    room.run(room.game.startGame());
    QTRY_COMPARE(fox->state(), QStringLiteral("ready"));

    // The phone is first: it is told at once, the hardware and the other phone are shut out.
    room.clock.advance(420);
    fox->press();
    QTRY_VERIFY(room.game.answerState == BuzzerAnswerState::pressed);
    QCOMPARE(room.game.activeBuzzer, room.buzzerAt(foxAddress));
    QTRY_COMPARE(fox->state(), QStringLiteral("turn"));
    // After a press the engine sends the winner a reset and its colour; the page must keep showing
    // "turn" regardless.
    room.clock.advance(1000); // the engine's reset and colour for the winner change nothing shown
    QTest::qWait(100);
    QCOMPARE(fox->state(), QStringLiteral("turn"));
    QTRY_COMPARE(h1->led(), SimulatedBuzzer::Led::Deactivated);
    QTRY_COMPARE(h2->led(), SimulatedBuzzer::Led::Deactivated);
    QTRY_COMPARE(owl->state(), QStringLiteral("locked"));
    room.run(room.game.markCorrect(QStringLiteral("Ja")));
    QTRY_COMPARE(fox->state(), QStringLiteral("win"));
    QTest::qWait(100);
    room.clock.advance(5000);
    QCOMPARE(fox->state(), QStringLiteral("win")); // shown until the next question
    // Its own reaction time, as the engine measured it.
    QVERIFY(room.game.reactionMicros && *room.game.reactionMicros >= 420'000);
    // The page gets whole milliseconds, computed by truncating division; for example, 420 900 µs
    // is reported as 420.
    QTRY_COMPARE(fox->last(QStringLiteral("reaction")).value(QLatin1String("ms")).toInt(), int(*room.game.reactionMicros / 1000));
    // One correct answer adds exactly one point to the phone's buzzer.
    QCOMPARE(room.buzzerAt(foxAddress)->points, 1);

    // Next question: hardware first, the phone's late press changes nothing.
    room.run(room.game.nextQuestion());
    QTRY_COMPARE(fox->state(), QStringLiteral("ready"));
    h2->press();
    QTRY_VERIFY(room.game.answerState == BuzzerAnswerState::pressed);
    fox->press();
    QTRY_COMPARE(fox->state(), QStringLiteral("locked"));
    // The phone's late press is still recorded in buzzOrder as second, but the active buzzer stays
    // the hardware that pressed first.
    QTRY_COMPARE(room.game.buzzOrder.size(), 2);
    QCOMPARE(room.game.activeBuzzer->ipAddress, std::optional(h2->ip()));
}

void TestWebBuzzers::aReconnectKeepsTheBuzzerUntilTheSeatIsGivenUp() {
    Room room;
    auto fox = room.joined(7, QStringLiteral("Füchse"));
    QVERIFY(fox);
    const QString address = fox->last(QStringLiteral("joined")).value(QLatin1String("address")).toString();
    QTRY_VERIFY(room.buzzerAt(address));
    const BuzzerPtr buzzer = room.buzzerAt(address);
    buzzer->points = 3;

    // A Wi-Fi drop: the buzzer stays registered, shown as "getrennt".
    fox->socket.close();
    QTRY_COMPARE(room.server->linkState(address), std::optional(WebBuzzerServer::LinkState::disconnected));
    room.clock.advance(60'000);
    QCOMPARE(room.buzzerAt(address), buzzer);
    // The same browser comes back (a reload): same buzzer, same points.
    auto again = room.joined(7, QStringLiteral("egal"));
    QVERIFY(again);
    QCOMPARE(again->last(QStringLiteral("joined")).value(QLatin1String("name")).toString(), QStringLiteral("Füchse"));
    QCOMPARE(room.server->linkState(address), std::optional(WebBuzzerServer::LinkState::connected));
    QCOMPARE(room.buzzerAt(address), buzzer);
    QCOMPARE(buzzer->points, 3);
    // Background: the page says it is hidden.
    again->sendJson({{QStringLiteral("type"), QStringLiteral("alive")}, {QStringLiteral("visible"), false},
                     {QStringLiteral("battery"), 57}});
    QTRY_COMPARE(room.server->linkState(address), std::optional(WebBuzzerServer::LinkState::background));
    room.clock.advance(2000);
    QCOMPARE(buzzer->battery, std::optional(57));

    // Gone for good: after 120 s the seat is given up and the link drops the buzzer (at its
    // next clean-up, at most 10 s later).
    again->socket.close();
    QTRY_COMPARE(room.server->linkState(address), std::optional(WebBuzzerServer::LinkState::disconnected));
    // At 118 s after the close the buzzer is still registered; advancing 12 s more, to 130 s,
    // passes the 120 s limit and the next link clean-up.
    room.clock.advance(118'000);
    QCOMPARE(room.buzzerAt(address), buzzer);
    room.clock.advance(12'000);
    QVERIFY(!room.buzzerAt(address));
    // Once the seat is given up, the server no longer knows the address at all and its phone count
    // is zero.
    QCOMPARE(room.server->linkState(address), std::nullopt);
    QCOMPARE(room.server->phoneCount(), 0);
}

void TestWebBuzzers::badInputClosesOnlyThatConnection_data() {
    QTest::addColumn<QString>("message");
    // When false, the bad message comes from a socket that has never joined.
    QTest::addColumn<bool>("afterJoin");
    QTest::newRow("malformed JSON") << QStringLiteral("{\"type\": \"press\"") << true;
    QTest::newRow("not an object") << QStringLiteral("[1,2,3]") << true;
    QTest::newRow("unknown type") << QStringLiteral("{\"type\":\"admin\"}") << true;
    // The payload of 2000 extra characters goes far beyond the 1 KiB that this row's name gives as
    // the limit.
    QTest::newRow("over 1 KiB") << (QStringLiteral("{\"type\":\"alive\",\"x\":\"") + QString(2000, u'a') + QStringLiteral("\"}")) << true;
    QTest::newRow("press before the join") << QStringLiteral("{\"type\":\"press\"}") << false;
    // The id is not in the hexadecimal form that idOf produces; the server closes on it before
    // checking the PIN.
    QTest::newRow("join with a bad id") << QStringLiteral("{\"type\":\"join\",\"id\":\"../../x\",\"pin\":\"0\"}") << false;
}

void TestWebBuzzers::badInputClosesOnlyThatConnection() {
    QFETCH(QString, message);
    QFETCH(bool, afterJoin);
    Room room;
    auto bystander = room.joined(1, QStringLiteral("Unbeteiligt"));
    QVERIFY(bystander);
    std::unique_ptr<Phone> phone;
    if (afterJoin) {
        phone = room.joined(2, QStringLiteral("Störer"));
    } else {
        phone = std::make_unique<Phone>(room.page(), idOf(2));
        QVERIFY(phone->open());
    }
    QVERIFY(phone);
    // The link's buzzer count is recorded so the check below can show that closing a connection
    // neither adds nor removes a buzzer.
    const qsizetype registered = room.link.buzzers.size();
    phone->socket.sendTextMessage(message);
    QTRY_VERIFY(phone->closed());
    QCOMPARE(room.link.buzzers.size(), registered);
    // The first phone stays connected, showing that only the offending connection is closed.
    QVERIFY(!bystander->closed());
    // A binary frame is not ours either.
    auto binary = room.joined(3, QStringLiteral("Binär"));
    QVERIFY(binary);
    // Binary frames are refused even from a joined phone, whatever bytes they carry.
    binary->socket.sendBinaryMessage(QByteArray("\x65\x01", 2));
    QTRY_VERIFY(binary->closed());
    QVERIFY(!bystander->closed());
}

void TestWebBuzzers::aStuckFingerCannotFloodTheEngine() {
    Room room;
    auto phone = room.joined(1, QStringLiteral("Dauerdrücker"));
    QVERIFY(phone);
    QTRY_COMPARE(room.link.buzzers.size(), 1);
    int presses = 0;
    QObject::connect(&room.link, &BuzzerCommunicationService::pressArrived, [&](const BuzzerPtr&, qint64) { ++presses; });
    // The link is set to game mode before the burst, and every press that gets through is counted
    // through pressArrived.
    room.link.gameStarted = true;
    for (int i = 0; i < 200; ++i)
        phone->press();
    // Of 200 rapid presses only kPressBurst get through; the 200 ms wait then shows that no late
    // ones follow.
    QTRY_COMPARE_WITH_TIMEOUT(presses, WebBuzzerServer::kPressBurst, 3000);
    QTest::qWait(200);
    QCOMPARE(presses, WebBuzzerServer::kPressBurst);
    // A second later the phone may press again, a few times a second.
    room.clock.advance(1000);
    for (int i = 0; i < 50; ++i)
        phone->press();
    // After one second of manual-clock time, 50 more presses let exactly 3 through, and the phone
    // is throttled but not disconnected.
    QTRY_COMPARE(presses, WebBuzzerServer::kPressBurst + 3);
    QTest::qWait(200);
    QCOMPARE(presses, WebBuzzerServer::kPressBurst + 3);
    QVERIFY(!phone->closed());
}

QTEST_MAIN(TestWebBuzzers)
#include "test_web_buzzers.moc"
