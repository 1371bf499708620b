#pragma once

#include <QWidget>

#include "models/game_result.h"
#include "utils/bottom_sheet.h"

class KlingoraApp;
class QVBoxLayout;
class QStackedWidget;

namespace stats {
// "dd.MM.yyyy  HH:mm"
QString playedText(const GameResult& game);
} // namespace stats

// "/stats": every finished game, newest first, with its winner and every team's points;
// a tap opens the game's detail with the PDF export.
class StatsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StatsScreen(KlingoraApp& app, QWidget* parent = nullptr);

    // Opens the detail sheet of the game at `historyIndex` (stored order).
    class GameDetailSheet* openDetail(qsizetype historyIndex);

private:
    void _refresh();
    QWidget* _gameCard(qsizetype historyIndex, int number);
    void _confirmClear();
    void _confirmDeleteSingle(qsizetype historyIndex);

    KlingoraApp& _app;
    QWidget* _clearButton;
    QStackedWidget* _body;
    QVBoxLayout* _cards;
    QString _shownKey; // which history the cards show
};

// The detail of one game: standings and every judged question, with "Als PDF exportieren".
class GameDetailSheet final : public BottomSheet {
    Q_OBJECT
public:
    GameDetailSheet(KlingoraApp& app, QWidget* window, GameResult game);
    const GameResult& game() const { return _game; }
    void exportPdf();

private:
    KlingoraApp& _app;
    GameResult _game;
};
