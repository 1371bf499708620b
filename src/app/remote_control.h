#pragma once

#include <QObject>
#include <QStringList>

#include "utils/file_dialogs.h"

class KlingoraApp;
class QSocketNotifier;

// Lets another program drive the running window line by line over standard input, as a game
// master would with the mouse: the end-to-end tests start the real program with "--control"
// and play a game through it. Nothing is listened to unless that option is given.
//
// Commands (one per line; each is answered with one line "control: ok ..." or
// "control: error ..."):
//   click NAME    clicks the visible, enabled button (or clickable card) named NAME
//   tap TEXT      taps the answer tile showing TEXT
//   open ROUTE    opens a named page ("/library", "/ota", ...)
//   type NAME TEXT  sets the text of the visible text field NAME
//   file PATH     the next file dialog answers PATH instead of asking
//   state         the engine's state as one JSON object
//   quit          ends the program
// The program's file dialogs, with answers a controlling program can give in advance.
class ScriptedFileDialogs final : public FileDialogs {
public:
    QStringList pending;
    std::optional<QString> openFile(QWidget* parent, const QString& title, const QStringList& extensions) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggestedName) override;

private:
    QtFileDialogs _real;
};

class RemoteControl final : public QObject {
    Q_OBJECT
public:
    RemoteControl(KlingoraApp& app, ScriptedFileDialogs* files, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RemoteControl)

    // Runs one command and gives its answer (without the "control: " prefix).
    QString run(const QString& line);

private:
    void _readLine();
    QString _click(const QString& name);
    QString _tap(const QString& text);
    QString _state();
    QString _type(const QString& argument);

    KlingoraApp& _app;
    ScriptedFileDialogs* _files;
    QSocketNotifier* _input = nullptr;
};
