#pragma once

#include <QObject>

class KlingoraApp;
class QSocketNotifier;

// Lets another program drive the running window line by line over standard input, as a game
// master would with the mouse: the end-to-end tests start the real program with "--control"
// and play a game through it. Nothing is listened to unless that option is given.
//
// Commands (one per line; each is answered with one line "control: ok ..." or
// "control: error ..."):
//   click NAME    clicks the visible, enabled button whose object name is NAME
//   tap TEXT      taps the answer tile showing TEXT
//   state         the engine's state as one JSON object
//   quit          ends the program
class RemoteControl final : public QObject {
    Q_OBJECT
public:
    explicit RemoteControl(KlingoraApp& app, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RemoteControl)

    // Runs one command and gives its answer (without the "control: " prefix).
    QString run(const QString& line);

private:
    void _readLine();
    QString _click(const QString& name);
    QString _tap(const QString& text);
    QString _state();

    KlingoraApp& _app;
    QSocketNotifier* _input = nullptr;
};
