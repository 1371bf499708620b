#pragma once

#include <optional>

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "services/buzzer_communication_service.h"

class KlingoraApp;
class QVBoxLayout;

// Pieces both results screens (quiz and picture reveal) are made of.
namespace standings {
// "🥇", "🥈", "🥉", then "4.", "5.", ...
QString rankSign(int position);
// One ranking card: medal or place, colour dot, name, "n Pkt" chip and the test button (a
// spinner while that team's test runs).
// `detail`, when not empty, is a grey line under the name (the quiz's fastest reaction).
QWidget* rankingCard(int position, const BuzzerPtr& team, int points, bool testing, std::function<void()> onTest,
                     QWidget* parent, const QString& detail = {});
// Once the screen's first frame is up: every buzzer out of the deactivated set, disarmed,
// reset, and 300 ms later back in its team colour.
void resetBuzzersAfterFrame(KlingoraApp& app, QWidget* screen);
// The page both results screens share: app bar with logo and "Statistik", then centred
// "🏆  Spielende", the grey subtitle and a scrolling ranking; the screen adds its buttons to
// `body` below the ranking.
struct Page {
    QVBoxLayout* body;
    QWidget* bodyWidget;
    QVBoxLayout* ranking;
};
Page page(KlingoraApp& app, QWidget* screen, const QString& objectName, const QString& subtitle);
// Blinks the first buzzer named `teamName` while the others are dark, then resets all and
// shows the colours again.
QCoro::Task<> testBlink(KlingoraApp& app, QString teamName);
} // namespace standings

// The final standings of a quiz game, with a test blink per team.
class ResultsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResultsScreen(KlingoraApp& app, QWidget* parent = nullptr);
    QCoro::Task<> testBlink(QString teamName);
    std::optional<QString> runningTest() const { return _testing; }

    static QString rankSign(int position) { return standings::rankSign(position); }

private:
    void _rebuild();

    KlingoraApp& _app;
    QVBoxLayout* _ranking;
    std::optional<QString> _testing;
};
