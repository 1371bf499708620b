/*
 * Builds the final-standings screen of a quiz game, plus the parts it shares with other results
 * screens: a page skeleton, one card per team, and buzzer routines started from the screen.
 * ResultsScreen lays itself out with standings::page. _rebuild fills the ranking in the order the
 * game provider returns its buzzers and sends the same standings to the room view. Once the first
 * frame is shown, the buzzers are reset and recoloured. Each card's test button runs testBlink.
 * The _testing field allows only one test at a time and tells _rebuild which card shows a spinner
 * instead of its button.
 */
#include "screens/results_screen.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "providers/game_provider.h"
#include "screens/audience_window.h"
#include "screens/page_frame.h"
#include "services/buzzer_communication_service.h"
#include "utils/spinner.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace standings {

// Position is zero-based, so the first three places get medals and the rest get their one-based
// number with a dot. For example, position 3 gives "4." and position 9 gives "10.".
QString rankSign(int position) {
    switch (position) {
    case 0:
        return QStringLiteral("🥇");
    case 1:
        return QStringLiteral("🥈");
    case 2:
        return QStringLiteral("🥉");
    default:
        return QString::number(position + 1) + QLatin1Char('.');
    }
}

QWidget* rankingCard(int position, const BuzzerPtr& b, int points, bool testing, std::function<void()> onTest,
                     QWidget* parent, const QString& detail) {
    // The team colour comes from the buzzer's stored colour value. It is used for the dot, the
    // points chip, the spinner and the test icon, so each card is tinted in its team's colour.
    const QColor team = theme::argb(b->color);
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("rankingCard"));
    card->setMinimumHeight(64);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    auto* rank = new QLabel(rankSign(position), card);
    rank->setObjectName(QStringLiteral("rankSign"));
    rank->setFont(theme::font(22));
    rank->setFixedWidth(44);
    rank->setAlignment(Qt::AlignCenter);
    row->addWidget(rank);
    row->addWidget(new ColorDot(team, 12, card));
    auto* name = new QLabel(b->name, card);
    name->setObjectName(QStringLiteral("teamName"));
    name->setFont(theme::font(16, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    // With no detail the name label takes the stretch directly. With a detail, the name and the
    // grey line are stacked, and that stack takes the stretch, which pushes the chip and the
    // button to the right edge.
    if (detail.isEmpty()) {
        row->addWidget(name, 1);
    } else {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(name);
        auto* line = new QLabel(detail, card);
        line->setObjectName(QStringLiteral("rankingDetail"));
        line->setStyleSheet(QStringLiteral("color: #757575;"));
        texts->addWidget(line);
        row->addLayout(texts, 1);
    }
    auto* chip = new QLabel(QString::number(points) + QStringLiteral(" Pkt"), card);
    chip->setObjectName(QStringLiteral("pointsChip"));
    chip->setFont(theme::font(15, QFont::Bold));
    // The chip uses the team colour at full strength for its text, at 12% opacity for its
    // background and at 40% for its border.
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 14px; padding: 4px 12px;")
                            .arg(theme::css(team), theme::css(theme::withAlpha(team, 0.12)), theme::css(theme::withAlpha(team, 0.40))));
    row->addWidget(chip);
    // While this team's test runs, a spinner replaces the test button, so the same test cannot be
    // started again from this card.
    if (testing) {
        row->addWidget(new Spinner(16, team, 2, card));
    } else {
        auto* test = new IconButton(theme::icon::flashlight, 22, theme::withAlpha(team, 0.7), QStringLiteral("Buzzer testen"), card);
        test->setObjectName(QStringLiteral("testButton"));
        // The card is the connection context, so the connection ends when _rebuild deletes the
        // card.
        QObject::connect(test, &QPushButton::clicked, card, std::move(onTest));
        row->addWidget(test);
    }
    return card;
}

// A QPointer guards the screen because both callbacks run later, and the screen may be gone or
// hidden by then. In either case nothing is sent.
void resetBuzzersAfterFrame(KlingoraApp& app, QWidget* screen) {
    QPointer<QWidget> self(screen);
    KlingoraApp* root = &app;
    afterFrame(screen, [self, root] {
        if (!self || !self->isVisible())
            return;
        // Clears the deactivated set and the gameStarted flag, then sends reset to each buzzer.
        // The loop walks a copy of the buzzer list, not the live member.
        BuzzerCommunicationService& link = root->buzzerLink();
        link.clearDeactivated();
        link.gameStarted = false;
        for (const BuzzerPtr& b : QList<BuzzerPtr>(link.buzzers))
            link._sendToBuzzer(b, BuzzerCommand::reset);
        // The colour command follows 300 ms after the resets. Because the screen is the timer's
        // context, and visibility is checked again, the colours are skipped if the screen has
        // closed or been hidden meanwhile.
        root->clock().singleShot(300, self, [self, root] {
            if (!self || !self->isVisible())
                return;
            BuzzerCommunicationService& l = root->buzzerLink();
            for (const BuzzerPtr& b : QList<BuzzerPtr>(l.buzzers))
                l._sendToBuzzer(b, BuzzerCommand::color);
        });
    });
}

// Matches by name and takes the first hit. If no buzzer has that name, the coroutine returns at
// once and no command is sent.
QCoro::Task<> testBlink(KlingoraApp& app, QString teamName) {
    BuzzerCommunicationService* link = &app.buzzerLink();
    Clock* clock = &app.clock();
    BuzzerPtr target;
    for (const BuzzerPtr& b : std::as_const(link->buzzers)) {
        if (b->name == teamName) {
            target = b;
            break;
        }
    }
    if (!target)
        co_return;
    // Every buzzer except the target is deactivated before the blink, so only the tested team's
    // buzzer lights up.
    for (const BuzzerPtr& other : QList<BuzzerPtr>(link->buzzers)) {
        if (other != target)
            link->sendDeactivateToBuzzer(other);
    }
    // The deactivated set is cleared only after the blink has finished, then every buzzer is
    // reset. After a 300 ms pause on the clock, with the link as context, each buzzer gets its
    // colour command, the same order resetBuzzersAfterFrame uses.
    co_await link->blinkBuzzer(target);
    link->clearDeactivated();
    for (const BuzzerPtr& b : QList<BuzzerPtr>(link->buzzers))
        link->_sendToBuzzer(b, BuzzerCommand::reset);
    co_await clock->sleep(300, link);
    for (const BuzzerPtr& b : QList<BuzzerPtr>(link->buzzers))
        link->_sendToBuzzer(b, BuzzerCommand::color);
}

Page page(KlingoraApp& app, QWidget* screen, const QString& objectName, const QString& subtitleText) {
    screen->setObjectName(objectName);
    // The attribute lets the plain widget paint the background set by the stylesheet, which
    // selects the screen by its object name.
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setStyleSheet(QStringLiteral("#%1 { background: #F5F5F5; }").arg(objectName));
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Makes the room view follow this screen, set to its results stage.
    roomFollows(app.room(), screen, RoomView::Stage::results);
    auto* bar = new AppBar(screen);
    bar->setTitleWidget(AppBar::logo(32, bar));
    bar->addAction(audienceButton(app, bar));
    // The statistics button is added only when the navigator knows the "/stats" route.
    if (app.navigator().hasRoute(QStringLiteral("/stats"))) {
        auto* stats = new IconButton(theme::icon::barChart, 24, Qt::white, QStringLiteral("Statistik"), bar);
        stats->setObjectName(QStringLiteral("statsButton"));
        QObject::connect(stats, &QPushButton::clicked, screen, [&app] { app.navigator().pushNamed(QStringLiteral("/stats")); });
        bar->addAction(stats);
    }
    column->addWidget(bar);

    auto* body = new QWidget(screen);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 20, 24, 20);
    bodyColumn->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("🏆  Spielende"), body);
    title->setObjectName(QStringLiteral("resultsTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(theme::font(26, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
    bodyColumn->addWidget(title);
    auto* subtitle = new ElidedLabel(body);
    subtitle->setObjectName(QStringLiteral("resultsSubtitle"));
    subtitle->setFullText(subtitleText);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setFont(theme::font(14));
    subtitle->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    bodyColumn->addWidget(subtitle);
    // Named after the screen's object name plus "Ranking". The returned layout is where the cards
    // go, and the scroll area takes the free height above the buttons that are added later.
    const auto [scroll, ranking] = scrollColumn(body, objectName + QStringLiteral("Ranking"));
    ranking->setContentsMargins(4, 8, 4, 8);
    ranking->setSpacing(10);
    bodyColumn->addWidget(scroll, 1);

    // The 1:3:1 stretch gives the body three fifths of the width, centred between two empty
    // margins.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(body, 3);
    centre->addStretch(1);
    column->addLayout(centre, 1);
    // Returns the body column, so callers can append widgets under the ranking, along with the
    // body widget as their parent and the ranking layout for _rebuild.
    return {bodyColumn, body, ranking};
}

} // namespace standings

ResultsScreen::ResultsScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    const standings::Page page = standings::page(app, this, QStringLiteral("resultsScreen"), QStringLiteral("Endstand"));
    _ranking = page.ranking;
    QWidget* body = page.bodyWidget;
    QVBoxLayout* bodyColumn = page.body;

    GameProvider* game = &_app.game();
    auto* again = new Button(QStringLiteral("Nochmal spielen"), theme::icon::replay, Button::Style::Filled, theme::kPrimary, body);
    again->setObjectName(QStringLiteral("playAgain"));
    again->setFixedHeight(50);
    // "Play again" clears every team's points before starting a new game, so the new game does not
    // carry over the final scores.
    connect(again, &QPushButton::clicked, this, [game] {
        game->resetAllPoints();
        game->startGame();
    });
    auto* home = new Button(QStringLiteral("Zur Startseite"), theme::icon::home, Button::Style::Outlined, theme::kPrimary, body);
    home->setObjectName(QStringLiteral("toHome"));
    home->setFixedHeight(50);
    connect(home, &QPushButton::clicked, this, [game] { game->returnToHome(); });
    bodyColumn->addWidget(again);
    bodyColumn->addWidget(home);

    // The cards are built before the buzzer reset is scheduled, so the first frame already shows
    // the standings.
    _rebuild();

    standings::resetBuzzersAfterFrame(_app, this);
}

void ResultsScreen::_rebuild() {
    // takeAt hands each layout item to the caller, so it is deleted here. The widgets are only
    // scheduled for deletion because _rebuild also runs inside a test button's click, through
    // testBlink, and that button must outlive its own signal.
    while (QLayoutItem* item = _ranking->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The list order is the ranking: index i becomes the place passed to rankingCard.
    const QList<BuzzerPtr> ranking = _app.game().buzzers();
    QList<RoomView::Standing> room;
    for (int i = 0; i < ranking.size(); ++i) {
        const BuzzerPtr& b = ranking[i];
        const QString teamName = b->name;
        QString detail;
        const GameProvider& game = _app.game();
        // The detail line appears only for teams that have a fastest-reaction entry. Microseconds
        // are shown as seconds with two decimals in German format, so 1234567 becomes "1,23 s".
        if (const auto best = game.fastestReactionMicros.constFind(teamName); best != game.fastestReactionMicros.cend())
            detail = QStringLiteral("Schnellste Reaktion: ")
                     + QLocale(QLocale::German, QLocale::Germany).toString(double(*best) / 1e6, 'f', 2) + QStringLiteral(" s");
        // The callback captures the team name, not the buzzer. Later tests therefore look the team
        // up again by name.
        _ranking->addWidget(standings::rankingCard(i, b, b->points, _testing && *_testing == b->name,
                                                   [this, teamName] { testBlink(teamName); }, _ranking->parentWidget(),
                                                   detail));
        // Each team is also collected as a room standing with the same name, colour, points and
        // detail, so the room view matches the cards.
        room << RoomView::Standing{b->name, theme::argb(b->color), b->points, detail};
    }
    // The trailing stretch keeps the cards packed at the top when they fill less than the scroll
    // height.
    _ranking->addStretch();
    _app.room().setResults(QStringLiteral("Endstand"), room);
}

QCoro::Task<> ResultsScreen::testBlink(QString teamName) {
    // Only one test runs at a time. A click during a running test does nothing.
    if (_testing)
        co_return;
    // Setting _testing before the rebuild shows the spinner on that team's card. The QPointer
    // detects whether the screen was destroyed while the blink was awaited, and in that case no
    // state is touched afterwards.
    QPointer<ResultsScreen> self(this);
    _testing = teamName;
    _rebuild();
    co_await standings::testBlink(_app, teamName);
    if (self) {
        _testing.reset();
        _rebuild();
    }
}
