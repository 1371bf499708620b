#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/buzzer.h"
#include "models/json_support.h"

struct TeamResult {
    QString name;
    ArgbColor color = 0;
    int points = 0;
    friend bool operator==(const TeamResult&, const TeamResult&) = default;
};

struct QuestionResult {
    QString questionText;
    std::optional<QString> teamName;
    std::optional<ArgbColor> teamColor;
    std::optional<QString> answerChosen;
    bool correct = false;
    bool unanswered = false;
    friend bool operator==(const QuestionResult&, const QuestionResult&) = default;
};

// One finished game as kept in the history.
struct GameResult {
    LocalDateTime playedAt;
    QList<TeamResult> teams;
    QList<QuestionResult> questionResults;
    QString catalogName; // "" without catalog; "🖼 " + name for a picture-reveal game

    // The teams by points, highest first; equal points keep their stored order (the first
    // is the winner).
    QList<TeamResult> teamsByPoints() const;
    static GameResult fromJson(const Json& json);
    Json toJson() const;
};

// The stored history under "game_history": a JSON array, oldest game first.
namespace GameHistory {
// Reads as many games as it can; on a fault, `error` holds its text and the games read
// before it are returned.
QList<GameResult> fromJsonText(const QByteArray& text, std::optional<QString>* error);
std::string toJsonText(const QList<GameResult>& history);
} // namespace GameHistory
