/*
 * Runs the quiz engine: it holds the question list and current index, the buzzer answer state, the
 * buzz order and reaction times, and the game history. Presses arrive from the buzzer link's
 * signals: the first valid press while the game runs takes the round, the other buzzers are
 * deactivated and the answer timer starts. Judging, navigation and cancelling all bump _turn, and
 * every awaited continuation compares its saved turn with it afterwards, so a step overtaken by a
 * newer one stops without touching the round. History is read once at construction and written as
 * JSON text through the preferences store.
 */
#include "providers/game_provider.h"

#include <QLocale>

#include <algorithm>
#include <random>

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>

#include "platform/preferences_store.h"
#include "services/audio_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"

namespace {
// Preferences key for the history JSON; saving, setting aside unreadable text and clearing all use
// it.
const QString kHistoryKey = QStringLiteral("game_history");
}

GameProvider::GameProvider(Services s, QObject* parent)
    : QObject(parent)
    , _audio(s.audio)
    , _link(s.link)
    , _settings(s.settings)
    , _network(s.network)
    , _prefs(s.prefs)
    , _clock(s.clock) {
    // Connections are collected so that dispose() can drop them; each uses this as context, so Qt
    // also drops them when the engine is destroyed.
    _subscriptions << connect(&_link, &BuzzerCommunicationService::onBuzzerPressed, this,
                              [this](const BuzzerPtr& b) { _onBuzzerPressed(b); });
    _subscriptions << connect(&_link, &BuzzerCommunicationService::pressArrived, this,
                              [this](const BuzzerPtr& b, qint64 at) { _onPressArrived(b, at); });
    _subscriptions << connect(&_link, &BuzzerCommunicationService::onNewBuzzer, this,
                              [this](const BuzzerPtr& b) { _onNewBuzzer(b); });
    // Screens that only watch the engine still see new buzzers, keep-alives and batteries.
    _subscriptions << connect(&_link, &BuzzerCommunicationService::changed, this, &GameProvider::changed);
    // The load's task is kept in _historyLoad; until it has finished, history holds only what was
    // in it before.
    _historyLoad = _loadHistory();
}

GameProvider::~GameProvider() {
    // The periodic tick is cancelled before the subscriptions go, so no tick can call markWrong
    // during teardown.
    stopAnswerTimer();
    dispose();
}

// Safe to call more than once, because the list is emptied after disconnecting.
void GameProvider::dispose() {
    for (const auto& c : std::as_const(_subscriptions))
        disconnect(c);
    _subscriptions.clear();
}

// ---- derived ---------------------------------------------------------------------------------

QList<BuzzerPtr> GameProvider::buzzers() const {
    // Sorts a copy, so the link's registry order is left as it is; stable_sort keeps registration
    // order among equal points, e.g. A 2, B 3, C 2 gives B, A, C.
    QList<BuzzerPtr> sorted = _link.buzzers;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BuzzerPtr& a, const BuzzerPtr& b) { return a->points > b->points; });
    return sorted;
}

const Question* GameProvider::currentQuestion() const {
    // Null for an empty list or an index outside it, so callers must check before dereferencing.
    if (questions.isEmpty() || currentIndex < 0 || currentIndex >= questions.size())
        return nullptr;
    return &questions[currentIndex];
}

QString GameProvider::questionCountText() const {
    if (questions.isEmpty())
        return {};
    // One-based display, e.g. index 0 of 10 questions gives "1/10"; an empty list gives an empty
    // string.
    return QString::number(currentIndex + 1) + QLatin1Char('/') + QString::number(questions.size());
}

// ---- network and buzzers ---------------------------------------------------------------------

QCoro::Task<> GameProvider::checkAndConnectNetwork() {
    // Each resumption checks self first, because the engine may be destroyed while the coroutine
    // is suspended.
    QPointer<GameProvider> self(this);
    isCheckingNetwork = true;
    networkError.reset();
    // Emitted before the await so the screen can show the check running.
    emit changed();
    const NetworkStatus status = co_await _network.checkBuzzerNetwork();
    if (!self)
        co_return;
    isNetworkConnected = status.connected;
    networkIp = status.ip;
    networkError = status.message;
    isCheckingNetwork = false;
    // Listening is started only once the network is confirmed and the link is not already
    // listening.
    if (status.connected && !_link.isListening)
        co_await _link.startListening();
    if (!self)
        co_return;
    emit changed();
}

void GameProvider::_onNewBuzzer(const BuzzerPtr& buzzer) {
    // Every newly registered buzzer is sent its colour straight away.
    _link.sendColorToBuzzer(buzzer);
    emit changed();
}

void GameProvider::_onBuzzerPressed(const BuzzerPtr& buzzer) {
    // Only a press from an unlocked buzzer, while the game runs and nobody is answering, takes the
    // round; later presses stop here and can at most join buzzOrder through _onPressArrived.
    if (answerState != BuzzerAnswerState::none || !isGameRunning || !buzzer || buzzer->locked)
        return;
    // Bumping the turn voids any re-arming or music still awaited for the previous state.
    ++_turn;
    activeBuzzer = buzzer;
    answerState = BuzzerAnswerState::pressed;
    // The buzz order of this round starts with the winner, stamped when its datagram was read.
    const qint64 arrival = _lastPressFrom == buzzer.get() ? _lastPressAt : _clock.monotonicMicros();
    buzzOrder = {BuzzOrderEntry{buzzer, arrival}};
    reactionMicros.reset();
    // Reaction time is measured only when an arming time is known and the press is not older than
    // it, e.g. armed at 10000000 µs, arrival at 10450000 µs gives 450000 µs; a team's best is
    // replaced only by a strictly smaller value.
    if (_link.armedAtMicros > 0 && arrival >= _link.armedAtMicros) {
        reactionMicros = arrival - _link.armedAtMicros;
        const auto best = fastestReactionMicros.constFind(buzzer->name);
        if (best == fastestReactionMicros.cend() || *reactionMicros < *best)
            fastestReactionMicros.insert(buzzer->name, *reactionMicros);
    }
    _audio.pauseSnippetForBuzzer();
    _audio.playBuzzerSound();
    // Disarms the link while this team answers.
    _link.gameStarted = false;
    // Iterates a copy, so registry changes while messages are sent cannot disturb the loop.
    const QList<BuzzerPtr> registry = _link.buzzers;
    for (const BuzzerPtr& other : registry) {
        if (other != buzzer)
            _link.sendDeactivateToBuzzer(other);
    }
    emit changed();
    // The timer starts after the pressed state has been announced; it emits its own changed() when
    // it sets the seconds.
    startAnswerTimer();
}

void GameProvider::addTestBuzzers() { _link.addTestBuzzers(); }

void GameProvider::resetAllPoints() {
    _link.resetAllPoints();
    emit changed();
}

void GameProvider::startAnswerTimer() {
    // Cancelling first keeps at most one answer timer alive; when the timer is disabled,
    // remainingSeconds stays 0.
    stopAnswerTimer();
    if (!_settings.answerTimerEnabled)
        return;
    remainingSeconds = _settings.answerTimerSeconds;
    emit changed();
    // Ticks every 1000 ms: with 10 seconds the value goes 9 … 0, and on the tenth tick 0 < 1 stops
    // the timer and calls markWrong with its default arguments.
    _answerTimer = _clock.startPeriodic(1000, this, [this] {
        --remainingSeconds;
        emit changed();
        if (remainingSeconds < 1) {
            stopAnswerTimer();
            markWrong();
        }
    });
}

void GameProvider::stopAnswerTimer() {
    if (_answerTimer)
        _clock.cancel(*_answerTimer);
    _answerTimer.reset();
    // Reset even when no timer was running, so the screen shows no countdown.
    remainingSeconds = 0;
}

// ---- catalogs --------------------------------------------------------------------------------

void GameProvider::loadQuestions(QList<Question> list, QString name) {
    // A question catalog and a Dalli Klick catalog exclude each other: loading one clears the
    // other.
    solutionShown = false;
    questions = std::move(list);
    catalogName = std::move(name);
    currentIndex = 0;
    // The first question's answers are shuffled right away, since the index was reset to 0.
    _shuffleCurrentAnswers();
    dalliKlickCatalog.reset();
    emit changed();
}

void GameProvider::loadDalliKlickCatalog(DalliKlickCatalogPtr catalog) {
    dalliKlickCatalog = std::move(catalog);
    questions.clear();
    catalogName.clear();
    emit changed();
}

void GameProvider::clearDalliKlickCatalog() {
    dalliKlickCatalog.reset();
    emit changed();
}

void GameProvider::continueWithoutCatalog() {
    // Leaving the question first commits any verdict still pending before the questions are
    // cleared.
    _leaveQuestion();
    questions.clear();
    shuffledAnswers.clear();
    catalogName.clear();
    catalogEnded = false;
    answerState = BuzzerAnswerState::none;
    activeBuzzer.reset();
    emit changed();
}

void GameProvider::_shuffleCurrentAnswers() {
    const Question* q = currentQuestion();
    // Shuffles a copy of the current question's answers, or nothing when there is none; the
    // generator is seeded afresh from the global random source on each call.
    shuffledAnswers = q ? q->answers : QList<Answer>();
    std::mt19937 random(QRandomGenerator::global()->generate());
    std::shuffle(shuffledAnswers.begin(), shuffledAnswers.end(), random);
}

// ---- round helpers -----------------------------------------------------------------------------

QCoro::Task<> GameProvider::_endRound() {
    QPointer<GameProvider> self(this);
    // Music stops before the buzzers are told, and nothing is sent if the engine was destroyed in
    // between.
    co_await _audio.stopMusic();
    if (!self)
        co_return;
    const QList<BuzzerPtr> registry = _link.buzzers;
    for (const BuzzerPtr& b : registry)
        _link.sendLastToBuzzer(b);
}

QCoro::Task<> GameProvider::_startRoundMusic(bool resumeSnippetIfPaused) {
    const Question* q = currentQuestion();
    // A music question plays its own snippet between its start and end seconds; with
    // resumeSnippetIfPaused a paused snippet is continued instead, when the audio service reports
    // it resumed.
    if (q && q->isMusicQuestion()) {
        const QString path = *q->audioPath;
        const double start = q->audioStartSec;
        const double end = q->audioEndSec;
        if (resumeSnippetIfPaused) {
            const bool resumed = co_await _audio.tryResumeSnippet();
            if (resumed)
                co_return;
        }
        co_await _audio.playMusicSnippet(path, start, end);
    } else if (_audio.musicEnabled) {
        co_await _audio.stopMusic();
        co_await _audio.startMusic();
    }
}

QCoro::Task<bool> GameProvider::_rearm(bool lockAfterWrong) {
    QPointer<GameProvider> self(this);
    // The turn is saved before the await; true means nothing overtook the re-arming.
    const quint64 turn = _turn;
    co_await _link.sendResetToAll(lockAfterWrong);
    if (!self)
        co_return false;
    if (turn != _turn) {
        // A team pressed during the re-arming (or the game moved on). The link arms itself
        // again when re-arming ends; a team that is answering needs it disarmed.
        if (answerState == BuzzerAnswerState::pressed)
            _link.gameStarted = false;
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> GameProvider::_rearmAndStartRound() {
    QPointer<GameProvider> self(this);
    // False when the re-arming was overtaken, when the turn changed during the music start, or
    // when the engine is gone.
    const bool current = co_await _rearm();
    if (!current)
        co_return false;
    const quint64 turn = _turn;
    co_await _startRoundMusic();
    co_return self && turn == _turn;
}

void GameProvider::_onPressArrived(const BuzzerPtr& buzzer, qint64 arrivalMicros) {
    // Recorded for every arrival, even outside a round, so that _onBuzzerPressed can use the exact
    // read time.
    _lastPressFrom = buzzer.get();
    _lastPressAt = arrivalMicros;
    // Later presses of other teams join the order while the round's first press is under a
    // second old; they decide nothing.
    if (answerState == BuzzerAnswerState::none || buzzOrder.isEmpty() || !isGameRunning)
        return;
    // Only presses within kBuzzOrderWindowMicros of the round's first entry join the order.
    if (arrivalMicros - buzzOrder.first().arrivalMicros > kBuzzOrderWindowMicros)
        return;
    for (const BuzzOrderEntry& e : std::as_const(buzzOrder)) {
        // A team is listed once, matched by pointer or by name, so two buzzers with the same name
        // count as one team.
        if (e.team == buzzer || e.team->name == buzzer->name)
            return;
    }
    buzzOrder.append(BuzzOrderEntry{buzzer, arrivalMicros});
    emit changed();
}

QString GameProvider::buzzOrderText() const {
    if (buzzOrder.isEmpty())
        return {};
    // The German locale gives a decimal comma: a 450000 µs reaction prints as "0,45 s".
    const QLocale german(QLocale::German, QLocale::Germany);
    QString text = QStringLiteral("Reihenfolge: ") + buzzOrder.first().team->name;
    if (reactionMicros)
        text += QStringLiteral(" (") + german.toString(double(*reactionMicros) / 1e6, 'f', 2) + QStringLiteral(" s)");
    const qint64 first = buzzOrder.first().arrivalMicros;
    for (qsizetype i = 1; i < buzzOrder.size(); ++i) {
        const qint64 gapMicros = buzzOrder[i].arrivalMicros - first;
        // Gaps are rounded to whole milliseconds, e.g. 12400 µs gives (12400+500)/1000 = 12 and
        // 12600 µs gives 13; under 1000 µs prints "<1".
        const QString gap = gapMicros < 1000 ? QStringLiteral("<1") : QString::number((gapMicros + 500) / 1000);
        text += QStringLiteral(" · ") + buzzOrder[i].team->name + QStringLiteral(" +") + gap + QStringLiteral(" ms");
    }
    return text;
}

void GameProvider::_leaveQuestion() {
    // Bumping the turn ends any verdict pause or re-arming still awaited; the pending verdict is
    // committed, so a verdict already on screen counts.
    ++_turn;
    stopAnswerTimer();
    solutionShown = false;
    _commitPendingResult();
    answerState = BuzzerAnswerState::none;
    activeBuzzer.reset();
}

void GameProvider::_commitPendingResult() {
    // Commits at most once, because the pending result is cleared in every case.
    if (_pendingResult)
        questionResults.append(*_pendingResult);
    _pendingResult.reset();
}

std::optional<QuestionResult> GameProvider::_resultFor(bool correct, const std::optional<QString>& answerText) const {
    const Question* q = currentQuestion();
    // No result without a current question and an answering team; the last flag is false here and
    // true for skipped entries.
    if (!q || !activeBuzzer)
        return std::nullopt;
    return QuestionResult{q->questionText, activeBuzzer->name, activeBuzzer->color, answerText, correct, false};
}

void GameProvider::_appendResult(bool correct, const std::optional<QString>& answerText) {
    if (auto result = _resultFor(correct, answerText))
        questionResults.append(*result);
}

void GameProvider::_appendSkipped() {
    if (const Question* q = currentQuestion())
        questionResults.append(QuestionResult{q->questionText, std::nullopt, std::nullopt, std::nullopt, false, true});
}

// ---- game sequence -----------------------------------------------------------------------------

QCoro::Task<> GameProvider::startGame() {
    // Points, locks, reaction bests and buzz order are reset; markArmed sets the time that
    // reaction times are measured from.
    _link.resetAllPoints();
    isGameRunning = true;
    _link.gameStarted = true;
    _link.markArmed();
    fastestReactionMicros.clear();
    buzzOrder.clear();
    _link.resetAllLockedStates();
    // Cleared before _leaveQuestion so that no verdict from an earlier game is committed.
    _pendingResult.reset();
    _leaveQuestion();
    currentIndex = 0;
    questionResults.clear();
    screen = AppScreen::game;
    _shuffleCurrentAnswers();
    const bool alive = co_await _rearmAndStartRound();
    // changed() is emitted only when the round start was not overtaken; a newer step emits its
    // own.
    if (alive)
        emit changed();
}

QCoro::Task<> GameProvider::nextQuestion() {
    QPointer<GameProvider> self(this);
    // A question left while nobody had pressed is recorded as skipped.
    if (answerState == BuzzerAnswerState::none)
        _appendSkipped();
    _leaveQuestion();
    _link.resetAllLockedStates();
    // On the last question the index stays where it is and catalogEnded is set; the buzzers are
    // re-armed and the music stops instead of a new round starting.
    if (!questions.isEmpty() && currentIndex >= questions.size() - 1) {
        catalogEnded = true;
        const bool current = co_await _rearm();
        if (!current)
            co_return;
        co_await _audio.stopMusic();
    } else {
        ++currentIndex;
        _shuffleCurrentAnswers();
        const bool alive = co_await _rearmAndStartRound();
        if (!alive)
            co_return;
    }
    if (!self)
        co_return;
    emit changed();
}

QCoro::Task<> GameProvider::previousQuestion() {
    _leaveQuestion();
    _link.resetAllLockedStates();
    // At index 0 the same question is restarted with freshly shuffled answers.
    if (currentIndex > 0)
        --currentIndex;
    _shuffleCurrentAnswers();
    const bool alive = co_await _rearmAndStartRound();
    if (alive)
        emit changed();
}

QCoro::Task<> GameProvider::restartWithSameCatalog() {
    catalogEnded = false;
    // Cleared before _leaveQuestion, so a verdict still shown is dropped rather than committed.
    _pendingResult.reset(); // the results start afresh
    _leaveQuestion();
    currentIndex = 0;
    questionResults.clear();
    _link.resetAllPoints();
    _link.resetAllLockedStates();
    _shuffleCurrentAnswers();
    const bool alive = co_await _rearmAndStartRound();
    if (alive)
        emit changed();
}

void GameProvider::dismissCatalogEnd() {
    catalogEnded = false;
    emit changed();
}

QCoro::Task<> GameProvider::endGame() {
    QPointer<GameProvider> self(this);
    // A verdict still being shown counts; its pause ends here, not on the results screen.
    _leaveQuestion();
    isGameRunning = false;
    _link.gameStarted = false;
    // The result is appended and persisted before the results screen is set, so the stored history
    // already includes this game.
    _saveGameResult();
    co_await _persistHistory();
    if (!self)
        co_return;
    screen = AppScreen::results;
    co_await _audio.stopMusic();
    if (!self)
        co_return;
    co_await _link.sendResetToAll();
    if (!self)
        co_return;
    emit changed();
}

void GameProvider::returnToHome() {
    // Both the music stop and the reset are started without waiting for them to finish.
    _pendingResult.reset(); // nothing of this game is kept
    _leaveQuestion();
    isGameRunning = false;
    _link.gameStarted = false;
    screen = AppScreen::home;
    currentIndex = 0;
    _audio.stopMusic();
    _link.sendResetToAll();
    emit changed();
}

// ---- judging -----------------------------------------------------------------------------------

QCoro::Task<bool> GameProvider::_judgeAndEndRound(bool correct) {
    QPointer<GameProvider> self(this);
    // The turn is saved on entry; changes to it from cancelling, a new press or moving on make
    // every later step return false.
    const quint64 turn = _turn;
    // Every later step belongs to this verdict only: a cancel, a new press, another question
    // or the end of the game ends it.
    auto stillCurrent = [&] { return self && turn == _turn && activeBuzzer; };
    emit changed(); // the verdict shows (and the judging controls lock) during the pause
    if (_settings.resultColorEnabled) {
        if (correct)
            _link.sendWinToBuzzer(activeBuzzer);
        else
            _link.sendLoseToBuzzer(activeBuzzer);
    }
    if (_settings.reviewSoundEnabled) {
        if (correct)
            co_await _audio.playCorrectSound();
        else
            co_await _audio.playWrongSound();
    }
    if (!stillCurrent())
        co_return false;
    if (_settings.resultColorEnabled) {
        // The 2000 ms pause keeps the win or lose colour visible before the round ends.
        co_await _clock.sleep(2000, this);
        if (!stillCurrent())
            co_return false;
    }
    co_await _endRound();
    // True only if the round ended for this same verdict.
    co_return self && turn == _turn;
}

QCoro::Task<> GameProvider::markCorrect(std::optional<QString> answerText) {
    // One verdict per answer: a second click while the first is shown does nothing.
    if (!activeBuzzer || answerState != BuzzerAnswerState::pressed)
        co_return;
    stopAnswerTimer();
    solutionShown = false;
    // The point is given immediately; setting the state to correct makes a second click return at
    // the guard.
    activeBuzzer->points += 1;
    answerState = BuzzerAnswerState::correct;
    // Recorded once the pause is over; a next question or the end of the game during the
    // pause records it too, a cancel drops it.
    _pendingResult = _resultFor(true, answerText);
    // (Awaited into a variable: GCC 12 mishandles a co_await inside an if condition.)
    const bool ended = co_await _judgeAndEndRound(true);
    if (!ended)
        co_return;
    // Reached only after an uninterrupted pause; otherwise the pending result waits for
    // _leaveQuestion to commit it or for a cancel to drop it.
    _commitPendingResult();
    emit changed();
}

// Three outcomes: endRound ends the round with a verdict pause, a shown solution only frees the
// answering slot, and otherwise the other teams are re-armed and the music resumes.
QCoro::Task<> GameProvider::markWrong(std::optional<QString> answerText, bool endRound) {
    if (!activeBuzzer || answerState != BuzzerAnswerState::pressed)
        co_return;
    QPointer<GameProvider> self(this);
    stopAnswerTimer();
    const bool solutionWasShown = solutionShown;
    solutionShown = false;
    if (_settings.allowNegativePoints)
        activeBuzzer->points -= 1;
    if (_settings.lockAfterWrong)
        activeBuzzer->locked = true;
    // A wrong answer is recorded at once rather than held as pending, so cancelling afterwards
    // leaves it in the results.
    _appendResult(false, answerText);

    if (endRound) {
        answerState = BuzzerAnswerState::wrong;
        const bool ended = co_await _judgeAndEndRound(false);
        if (!ended)
            co_return;
    } else if (solutionWasShown) {
        if (_settings.reviewSoundEnabled)
            _audio.playWrongSound();
        // With the solution already shown, no re-arming happens and the turn is not bumped.
        activeBuzzer.reset();
        answerState = BuzzerAnswerState::none;
    } else {
        if (_settings.reviewSoundEnabled)
            _audio.playWrongSound();
        // The new turn separates this wrong answer from any press that comes during the re-arming.
        ++_turn;
        activeBuzzer.reset();
        answerState = BuzzerAnswerState::none;
        emit changed();
        // The others may press from here on; one who does takes the round, and nothing of
        // this wrong answer (music, notification) may reach into that team's answer.
        const bool current = co_await _rearm(_settings.lockAfterWrong);
        if (!current)
            co_return;
        const quint64 turn = _turn;
        // Passing true lets a paused music snippet continue rather than start over.
        co_await _startRoundMusic(true);
        if (!self || turn != _turn)
            co_return;
    }
    emit changed();
}

QCoro::Task<> GameProvider::cancelAnswer(bool noMusic) {
    QPointer<GameProvider> self(this);
    _pendingResult.reset(); // a verdict being shown is taken back; its point stays
    _leaveQuestion();
    emit changed();
    // Re-arming passes lockAfterWrong, so the buzzer stays locked when the setting is on.
    const bool current = co_await _rearm(_settings.lockAfterWrong);
    if (!current)
        co_return;
    if (!noMusic) {
        const quint64 turn = _turn;
        co_await _startRoundMusic();
        if (!self || turn != _turn)
            co_return;
    }
    emit changed();
}

QCoro::Task<> GameProvider::showSolutionOnly() {
    QPointer<GameProvider> self(this);
    // solutionShown makes a later markWrong skip the re-arming; it is cleared again when the
    // question is left or judged.
    solutionShown = true;
    co_await _audio.stopMusic();
    if (!self)
        co_return;
    const QList<BuzzerPtr> registry = _link.buzzers;
    for (const BuzzerPtr& b : registry)
        _link.sendLastToBuzzer(b);
    emit changed();
}

// ---- history -----------------------------------------------------------------------------------

QCoro::Task<> GameProvider::_loadHistory() {
    QPointer<GameProvider> self(this);
    // Without stored text the history is left as it was and no change is signalled.
    PreferencesStore* prefs = co_await _prefs.getInstance();
    if (!self)
        co_return;
    const std::optional<QString> text = prefs->getString(kHistoryKey);
    if (!text)
        co_return;
    std::optional<QString> error;
    // history takes whatever fromJsonText returns, even when it reports an error.
    history = GameHistory::fromJsonText(text->toUtf8(), &error);
    if (error) {
        qWarning().noquote() << QStringLiteral("[GameProvider] Load history error: ") + *error;
        // The games after the fault would be lost by the next save: keep the original.
        try {
            // keepAside stores the unreadable text elsewhere before any later save can overwrite
            // the key.
            qWarning().noquote() << QStringLiteral("[GameProvider] Unreadable history kept as ")
                                        + prefs->keepAside(kHistoryKey, *text);
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("[GameProvider] Could not keep the unreadable history: ") + QString::fromUtf8(e.what());
        }
        co_return;
    }
    emit changed();
}

QCoro::Task<> GameProvider::_persistHistory() {
    // Failures are only logged; callers carry on as if saved.
    try {
        PreferencesStore* prefs = co_await _prefs.getInstance();
        co_await prefs->setString(kHistoryKey, QString::fromStdString(GameHistory::toJsonText(history)));
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[GameProvider] Persist history error: ") + QString::fromUtf8(e.what());
    }
}

void GameProvider::_saveGameResult() {
    // No game is recorded without registered buzzers; team points come from the link.
    if (_link.buzzers.isEmpty())
        return;
    GameResult result;
    result.playedAt = LocalDateTime::from(_clock.now());
    for (const BuzzerPtr& b : std::as_const(_link.buzzers))
        result.teams.append(TeamResult{b->name, b->color, b->points});
    result.questionResults = questionResults;
    result.catalogName = catalogName;
    history.append(result);
}

void GameProvider::saveDalliKlickResult(const QString& name, const QHash<QString, int>& scores,
                                        const QList<QuestionResult>& results) {
    // An empty score table records nothing; every registered team is listed, with 0 when its name
    // has no score.
    if (scores.isEmpty())
        return;
    GameResult result;
    result.playedAt = LocalDateTime::from(_clock.now());
    for (const BuzzerPtr& b : std::as_const(_link.buzzers))
        result.teams.append(TeamResult{b->name, b->color, scores.value(b->name, 0)});
    result.questionResults = results;
    result.catalogName = QStringLiteral("🖼 ") + name;
    history.append(result);
    // Persisting is started without waiting for it to finish.
    _persistHistory();
    emit changed();
}

QCoro::Task<> GameProvider::clearHistory() {
    QPointer<GameProvider> self(this);
    // The in-memory history is emptied before the stored key is removed.
    history.clear();
    try {
        PreferencesStore* prefs = co_await _prefs.getInstance();
        co_await prefs->remove(kHistoryKey);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[GameProvider] Persist history error: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    emit changed();
}

QCoro::Task<> GameProvider::clearHistoryAndPersist() {
    QPointer<GameProvider> self(this);
    // Writes the in-memory history as it currently stands.
    co_await _persistHistory();
    if (!self)
        co_return;
    emit changed();
}

QCoro::Task<std::optional<QString>> GameProvider::removeGame(qsizetype index) {
    // An out-of-range index changes nothing and returns no error.
    if (index < 0 || index >= history.size())
        co_return std::nullopt;
    QPointer<GameProvider> self(this);
    // A shortened copy is written first; the in-memory history is replaced only after the store
    // accepted it.
    QList<GameResult> shortened = history;
    shortened.removeAt(index);
    const QString text = QString::fromStdString(GameHistory::toJsonText(shortened));
    try {
        PreferencesStore* prefs = co_await _prefs.getInstance();
        co_await prefs->setString(kHistoryKey, text);
    } catch (const std::exception& e) {
        // Nothing may look deleted that is still stored.
        const QString error = QString::fromUtf8(e.what());
        qWarning().noquote() << QStringLiteral("[GameProvider] Persist history error: ") + error;
        // The error text goes back to the caller while history stays unchanged; success returns
        // nullopt.
        co_return std::optional<QString>(error);
    }
    if (!self)
        co_return std::nullopt;
    history = std::move(shortened);
    emit changed();
    co_return std::nullopt;
}
