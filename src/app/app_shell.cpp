/*
 * Keeps exactly one screen widget in the shell's layout, matching the game provider's screen
 * phase. The constructor records the phase, builds the first screen, and listens to the provider;
 * _sync throws the old widget away and builds home, game or results screen afresh.
 */
#include "app/app_shell.h"

#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "screens/game_screen.h"
#include "utils/firework.h"
#include "screens/home_screen.h"
#include "screens/results_screen.h"

AppShell::AppShell(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("appShell"));
    _layout->setContentsMargins(0, 0, 0, 0);
    GameProvider& game = _app.game();
    _phase = game.screen;
    // changed fires for every game update; rebuilding only when the phase differs keeps the
    // current screen and its state across ordinary updates.
    connect(&game, &GameProvider::changed, this, [this] {
        if (_app.game().screen != _phase)
            _sync();
    });
    _sync();
}

void AppShell::_sync() {
    _phase = _app.game().screen;
    if (_current) {
        _layout->removeWidget(_current);
        _current->hide();
        // Hidden at once so it leaves the view; actual deletion waits for the event loop.
        _current->deleteLater();
    }
    switch (_phase) {
    case AppScreen::home:
        _current = new HomeScreen(_app, this);
        break;
    case AppScreen::game:
        _current = new GameScreen(_app, this);
        break;
    case AppScreen::results:
        _current = new ResultsScreen(_app, this);
        break;
    }
    _layout->addWidget(_current);
    _current->show();
}
