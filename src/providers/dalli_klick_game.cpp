/*
 * Runs one round of the picture-guessing game. Each picture starts with all kTiles tiles covered,
 * and one random tile is uncovered per tempo period until a team buzzes in. The host then judges
 * the answer: scores are kept by team name and a result is recorded for each verdict. Every
 * handler first checks the flags _buzzed, _resolved, _paused and _over. Timers run on the shared
 * clock with the game as their context, so they go away with the game. open sets up the first
 * picture, start subscribes to presses, every picture change goes through _initImage, and "next"
 * on the last picture shows the ranking and saves the results.
 */
#include "providers/dalli_klick_game.h"

#include <algorithm>
#include <cmath>

#include <QPointer>
#include <QRandomGenerator>

#include "providers/game_provider.h"
#include "services/audio_service.h"
#include "services/buzzer_communication_service.h"
#include "services/settings_service.h"

DalliKlickGame::DalliKlickGame(Services services, DalliKlickCatalogPtr catalog, QObject* parent)
    : QObject(parent), _s(services), _catalog(std::move(catalog)) {
    // In _tiles, true means covered.
    _tiles.fill(true);
}

// Cancels both timers and drops the press subscription, so nothing reaches a destroyed game. It
// also sets the link's gameStarted to false and stops the music.
DalliKlickGame::~DalliKlickGame() {
    _cancelReveal();
    if (_answerTimer)
        _s.clock.cancel(*_answerTimer);
    disconnect(_pressSubscription);
    _s.link.gameStarted = false;
    _s.audio.stopMusic();
}

void DalliKlickGame::open() {
    _scores.clear();
    _initImage();
}

void DalliKlickGame::start() {
    // Guards against subscribing to buzzer presses a second time, which would make every press run
    // onPressed twice.
    if (_started)
        return;
    _started = true;
    _s.link.gameStarted = true;
    if (_s.audio.musicEnabled)
        _s.audio.startMusic();
    _pressSubscription = connect(&_s.link, &BuzzerCommunicationService::onBuzzerPressed, this,
                                 [this](const BuzzerPtr& b) { onPressed(b); });
}

const DalliKlickImage* DalliKlickGame::currentImage() const {
    if (_currentIndex < 0 || _currentIndex >= _catalog->images.size())
        return nullptr;
    return &_catalog->images[_currentIndex];
}

double DalliKlickGame::revealPercent() const {
    // The share of tiles uncovered: a quarter of them uncovered gives 0.25.
    return double(std::count(_tiles.cbegin(), _tiles.cend(), false)) / kTiles;
}

QList<BuzzerPtr> DalliKlickGame::sortedBuzzers() const {
    QList<BuzzerPtr> teams = _s.engine.buzzers();
    // stable_sort keeps the engine's order for teams with equal scores.
    std::stable_sort(teams.begin(), teams.end(),
                     [this](const BuzzerPtr& a, const BuzzerPtr& b) { return scoreOf(a->name) > scoreOf(b->name); });
    return teams;
}

BuzzerPtr DalliKlickGame::buzzerNamed(const QString& name) const {
    for (const BuzzerPtr& b : std::as_const(_s.link.buzzers)) {
        if (b->name == name)
            return b;
    }
    return nullptr;
}

void DalliKlickGame::_initImage() {
    // The new turn number tells a _startMusicAfterFrame still waiting from an earlier picture that
    // it must not start music.
    ++_imageTurn;
    _tiles.fill(true);
    _buzzed = _resolved = _hintShown = _paused = _judgedRight = false;
    const QString previous = _pressedName;
    _pressedName.clear();
    _feedback.clear();
    // The team that answered the previous picture gets sendLastToBuzzer. It is looked up by name,
    // and nothing is sent if that buzzer is no longer registered.
    if (!previous.isEmpty()) {
        if (BuzzerPtr b = buzzerNamed(previous))
            _s.link.sendLastToBuzzer(b);
    }
    _s.link.gameStarted = true;
    try {
        _s.engine.cancelAnswer(true);
    } catch (...) {
        // The quiz's buzz state is only being cleared; the picture goes on regardless.
    }
    // Starts the reveal timer for the fresh, fully covered picture.
    _startTimer();
    _notify();
    if (_started)
        _startMusicAfterFrame();
}

// Waits one zero-length clock sleep before starting music. The QPointer covers a game destroyed
// while the coroutine is suspended, since `this` must not be touched then.
QCoro::Task<> DalliKlickGame::_startMusicAfterFrame() {
    QPointer<DalliKlickGame> self(this);
    const quint64 turn = _imageTurn;
    co_await _s.clock.sleep(0, this);
    // Only while this picture is still being uncovered: a press or a new picture in between
    // has its own say about the music.
    if (!self || turn != _imageTurn || _buzzed || _resolved)
        co_return;
    if (_s.audio.musicEnabled)
        _s.audio.startMusic();
}

void DalliKlickGame::_cancelReveal() {
    if (_revealTimer)
        _s.clock.cancel(*_revealTimer);
    _revealTimer.reset();
}

void DalliKlickGame::_startTimer() {
    _cancelReveal();
    // Tempo seconds become whole milliseconds, for example 1.5 s gives 1500 ms per uncovered tile.
    const int period = int(std::lround(_tempo * 1000));
    _revealTimer = _s.clock.startPeriodic(period, this, [this] { _revealNext(); });
}

void DalliKlickGame::_revealNext() {
    // While paused or buzzed in, the periodic timer may keep firing but uncovers nothing.
    if (_paused || _buzzed)
        return;
    QList<int> covered;
    for (int i = 0; i < kTiles; ++i) {
        if (_tiles[size_t(i)])
            covered.append(i);
    }
    // Once every tile is uncovered the timer stops itself.
    if (covered.isEmpty()) {
        _cancelReveal();
        return;
    }
    // A uniform pick among the still covered tiles, so a full picture takes exactly as many ticks
    // as there were covered tiles.
    const int pick = covered[int(QRandomGenerator::global()->bounded(quint32(covered.size())))];
    _tiles[size_t(pick)] = false;
    _notify();
}

void DalliKlickGame::onPressed(const BuzzerPtr& buzzer) {
    // While the ranking is shown above the ended game, a press is no buzz-in.
    if (!buzzer || _buzzed || _resolved || _over)
        return;
    _s.audio.stopMusic();
    _s.audio.playBuzzerSound();
    _cancelReveal();
    _s.link.gameStarted = false;
    _buzzed = true;
    _paused = true;
    _judgedRight = false;
    _pressedName = buzzer->name;
    _s.link.sendColorToBuzzer(buzzer);
    emit buzzedIn(buzzer);
    // The registry is copied, and every buzzer except the one that pressed is sent a deactivate.
    const QList<BuzzerPtr> registry = _s.link.buzzers;
    for (const BuzzerPtr& other : registry) {
        if (other != buzzer)
            _s.link.sendDeactivateToBuzzer(other);
    }
    BuzzerCommunicationService* link = &_s.link;
    // Dropped with the game: a closed screen sends nothing more.
    _s.clock.singleShot(100, this, [link, buzzer] { link->blinkBuzzer(buzzer); });
    _startAnswerTimer();
    _notify();
}

void DalliKlickGame::_startAnswerTimer() {
    if (_answerTimer)
        _s.clock.cancel(*_answerTimer);
    _answerTimer.reset();
    if (!_s.settings.answerTimerEnabled)
        return;
    _answerSecondsLeft = _s.settings.answerTimerSeconds;
    // Counts down once a second. With 10 s the first nine ticks show 9 down to 1, and the tenth
    // reaches 0, cancels the timer and judges the answer wrong.
    _answerTimer = _s.clock.startPeriodic(1000, this, [this] {
        --_answerSecondsLeft;
        if (_answerSecondsLeft < 1) {
            _s.clock.cancel(*_answerTimer);
            _answerTimer.reset();
            _markWrong();
            return;
        }
        _notify();
    });
    _notify();
}

void DalliKlickGame::_stopAnswerTimer() {
    if (_answerTimer)
        _s.clock.cancel(*_answerTimer);
    _answerTimer.reset();
    _answerSecondsLeft = 0;
}

void DalliKlickGame::_markCorrect() {
    // One verdict per answer: a second click on "Richtig" must not count the point again.
    if (!canJudgeRight())
        return;
    _stopAnswerTimer();
    const DalliKlickImage* image = currentImage();
    if (image)
        _results.append(ImageResult{*image, _pressedName, true});
    // A team without an entry starts from 0, so its first correct answer gives it 1.
    _scores[_pressedName] = _scores.value(_pressedName, 0) + 1;
    _judgedRight = true;
    _feedback = QStringLiteral("✅ +1 Punkt");
    _resolved = _hintShown = true;
    // A right answer uncovers the whole picture and stops the reveal.
    _tiles.fill(false);
    _cancelReveal();
    _s.audio.stopMusic();
    if (_s.settings.reviewSoundEnabled)
        _s.audio.playCorrectSound();
    if (_s.settings.resultColorEnabled) {
        if (BuzzerPtr b = buzzerNamed(_pressedName))
            _s.link.sendWinToBuzzer(b);
    }
    _notify();
}

void DalliKlickGame::_markWrong() {
    // Judging needs an answering team; a second click after the verdict finds none.
    if (!_buzzed)
        return;
    _stopAnswerTimer();
    // A wrong answer costs a point only when negative points are allowed and a named team
    // answered.
    const bool penalty = _s.settings.allowNegativePoints && !_pressedName.isEmpty();
    if (penalty)
        _scores[_pressedName] = _scores.value(_pressedName, 0) - 1;
    if (_s.settings.resultColorEnabled) {
        if (BuzzerPtr b = buzzerNamed(_pressedName))
            _s.link.sendLoseToBuzzer(b);
    }
    if (_s.settings.reviewSoundEnabled)
        _s.audio.playWrongSound();
    if (const DalliKlickImage* image = currentImage())
        _results.append(ImageResult{*image, _pressedName, false});
    _judgedRight = false;
    _buzzed = false;
    _pressedName.clear();
    // If the solution was already shown, the picture stays resolved and only the verdict text
    // changes. Otherwise the reveal resumes from where it stopped, all buzzers are reset and the
    // music starts again.
    if (_resolved) {
        _feedback = penalty ? QStringLiteral("❌ -1 Punkt") : QStringLiteral("❌ Falsch");
        _s.link.sendResetToAll();
        _s.link.gameStarted = true;
    } else {
        _feedback.clear();
        _paused = false;
        _s.link.sendResetToAll();
        _s.link.gameStarted = true;
        _startTimer();
        if (_s.audio.musicEnabled)
            _s.audio.startMusic();
    }
    _notify();
}

void DalliKlickGame::showSolution() {
    _cancelReveal();
    _stopAnswerTimer();
    _resolved = _hintShown = _paused = true;
    _tiles.fill(false);
    _s.audio.stopMusic();
    _notify();
}

void DalliKlickGame::togglePause() {
    _paused = !_paused;
    if (!_paused)
        _startTimer();
    _notify();
}

void DalliKlickGame::setTempo(double seconds) {
    // Clamped to [kMinTempo, kMaxTempo]. The timer is restarted so the new period applies at once,
    // except while paused or buzzed in.
    _tempo = std::clamp(seconds, kMinTempo, kMaxTempo);
    if (!_paused && !_buzzed)
        _startTimer();
    _notify();
}

void DalliKlickGame::showHint() {
    _hintShown = true;
    _notify();
}

void DalliKlickGame::_nextImage() {
    _stopAnswerTimer();
    // "Next" on the last picture ends the game instead of moving on.
    if (_currentIndex < imageCount() - 1) {
        ++_currentIndex;
        _initImage();
    } else {
        _showEndDialog();
    }
}

void DalliKlickGame::_prevImage() {
    if (_currentIndex <= 0)
        return;
    _stopAnswerTimer();
    --_currentIndex;
    _initImage();
}

void DalliKlickGame::changeScore(const QString& name, int delta) {
    // A manual correction by the host; it can take a score below zero whatever allowNegativePoints
    // says.
    _scores[name] = _scores.value(name, 0) + delta;
    _notify();
}

void DalliKlickGame::_showEndDialog() {
    _cancelReveal();
    _stopAnswerTimer();
    _s.audio.stopMusic();
    QList<QuestionResult> entries;
    for (const ImageResult& r : std::as_const(_results)) {
        QuestionResult q;
        // Each verdict becomes one saved entry: the picture's answer stands as the question text,
        // and an entry without a team name is marked unanswered.
        q.questionText = r.image.answer;
        if (!r.teamName.isEmpty())
            q.teamName = r.teamName;
        q.correct = r.correct;
        q.unanswered = r.teamName.isEmpty();
        entries.append(q);
    }
    _s.engine.saveDalliKlickResult(_catalog->name, _scores, entries);
    // _over makes onPressed ignore presses while the ranking is shown.
    _over = true;
    _notify();
    // The scores are emitted as a separate copy.
    emit ended(QHash<QString, int>(_scores), _s.engine.buzzers());
}

void DalliKlickGame::playAgain() {
    // Restarts from the first picture with scores and results cleared. _started is kept, so the
    // press subscription stays and the music starts again after the first picture appears.
    _over = false;
    _currentIndex = 0;
    _scores.clear();
    _results.clear();
    _initImage();
}

void DalliKlickGame::_cleanup() {
    // Stops the reveal, takes the link out of game mode and stops the music.
    _cancelReveal();
    _s.link.gameStarted = false;
    _s.audio.stopMusic();
}
