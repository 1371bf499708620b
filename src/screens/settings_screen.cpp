/*
 * Builds the settings screen: a scrolling column of sections, each holding tiles. Switch tiles,
 * choice chips, the timer slider and the port field write to the settings service, the audio
 * service or the phone buzzer host. The switches, chips and chip tiles are registered by key.
 * _refresh reads every value back from those services whenever one of them signals changed. While
 * _refresh sets widgets, _refreshing is true so their handlers do not write values back. Choosing
 * a music track plays a preview, and a generation counter lets a newer choice take over from an
 * earlier one.
 */
#include "screens/settings_screen.h"

#include <QIntValidator>
#include <QLineEdit>

#include "app/web_buzzer_host.h"

#include <cmath>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "platform/app_config.h"
#include "platform/clock.h"
#include "platform/url_opener.h"
#include "screens/page_frame.h"
#include "services/audio_service.h"
#include "services/settings_service.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

// Each pair is the value stored in the settings and the name shown on its chip. An empty name
// would show the value instead.
const QList<QPair<QString, QString>> kBuzzerSounds = {
    {QStringLiteral("ding"), QStringLiteral("Ding")},
    {QStringLiteral("buzzer"), QStringLiteral("Buzzer")},
    {QStringLiteral("airhorn"), QStringLiteral("Airhorn")},
    {QStringLiteral("discord"), QStringLiteral("Discord")},
};
const QList<QPair<QString, QString>> kMusic = {
    {QStringLiteral("jeopardy"), QStringLiteral("Jeopardy")},
    {QStringLiteral("quizmusik1"), QStringLiteral("Quizmusik 1")},
    {QStringLiteral("quizmusik2"), QStringLiteral("Quizmusik 2")},
    {QStringLiteral("ticktack1"), QStringLiteral("Tick Tack 1")},
    {QStringLiteral("ticktack2"), QStringLiteral("Tick Tack 2")},
};
// Length of a music preview in milliseconds, measured from when playback has started.
constexpr int kPreviewMs = 3000;

QLabel* label(const QString& text, QWidget* parent, double pointSize, QFont::Weight weight, const QString& color) {
    auto* l = new QLabel(text, parent);
    l->setFont(theme::font(pointSize, weight));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return l;
}

// A one-pixel light-grey line placed between tiles inside a section card.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    return line;
}

// Title and grey subtitle on the left of a tile.
QVBoxLayout* textColumn(QWidget* tile, const QString& title, const QString& subtitle, QLabel** subtitleLabel = nullptr) {
    // When subtitleLabel is given, it receives the subtitle label, so callers can restyle it or
    // update its text later.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, tile, 11.5, QFont::Medium, QStringLiteral("#1A1A2E")));
    auto* sub = label(subtitle, tile, 9.5, QFont::Normal, QStringLiteral("#757575"));
    sub->setWordWrap(true);
    texts->addWidget(sub);
    if (subtitleLabel)
        *subtitleLabel = sub;
    return texts;
}

} // namespace

SettingsScreen::SettingsScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("settingsScreen"));
    frame.bar->setTitle(QStringLiteral("Einstellungen"));
    QVBoxLayout* outer = frame.column;

    // The page inside the scroll area resizes with the viewport, so the sections fill its width
    // and only scroll vertically.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    SettingsService& settings = _app.settings();
    AudioService& audio = _app.audio();

    // _section replaces tiles with the new section's layout, so each group of tiles below goes
    // into the section opened just before it.
    QVBoxLayout* tiles = nullptr;
    _section(column, QStringLiteral("Audio"), &tiles);
    // The buzzer-sound and music switches write to both the stored settings and the audio service,
    // so the change takes effect without reloading the settings.
    _switchTile(tiles, QStringLiteral("buzzerSound"), QStringLiteral("Buzzer-Sound"),
                QStringLiteral("Ton beim Drücken des Buzzers abspielen"), [&settings, &audio](bool on) {
                    settings.setBuzzerSoundEnabled(on);
                    audio.setBuzzerSoundEnabled(on);
                });
    // The chips use the same key as their switch, so _refresh can hide the chip row whenever that
    // switch is off.
    _chipsTile(tiles, QStringLiteral("buzzerSound"), kBuzzerSounds, [this](const QString& v) { chooseBuzzerSound(v); });
    _switchTile(tiles, QStringLiteral("music"), QStringLiteral("Hintergrundmusik"), QStringLiteral("Musik während des Spiels"),
                [&settings, &audio](bool on) {
                    settings.setMusicEnabled(on);
                    audio.setMusicEnabled(on);
                });
    _chipsTile(tiles, QStringLiteral("music"), kMusic, [this](const QString& v) { chooseMusic(v); });

    _section(column, QStringLiteral("Spielregeln"), &tiles);
    _switchTile(tiles, QStringLiteral("showAnswersOnDemand"), QStringLiteral("Antworten nach Klick einblenden"),
                QStringLiteral("Die Antworten zur jeweiligen Frage werden erst nach Klick auf den Button eingeblendet"),
                [&settings](bool on) { settings.setShowAnswersOnDemand(on); });
    _switchTile(tiles, QStringLiteral("lockAfterWrong"), QStringLiteral("Buzzer nach falscher Antwort sperren"),
                QStringLiteral("Der Buzzer wird für die aktuelle Runde gesperrt"),
                [&settings](bool on) { settings.setLockAfterWrong(on); });
    _switchTile(tiles, QStringLiteral("revealOnWrong"), QStringLiteral("Lösung bei falscher Antwort anzeigen"),
                QStringLiteral("Markiert alle Antworten sofort, auch wenn eine falsche Antwort gegeben wurde"),
                [&settings](bool on) { settings.setRevealOnWrong(on); });
    _switchTile(tiles, QStringLiteral("allowNegativePoints"), QStringLiteral("Minuspunkte"),
                QStringLiteral("Bei falscher Antwort wird ein Punkt abgezogen"),
                [&settings](bool on) { settings.setAllowNegativePoints(on); });
    _switchTile(tiles, QStringLiteral("answerTimer"), QStringLiteral("Antwort-Timer"),
                QStringLiteral("Nach dem Buzzern läuft ein Timer — bei Zeitablauf automatisch Falsch"),
                [&settings](bool on) { settings.setAnswerTimerEnabled(on); });
    // The timer tile is kept so _refresh can show it only while the answer timer is enabled.
    _timerTileWidget = _timerTile(tiles);
    _switchTile(tiles, QStringLiteral("resultColor"), QStringLiteral("Ergebnis-Farbe"),
                QStringLiteral("Buzzer leuchtet grün/rot bei richtiger/falscher Antwort"),
                [&settings](bool on) { settings.setResultColorEnabled(on); });
    _switchTile(tiles, QStringLiteral("reviewSound"), QStringLiteral("Bewertungston"),
                QStringLiteral("Abspielen eines Sounds bei der Bewertung der Antwort"),
                [&settings](bool on) { settings.setReviewSoundEnabled(on); });

    _section(column, QStringLiteral("Handy-Buzzer"), &tiles);
    WebBuzzerHost& phones = _app.webBuzzers();
    _switchTile(tiles, QStringLiteral("webBuzzer"), QStringLiteral("Handy-Buzzer"),
                QStringLiteral("Handys spielen als Buzzer mit – QR-Code und PIN stehen in der Lobby"),
                [&phones](bool on) { phones.setEnabled(on); });
    // The port tile is kept so _refresh can show it only while phone buzzers are enabled.
    _webBuzzerPortTile = _portTile(tiles);

    _section(column, QStringLiteral("Info"), &tiles);
    _infoTiles(tiles);
    column->addStretch(1);

    // Any change from settings, the phone host or audio rebuilds all widget states through
    // _refresh. Calling it once here sets the initial values, since the widgets were created
    // unchecked and empty.
    connect(&settings, &SettingsService::changed, this, &SettingsScreen::_refresh);
    connect(&phones, &WebBuzzerHost::changed, this, &SettingsScreen::_refresh);
    connect(&audio, &AudioService::changed, this, &SettingsScreen::_refresh);
    _refresh();
}

SettingsScreen::~SettingsScreen() {
    // Leaving during a preview ends it: the music must not play on at the home screen.
    if (_previewPlaying)
        _app.audio().stopMusic();
}

// The heading is upper-cased and letter-spaced. The card has a border but no shadow, and its
// layout is handed back through tiles.
QWidget* SettingsScreen::_section(QVBoxLayout* column, const QString& title, QVBoxLayout** tiles) {
    auto* section = new QWidget(column->parentWidget());
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* heading = label(title.toUpper(), section, 9, QFont::Bold, QStringLiteral("#9E9E9E"));
    QFont f = heading->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(f);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(heading);
    auto* card = new Card(section);
    card->setShadow(Qt::transparent, 0);
    card->setBorder(QColor(0xFFE0E0E0), 1);
    *tiles = new QVBoxLayout(card);
    (*tiles)->setContentsMargins(0, 4, 0, 4);
    (*tiles)->setSpacing(0);
    layout->addWidget(card);
    column->addWidget(section);
    return section;
}

Switch* SettingsScreen::_switchTile(QVBoxLayout* tiles, const QString& key, const QString& title, const QString& subtitle,
                                    std::function<void(bool)> apply) {
    // Every tile except the first in a card gets a divider above it. The layout's item count tells
    // whether one already exists.
    QWidget* card = tiles->parentWidget();
    if (tiles->count() > 0)
        tiles->addWidget(divider(card));
    auto* tile = new QWidget(card);
    tile->setObjectName(QStringLiteral("tile_") + key);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(12);
    row->addLayout(textColumn(tile, title, subtitle), 1);
    auto* toggle = new Switch(tile);
    toggle->setObjectName(QStringLiteral("switch_") + key);
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    // The guard skips apply while _refresh sets the switch from the stored value. Without it, each
    // refresh would write every setting back and emit changed again.
    connect(toggle, &QAbstractButton::toggled, this, [this, apply = std::move(apply)](bool on) {
        if (!_refreshing)
            apply(on);
    });
    tiles->addWidget(tile);
    // Registered by key for _refresh. A second tile with the same key would replace the first in
    // the map.
    _switches.insert(key, toggle);
    return toggle;
}

// Chip rows have no divider and no top margin, so they read as part of the switch tile above them.
QWidget* SettingsScreen::_chipsTile(QVBoxLayout* tiles, const QString& key, const QList<QPair<QString, QString>>& choices,
                                    std::function<void(const QString&)> choose) {
    QWidget* card = tiles->parentWidget();
    auto* tile = new QWidget(card);
    tile->setObjectName(QStringLiteral("chips_") + key);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 0, 12, 12);
    row->setSpacing(8);
    for (const auto& [value, name] : choices) {
        // A chip reports only clicks. Its checked state comes from _refresh, which checks the chip
        // whose value equals the stored choice.
        auto* chip = new Chip(name.isEmpty() ? value : name, tile);
        connect(chip, &QPushButton::clicked, this, [this, chip, value, choose] {
            chip->setChecked(true); // a chosen chip stays chosen when clicked again
            if (!_refreshing)
                choose(value);
        });
        row->addWidget(chip);
        _chips[key].insert(value, chip);
    }
    row->addStretch(1);
    tiles->addWidget(tile);
    _chipTiles.insert(key, tile);
    return tile;
}

// The slider covers 2 to 10 seconds in steps of one. The label at its right shows the current
// value, and the subtitle shows the stored one.
QWidget* SettingsScreen::_timerTile(QVBoxLayout* tiles) {
    QWidget* card = tiles->parentWidget();
    auto* tile = new QWidget(card);
    tile->setObjectName(QStringLiteral("timerTile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 0, 12, 10);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->addLayout(textColumn(tile, QStringLiteral("Timer-Dauer"), QString(), &_timerSubtitle), 1);
    _timerSubtitle->setObjectName(QStringLiteral("timerSubtitle"));
    column->addLayout(head);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(label(QStringLiteral("2s"), tile, 9.5, QFont::Normal, QStringLiteral("#757575")));
    _timerSlider = new QSlider(Qt::Horizontal, tile);
    _timerSlider->setObjectName(QStringLiteral("timerSlider"));
    _timerSlider->setAccessibleName(QStringLiteral("Timer-Dauer"));
    _timerSlider->setRange(2, 10);
    _timerSlider->setSingleStep(1);
    _timerSlider->setPageStep(1);
    _timerSlider->setTickInterval(1);
    _timerSlider->setTickPosition(QSlider::TicksBelow);
    row->addWidget(_timerSlider, 1);
    row->addWidget(label(QStringLiteral("10s"), tile, 9.5, QFont::Normal, QStringLiteral("#757575")));
    _timerValue = label(QString(), tile, 10, QFont::Bold, QStringLiteral("#2B3A8A"));
    _timerValue->setObjectName(QStringLiteral("timerValue"));
    _timerValue->setMinimumWidth(32);
    row->addWidget(_timerValue);
    column->addLayout(row);
    // The value label follows the slider at once, even while dragging. The setting is written only
    // outside _refresh and only when the value differs from the stored one, so moving back to the
    // stored value causes no write.
    connect(_timerSlider, &QSlider::valueChanged, this, [this](int seconds) {
        _timerValue->setText(QString::number(seconds) + QStringLiteral("s"));
        if (!_refreshing && seconds != _app.settings().answerTimerSeconds)
            _app.settings().setAnswerTimerSeconds(seconds);
    });
    tiles->addWidget(tile);
    return tile;
}

void SettingsScreen::_infoTiles(QVBoxLayout* tiles) {
    QWidget* card = tiles->parentWidget();
    // Adds a tile and returns it with its row layout, putting a divider first when the card
    // already has tiles.
    auto addTile = [&](const QString& name) {
        if (tiles->count() > 0)
            tiles->addWidget(divider(card));
        auto* tile = new QWidget(card);
        tile->setObjectName(name);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(12);
        tiles->addWidget(tile);
        return std::pair{tile, row};
    };

    auto [program, programRow] = addTile(QStringLiteral("programTile"));
    // When the application has no version set, the subtitle shows "Version ..." instead of an
    // empty number.
    const QString version = QCoreApplication::applicationVersion();
    QLabel* versionLabel = nullptr;
    auto* programTexts = textColumn(program, QStringLiteral("Pultara"),
                                    version.isEmpty() ? QStringLiteral("Version ...") : QStringLiteral("Version ") + version,
                                    &versionLabel);
    // The text column's first item is the title label. It is made bold so the program name stands
    // out from the other tile titles.
    qobject_cast<QLabel*>(programTexts->itemAt(0)->widget())->setFont(theme::font(11.5, QFont::Bold));
    versionLabel->setObjectName(QStringLiteral("versionText"));
    programRow->addLayout(programTexts, 1);

    auto [hardware, hardwareRow] = addTile(QStringLiteral("hardwareTile"));
    hardwareRow->addLayout(textColumn(hardware, QStringLiteral("Hardware"), QStringLiteral("Firmware 2.0")), 1);
    // The firmware update button appears only when the navigator has an "/ota" route.
    if (_app.navigator().hasRoute(QStringLiteral("/ota"))) {
        auto* update = new Button(QStringLiteral("Firmware-Update"), theme::icon::systemUpdate, Button::Style::Outlined,
                                  theme::kPrimary, hardware);
        update->setObjectName(QStringLiteral("firmwareUpdateButton"));
        connect(update, &QPushButton::clicked, this, [this] { _app.navigator().pushNamed(QStringLiteral("/ota")); });
        hardwareRow->addWidget(update, 0, Qt::AlignVCenter);
    }

    if (tiles->count() > 0)
        tiles->addWidget(divider(card));
    // The website tile is a button holding a layout, so the whole row is clickable. Its labels
    // ignore mouse events so clicks pass through them to the button.
    const QString address = _app.config().vendorWebsite;
    auto* website = new LayoutButton(card);
    website->setObjectName(QStringLiteral("websiteTile"));
    website->setCursor(Qt::PointingHandCursor);
    website->setAccessibleName(QStringLiteral("Website ") + shownAddress(address));
    website->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                                          "QPushButton:hover { background: #FAFAFA; }"));
    auto* row = new QHBoxLayout(website);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    QLabel* addressLabel = nullptr;
    row->addLayout(textColumn(website, QStringLiteral("Website"), shownAddress(address), &addressLabel), 1);
    addressLabel->setObjectName(QStringLiteral("websiteAddress"));
    QFont underlined = addressLabel->font();
    underlined.setUnderline(true);
    addressLabel->setFont(underlined);
    for (QLabel* l : website->findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(new IconLabel(theme::icon::openInNew, 20, theme::kGrey, website), 0, Qt::AlignVCenter);
    // The address is opened only when the URL opener reports it can open it. Otherwise the click
    // does nothing.
    connect(website, &QPushButton::clicked, this, [this, address] {
        const QUrl url(address);
        if (_app.urls().canOpen(url))
            _app.urls().open(url);
    });
    tiles->addWidget(website);
}

QString SettingsScreen::shownAddress(const QString& url) {
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    return scheme < 0 ? url : url.mid(scheme + 3);
}

void SettingsScreen::_refresh() {
    const SettingsService& s = _app.settings();
    // Every widget write below happens with _refreshing set, so the switch, chip and slider
    // handlers do not write back. It is cleared only at the end.
    _refreshing = true;
    const QHash<QString, bool> states{
        {QStringLiteral("buzzerSound"), s.buzzerSoundEnabled},   {QStringLiteral("music"), s.musicEnabled},
        {QStringLiteral("showAnswersOnDemand"), s.showAnswersOnDemand}, {QStringLiteral("lockAfterWrong"), s.lockAfterWrong},
        {QStringLiteral("revealOnWrong"), s.revealOnWrong},     {QStringLiteral("allowNegativePoints"), s.allowNegativePoints},
        {QStringLiteral("answerTimer"), s.answerTimerEnabled},  {QStringLiteral("resultColor"), s.resultColorEnabled},
        {QStringLiteral("reviewSound"), s.reviewSoundEnabled},
    };
    // Each key must have been registered by _switchTile. value() returns null for an unknown key.
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        _switches.value(it.key())->setChecked(it.value());
    _chipTiles.value(QStringLiteral("buzzerSound"))->setVisible(s.buzzerSoundEnabled);
    _chipTiles.value(QStringLiteral("music"))->setVisible(s.musicEnabled);
    // Exactly the chip whose value equals the stored choice is checked. If the stored value
    // matches none of them, no chip is checked.
    for (auto [chip, value] : {std::pair{&_chips[QStringLiteral("buzzerSound")], s.selectedBuzzerSound},
                               std::pair{&_chips[QStringLiteral("music")], s.selectedMusic}}) {
        for (auto it = chip->cbegin(); it != chip->cend(); ++it)
            it.value()->setChecked(it.key() == value);
    }
    _timerTileWidget->setVisible(s.answerTimerEnabled);
    _timerSubtitle->setText(QString::number(s.answerTimerSeconds) + QStringLiteral(" Sekunden"));
    // While the user holds the slider it is not moved, so a refresh caused by another setting does
    // not jump it back. The value label then shows the slider's own value.
    if (!_timerSlider->isSliderDown())
        _timerSlider->setValue(s.answerTimerSeconds);
    _timerValue->setText(QString::number(_timerSlider->value()) + QStringLiteral("s"));
    const WebBuzzerHost& phones = _app.webBuzzers();
    _switches.value(QStringLiteral("webBuzzer"))->setChecked(phones.enabled());
    _webBuzzerPortTile->setVisible(phones.enabled());
    // The port field is not overwritten while it has focus, so a refresh does not wipe a port that
    // is still being typed.
    if (!_webBuzzerPort->hasFocus())
        _webBuzzerPort->setText(QString::number(phones.port()));
    _refreshing = false;
}

QWidget* SettingsScreen::_portTile(QVBoxLayout* tiles) {
    QWidget* card = tiles->parentWidget();
    // This tile always gets a divider, because it is placed directly after the phone buzzer
    // switch.
    tiles->addWidget(divider(card));
    auto* tile = new QWidget(card);
    tile->setObjectName(QStringLiteral("tile_webBuzzerPort"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(12);
    row->addLayout(textColumn(tile, QStringLiteral("Port der Buzzer-Seite"),
                              QStringLiteral("Adresse für die Handys: http://<Laptop im Buzzer-WLAN>:<Port>/")),
                   1);
    _webBuzzerPort = new QLineEdit(tile);
    _webBuzzerPort->setObjectName(QStringLiteral("webBuzzerPort"));
    _webBuzzerPort->setAccessibleName(QStringLiteral("Port der Buzzer-Seite"));
    _webBuzzerPort->setValidator(new QIntValidator(1024, 65535, _webBuzzerPort));
    _webBuzzerPort->setFixedWidth(90);
    _webBuzzerPort->setAlignment(Qt::AlignCenter);
    // The port is read once editing ends. Values outside 1024 to 65535 are ignored, matching the
    // validator, so for example 80 never reaches the host.
    connect(_webBuzzerPort, &QLineEdit::editingFinished, this, [this] {
        const int port = _webBuzzerPort->text().toInt();
        if (port >= 1024 && port <= 65535)
            _app.webBuzzers().setPort(quint16(port));
    });
    row->addWidget(_webBuzzerPort, 0, Qt::AlignVCenter);
    tiles->addWidget(tile);
    return tile;
}

// The choice is stored, passed to audio, and played at once as a preview.
void SettingsScreen::chooseBuzzerSound(const QString& value) {
    _app.settings().setSelectedBuzzerSound(value);
    _app.audio().setSelectedBuzzerSound(value);
    _app.audio().playBuzzerSound();
}

// Each call takes a new generation number. After every await, a call whose number is no longer
// current stops. For example, choosing A gives 1; choosing B during A's preview gives 2; A then
// wakes, sees 2, and returns without stopping the music.
QCoro::Task<> SettingsScreen::chooseMusic(QString value) {
    QPointer<SettingsScreen> self(this);
    const quint64 preview = ++_previewGeneration;
    AudioService& audio = _app.audio();
    Clock& clock = _app.clock();
    _app.settings().setSelectedMusic(value);
    co_await audio.setSelectedMusic(value);
    if (!self || preview != _previewGeneration)
        co_return;
    // The flag is set before playback starts, so the destructor stops the music even if the screen
    // closes while startMusic is still pending.
    _previewPlaying = true;
    co_await audio.startMusic();
    if (!self || preview != _previewGeneration)
        co_return;
    co_await clock.sleep(kPreviewMs, this); // never resumes once the screen is gone
    if (!self || preview != _previewGeneration)
        co_return; // a newer preview runs now and stops the music itself
    // Only the newest preview clears the flag and stops the music, after its full 3000 ms.
    _previewPlaying = false;
    co_await audio.stopMusic();
}
