#pragma once

#include <array>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>

#include "models/buzzer.h"
#include "models/dalli_klick_catalog.h"
#include "models/game_result.h"
#include "platform/clock.h"

class AudioService;
class BuzzerCommunicationService;
using BuzzerPtr = std::shared_ptr<Buzzer>;
class GameProvider;
class SettingsService;

// One judgement of the picture-reveal game.
struct ImageResult {
    DalliKlickImage image;
    QString teamName; // "" when no team
    bool correct = false;
};

// The picture-reveal game: one picture at a time under 48 tiles that fall away at random at
// the game master's pace; the first team to press answers and is judged. It keeps its own
// points per team name and listens to the buzzer presses itself; the quiz engine only clears
// its buzz state and stores the result. The screen shows this state and calls these
// operations; every change ends with changed().
class DalliKlickGame final : public QObject {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 6;
    static constexpr int kTiles = kColumns * kRows;
    static constexpr double kMinTempo = 0.2;
    static constexpr double kMaxTempo = 3.0;

    struct Services {
        GameProvider& engine;
        BuzzerCommunicationService& link;
        AudioService& audio;
        SettingsService& settings;
        Clock& clock;
    };

    DalliKlickGame(Services services, DalliKlickCatalogPtr catalog, QObject* parent = nullptr);
    // Closing by any path: both timers stop, presses are no longer heard, the buzzers are
    // disarmed and the music stops.
    ~DalliKlickGame() override;
    Q_DISABLE_COPY_MOVE(DalliKlickGame)

    // Opening: no points yet, the first picture under its tiles.
    void open();
    // Once the screen is on display: arms the buzzers, starts the music, hears presses.
    void start();

    const DalliKlickCatalog& catalog() const { return *_catalog; }
    const DalliKlickImage* currentImage() const;
    int imageCount() const { return int(_catalog->images.size()); }
    double revealPercent() const;
    bool isLastImage() const { return _currentIndex >= imageCount() - 1; }
    int scoreOf(const QString& name) const { return _scores.value(name, 0); }
    // The engine's teams ordered by their points here, highest first (stable).
    QList<BuzzerPtr> sortedBuzzers() const;
    // The first registered buzzer of that name.
    BuzzerPtr buzzerNamed(const QString& name) const;
    // Whether "Richtig" may count now: a team is answering and has not been judged right yet.
    bool canJudgeRight() const { return _buzzed && !_judgedRight; }

    // ---- operations ----
    void _initImage();
    void _startTimer();
    void _revealNext();
    void onPressed(const BuzzerPtr& buzzer);
    void _startAnswerTimer();
    void _stopAnswerTimer();
    void _markCorrect();
    void _markWrong();
    void showSolution();
    void togglePause();
    void setTempo(double seconds);
    void showHint();
    void _nextImage();
    void _prevImage();
    void changeScore(const QString& name, int delta);
    // The end of the game: timers and music stop, the result goes into the history and
    // ended() asks for the result screen.
    void _showEndDialog();
    // "Nochmal spielen": the same catalog from its first picture, all points at 0.
    void playAgain();
    void _cleanup();

    // ---- state ----
    std::array<bool, kTiles> _tiles{};
    int _currentIndex = 0;
    double _tempo = 1.0;
    bool _paused = false;
    bool _buzzed = false;
    bool _resolved = false;
    bool _hintShown = false;
    QString _pressedName;
    QString _feedback;
    int _answerSecondsLeft = 0;
    QHash<QString, int> _scores;
    QList<ImageResult> _results;
    // Timer ids, for tests and for the screen's "is it running" questions.
    std::optional<Clock::TimerId> revealTimer() const { return _revealTimer; }
    std::optional<Clock::TimerId> answerTimer() const { return _answerTimer; }

signals:
    void changed();
    // A team pressed first: the screen greets it with a firework in its colour.
    void buzzedIn(BuzzerPtr buzzer);
    // The game is over and stored: the screen shows the ranking.
    void ended(QHash<QString, int> scores, QList<BuzzerPtr> teams);

private:
    void _cancelReveal();
    void _notify() { emit changed(); }
    QCoro::Task<> _startMusicAfterFrame();

    Services _s;
    DalliKlickCatalogPtr _catalog;
    std::optional<Clock::TimerId> _revealTimer;
    std::optional<Clock::TimerId> _answerTimer;
    QMetaObject::Connection _pressSubscription;
    bool _judgedRight = false; // the answering team has been judged right once already
    bool _over = false;        // ended; the ranking is on screen until "Nochmal spielen"
    bool _started = false;
    quint64 _imageTurn = 0;    // counts pictures: a wait for one picture is void on the next
};
