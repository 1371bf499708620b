#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "services/buzzer_communication_service.h"

class KlingoraApp;
class QVBoxLayout;

// The final standings of a picture-reveal game: the teams ranked by the game's own points,
// the catalog's name, a test blink per team and three ways on.
class DalliKlickResultScreen : public QWidget {
    Q_OBJECT
public:
    DalliKlickResultScreen(KlingoraApp& app, QHash<QString, int> scores, QList<BuzzerPtr> teams, QString catalogName,
                           std::function<void()> onPlayAgain, QWidget* parent = nullptr);

    // The teams by points, highest first; equal points keep the order they came in.
    QList<BuzzerPtr> ranking() const;
    QCoro::Task<> testBlink(QString teamName);

private:
    void _rebuild();
    // Closes this screen and the reveal game below it.
    void _leaveGame();

    KlingoraApp& _app;
    QHash<QString, int> _scores;
    QList<BuzzerPtr> _teams;
    std::function<void()> _onPlayAgain;
    QString _subtitle; // "Bilderquiz: " + catalog name
    QVBoxLayout* _ranking = nullptr;
    std::optional<QString> _testing;
};
