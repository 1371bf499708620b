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
#include "screens/results_screen.h"
#include "utils/theme.h"
#include "utils/widgets.h"

DalliKlickResultScreen::DalliKlickResultScreen(KlingoraApp& app, QHash<QString, int> scores, QList<BuzzerPtr> teams,
                                               QString catalogName, std::function<void()> onPlayAgain, QWidget* parent)
    : QWidget(parent), _app(app), _scores(std::move(scores)), _teams(std::move(teams)), _onPlayAgain(std::move(onPlayAgain)) {
    setObjectName(QStringLiteral("dalliKlickResultScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#dalliKlickResultScreen { background: #F5F5F5; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(this);
    bar->setTitleWidget(AppBar::logo(32, bar));
    if (_app.navigator().hasRoute(QStringLiteral("/stats"))) {
        auto* stats = new IconButton(theme::icon::barChart, 24, Qt::white, QStringLiteral("Statistik"), bar);
        stats->setObjectName(QStringLiteral("statsButton"));
        connect(stats, &QPushButton::clicked, this, [this] { _app.navigator().pushNamed(QStringLiteral("/stats")); });
        bar->addAction(stats);
    }
    column->addWidget(bar);

    auto* body = new QWidget(this);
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
    subtitle->setFullText(QStringLiteral("Bilderquiz: ") + catalogName);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setFont(theme::font(14));
    subtitle->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    bodyColumn->addWidget(subtitle);
    const auto [scroll, list] = scrollColumn(body, QStringLiteral("dalliRanking"));
    _ranking = list;
    _ranking->setContentsMargins(4, 8, 4, 8);
    _ranking->setSpacing(10);
    bodyColumn->addWidget(scroll, 1);

    auto button = [body](const QString& text, const QString& glyph, Button::Style style, const QString& name) {
        auto* b = new Button(text, glyph, style, theme::kPrimary, body);
        b->setObjectName(name);
        b->setFixedHeight(50);
        return b;
    };
    auto* again = button(QStringLiteral("Nochmal spielen"), theme::icon::replay, Button::Style::Filled, QStringLiteral("playAgain"));
    connect(again, &QPushButton::clicked, this, [this] {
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
        KlingoraApp& root = _app;
        _leaveGame();
        root.showGameModeDialog(root.navigator().top());
    });
    bodyColumn->addWidget(again);
    bodyColumn->addWidget(home);
    bodyColumn->addWidget(other);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(body, 3);
    centre->addStretch(1);
    column->addLayout(centre, 1);

    _rebuild();
    standings::resetBuzzersAfterFrame(_app, this);
}

QList<BuzzerPtr> DalliKlickResultScreen::ranking() const {
    QList<BuzzerPtr> ranked = _teams;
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
    while (QLayoutItem* item = _ranking->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const QList<BuzzerPtr> ranked = ranking();
    if (ranked.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Keine Buzzer verbunden"), _ranking->parentWidget());
        none->setObjectName(QStringLiteral("noTeams"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        _ranking->addWidget(none);
    }
    for (int i = 0; i < ranked.size(); ++i) {
        const QString teamName = ranked[i]->name;
        _ranking->addWidget(standings::rankingCard(i, ranked[i], _scores.value(teamName, 0), _testing && *_testing == teamName,
                                                   [this, teamName] { testBlink(teamName); }, _ranking->parentWidget()));
    }
    _ranking->addStretch();
}

QCoro::Task<> DalliKlickResultScreen::testBlink(QString teamName) {
    if (_testing)
        co_return;
    QPointer<DalliKlickResultScreen> self(this);
    _testing = teamName;
    _rebuild();
    co_await standings::testBlink(_app, teamName);
    if (self) {
        _testing.reset();
        _rebuild();
    }
}
