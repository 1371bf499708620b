/*
 * The lobby screen, where the game master connects buzzers, names and colours them, checks the
 * network and starts a round. HomeScreen stacks an app bar, a network bar, a phone join panel, a
 * body that switches between an empty state and a scrolling list of BuzzerCards, two catalog bars,
 * a health bar and a bottom bar. Change signals from GameProvider and WebBuzzerHost are folded
 * into one queued _refresh, which redraws the network bar, rebuilds the cards in buzzer order,
 * updates the catalog bars and health warnings, and enables the start button. Each BuzzerCard
 * edits its shared Buzzer directly and pushes name and colour changes to the buzzer link; a
 * one-second timer refreshes the health text, and a second timer rechecks the network.
 */
#include "screens/home_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "platform/url_opener.h"
#include "providers/game_provider.h"
#include "screens/audience_window.h"
#include "screens/buzzer_status_dialog.h"
#include "screens/phone_join_panel.h"
#include "app/web_buzzer_host.h"
#include "screens/update_banner.h"
#include "utils/spinner.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

// Background tints for the network bar: kGreenBar while the network is connected, kOrangeBar
// otherwise (see _refreshNetworkBar).
const QColor kGreenBar(0xFFE8F5E9);
const QColor kOrangeBar(0xFFFFF3E0);
const QColor kGreen(0xFF43A047);
const QColor kOrange(0xFFFF9800);
const QColor kRed(0xFFF44336);

// Builds a closable info bar and hands its label back through `text`, so the caller can rewrite
// the message later. The object names come from `name`, so the `#name` style sheet selector
// reaches only this bar, and its children get the distinct names name+"Text" and name+"Close".
QWidget* catalogBar(QWidget* parent, QLabel** text, const std::function<void()>& onClose, const QString& name) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(name);
    // Without this attribute a plain QWidget ignores the style sheet background.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#%1 { background: #E8F5E9; }").arg(name));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 8, 6);
    row->addWidget(new IconLabel(theme::icon::checkCircle, 20, QColor(0xFF43A047), bar));
    *text = new QLabel(bar);
    (*text)->setObjectName(name + QStringLiteral("Text"));
    (*text)->setStyleSheet(QStringLiteral("color: #2E7D32;"));
    (*text)->setFont(theme::font(10.5, QFont::Medium));
    row->addWidget(*text, 1);
    auto* close = new Button(QStringLiteral("×"), QString(), Button::Style::Text, kRed, bar);
    close->setObjectName(name + QStringLiteral("Close"));
    close->setTextPointSize(15);
    close->setPadding(0, 10);
    // The bar is the context object, so the close connection ends when the bar is destroyed.
    QObject::connect(close, &QPushButton::clicked, bar, onClose);
    row->addWidget(close);
    return bar;
}

} // namespace

// Maps a battery percentage to a glyph and colour, testing thresholds from the top down. For
// example, 95 gives full/green, 75 battery5/green, 25 battery2/orange, 17 battery2/red and 10
// battery1/red. Levels from 15 to 29 share the battery2 glyph and differ only in colour at 20. Any
// value below 15, negative ones included, ends in the last branch.
BatteryLook batteryLook(int level) {
    if (level >= 90)
        return {theme::icon::batteryFull, kGreen};
    if (level >= 70)
        return {theme::icon::battery5, kGreen};
    if (level >= 50)
        return {theme::icon::battery4, kGreen};
    if (level >= 30)
        return {theme::icon::battery3, kOrange};
    if (level >= 20)
        return {theme::icon::battery2, kOrange};
    if (level >= 15)
        return {theme::icon::battery2, kRed};
    return {theme::icon::battery1, kRed};
}

// ---- BuzzerCard ------------------------------------------------------------------------------------

BuzzerCard::BuzzerCard(KlingoraApp& app, BuzzerPtr buzzer, QWidget* parent)
    : QWidget(parent), _app(app), _buzzer(std::move(buzzer)) {
    setObjectName(QStringLiteral("buzzerCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);

    auto* dotButton = new QPushButton(card);
    dotButton->setObjectName(QStringLiteral("colorButton"));
    dotButton->setAccessibleName(QStringLiteral("Teamfarbe wählen"));
    dotButton->setCursor(Qt::PointingHandCursor);
    dotButton->setFixedSize(36, 36);
    dotButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The dot and the colorize icon share grid cell (0,0), so the icon is drawn centred on top of
    // the dot.
    auto* dotLayout = new QGridLayout(dotButton);
    dotLayout->setContentsMargins(0, 0, 0, 0);
    _dot = new ColorDot(theme::argb(_buzzer->color), 36, dotButton);
    // Lets clicks on the dot pass through to dotButton, which opens the colour dialog.
    _dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    dotLayout->addWidget(_dot, 0, 0);
    dotLayout->addWidget(new IconLabel(theme::icon::colorize, 16, Qt::white, dotButton), 0, 0, Qt::AlignCenter);
    connect(dotButton, &QPushButton::clicked, this, &BuzzerCard::_openColorDialog);
    row->addWidget(dotButton);

    _name = new QLineEdit(_buzzer->name, card);
    _name->setObjectName(QStringLiteral("teamName"));
    _name->setPlaceholderText(QStringLiteral("Teamname"));
    _name->setFont(theme::font(12, QFont::Medium));
    // textEdited fires only for user typing, not for setText, so the buzzer's name follows
    // keystrokes live. editingFinished then commits the name to the hardware and notifies
    // listeners.
    connect(_name, &QLineEdit::textEdited, this, &BuzzerCard::_applyName);
    connect(_name, &QLineEdit::editingFinished, this, &BuzzerCard::_commitName);
    row->addWidget(_name, 1);

    _battery = new QWidget(card);
    _battery->setObjectName(QStringLiteral("batteryBadge"));
    auto* batteryRow = new QHBoxLayout(_battery);
    batteryRow->setContentsMargins(6, 2, 6, 2);
    batteryRow->setSpacing(2);
    _batteryIcon = new IconLabel(theme::icon::batteryFull, 18, kGreen, _battery);
    _batteryText = new QLabel(_battery);
    _batteryText->setObjectName(QStringLiteral("batteryText"));
    _batteryText->setFont(theme::font(10, QFont::Bold));
    batteryRow->addWidget(_batteryIcon);
    batteryRow->addWidget(_batteryText);
    row->addWidget(_battery);
    _phoneLink = new QLabel(card);
    _phoneLink->setObjectName(QStringLiteral("phoneLinkState"));
    _phoneLink->setFont(theme::font(9.5, QFont::Bold));
    row->addWidget(_phoneLink);
    _lastSeen = new QLabel(card);
    _lastSeen->setObjectName(QStringLiteral("lastSeen"));
    _lastSeen->setFont(theme::font(9.5));
    // A fixed width: the team name field must not jump as the seconds count.
    _lastSeen->setFixedWidth(QFontMetrics(_lastSeen->font()).horizontalAdvance(QStringLiteral("seit 888 s still")) + 4);
    _lastSeen->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_lastSeen);

    // Starts in the team colour; refresh() recolours it whenever the buzzer's colour changes.
    _identifyButton = new IconButton(theme::icon::flashlight, 22, theme::argb(_buzzer->color),
                                     QStringLiteral("Buzzer identifizieren"), card);
    _identifyButton->setObjectName(QStringLiteral("identifyButton"));
    connect(_identifyButton, &QPushButton::clicked, this, [this] { _identify(); });
    row->addWidget(_identifyButton);
    // Hidden until an identify sequence runs; refresh() then shows it in place of the identify
    // button.
    _spinner = new Spinner(20, theme::argb(_buzzer->color), 2, card);
    _spinner->setVisible(false);
    row->addWidget(_spinner);

    _link = new IconLabel(theme::icon::link, 20, kGreen, card);
    _link->setObjectName(QStringLiteral("linkIcon"));
    row->addWidget(_link);
    // Called last because refresh() touches every widget created above.
    refresh();
}

// Derives the whole card from the Buzzer. The battery badge appears only while a level is known.
// The link icon shows linked when the buzzer has an IP address; without one, the tooltip marks it
// as a test buzzer. Phone buzzers also show their link state.
void BuzzerCard::refresh() {
    const QColor color = theme::argb(_buzzer->color);
    _dot->setColor(color);
    _identifyButton->setGlyph(theme::icon::flashlight, color);
    _identifyButton->setVisible(!_identifying);
    _identifyButton->setEnabled(!_identifying);
    _spinner->setVisible(_identifying);
    _battery->setVisible(_buzzer->battery.has_value());
    // For example, a level of 42 shows "42%" in the orange that batteryLook(42) picks.
    if (_buzzer->battery) {
        const BatteryLook look = batteryLook(*_buzzer->battery);
        _batteryIcon->setGlyph(look.glyph, look.color);
        _batteryText->setText(QString::number(*_buzzer->battery) + QLatin1Char('%'));
        _batteryText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(look.color)));
    }
    const bool linked = _buzzer->ipAddress.has_value();
    _link->setGlyph(linked ? theme::icon::link : theme::icon::linkOff, linked ? kGreen : theme::kLightGrey);
    _link->setToolTip(linked ? *_buzzer->ipAddress : QStringLiteral("Test-Buzzer"));
    // A phone's own link: connected, in the background (screen off, other app) or gone.
    const bool phone = linked && WebBuzzerServer::isPhoneAddress(*_buzzer->ipAddress);
    _phoneLink->setVisible(phone);
    if (phone) {
        WebBuzzerServer* server = _app.webBuzzers().server();
        // A missing server and an unknown address both end up as disconnected through value_or.
        const auto state = server ? server->linkState(*_buzzer->ipAddress) : std::nullopt;
        const WebBuzzerServer::LinkState shown = state.value_or(WebBuzzerServer::LinkState::disconnected);
        _phoneLink->setText(WebBuzzerServer::linkStateText(shown));
        // Connected is green and background is orange; any other state gets the red fallback.
        const QColor color = shown == WebBuzzerServer::LinkState::connected ? kGreen
                             : shown == WebBuzzerServer::LinkState::background ? kOrange : QColor(0xC6, 0x28, 0x28);
        _phoneLink->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(color)));
        // Replaces the address tooltip set above, but only for phone buzzers.
        _link->setToolTip(QStringLiteral("Handy-Buzzer"));
    }
    refreshHealth();
}

// Only buzzers with an address and a valid last-seen time can count as silent, so test buzzers
// never do. A buzzer is silent once more than kSilentAfterMs has passed since its last sign of
// life.
bool BuzzerCard::isSilent() const {
    return _buzzer->ipAddress && _buzzer->lastSeen.isValid()
           && _buzzer->lastSeen.msecsTo(_app.clock().now()) > kSilentAfterMs;
}

void BuzzerCard::refreshHealth() {
    const bool real = _buzzer->ipAddress && _buzzer->lastSeen.isValid();
    _lastSeen->setVisible(real);
    if (!real)
        return;
    // Clamped at zero in case lastSeen is ahead of the clock; the integer division truncates, so
    // 2999 ms shows as 2 s.
    const qint64 seconds = std::max<qint64>(0, _buzzer->lastSeen.msecsTo(_app.clock().now()) / 1000);
    const bool silent = isSilent();
    const QString text = silent ? QStringLiteral("seit %1 s still").arg(seconds) : QStringLiteral("vor %1 s").arg(seconds);
    // Setting the text only when it changes avoids needless relayouts on each one-second tick.
    if (_lastSeen->text() != text)
        _lastSeen->setText(text);
    // While silent, the text turns orange and reads "seit N s still"; otherwise it is grey and
    // reads "vor N s".
    restyle(_lastSeen, QStringLiteral("color: %1;").arg(silent ? theme::css(kOrange) : QStringLiteral("#9E9E9E")));
    _lastSeen->setToolTip(QStringLiteral("Letztes Lebenszeichen des Buzzers"));
}

// An empty field falls back to a numbered default from the card's list position. At position 2,
// for example, the name becomes "Team 3". _position comes from setPosition in
// HomeScreen::_refreshBuzzers.
void BuzzerCard::_applyName(const QString& text) {
    _buzzer->name = text.isEmpty() ? QStringLiteral("Team ") + QString::number(_position + 1) : text;
}

// Reapplies the field text so the stored name matches the field, then redraws the card. Only
// buzzers with a MAC address get the name saved on the device. That save runs as a detached
// coroutine and only logs a failure, so an error never reaches the UI. Listeners are notified in
// either case.
void BuzzerCard::_commitName() {
    _applyName(_name->text());
    refresh();
    if (_buzzer->macAddress) {
        // The lambda captures nothing; the link pointer and the strings are coroutine parameters,
        // so the task never refers back to the card.
        auto save = [](BuzzerCommunicationService* link, QString mac, QString name) -> QCoro::Task<> {
            try {
                co_await link->saveBuzzerName(mac, name);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[BuzzerComm] Could not save team name:" << e.what();
            }
        };
        save(&_app.buzzerLink(), *_buzzer->macAddress, _buzzer->name);
    }
    _app.buzzerLink().notifyChanged();
}

// Shows the team palette as round checkable swatches, five per row. Index 7, for example, lands in
// row 1, column 2. The current colour starts checked. A click applies the colour to the buzzer
// straight away, sends it to the hardware and notifies listeners, without waiting for OK.
void BuzzerCard::_openColorDialog() {
    auto* dialog = new Dialog(this, QStringLiteral("colorDialog"), QStringLiteral("Buzzer-Farbe"));
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    QList<QPushButton*> swatches;
    for (int i = 0; i < int(kTeamPalette.size()); ++i) {
        const ArgbColor argb = kTeamPalette[i];
        auto* swatch = new QPushButton(dialog);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setFixedSize(48, 48);
        swatch->setCheckable(true);
        swatch->setChecked(argb == _buzzer->color);
        swatches << swatch;
        grid->addWidget(swatch, i / 5, i % 5);
        // The dialog is the context object, so these handlers end when the dialog is destroyed.
        connect(swatch, &QPushButton::clicked, dialog, [this, argb, swatches, swatch] {
            _buzzer->color = argb;
            for (QPushButton* s : swatches)
                s->setChecked(s == swatch);
            refresh();
            _app.buzzerLink().sendColorToBuzzer(_buzzer);
            _app.buzzerLink().notifyChanged();
        });
        const QString c = theme::css(theme::argb(argb));
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 24px; border: 3px solid white; }"
                                             "QPushButton:checked { border: 3px solid #1A1A2E; }")
                                  .arg(c));
    }
    dialog->content()->addLayout(grid);
    dialog->addButton(QStringLiteral("OK"), Button::Style::Filled, theme::kPrimary, {});
    dialog->open();
}

// Makes one buzzer recognisable on the hardware. The steps are: deactivate every other buzzer with
// 30 ms between sends, blink the chosen one, clear the deactivations, reset all buzzers, then make
// two passes 400 ms apart that resend every colour. The flag rejects a second run while one is
// active, and refresh() swaps the button for the spinner.
QCoro::Task<> BuzzerCard::_identify() {
    if (_identifying)
        co_return;
    _identifying = true;
    refresh();
    // The link, clock and buzzer are copied into locals before the first await, because the card
    // may be deleted while the sequence is suspended.
    QPointer<BuzzerCard> self(this);
    BuzzerCommunicationService* link = &_app.buzzerLink();
    Clock* clock = &_app.clock();
    const BuzzerPtr buzzer = _buzzer;
    // The sequence runs to its end even if the card goes meanwhile, so no buzzer is left dark;
    // its waits hang on the link service, which outlives every screen.
    for (const BuzzerPtr& other : QList<BuzzerPtr>(link->buzzers)) {
        if (other == buzzer)
            continue;
        link->sendDeactivateToBuzzer(other);
        co_await clock->sleep(30, link);
    }
    co_await link->blinkBuzzer(buzzer);
    link->clearDeactivated();
    for (const BuzzerPtr& b : QList<BuzzerPtr>(link->buzzers)) {
        link->_sendToBuzzer(b, BuzzerCommand::reset);
        co_await clock->sleep(30, link);
    }
    for (int pass = 0; pass < 2; ++pass) {
        co_await clock->sleep(400, link);
        for (const BuzzerPtr& b : QList<BuzzerPtr>(link->buzzers)) {
            link->_sendToBuzzer(b, BuzzerCommand::color);
            co_await clock->sleep(30, link);
        }
    }
    // Members are touched only if the card still exists after the sequence.
    if (self) {
        _identifying = false;
        refresh();
    }
}

// ---- HomeScreen ------------------------------------------------------------------------------------

HomeScreen::HomeScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app), _game(app.game()) {
    setObjectName(QStringLiteral("homeScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#homeScreen { background: #F5F5F5; }"));
    roomFollows(app.room(), this, RoomView::Stage::lobby);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar
    auto* bar = new AppBar(this);
    bar->setTitleWidget(AppBar::logo(36, bar));
    bar->addAction(audienceButton(_app, bar));
    // Each click creates a fresh status dialog, and WA_DeleteOnClose frees it when it closes.
    auto* status = new IconButton(QStringLiteral("\ue8bf"), 24, Qt::white, QStringLiteral("Buzzer-Status"), bar);
    status->setObjectName(QStringLiteral("buzzerStatusButton"));
    connect(status, &QPushButton::clicked, this, [this] {
        auto* dialog = new BuzzerStatusDialog(_app, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    bar->addAction(status);
    // The statistics and settings buttons appear only when the navigator knows their routes.
    if (_app.navigator().hasRoute(QStringLiteral("/stats"))) {
        auto* stats = new IconButton(theme::icon::barChart, 24, Qt::white, QStringLiteral("Statistik"), bar);
        stats->setObjectName(QStringLiteral("statsButton"));
        connect(stats, &QPushButton::clicked, this, [this] { _app.navigator().pushNamed(QStringLiteral("/stats")); });
        bar->addAction(stats);
    }
    if (_app.navigator().hasRoute(QStringLiteral("/settings"))) {
        auto* settings = new IconButton(theme::icon::settings, 24, Qt::white, QStringLiteral("Einstellungen"), bar);
        settings->setObjectName(QStringLiteral("settingsButton"));
        connect(settings, &QPushButton::clicked, this, [this] { _app.navigator().pushNamed(QStringLiteral("/settings")); });
        bar->addAction(settings);
    }
    column->addWidget(bar);
    column->addWidget(new UpdateBanner(_app.updates(), _app.urls(), this));

    // Network bar
    _networkBar = new QWidget(this);
    _networkBar->setObjectName(QStringLiteral("networkBar"));
    _networkBar->setAttribute(Qt::WA_StyledBackground);
    auto* netRow = new QHBoxLayout(_networkBar);
    netRow->setContentsMargins(16, 6, 12, 6);
    netRow->setSpacing(10);
    _networkIcon = new IconLabel(theme::icon::wifi, 20, kGreen, _networkBar);
    _networkText = new QLabel(_networkBar);
    _networkText->setObjectName(QStringLiteral("networkText"));
    _networkText->setFont(theme::font(10.5, QFont::Medium));
    _networkButton = new Button(QStringLiteral("Neu prüfen"), QString(), Button::Style::Filled, kGreen, _networkBar);
    _networkButton->setObjectName(QStringLiteral("networkButton"));
    _networkButton->setPadding(5, 12);
    // The returned task is discarded; connectNetwork guards itself against the screen going away.
    connect(_networkButton, &QPushButton::clicked, this, [this] { connectNetwork(); });
    _networkSpinner = new Spinner(18, kOrange, 2, _networkBar);
    netRow->addWidget(_networkIcon);
    netRow->addWidget(_networkText, 1);
    netRow->addWidget(_networkSpinner);
    netRow->addWidget(_networkButton);
    column->addWidget(_networkBar);
    column->addWidget(new PhoneJoinPanel(_app, this));

    // Body: empty state or buzzer list
    _body = new QStackedWidget(this);
    auto* empty = new QWidget(_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setAlignment(Qt::AlignCenter);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(new IconLabel(theme::icon::emptyCircle, 72, theme::kLightGrey, empty), 0, Qt::AlignCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("Noch keine Buzzer verbunden"), empty);
    emptyTitle->setFont(theme::font(15, QFont::Bold));
    emptyTitle->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignCenter);
    auto* emptyText = new QLabel(QStringLiteral("Schalte einen Buzzer ein und verbinde dich mit dem WLAN-Netzwerk \"")
                                     + _app.config().buzzerNetwork + QStringLiteral("\""),
                                 empty);
    emptyText->setStyleSheet(QStringLiteral("color: #757575;"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setMinimumWidth(460);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignCenter);
    auto* testButton = new Button(QStringLiteral("Test-Buzzer hinzufügen"), theme::icon::science, Button::Style::Outlined,
                                  theme::kPrimary, empty);
    testButton->setObjectName(QStringLiteral("addTestBuzzers"));
    connect(testButton, &QPushButton::clicked, this, [this] { _game.addTestBuzzers(); });
    emptyColumn->addSpacing(8);
    emptyColumn->addWidget(testButton, 0, Qt::AlignCenter);
    _body->addWidget(empty);

    auto* listPage = new QWidget(_body);
    listPage->setObjectName(QStringLiteral("buzzerList"));
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(16, 12, 16, 0);
    auto* header = new QHBoxLayout;
    _countLabel = new QLabel(listPage);
    _countLabel->setObjectName(QStringLiteral("buzzerCount"));
    _countLabel->setFont(theme::font(12, QFont::Bold));
    _countLabel->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    header->addWidget(_countLabel, 1);
    auto* more = new Button(QStringLiteral("Test"), theme::icon::add, Button::Style::Text, theme::kPrimary, listPage);
    more->setObjectName(QStringLiteral("addMoreTestBuzzers"));
    more->setPadding(4, 8);
    connect(more, &QPushButton::clicked, this, [this] { _game.addTestBuzzers(); });
    header->addWidget(more);
    listColumn->addLayout(header);
    auto* scroll = new QScrollArea(listPage);
    scroll->setWidgetResizable(true);
    auto* cards = new QWidget(scroll);
    _cardList = new QVBoxLayout(cards);
    _cardList->setContentsMargins(2, 4, 2, 12);
    _cardList->setSpacing(8);
    // The stretch stays last: _refreshBuzzers inserts cards at indices before it, so the cards
    // stay packed at the top.
    _cardList->addStretch();
    scroll->setWidget(cards);
    listColumn->addWidget(scroll, 1);
    _body->addWidget(listPage);
    column->addWidget(_body, 1);

    // Catalog bars
    _questionBar = catalogBar(this, &_questionBarText, [this] { _game.continueWithoutCatalog(); }, QStringLiteral("questionCatalogBar"));
    _imageBar = catalogBar(this, &_imageBarText, [this] { _game.clearDalliKlickCatalog(); }, QStringLiteral("imageCatalogBar"));
    column->addWidget(_questionBar);
    column->addWidget(_imageBar);
    _healthBar = new QLabel(this);
    _healthBar->setObjectName(QStringLiteral("healthBar"));
    _healthBar->setWordWrap(true);
    _healthBar->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; color: #E65100; padding: 8px 16px; }"));
    _healthBar->hide();
    column->addWidget(_healthBar);
    // Redraws the last-seen times and warnings every second, because these age without any change
    // signal.
    _app.clock().startPeriodic(1000, this, [this] { _refreshHealth(); });

    // Bottom bar
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottomBar"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    bottom->setStyleSheet(QStringLiteral("#bottomBar { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 12, 16, 12);
    bottomRow->setSpacing(12);
    auto* mode = new Button(QStringLiteral("Spielmodus"), theme::icon::gamepad, Button::Style::Outlined, theme::kPrimary, bottom);
    mode->setObjectName(QStringLiteral("gameModeButton"));
    mode->setPadding(kButtonPadding() - 4, 16);
    mode->setTextPointSize(12.5);
    connect(mode, &QPushButton::clicked, this, [this] { _app.showGameModeDialog(this); });
    _startButton = new Button(QStringLiteral("Spiel starten"), theme::icon::play, Button::Style::Filled, theme::kPrimary, bottom);
    _startButton->setObjectName(QStringLiteral("startGameButton"));
    _startButton->setPadding(kButtonPadding() - 4, 16);
    _startButton->setTextPointSize(12.5);
    connect(_startButton, &QPushButton::clicked, this, [this] {
        // Opens the picture quiz only when a picture catalog is loaded, no questions are loaded
        // and the route exists; in every other case a normal game starts.
        if (_game.dalliKlickCatalog && !_game.hasQuestions() && _app.navigator().hasRoute(QStringLiteral("/dalli-game"))) {
            // Its pictures may have been deleted in the editor since it was loaded.
            if (_game.dalliKlickCatalog->images.isEmpty()) {
                MessageBar::failure(this, _app.clock(),
                                    QStringLiteral("\"") + _game.dalliKlickCatalog->name + QStringLiteral("\" enthält keine Bilder"));
                return;
            }
            _app.navigator().pushNamed(QStringLiteral("/dalli-game"));
            return;
        }
        _game.startGame();
    });
    bottomRow->addWidget(mode, 1);
    bottomRow->addWidget(_startButton, 2);
    column->addWidget(bottom);

    // Every keep-alive announces a change: the lobby follows once per turn of the event loop.
    connect(&_game, &GameProvider::changed, this, &HomeScreen::_scheduleRefresh);
    connect(&_app.webBuzzers(), &WebBuzzerHost::changed, this, &HomeScreen::_scheduleRefresh);
    _refresh();

    // After the first frame: disarm the buzzers at the lobby and look for the network once;
    // then every five seconds while the lobby exists.
    afterFrame(this, [this] {
        _app.buzzerLink().gameStarted = false;
        _game.checkAndConnectNetwork();
    });
    // The handle is kept so the destructor can cancel this timer.
    _checkTimer = _app.clock().startPeriodic(kNetworkCheckMs, this, [this] { _game.checkAndConnectNetwork(); });
}

HomeScreen::~HomeScreen() {
    if (_checkTimer)
        _app.clock().cancel(*_checkTimer);
}

// Rechecks the network on request and, if it is still not connected, offers the manual Wi-Fi
// dialog. The QPointer and the copied provider pointer let the code after the await detect a
// destroyed screen, and the dialog is skipped while the screen is hidden.
QCoro::Task<> HomeScreen::connectNetwork() {
    QPointer<HomeScreen> self(this);
    GameProvider* game = &_game;
    co_await game->checkAndConnectNetwork();
    if (!self || !isVisible())
        co_return;
    if (!game->isNetworkConnected)
        _showWifiDialog();
}

void HomeScreen::_showWifiDialog() {
    auto* dialog = new Dialog(this, QStringLiteral("wifiDialog"), QStringLiteral("WLAN wechseln"));
    dialog->content()->addWidget(new IconLabel(theme::icon::wifi, 48, theme::kAccent, dialog), 0, Qt::AlignCenter);
    // Escaped because both values are placed into rich text.
    const QString name = _app.config().buzzerNetwork.toHtmlEscaped();
    const QString password = _app.config().buzzerPassword.toHtmlEscaped();
    auto* text = new QLabel(
        QStringLiteral("Bitte verbinde dich manuell mit dem WLAN:<br><br>"
                       "<b style='color:#2B3A8A; font-size:16px'>%1</b><br>"
                       "Passwort: <b style='color:#2B3A8A'>%2</b><br><br>"
                       "Danach hier auf \"Prüfen\" tippen.")
            .arg(name, password),
        dialog);
    text->setObjectName(QStringLiteral("wifiDialogText"));
    text->setAlignment(Qt::AlignCenter);
    text->setTextFormat(Qt::RichText);
    dialog->content()->addWidget(text);
    if (_app.urls().canOpenWifiSettings()) {
        dialog->addButton(QStringLiteral("WLAN-Einstellungen öffnen"), Button::Style::Text, theme::kPrimary,
                          [this] { _app.urls().openWifiSettings(); });
    }
    dialog->addButton(QStringLiteral("Prüfen"), Button::Style::Filled, theme::kPrimary,
                      [game = &_game] { game->checkAndConnectNetwork(); });
    dialog->open();
}

// Many change signals in one turn of the event loop queue only a single _refresh. For example,
// three keep-alives in a row queue one call.
void HomeScreen::_scheduleRefresh() {
    if (_refreshPending)
        return;
    _refreshPending = true;
    QMetaObject::invokeMethod(this, &HomeScreen::_refresh, Qt::QueuedConnection);
}

void HomeScreen::_refresh() {
    // Cleared first, so a change raised during this refresh schedules another one.
    _refreshPending = false;
    _refreshNetworkBar();
    _refreshBuzzers();
    _refreshCatalogBars();
    _refreshHealth();
    // Keyed to the buzzer link's own list: with no buzzers there is nothing to start.
    _startButton->setEnabled(!_app.buzzerLink().buzzers.isEmpty());
}

// Refreshes each card's last-seen text and collects the warnings. A battery at 20 % or lower warns
// (20 does, 21 does not), and a silent buzzer warns with its age in seconds. The warnings are
// joined with " · ", and the bar hides when there are none.
void HomeScreen::_refreshHealth() {
    QStringList warnings;
    for (const BuzzerPtr& b : _game.buzzers()) {
        const QPointer<BuzzerCard> card = _cards.value(b.get());
        if (card)
            card->refreshHealth();
        if (b->battery && *b->battery <= 20)
            warnings << QStringLiteral("Akku schwach: %1 (%2 %)").arg(b->name).arg(*b->battery);
        if (card && card->isSilent())
            warnings << QStringLiteral("Keine Meldung: %1 (seit %2 s)")
                            .arg(b->name)
                            .arg(b->lastSeen.msecsTo(_app.clock().now()) / 1000);
    }
    const QString text = warnings.join(QStringLiteral(" · "));
    if (_healthBar->text() != text)
        _healthBar->setText(text);
    _healthBar->setVisible(!text.isEmpty());
}

void HomeScreen::_refreshNetworkBar() {
    const bool connected = _game.isNetworkConnected;
    const QString network = _app.config().buzzerNetwork;
    _networkBar->setStyleSheet(QStringLiteral("#networkBar { background: %1; }").arg(theme::css(connected ? kGreenBar : kOrangeBar)));
    _networkIcon->setGlyph(connected ? theme::icon::wifi : theme::icon::wifiOff, connected ? kGreen : kOrange);
    // When connected, the text shows the network name and IP (empty if unknown). Otherwise it
    // shows the provider's error, or a default "not connected" line when there is none.
    _networkText->setText(connected ? QStringLiteral("Verbunden mit ") + network + QStringLiteral(" (")
                                          + _game.networkIp.value_or(QString()) + QStringLiteral(")")
                                    : _game.networkError.value_or(QStringLiteral("Nicht mit ") + network
                                                                  + QStringLiteral(" verbunden")));
    _networkText->setStyleSheet(QStringLiteral("color: %1;").arg(connected ? QStringLiteral("#2E7D32") : QStringLiteral("#E65100")));
    _networkButton->setLabel(connected ? QStringLiteral("Neu prüfen") : QStringLiteral("Verbinden"));
    _networkButton->setColor(connected ? kGreen : kOrange);
    // During a check the spinner takes the button's place, so no second check can be started from
    // here.
    _networkButton->setVisible(!_game.isCheckingNetwork);
    _networkSpinner->setVisible(_game.isCheckingNetwork);
}

// Keeps one card per Buzzer, keyed by its raw pointer. Existing cards are reused and moved to
// index i by insertWidget, and new buzzers get new cards. Cards of buzzers that are gone are
// deleted later. For example, going from [A, B] to [B, C] reuses B at 0, creates C at 1 and
// deletes A's card.
void HomeScreen::_refreshBuzzers() {
    const QList<BuzzerPtr> buzzers = _game.buzzers();
    _body->setCurrentIndex(buzzers.isEmpty() ? 0 : 1);
    _countLabel->setText(QString::number(buzzers.size()) + QStringLiteral(" Buzzer verbunden"));

    QHash<Buzzer*, QPointer<BuzzerCard>> keep;
    for (int i = 0; i < buzzers.size(); ++i) {
        const BuzzerPtr& b = buzzers[i];
        QPointer<BuzzerCard> card = _cards.value(b.get());
        if (!card)
            card = new BuzzerCard(_app, b, _cardList->parentWidget());
        card->setPosition(i);
        card->refresh();
        _cardList->insertWidget(i, card);
        keep.insert(b.get(), card);
    }
    for (auto it = _cards.begin(); it != _cards.end(); ++it) {
        // The QPointer may already be null if the card was destroyed elsewhere.
        if (!keep.contains(it.key()) && it.value())
            it.value()->deleteLater();
    }
    _cards = keep;
}

void HomeScreen::_refreshCatalogBars() {
    // The question bar shows only while questions are loaded; an unnamed catalog is labelled
    // "Eigene Fragen".
    _questionBar->setVisible(_game.hasQuestions());
    if (_game.hasQuestions()) {
        const QString name = _game.catalogName.isEmpty() ? QStringLiteral("Eigene Fragen") : _game.catalogName;
        _questionBarText->setText(QStringLiteral("Fragenkatalog geladen: \"") + name + QStringLiteral("\"  (")
                                  + QString::number(_game.questions.size()) + QStringLiteral(" Fragen)"));
    }
    // The image bar follows whether a picture catalog is loaded, and its text shows the catalog's
    // name and picture count.
    _imageBar->setVisible(_game.dalliKlickCatalog != nullptr);
    if (_game.dalliKlickCatalog) {
        _imageBarText->setText(QStringLiteral("Bilderquiz geladen: \"") + _game.dalliKlickCatalog->name
                               + QStringLiteral("\"  (") + QString::number(_game.dalliKlickCatalog->images.size())
                               + QStringLiteral(" Bilder)"));
    }
}
