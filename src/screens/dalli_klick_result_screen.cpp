/*
 * Shows the final standings of a picture-reveal game. standings::page supplies the frame and the
 * ranking column. Three buttons start a new round, go home, or open the mode dialog. _rebuild
 * clears that column and fills it again from the game's scores on each change, including around a
 * test blink. A test blink marks one team's card while standings::testBlink runs and turns away a
 * second request until it ends. Each rebuild also sends the same list to the room view.
 */
#include "screens/dalli_klick_result_screen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "screens/page_frame.h"
#include "providers/room_view.h"
#include "screens/results_screen.h"
#include "utils/theme.h"
#include "utils/widgets.h"

DalliKlickResultScreen::DalliKlickResultScreen(KlingoraApp& app, QHash<QString, int> scores, QList<BuzzerPtr> teams,
                                               QString catalogName, std::function<void()> onPlayAgain, QWidget* parent)
    : QWidget(parent), _app(app), _scores(std::move(scores)), _teams(std::move(teams)), _onPlayAgain(std::move(onPlayAgain)) {
    _subtitle = QStringLiteral("Bilderquiz: ") + catalogName;
    const standings::Page page = standings::page(app, this, QStringLiteral("dalliKlickResultScreen"), _subtitle);
    _ranking = page.ranking;
    QWidget* body = page.bodyWidget;
    QVBoxLayout* bodyColumn = page.body;

    auto button = [body](const QString& text, const QString& glyph, Button::Style style, const QString& name) {
        auto* b = new Button(text, glyph, style, theme::kPrimary, body);
        b->setObjectName(name);
        b->setFixedHeight(50);
        return b;
    };
    auto* again = button(QStringLiteral("Nochmal spielen"), theme::icon::replay, Button::Style::Filled, QStringLiteral("playAgain"));
    connect(again, &QPushButton::clicked, this, [this] {
        // The callback is copied to a local before pop() takes this screen off the stack, so it is
        // called from the copy and not read from a member afterwards.
        std::function<void()> playAgain = _onPlayAgain;
        _app.navigator().pop(); // this screen; the game below starts over
        if (playAgain)
            playAgain();
    });
    auto* home = button(QStringLiteral("Zur Startseite"), theme::icon::home, Button::Style::Outlined, QStringLiteral("toHome"));
    connect(home, &QPushButton::clicked, this, [this] {
        _app.buzzerLink().gameStarted = false;
        _leaveGame();
    });
    auto* other = button(QStringLiteral("Anderen Katalog laden"), theme::icon::gamepad, Button::Style::Outlined,
                         QStringLiteral("otherCatalog"));
    connect(other, &QPushButton::clicked, this, [this] {
        // The app reference is held in a local because _leaveGame pops this screen. The dialog
        // then opens on whatever screen is on top after popToRoot.
        KlingoraApp& root = _app;
        _leaveGame();
        root.showGameModeDialog(root.navigator().top());
    });
    bodyColumn->addWidget(again);
    bodyColumn->addWidget(home);
    bodyColumn->addWidget(other);

    _rebuild();
    standings::resetBuzzersAfterFrame(_app, this);
}

QList<BuzzerPtr> DalliKlickResultScreen::ranking() const {
    QList<BuzzerPtr> ranked = _teams;
    // Teams missing from _scores count as 0. For example, A 3, B 5, C 3 in that order ranks as B,
    // A, C: A stays ahead of C because the sort is stable.
    std::stable_sort(ranked.begin(), ranked.end(), [this](const BuzzerPtr& a, const BuzzerPtr& b) {
        return _scores.value(a->name, 0) > _scores.value(b->name, 0);
    });
    return ranked;
}

void DalliKlickResultScreen::_leaveGame() {
    // This screen, then the reveal game below it (which stops its timers and music as it goes).
    _app.navigator().popToRoot();
}

void DalliKlickResultScreen::_rebuild() {
    // The old cards are deleted later, not at once, because a rebuild can start from a click on
    // one of these cards while its signal is still running.
    while (QLayoutItem* item = _ranking->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const QList<BuzzerPtr> ranked = ranking();
    // With no teams, the column holds only this label and the stretch, and the room view gets an
    // empty list.
    if (ranked.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Keine Buzzer verbunden"), _ranking->parentWidget());
        none->setObjectName(QStringLiteral("noTeams"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        _ranking->addWidget(none);
    }
    QList<RoomView::Standing> room;
    for (int i = 0; i < ranked.size(); ++i) {
        const QString teamName = ranked[i]->name;
        // A card is highlighted while its team is the one being test-blinked.
        _ranking->addWidget(standings::rankingCard(i, ranked[i], _scores.value(teamName, 0), _testing && *_testing == teamName,
                                                   [this, teamName] { testBlink(teamName); }, _ranking->parentWidget()));
        room << RoomView::Standing{teamName, theme::argb(ranked[i]->color), _scores.value(teamName, 0), {}};
    }
    _ranking->addStretch();
    _app.room().setResults(_subtitle, room);
}

QCoro::Task<> DalliKlickResultScreen::testBlink(QString teamName) {
    // Only one blink runs at a time; a request made while one is running is dropped.
    if (_testing)
        co_return;
    // The screen can be closed during the await, so the QPointer is checked before any member is
    // touched again.
    QPointer<DalliKlickResultScreen> self(this);
    _testing = teamName;
    _rebuild();
    co_await standings::testBlink(_app, teamName);
    if (self) {
        _testing.reset();
        _rebuild();
    }
}
