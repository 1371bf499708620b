#pragma once

#include <QPointer>
#include <QWidget>

#include "providers/game_provider.h"

class KlingoraApp;
class QVBoxLayout;

// Shows the home, game or results screen for the engine's phase, and nothing else: when the
// phase changes the old screen is thrown away and the new one starts afresh.
class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(KlingoraApp& app, QWidget* parent = nullptr);
    QWidget* currentScreen() const { return _current; }
    AppScreen phase() const { return _phase; }

private:
    void _sync();

    KlingoraApp& _app;
    QVBoxLayout* _layout;
    QPointer<QWidget> _current;
    AppScreen _phase = AppScreen::home;
};
