// A night at the quiz, compressed: the real program offscreen with 100 simulated buzzers on
// 127.0.0.2.. sending keep-alives every 2 s, 20 phone buzzers (WebSocket clients of the
// program's buzzer page, alive every 2 s), and an automatic game master driving the window
// over "--control": start a game, let random buzzers press (sometimes two at once), judge
// right or wrong at random, next question, and every 40 questions end the game and start the
// next. Once a minute it prints the program's memory and CPU, the questions played, the
// keep-alives the program left unanswered and the size of its buzzer log.
//
//   soak [--minutes N] [--binary PATH] [--keep-history]
//        (default 10 minutes, the program built beside it; not run by CI)
//
// The RSS growth is the slope of a least-squares line through readings every 10 s after the
// warm-up. The automatic game master plays about 200 times faster than a real night (tens of
// thousands of questions an hour, every game kept in the history), so the report also gives
// the stored history's growth and the growth per 1,000 questions.
//
// A keep-alive counts as unanswered when its buzzer hears nothing from the program within
// 3 s (the program answers each one at once, except while the buzzer shows a result, which
// the next question's reset ends within that time). The last line is
//   rss_growth_mb_per_hour=<v> unanswered=<n> crashes=<n>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "platform/preferences_store.h"
#include "simulated_buzzer.h"

using namespace std::chrono_literals;

namespace {

constexpr int kBuzzers = 100;
constexpr int kPhones = 20; // phone buzzers on the program's buzzer page, beside the hardware
// Both hardware buzzers and phones use this period, and it also spreads the buzzers' timer phases.
constexpr int kKeepAliveMs = 2000;
// A keep-alive that is older than this, with nothing heard from its buzzer since it was sent, is
// counted as unanswered in _checkAnswers.
constexpr qint64 kAnswerWindowMs = 3000;
// This also sets the size of the catalog written in run(), and the modulus for the question index
// and result count expected in the program's state.
constexpr int kQuestionsPerGame = 40;
// The game master empties the statistics every 20 games (unless --keep-history): a real night
// keeps a handful of games, the soak hundreds an hour, and that stored data must not hide a leak.
constexpr int kGamesPerHistory = 20;

// Binds to port 0 so the system picks an unused UDP port, then reads it back; the socket closes on
// return, so the port is only likely to be still free when it is used later.
quint16 freePort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// The program's resident memory (kB) and CPU time (ms) from /proc.
struct ProcessFigures {
    // VmRSS from /proc is given in kB and is stored here divided by 1024.
    double rssMb = 0;
    double cpuMs = 0;
};

// Reads the Linux /proc files of the process; a figure stays 0 when its file cannot be opened, for
// example after the process has ended.
ProcessFigures figuresOf(qint64 pid) {
    ProcessFigures out;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                out.rssMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Splitting after the last ')' and the following space means a command name containing
        // spaces or parentheses cannot shift the fields; the list then starts at the state field,
        // so indices 11 and 12 are utime and stime.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            out.cpuMs = (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    return out;
}

// Each question has one correct answer, "Ja", and two wrong ones; the game master judges by
// tapping "Ja" or "Nein".
QJsonObject question(int n) {
    return QJsonObject{{QStringLiteral("questionText"), QStringLiteral("Nachtfrage %1: Ist das richtig?").arg(n)},
                       {QStringLiteral("answers"),
                        QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Ja")}, {QStringLiteral("isCorrect"), true}},
                                   QJsonObject{{QStringLiteral("text"), QStringLiteral("Nein")}, {QStringLiteral("isCorrect"), false}},
                                   QJsonObject{{QStringLiteral("text"), QStringLiteral("Vielleicht")}, {QStringLiteral("isCorrect"), false}}}}};
}

// Runs the program as a child process and speaks a line protocol with it over stdin and stdout,
// owns the simulated buzzers and phone sockets, and keeps the keep-alive and memory tallies; run()
// drives everything, while timers feed the keep-alive bookkeeping.
class Soak : public QObject {
public:
    // The fixed seed makes the sequence of random draws for presses and verdicts the same on every
    // run.
    Soak(int minutes, QString binary, bool keepHistory)
        : _minutes(minutes), _binary(std::move(binary)), _keepHistory(keepHistory), _random(20261215) {}

    QCoro::Task<int> run();

private:
    // Writes one command line and returns whatever follows "control: " on the next such line of
    // output.
    QCoro::Task<QString> _send(QString command);
    QCoro::Task<QJsonObject> _state();
    template <typename Predicate>
    QCoro::Task<bool> _waitFor(Predicate holds, int limitMs = 10000);
    QCoro::Task<bool> _sendUntilOk(QString command, int limitMs = 10000);
    QCoro::Task<bool> _playQuestion();
    QCoro::Task<bool> _startGame();
    QCoro::Task<bool> _endGame();
    QCoro::Task<bool> _clearHistory();

    void _startBuzzers(quint16 port);
    bool _startPhones(const QJsonObject& phones);
    void _checkAnswers(bool all);
    void _report(int minute);
    qint64 _logBytes() const;

    int _minutes;
    QString _binary;
    bool _keepHistory;
    std::mt19937 _random;
    QTemporaryDir _dir;
    QProcess _program;
    // Holds stdout bytes not yet split into lines; lines without the "control: " prefix are
    // dropped.
    QByteArray _pending;
    // Started first in run(); every time stored in the members below is in milliseconds on this
    // clock.
    QElapsedTimer _clock;
    std::vector<std::unique_ptr<SimulatedBuzzer>> _buzzers;
    std::vector<std::unique_ptr<QWebSocket>> _phones;
    int _phoneDrops = 0;
    // Set before quitting, so disconnects during shutdown are not counted as phone drops.
    bool _ending = false;
    // Oldest first, so _checkAnswers can stop at the first keep-alive still inside its window.
    std::vector<std::deque<qint64>> _waiting; // keep-alive send times per buzzer
    // Indexed by buzzer number − 1; holds the clock time of the last command the buzzer received
    // from the program.
    std::vector<qint64> _lastHeard;
    qint64 _keepAlives = 0;
    qint64 _unanswered = 0;
    int _questions = 0;
    int _games = 0;
    int _crashes = 0;
    // A run stops after more than five stalls, and any stall makes the exit code 1.
    int _stalls = 0;
    // Figures.
    double _warmRssMb = 0;
    // Stays 0 until the warm-up ends, and also gates the RSS sampling.
    qint64 _warmAtMs = 0;
    qint64 _warmStoredBytes = 0;
    // 0 means the statistics have not yet been emptied.
    qint64 _firstClearAtMs = 0;
    int _warmQuestions = 0;
    ProcessFigures _lastFigures;
    qint64 _lastLogBytes = 0;
    // Log bytes written over the whole run, also counting files that were replaced.
    qint64 _logWritten = 0;
    double _startRssMb = 0;
    // RSS every 10 s after the warm-up: the growth is the slope of a least-squares line, not
    // the difference of two noisy readings.
    std::vector<std::pair<double, double>> _rssSamples; // (hours, MB)
    qint64 _nextSampleMs = 0;
    double _rssSlope() const;
    // Size of the preferences file the program writes its history into; used for the
    // stored-history growth.
    qint64 _storedBytes() const { return QFileInfo(QDir(_dir.path()).filePath(QStringLiteral("preferences.cbor"))).size(); }
};

// Ordinary least-squares slope (nΣxy − ΣxΣy) / (nΣx² − (Σx)²), in MB per hour because x is in
// hours; e.g. samples (0, 100) and (1, 102) give d = 1 and a slope of (204 − 202) / 1 = 2.
double Soak::_rssSlope() const {
    const double n = double(_rssSamples.size());
    if (n < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : _rssSamples) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    // d is 0 when every x is equal, and the slope is then reported as 0.
    return d > 0 ? (n * sxy - sx * sy) / d : 0;
}

// Polls the output every 2 ms for up to 15 s, and takes the first "control: " line found as the
// answer to this command.
QCoro::Task<QString> Soak::_send(QString command) {
    _program.write(command.toUtf8() + '\n');
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        // The buffer is checked before new output is read, so lines left over from an earlier read
        // are used first.
        const qsizetype end = _pending.indexOf('\n');
        if (end >= 0) {
            const QString line = QString::fromUtf8(_pending.left(end)).trimmed();
            _pending.remove(0, end + 1);
            if (line.startsWith(QLatin1String("control: ")))
                co_return line.mid(9);
            continue;
        }
        // When the program has ended, an error comes back at once instead of after the full wait.
        if (_program.state() == QProcess::NotRunning)
            co_return QStringLiteral("error the program ended");
        co_await QCoro::sleepFor(2ms);
        _pending += _program.readAllStandardOutput();
    }
    co_return QStringLiteral("error no answer");
}

// Any answer other than "ok <json>" yields an empty object, on which every value() lookup gives an
// undefined value.
QCoro::Task<QJsonObject> Soak::_state() {
    const QString answer = co_await _send(QStringLiteral("state"));
    co_return answer.startsWith(QLatin1String("ok ")) ? QJsonDocument::fromJson(answer.mid(3).toUtf8()).object() : QJsonObject();
}

// Asks for the state roughly every 30 ms, plus the round trip, until the predicate holds, the
// limit passes or the program ends.
template <typename Predicate>
QCoro::Task<bool> Soak::_waitFor(Predicate holds, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs) {
        const QJsonObject s = co_await _state();
        if (holds(s))
            co_return true;
        if (_program.state() == QProcess::NotRunning)
            co_return false;
        co_await QCoro::sleepFor(30ms);
    }
    co_return false;
}

// Any answer other than "ok" leads to another try after 50 ms, so the command may be sent several
// times before one is accepted.
QCoro::Task<bool> Soak::_sendUntilOk(QString command, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs) {
        const QString answer = co_await _send(command);
        if (answer == QLatin1String("ok"))
            co_return true;
        if (_program.state() == QProcess::NotRunning)
            co_return false;
        co_await QCoro::sleepFor(50ms);
    }
    co_return false;
}

// All buzzers send to the program's port on localhost, each from its own address, using the same
// port number.
void Soak::_startBuzzers(quint16 port) {
    _waiting.resize(kBuzzers);
    _lastHeard.assign(kBuzzers, 0);
    for (int i = 0; i < kBuzzers; ++i) {
        auto buzzer = std::make_unique<SimulatedBuzzer>(i + 1, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2)), port,
                                                        QHostAddress::LocalHost, port, this);
        QString error;
        if (!buzzer->open(&error)) {
            std::fprintf(stderr, "buzzer %d: %s\n", i + 1, qPrintable(error));
            // A single buzzer that cannot open its socket ends the whole soak.
            std::exit(1);
        }
        connect(buzzer.get(), &SimulatedBuzzer::commandReceived, this, [this](int number, const QByteArray&) {
            _lastHeard[number - 1] = _clock.elapsed();
        });
        // Each buzzer's keep-alives on its own timer, phases spread over the period.
        auto* timer = new QTimer(this);
        timer->setInterval(kKeepAliveMs);
        SimulatedBuzzer* raw = buzzer.get();
        connect(timer, &QTimer::timeout, this, [this, raw, i] {
            raw->clearReceived(); // the simulator's own record would grow all night
            // The send time is queued before sending, so any reply, which can only arrive later
            // through the event loop, compares as at or after it.
            _waiting[i].push_back(_clock.elapsed());
            ++_keepAlives;
            raw->sendKeepAlive();
        });
        // Buzzer i starts its timer after i × 2000 / 100 = i × 20 ms, from 0 to 1980 ms, so the
        // keep-alives arrive evenly spread instead of in bursts; each one is sent a full interval
        // after its timer starts.
        QTimer::singleShot(i * kKeepAliveMs / kBuzzers, timer, [timer] { timer->start(); });
        _buzzers.push_back(std::move(buzzer));
    }
    auto* checker = new QTimer(this);
    connect(checker, &QTimer::timeout, this, [this] { _checkAnswers(false); });
    // Checking every 500 ms means an unanswered keep-alive is counted between 3 and 3.5 s after it
    // was sent.
    checker->start(500);
}

// For each buzzer, a keep-alive counts as answered if any command was heard at or after its send
// time, and as unanswered once it is overdue or when `all` is set; the loop stops at the first one
// still inside its window.
void Soak::_checkAnswers(bool all) {
    const qint64 now = _clock.elapsed();
    for (int i = 0; i < kBuzzers; ++i) {
        std::deque<qint64>& waiting = _waiting[i];
        while (!waiting.empty()) {
            const qint64 sentAt = waiting.front();
            // A single reply settles every earlier keep-alive still waiting for that buzzer.
            if (_lastHeard[i] >= sentAt) {
                waiting.pop_front();
            } else if (now - sentAt > kAnswerWindowMs || all) {
                ++_unanswered;
                waiting.pop_front();
            } else {
                break;
            }
        }
    }
}

// Needs the "url" and "pin" the program reports in its state, and returns false without connecting
// if either is missing; run() ignores the result, and the later buzzer count shows any shortfall.
bool Soak::_startPhones(const QJsonObject& phones) {
    const QUrl page(phones.value(QLatin1String("url")).toString());
    const QString pin = phones.value(QLatin1String("pin")).toString();
    if (!page.isValid() || pin.isEmpty())
        return false;
    QUrl ws = page;
    // The WebSocket uses the page's host and port, with the ws scheme and the /ws path.
    ws.setScheme(QStringLiteral("ws"));
    ws.setPath(QStringLiteral("/ws"));
    for (int i = 0; i < kPhones; ++i) {
        auto socket = std::make_unique<QWebSocket>(QStringLiteral("http://") + page.authority());
        QWebSocket* raw = socket.get();
        // The id is i + 1 as 32 zero-padded hex digits, e.g. phone 1 becomes thirty-one zeros
        // followed by 1.
        const QString join = QStringLiteral("{\"type\":\"join\",\"id\":\"%1\",\"name\":\"Handy %2\",\"pin\":\"%3\"}")
                                 .arg(i + 1, 32, 16, QLatin1Char('0'))
                                 .arg(i + 1)
                                 .arg(pin);
        connect(raw, &QWebSocket::connected, this, [raw, join] { raw->sendTextMessage(join); });
        connect(raw, &QWebSocket::disconnected, this, [this] {
            if (!_ending)
                ++_phoneDrops;
        });
        auto* alive = new QTimer(this);
        // Keep-alives are sent only while connected; a dropped phone is not reconnected.
        connect(alive, &QTimer::timeout, this, [raw] {
            if (raw->state() == QAbstractSocket::ConnectedState)
                raw->sendTextMessage(QStringLiteral("{\"type\":\"alive\",\"visible\":true,\"battery\":64}"));
        });
        alive->start(kKeepAliveMs);
        raw->open(ws);
        _phones.push_back(std::move(socket));
    }
    return true;
}

qint64 Soak::_logBytes() const {
    return QFileInfo(QDir(_dir.path()).filePath(QStringLiteral("buzzer_log.txt"))).size();
}

void Soak::_report(int minute) {
    // CPU per minute is the difference from the cumulative CPU time of the previous report.
    const ProcessFigures now = figuresOf(_program.processId());
    const qint64 log = _logBytes();
    // If the file shrank, its whole current size counts as newly written; e.g. 9.9 MB last time
    // and 0.3 MB now adds 0.3 MB.
    _logWritten += log >= _lastLogBytes ? log - _lastLogBytes : log; // a new file after the cap
    _lastLogBytes = log;
    std::printf("minute=%d rss_mb=%.1f cpu_ms_per_min=%.0f questions=%d games=%d keepalives=%lld unanswered=%lld "
                "log_mb=%.2f\n",
                minute, now.rssMb, now.cpuMs - _lastFigures.cpuMs, _questions, _games, static_cast<long long>(_keepAlives),
                static_cast<long long>(_unanswered), double(log) / 1e6);
    std::fflush(stdout);
    _lastFigures = now;
}

// (GCC 12 mishandles co_await inside conditions: every awaited value is named first.)
bool onScreen(const QJsonObject& s, const char* screen) { return s.value(QLatin1String("screen")).toString() == QLatin1String(screen); }

// The game is counted as soon as the click is accepted, even if the game screen never appears
// afterwards.
QCoro::Task<bool> Soak::_startGame() {
    const bool clicked = co_await _sendUntilOk(QStringLiteral("click startGameButton"));
    if (!clicked)
        co_return false;
    ++_games;
    auto inGame = [](const QJsonObject& s) { return onScreen(s, "game"); };
    const bool shown = co_await _waitFor(inGame);
    co_return shown;
}

// Steps: the end button, the "Beenden" confirmation, waiting for the results screen, the toHome
// button, then waiting for the home screen; the first step that fails stops the sequence.
QCoro::Task<bool> Soak::_endGame() {
    const bool ending = co_await _sendUntilOk(QStringLiteral("click endGameButton"));
    if (!ending)
        co_return false;
    const bool confirmed = co_await _sendUntilOk(QStringLiteral("click Beenden"));
    if (!confirmed)
        co_return false;
    auto onResults = [](const QJsonObject& s) { return onScreen(s, "results"); };
    const bool results = co_await _waitFor(onResults);
    if (!results)
        co_return false;
    const bool left = co_await _sendUntilOk(QStringLiteral("click toHome"));
    if (!left)
        co_return false;
    auto atHome = [](const QJsonObject& s) { return onScreen(s, "home"); };
    const bool home = co_await _waitFor(atHome);
    co_return home;
}

// Opens the statistics, clears everything, confirms with "Löschen", waits until the history count
// is 0, then goes back.
QCoro::Task<bool> Soak::_clearHistory() {
    const bool opened = co_await _sendUntilOk(QStringLiteral("click statsButton"));
    if (!opened)
        co_return false;
    const bool cleared = co_await _sendUntilOk(QStringLiteral("click clearAllButton"));
    if (!cleared)
        co_return false;
    const bool confirmed = co_await _sendUntilOk(QStringLiteral("click Löschen"));
    if (!confirmed)
        co_return false;
    auto empty = [](const QJsonObject& s) { return s.value(QLatin1String("history")).toInt() == 0; };
    const bool gone = co_await _waitFor(empty);
    if (!gone)
        co_return false;
    const bool back = co_await _sendUntilOk(QStringLiteral("click backButton"));
    co_return back;
}

QCoro::Task<bool> Soak::_playQuestion() {
    // The count is taken before it is incremented, so number % 40 is both the expected question
    // index and the number of results already recorded in this game; e.g. 85 gives 5.
    const int number = _questions;
    auto armed = [number](const QJsonObject& s) {
        return s.value(QLatin1String("armed")).toBool() && s.value(QLatin1String("question")).toInt() == number % kQuestionsPerGame;
    };
    const bool ready = co_await _waitFor(armed);
    if (!ready)
        co_return false;
    // One buzzer, or two nearly together (the second must be shut out).
    std::uniform_int_distribution<int> pick(0, kBuzzers - 1);
    std::uniform_int_distribution<int> pickPhone(0, kPhones - 1);
    // A phone in about every fourth round, else hardware; sometimes a second press right after.
    if (!_phones.empty() && _random() % 4 == 0)
        _phones[size_t(pickPhone(_random))]->sendTextMessage(QStringLiteral("{\"type\":\"press\"}"));
    else
        _buzzers[pick(_random)]->press();
    // In about one round in three, a second hardware press follows right away, possibly from the
    // same buzzer.
    if (_random() % 3 == 0)
        _buzzers[pick(_random)]->press();
    auto someonePressed = [](const QJsonObject& s) { return !s.value(QLatin1String("activeTeam")).toString().isEmpty(); };
    const bool pressed = co_await _waitFor(someonePressed);
    if (!pressed)
        co_return false;
    const bool right = _random() % 2 == 0;
    const int results = number % kQuestionsPerGame;
    const QString verdict = right ? QStringLiteral("tap Ja") : QStringLiteral("tap Nein");
    const bool tapped = co_await _sendUntilOk(verdict);
    if (!tapped)
        co_return false;
    // The verdict has been recorded once the result count goes past the count from before this
    // question.
    auto judged = [results](const QJsonObject& s) { return s.value(QLatin1String("results")).toInt() > results; };
    const bool counted = co_await _waitFor(judged);
    if (!counted)
        co_return false;
    ++_questions;
    // Every 40th question ends the game; e.g. when _questions reaches 40, game 1 ends.
    if (_questions % kQuestionsPerGame == 0) {
        const bool ended = co_await _endGame();
        if (!ended)
            co_return false;
        // _games has already been incremented at the start of the game, so the history is cleared
        // after games 20, 40 and so on end.
        if (!_keepHistory && _games % kGamesPerHistory == 0) {
            const bool cleared = co_await _clearHistory();
            if (!cleared)
                co_return false;
            // Only the first clearing is recorded; the warm-up waits for it.
            if (_firstClearAtMs == 0)
                _firstClearAtMs = _clock.elapsed();
        }
        const bool started = co_await _startGame();
        co_return started;
    }
    const bool next = co_await _sendUntilOk(QStringLiteral("click nextQuestionButton"));
    co_return next;
}

QCoro::Task<int> Soak::run() {
    _clock.start();
    // The same port serves the program's UDP socket and each buzzer's own bind address.
    const quint16 port = freePort();
    // A catalog of its own, stored as the program stores it.
    {
        QJsonArray questions;
        for (int i = 0; i < kQuestionsPerGame; ++i)
            questions.append(question(i + 1));
        const QJsonArray catalogs{QJsonObject{{QStringLiteral("id"), QStringLiteral("1767225600000")},
                                              {QStringLiteral("name"), QStringLiteral("Nachtquiz")},
                                              {QStringLiteral("createdAt"), QStringLiteral("2026-01-01T20:00:00.000")},
                                              {QStringLiteral("questions"), questions}}};
        // Writes into the preferences file inside the directory later given to the program as
        // PULTARA_CONFIG_DIR; the block closes the store before the program starts.
        PreferencesStore prefs(QDir(_dir.path()).filePath(QStringLiteral("preferences.cbor")));
        co_await prefs.getInstance();
        // The write is awaited, so the catalog is on disk before the program starts.
        co_await prefs.setString(QStringLiteral("question_catalogs"),
                                 QString::fromUtf8(QJsonDocument(catalogs).toJson(QJsonDocument::Compact)));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULTARA_CONFIG_DIR"), _dir.path());
    env.insert(QStringLiteral("PULTARA_LOG_DIR"), _dir.path());
    env.insert(QStringLiteral("PULTARA_DOCUMENTS_DIR"), QDir(_dir.path()).filePath(QStringLiteral("docs")));
    env.insert(QStringLiteral("PULTARA_UDP_PORT"), QString::number(port));
    // Every server address points to port 9 on loopback, so no request leaves the machine.
    for (const char* server : {"PULTARA_CATALOG_SERVER", "PULTARA_API_SERVER", "PULTARA_WEB_SERVER", "PULTARA_VENDOR_WEBSITE"})
        env.insert(QString::fromLatin1(server), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("PULTARA_OTA_HOST"), QStringLiteral("127.0.0.1:9"));
    // The laptop is "on the buzzer Wi-Fi" at the loopback address, so the program listens.
    env.insert(QStringLiteral("PULTARA_BUZZER_NETWORK"), QStringLiteral("Quiznacht"));
    env.insert(QStringLiteral("PULTARA_WIFI_SSID"), QStringLiteral("Quiznacht"));
    env.insert(QStringLiteral("PULTARA_WIFI_IP"), QStringLiteral("127.0.0.1"));
    {
        // Picks a free TCP port for the phone buzzer page in the same way freePort() does for UDP.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        env.insert(QStringLiteral("PULTARA_WEB_BUZZER_PORT"), QString::number(probe.serverPort()));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
    _program.setProcessEnvironment(env);
    _program.setProcessChannelMode(QProcess::SeparateChannels);
    // stderr is discarded; only stdout is read, for the control answers.
    _program.setStandardErrorFile(QProcess::nullDevice());
    // "--control" makes the program take the commands written to its stdin.
    _program.start(_binary, {QStringLiteral("--control")});
    if (!_program.waitForStarted(10000)) {
        std::fprintf(stderr, "the program did not start\n");
        co_return 1;
    }
    auto atHome = [](const QJsonObject& s) { return onScreen(s, "home"); };
    // The result of waiting up to 60 s for home is checked only after the buzzers have started, so
    // both conditions are reported together.
    const bool home = co_await _waitFor(atHome, 60000);
    _startBuzzers(port);
    const QJsonObject first = co_await _state();
    // The phones need the url and pin found in the first state.
    _startPhones(first.value(QLatin1String("phones")).toObject());
    // All 120 must be registered, the 100 hardware buzzers and the 20 phones.
    auto allThere = [](const QJsonObject& s) { return s.value(QLatin1String("buzzers")).toInt() == kBuzzers + kPhones; };
    const bool registered = co_await _waitFor(allThere, 60000);
    if (!home || !registered) {
        const QJsonObject state = co_await _state();
        std::fprintf(stderr, "the program did not come up with %d buzzers and %d phones: %s\n", kBuzzers, kPhones,
                     QJsonDocument(state).toJson(QJsonDocument::Compact).constData());
        co_return 1;
    }
    // Opens the question page, loads the catalog and starts the first game; failing at any step
    // ends the run with code 1.
    const QString opened = co_await _send(QStringLiteral("open /questions"));
    bool started = false;
    if (opened.startsWith(QLatin1String("ok"))) {
        const bool loaded = co_await _sendUntilOk(QStringLiteral("click playCatalog"));
        if (loaded)
            started = co_await _startGame();
    }
    if (!started) {
        std::fprintf(stderr, "the game did not start\n");
        co_return 1;
    }

    _startRssMb = figuresOf(_program.processId()).rssMb;
    _lastFigures = figuresOf(_program.processId());
    std::printf("soak: %d minutes, %d buzzers and %d phones, keep-alive every %d ms, history %s, start rss_mb=%.1f\n",
                _minutes, kBuzzers, kPhones, kKeepAliveMs,
                _keepHistory ? "kept" : "emptied every 20 games", _startRssMb);
    const qint64 endAt = _clock.elapsed() + qint64(_minutes) * 60'000;
    // Memory settles over the first games; growth is counted from the end of the warm-up.
    // It also takes in the first visit to the statistics (their cards cost memory once), so
    // counting starts a minute after the first emptying, and never before 20 % of the run.
    const qint64 warmUpMs = std::min<qint64>(120'000, qint64(_minutes) * 60'000 / 5);
    qint64 nextReport = _clock.elapsed() + 60'000;
    int minute = 0;
    while (_clock.elapsed() < endAt) {
        // A program that has ended counts as a crash and stops the loop.
        if (_program.state() == QProcess::NotRunning) {
            ++_crashes;
            std::printf("the program ended: exit %d\n", _program.exitCode());
            break;
        }
        const bool played = co_await _playQuestion();
        if (!played) {
            ++_stalls;
            const QJsonObject state = co_await _state();
            std::printf("stall at question %d: %s\n", _questions, qPrintable(QJsonDocument(state).toJson(QJsonDocument::Compact)));
            if (_stalls > 5)
                break;
            // Back to a clean state: end whatever runs and start again.
            co_await _send(QStringLiteral("click Beenden"));
            co_await _send(QStringLiteral("click OK"));
        }
        // Without --keep-history, warm-up waits until a minute after the first emptying of the
        // statistics.
        const bool statisticsSeen = _keepHistory || (_firstClearAtMs > 0 && _clock.elapsed() >= _firstClearAtMs + 60'000);
        // The warm-up point is fixed only once, since _warmAtMs stays nonzero afterwards.
        if (_warmAtMs == 0 && _clock.elapsed() >= warmUpMs && statisticsSeen) {
            _warmAtMs = _clock.elapsed();
            _warmRssMb = figuresOf(_program.processId()).rssMb;
            _warmStoredBytes = _storedBytes();
            _warmQuestions = _questions;
        }
        // After the warm-up, an RSS sample is taken at most once every 10 s, with x in hours since
        // the clock started.
        if (_warmAtMs > 0 && _clock.elapsed() >= _nextSampleMs) {
            _nextSampleMs = _clock.elapsed() + 10'000;
            _rssSamples.emplace_back(double(_clock.elapsed()) / 3'600'000.0, figuresOf(_program.processId()).rssMb);
        }
        if (_clock.elapsed() >= nextReport) {
            _report(++minute);
            // Adding 60 s to the previous deadline keeps the reports on whole minutes even when a
            // question runs late.
            nextReport += 60'000;
        }
    }
    // Waits 3.5 s so the last keep-alives get their full window, then counts every one still
    // waiting as unanswered.
    co_await QCoro::sleepFor(std::chrono::milliseconds(kAnswerWindowMs + 500));
    _checkAnswers(true);
    const ProcessFigures end = figuresOf(_program.processId());
    // If the warm-up was never reached, this spans the whole run, and the slope is 0 because there
    // are no samples.
    const double hours = double(_clock.elapsed() - _warmAtMs) / 3'600'000.0;
    const double growth = _rssSlope();
    const double storedGrowth = hours > 0 ? double(_storedBytes() - _warmStoredBytes) / 1e6 / hours : 0;
    const double totalHours = double(_clock.elapsed()) / 3'600'000.0;
    // Only growth is added here, since a shrink cannot be told apart from a new file at this
    // point.
    _logWritten += std::max<qint64>(0, _logBytes() - _lastLogBytes);
    std::printf("questions=%d games=%d stalls=%d keepalives=%lld phones=%d phone_drops=%d\n", _questions, _games, _stalls,
                static_cast<long long>(_keepAlives), kPhones, _phoneDrops);
    std::printf("rss_start_mb=%.1f rss_after_warmup_mb=%.1f rss_end_mb=%.1f cpu_ms_per_min=%.0f log_mb_per_hour=%.1f "
                "log_file_mb=%.2f\n",
                _startRssMb, _warmRssMb, end.rssMb, end.cpuMs / (double(_clock.elapsed()) / 60'000.0),
                double(_logWritten) / 1e6 / totalHours, double(_logBytes()) / 1e6);
    // What the program was asked to keep grows too: every game goes into the history.
    std::printf("stored_history_mb_per_hour=%.2f questions_per_hour=%.0f rss_kb_per_1000_questions=%.1f\n", storedGrowth,
                _questions / totalHours,
                _questions > _warmQuestions ? growth * hours * 1000.0 * 1000.0 / (_questions - _warmQuestions) : 0.0);
    // From here on, phone disconnects are not counted as drops.
    _ending = true;
    if (_program.state() != QProcess::NotRunning) {
        // Asks the program to quit and waits up to 10 s; an abnormal exit or a nonzero exit code
        // counts as a crash.
        co_await _send(QStringLiteral("quit"));
        _program.waitForFinished(10000);
        if (_program.exitStatus() != QProcess::NormalExit || _program.exitCode() != 0)
            ++_crashes;
    }
    std::printf("rss_growth_mb_per_hour=%.2f unanswered=%lld crashes=%d\n", growth, static_cast<long long>(_unanswered),
                _crashes);
    std::fflush(stdout);
    // Exit code 0 only without crashes and without stalls.
    co_return _crashes == 0 && _stalls == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int minutes = 10;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--minutes"));
    // --minutes takes the next argument, with a minimum of 1; a missing value keeps 10.
    if (at >= 0 && at + 1 < args.size())
        minutes = std::max(1, args.at(at + 1).toInt());
    const qsizetype binaryAt = args.indexOf(QStringLiteral("--binary"));
    const QString binary = binaryAt >= 0 && binaryAt + 1 < args.size() ? args.at(binaryAt + 1) : QStringLiteral(PULTARA_BINARY);
    Soak soak(minutes, binary, args.contains(QStringLiteral("--keep-history")));
    int code = 1;
    // The coroutine runs until its first suspension and then continues in the event loop; it quits
    // the application once run() is done.
    auto task = [&]() -> QCoro::Task<> {
        code = co_await soak.run();
        app.quit();
    }();
    // exec() returns after app.quit(), and code then holds the soak's result.
    app.exec();
    return code;
}
