#pragma once

#include <optional>

#include <QWidget>

#include <qcoro/qcorotask.h>

class KlingoraApp;
class QVBoxLayout;

// The final standings of a quiz game, with a test blink per team.
class ResultsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResultsScreen(KlingoraApp& app, QWidget* parent = nullptr);
    QCoro::Task<> testBlink(QString teamName);
    std::optional<QString> runningTest() const { return _testing; }

    static QString rankSign(int position);

private:
    void _rebuild();

    KlingoraApp& _app;
    QVBoxLayout* _ranking;
    std::optional<QString> _testing;
};
