#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "models/dalli_klick_catalog.h"
#include "models/game_result.h"
#include "models/question.h"
#include "platform/clock.h"
#include "services/buzzer_communication_service.h"

class AudioService;
class NetworkService;
class PreferencesStore;
class SettingsService;

enum class AppScreen { home, game, results };
enum class BuzzerAnswerState { none, pressed, correct, wrong };

// The game engine: the whole state of a quiz game and of the network check, the buzz-in
// decision, the question flow with scoring, and the game history. Screens read its fields
// and call its operations; only it drives the buzzers for game decisions.
class GameProvider final : public QObject {
    Q_OBJECT
public:
    struct Services {
        AudioService& audio;
        BuzzerCommunicationService& link;
        SettingsService& settings;
        NetworkService& network;
        PreferencesStore& prefs;
        Clock& clock;
    };

    explicit GameProvider(Services services, QObject* parent = nullptr);
    ~GameProvider() override;
    Q_DISABLE_COPY_MOVE(GameProvider)

    void dispose();
    // Announces a change made from outside (the points editor sets a team's points).
    void notifyChanged() { emit changed(); }

    // ---- state ----
    AppScreen screen = AppScreen::home;
    BuzzerAnswerState answerState = BuzzerAnswerState::none;
    BuzzerPtr activeBuzzer;
    QList<Question> questions;
    QList<Answer> shuffledAnswers;
    int currentIndex = 0;
    bool isGameRunning = false;
    bool solutionShown = false;
    bool isNetworkConnected = false;
    std::optional<QString> networkIp;
    std::optional<QString> networkError;
    bool isCheckingNetwork = false;
    QList<GameResult> history;
    QList<QuestionResult> questionResults;
    int remainingSeconds = 0;
    bool catalogEnded = false;
    QString catalogName;
    DalliKlickCatalogPtr dalliKlickCatalog;

    // Who pressed in this round, in arrival order: the team that won it first, then other
    // teams that pressed within a second of it. It changes nothing in the game.
    struct BuzzOrderEntry {
        BuzzerPtr team;
        qint64 arrivalMicros = 0;
    };
    static constexpr qint64 kBuzzOrderWindowMicros = 1'000'000;
    QList<BuzzOrderEntry> buzzOrder;
    // The winner's time from arming to its press; nothing when unknown.
    std::optional<qint64> reactionMicros;
    // Each team's fastest reaction of this game (by team name).
    QHash<QString, qint64> fastestReactionMicros;
    // "Reihenfolge: Team 3 (0,84 s) · Team 1 +12 ms · Team 4 +85 ms"; "" before a press.
    QString buzzOrderText() const;

    // Registered buzzers by points, highest first; equal points in registration order.
    QList<BuzzerPtr> buzzers() const;
    const Question* currentQuestion() const;
    bool hasQuestions() const { return !questions.isEmpty(); }
    QString questionCountText() const;
    bool isAnswerTimerRunning() const { return _answerTimer.has_value(); }

    // ---- network and buzzers ----
    QCoro::Task<> checkAndConnectNetwork();
    void addTestBuzzers();
    void resetAllPoints();
    void startAnswerTimer();
    void stopAnswerTimer();

    // ---- catalogs ----
    void loadQuestions(QList<Question> questions, QString name);
    void loadDalliKlickCatalog(DalliKlickCatalogPtr catalog);
    void clearDalliKlickCatalog();
    void continueWithoutCatalog();

    // ---- game sequence ----
    QCoro::Task<> startGame();
    QCoro::Task<> nextQuestion();
    QCoro::Task<> previousQuestion();
    QCoro::Task<> restartWithSameCatalog();
    void dismissCatalogEnd();
    QCoro::Task<> endGame();
    void returnToHome();

    // ---- judging ----
    QCoro::Task<> markCorrect(std::optional<QString> answerText = std::nullopt);
    QCoro::Task<> markWrong(std::optional<QString> answerText = std::nullopt, bool endRound = false);
    QCoro::Task<> cancelAnswer(bool noMusic = false);
    QCoro::Task<> showSolutionOnly();

    // ---- history ----
    QCoro::Task<> _loadHistory();
    QCoro::Task<> _persistHistory();
    void _saveGameResult();
    void saveDalliKlickResult(const QString& catalogName, const QHash<QString, int>& scores,
                              const QList<QuestionResult>& questionResults);
    QCoro::Task<> clearHistory();
    QCoro::Task<> clearHistoryAndPersist();
    // Removes one game and stores the shortened history; the game stays when the history
    // could not be stored (the error's text is returned then).
    QCoro::Task<std::optional<QString>> removeGame(qsizetype index);

    // The task started at construction; tests and the statistics screen may await it.
    QCoro::Task<>& historyLoad() { return _historyLoad; }

signals:
    void changed();

private:
    // The last press datagram's arrival, to stamp the press the game takes.
    Buzzer* _lastPressFrom = nullptr;
    qint64 _lastPressAt = 0;
    void _onNewBuzzer(const BuzzerPtr& buzzer);
    void _onBuzzerPressed(const BuzzerPtr& buzzer);
    void _onPressArrived(const BuzzerPtr& buzzer, qint64 arrivalMicros);
    void _shuffleCurrentAnswers();
    QCoro::Task<> _endRound();
    // Signals the verdict (buzzer light, sound), lets the buzzer show it for 2 s and ends the
    // question; false when the answer was cancelled meanwhile.
    QCoro::Task<bool> _judgeAndEndRound(bool correct);
    QCoro::Task<> _startRoundMusic(bool resumeSnippetIfPaused = false);
    // Re-arms every buzzer; false when the engine went or the turn changed meanwhile (a team
    // pressed during the re-arming, another question, the end of the game).
    QCoro::Task<bool> _rearm(bool lockAfterWrong = false);
    // Re-arms every buzzer, then starts the round's music; false when the turn changed.
    QCoro::Task<bool> _rearmAndStartRound();
    // Ends whatever belonged to the current turn: countdown, solution shown, a verdict still
    // being shown (its result is recorded), the answering team.
    void _leaveQuestion();
    void _commitPendingResult();
    std::optional<QuestionResult> _resultFor(bool correct, const std::optional<QString>& answerText) const;
    void _appendResult(bool correct, const std::optional<QString>& answerText);
    void _appendSkipped();

    AudioService& _audio;
    BuzzerCommunicationService& _link;
    SettingsService& _settings;
    NetworkService& _network;
    PreferencesStore& _prefs;
    Clock& _clock;
    std::optional<Clock::TimerId> _answerTimer;
    // Counts turns: every accepted press, judged re-arm, cancel and question change starts a
    // new one. A continuation after a wait goes on only while its turn is still current.
    quint64 _turn = 0;
    // The result of a right answer whose verdict is still being shown.
    std::optional<QuestionResult> _pendingResult;
    QList<QMetaObject::Connection> _subscriptions;
    QCoro::Task<> _historyLoad;
};
