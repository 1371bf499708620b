/*
 * Runs the picture-reveal game for the game master. RevealPictureBox paints the current picture
 * under a grid of covering tiles, with overlays for the solution, the hint and a missing picture.
 * DalliKlickGameScreen owns the DalliKlickGame, builds the bars, picture area, sidebar and
 * buttons, and copies the game's state into them in _refresh, which the game's, the game
 * provider's and the audio service's change signals all trigger. _refreshTeams rebuilds the team
 * widgets only when a signature of what they show has changed. The game is opened in the
 * constructor, started after the first frame, and destroyed with the screen.
 */
#include "screens/dalli_klick_game_screen.h"

#include <cmath>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "providers/game_provider.h"
#include "screens/audience_window.h"
#include "screens/dalli_klick_result_screen.h"
#include "services/audio_service.h"
#include "services/buzzer_communication_service.h"
#include "utils/firework.h"
#include "utils/key_shortcuts.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

const QString kSpeed = QStringLiteral("\ue9e4");
// Black at 88 % opacity, behind the solution text at the bottom of the picture.
const QColor kBlackPanel = QColor::fromRgbF(0, 0, 0, 0.88);
// Corner radius of the rounded clip around the picture.
constexpr int kRadius = 12;

// One decimal and an "s", for example 1.0 becomes "1.0s".
QString tempoText(double tempo) { return QString::number(tempo, 'f', 1) + u's'; }

const QString kPause = QStringLiteral("\ue034");

} // namespace

// ---- RevealPictureBox ---------------------------------------------------------------------------------

RevealPictureBox::RevealPictureBox(QWidget* parent) : QWidget(parent) {
    // The box fills its whole area itself on every paint, so it is marked as painting opaquely.
    setObjectName(QStringLiteral("revealPicture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
    // Every tile starts covered, so no part of the picture shows before the first setState.
    _tiles.fill(true);

    _solution = new QWidget(this);
    _solution->setObjectName(QStringLiteral("solutionPanel"));
    _solution->setAttribute(Qt::WA_StyledBackground);
    _solution->setStyleSheet(QStringLiteral("#solutionPanel { background: %1; }").arg(theme::css(kBlackPanel)));
    auto* solutionColumn = new QVBoxLayout(_solution);
    solutionColumn->setContentsMargins(16, 10, 16, 12);
    solutionColumn->setSpacing(4);
    // Answers and hints of any length stay inside their panels: a few lines, then "…".
    auto clamped = [](int lines, double pt, QFont::Weight weight, const QColor& colour, const QString& name, QWidget* parent) {
        // The colour is set through the palette's WindowText, the role ClampedLabel is given here.
        auto* label = new ClampedLabel(QString(), lines, parent, Qt::AlignHCenter);
        label->setObjectName(name);
        label->setFont(theme::font(pt, weight));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, colour);
        label->setPalette(pal);
        return label;
    };
    _solutionText = clamped(2, 20, QFont::Bold, Qt::white, QStringLiteral("solutionText"), _solution);
    _solutionHint = clamped(2, 11, QFont::Normal, QColor(0xFFE0E0E0), QStringLiteral("solutionHint"), _solution);
    solutionColumn->addWidget(_solutionText);
    solutionColumn->addWidget(_solutionHint);

    // A click only emits hintRequested; the screen turns that into showHint on the game.
    _hintButton = new Button(QStringLiteral("Tipp"), theme::icon::lightbulb, Button::Style::Filled, theme::kAccent, this);
    _hintButton->setObjectName(QStringLiteral("hintButton"));
    _hintButton->setPadding(5, 10);
    _hintButton->setTextPointSize(10.5);
    connect(_hintButton, &QPushButton::clicked, this, &RevealPictureBox::hintRequested);

    _hintBanner = new QWidget(this);
    _hintBanner->setObjectName(QStringLiteral("hintBanner"));
    _hintBanner->setAttribute(Qt::WA_StyledBackground);
    _hintBanner->setStyleSheet(QStringLiteral("#hintBanner { background: %1; }").arg(theme::css(theme::withAlpha(theme::kAccent, 0.92))));
    auto* bannerLayout = new QVBoxLayout(_hintBanner);
    bannerLayout->setContentsMargins(14, 8, 14, 8);
    _hintText = clamped(3, 11, QFont::Normal, Qt::white, QStringLiteral("hintText"), _hintBanner);
    bannerLayout->addWidget(_hintText);

    // Stays hidden until setImagePath fails to read a picture.
    _missingText = new QLabel(this);
    _missingText->setObjectName(QStringLiteral("pictureMissing"));
    _missingText->setAlignment(Qt::AlignCenter);
    _missingText->setWordWrap(true);
    _missingText->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    _missingText->hide();
}

void RevealPictureBox::setImagePath(const QString& path) {
    // Skips decoding only when the same path was already read successfully or already found
    // missing; a new path always decodes.
    if (path == _path && (!_image.isNull() || _missing))
        return;
    _path = path;
    // Paths with the "asset:" prefix map to Qt resources, for example "asset:img/a.jpg" becomes
    // ":/img/a.jpg".
    const QString file = path.startsWith(QLatin1String("asset:")) ? QStringLiteral(":/") + path.mid(6) : path;
    QImageReader reader(file);
    // Applies the orientation stored in the image, so photos taken rotated show upright.
    reader.setAutoTransform(true);
    // A camera photo is far larger than any screen: decode it at most at a large screen's
    // size (JPEG decodes scaled down much faster) and keep a quarter of the memory.
    const QSize full = reader.size();
    const QSize bound(2560, 1600);
    // Only larger images are scaled, never smaller ones. Example: a 6000×4000 photo fits 2560×1600
    // by height and decodes at 2400×1600.
    if (full.isValid() && (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    _image = reader.read();
    _missing = _image.isNull();
    // The fitted pixmap is dropped, so the next paint scales the new image.
    _scaled = QPixmap();
    if (_missing) {
        const QString name = path.isEmpty() ? QStringLiteral("(kein Bild)") : QFileInfo(path).fileName();
        _missingText->setText(QStringLiteral("Bild fehlt: ") + name);
        qWarning().noquote() << QStringLiteral("[DalliKlick] Picture missing or unreadable: ") + path;
    }
    _missingText->setVisible(_missing);
    update();
}

void RevealPictureBox::setState(const std::array<bool, DalliKlickGame::kTiles>& tiles, bool resolved, const QString& answer,
                                const std::optional<QString>& hint, bool hintShown) {
    // Only a change of tiles or of the resolved state triggers a repaint here. The overlay labels
    // repaint themselves when their text changes.
    const bool tilesChanged = tiles != _tiles || resolved != _resolved;
    _tiles = tiles;
    _resolved = resolved;
    const bool hasHint = hint && !hint->isEmpty();
    _solution->setVisible(resolved);
    if (resolved) {
        _solutionText->setText(QStringLiteral("Lösung: ") + answer);
        _solutionHint->setVisible(hasHint);
        if (hasHint)
            _solutionHint->setText(QStringLiteral("💡 ") + *hint);
    }
    // Button and banner never show together: the button shows before the hint is used, the banner
    // after, and neither shows once solved or when there is no hint.
    _hintButton->setVisible(!resolved && hasHint && !hintShown);
    _hintBanner->setVisible(!resolved && hasHint && hintShown);
    if (hasHint)
        _hintText->setText(QStringLiteral("💡 ") + *hint);
    // Counts the uncovered tiles, the false entries, for the accessible name.
    setAccessibleName(resolved ? _solutionText->text() : QStringLiteral("Bild, %1 von 48 Kacheln aufgedeckt").arg(
                                                             int(std::count(tiles.cbegin(), tiles.cend(), false))));
    _place();
    if (tilesChanged)
        update();
}

// Tiles are numbered row by row: tile i sits in column i % kColumns and row i / kColumns, with
// fractional sizes that add up to the box.
QRectF RevealPictureBox::tileRect(int i) const {
    const double w = width() / double(DalliKlickGame::kColumns);
    const double h = height() / double(DalliKlickGame::kRows);
    return QRectF((i % DalliKlickGame::kColumns) * w, (i / DalliKlickGame::kColumns) * h, w, h);
}

void RevealPictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _scaled = QPixmap(); // scaled again once for the new size, at the next paint
    _place();
}

void RevealPictureBox::_place() {
    const int w = width();
    // Panels stay inside the box: long answers and hints wrap, and are cut at a third of it.
    _solution->setFixedWidth(w);
    // The layout's heightForWidth gives the height the wrapped labels need at full width. The
    // solution panel sits against the bottom edge and the hint banner against the top.
    _solution->setFixedHeight(_solution->layout()->heightForWidth(w));
    _solution->move(0, height() - _solution->height());
    _hintBanner->setFixedWidth(w);
    _hintBanner->setFixedHeight(_hintBanner->layout()->heightForWidth(w));
    _hintBanner->move(0, 0);
    _hintButton->adjustSize();
    // The hint button sits 10 px from the top right corner, at its natural size.
    _hintButton->move(w - _hintButton->width() - 10, 10);
    // The missing-picture text is an 80 px band across the vertical centre, 10 px in from each
    // side.
    _missingText->setGeometry(10, height() / 2 - 40, w - 20, 80);
}

void RevealPictureBox::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Outside the rounded clip the window colour is painted, because an opaque-painting widget
    // gets no background for its corners.
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    p.setClipPath(clip);
    p.fillRect(rect(), Qt::black);
    if (!_image.isNull()) {
        // Rescales only when there is no cached pixmap or its size differs from what the image
        // would fit to now. A resize clears the cache first.
        if (_scaled.isNull() || _scaled.size() != _image.size().scaled(size(), Qt::KeepAspectRatio))
            _scaled = QPixmap::fromImage(_image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Centres the fitted picture; the bars left over on the sides or top and bottom stay
        // black.
        p.drawPixmap((width() - _scaled.width()) / 2, (height() - _scaled.height()) / 2, _scaled);
    } else if (_missing) {
        p.setPen(QColor(0xFF616161));
        p.setFont(theme::iconFont(64));
        p.drawText(rect().adjusted(0, -80, 0, -80), Qt::AlignCenter, theme::icon::hideImage);
    }
    // Antialiasing is turned off for the tiles, so their edges are crisp.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < DalliKlickGame::kTiles; ++i) {
        if (!_tiles[size_t(i)])
            continue;
        const QRectF cell = tileRect(i);
        // Whole pixels, so neighbouring tiles meet without a hairline of picture between them.
        const QRect pixels(QPoint(int(std::floor(cell.left())), int(std::floor(cell.top()))),
                           QPoint(int(std::ceil(cell.right())) - 1, int(std::ceil(cell.bottom())) - 1));
        // Only tiles that touch the area being repainted are filled.
        if (pixels.intersects(event->rect()))
            p.fillRect(pixels, theme::kPrimary);
    }
}

// ---- DalliKlickGameScreen ------------------------------------------------------------------------------

DalliKlickGameScreen::DalliKlickGameScreen(KlingoraApp& app, DalliKlickCatalogPtr catalog, QWidget* parent)
    : QWidget(parent), _app(app) {
    setObjectName(QStringLiteral("dalliKlickGameScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#dalliKlickGameScreen { background: #F5F5F5; }"));
    // The screen owns the game; it lives exactly as long as the screen.
    _game = std::make_unique<DalliKlickGame>(
        DalliKlickGame::Services{app.game(), app.buzzerLink(), app.audio(), app.settings(), app.clock()}, std::move(catalog));
    _build();
    // The room view reads this game, and follows the reveal stage while this screen is on display.
    app.room().setReveal(_game.get());
    roomFollows(app.room(), this, RoomView::Stage::reveal);
    connect(_game.get(), &DalliKlickGame::changed, this, &DalliKlickGameScreen::_refresh);
    connect(_game.get(), &DalliKlickGame::buzzedIn, this, &DalliKlickGameScreen::_launchFirework);
    connect(_game.get(), &DalliKlickGame::ended, this, &DalliKlickGameScreen::_showResult);
    connect(&app.game(), &GameProvider::changed, this, &DalliKlickGameScreen::_refresh);
    connect(&app.audio(), &AudioService::changed, this, &DalliKlickGameScreen::_refresh);
    _installKeys();
    // open runs now, but start runs through afterFrame, so the screen can paint first. The
    // QPointer check covers a screen deleted before that frame.
    _game->open();
    QPointer<DalliKlickGameScreen> self(this);
    afterFrame(this, [self] {
        if (self)
            self->_game->start();
    });
}

DalliKlickGameScreen::~DalliKlickGameScreen() {
    // Closing stops the music, which the audio service announces: this screen is past
    // listening by then.
    disconnect(&_app.audio(), nullptr, this, nullptr);
    // The game and the game provider are disconnected too, so destroying the game cannot call
    // _refresh on a half-destroyed screen.
    disconnect(&_app.game(), nullptr, this, nullptr);
    disconnect(_game.get(), nullptr, this, nullptr);
    // Deletes a firework that is still running; the QPointer is null once the firework has been
    // deleted.
    if (_firework)
        delete _firework.data();
    _game.reset(); // stops its timers, stops hearing presses, disarms and silences
}

void DalliKlickGameScreen::_installKeys() {
    using key_shortcuts::Binding;
    // Shortcuts click buttons by object name, so a key does what its button does. N tries the
    // bottom "Nächstes Bild" button first and then the header arrow.
    auto click = [this](QStringList names) { return [this, names] { key_shortcuts::clickFirstAvailable(this, names); }; };
    auto tempo = [this](int steps) {
        // setValue clamps to the slider's range 0 to 14, so repeated + or - presses stop at the
        // ends.
        return [this, steps] { _tempoSlider->setValue(_tempoSlider->value() + steps); };
    };
    key_shortcuts::install(
        this, {
                  {{QKeySequence(Qt::Key_Space)}, QStringLiteral("Leertaste"), QStringLiteral("Pause / Weiter"),
                   click({QStringLiteral("pauseButton")})},
                  {{QKeySequence(Qt::Key_R), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                   QStringLiteral("R / Enter"), QStringLiteral("Richtig"), click({QStringLiteral("rightButton")})},
                  {{QKeySequence(Qt::Key_F)}, QStringLiteral("F"), QStringLiteral("Falsch"), click({QStringLiteral("wrongButton")})},
                  {{QKeySequence(Qt::Key_H)}, QStringLiteral("H"), QStringLiteral("Tipp zeigen"), click({QStringLiteral("hintButton")})},
                  {{QKeySequence(Qt::Key_L)}, QStringLiteral("L"), QStringLiteral("Auflösung"),
                   click({QStringLiteral("solutionButton")})},
                  {{QKeySequence(Qt::Key_N)}, QStringLiteral("N"), QStringLiteral("Nächstes Bild"),
                   click({QStringLiteral("nextImageButton"), QStringLiteral("nextImageArrow")})},
                  {{QKeySequence(Qt::Key_Plus)}, QStringLiteral("+"), QStringLiteral("Langsamer (mehr Sekunden je Kachel)"),
                   tempo(+1)},
                  {{QKeySequence(Qt::Key_Minus)}, QStringLiteral("-"), QStringLiteral("Schneller"), tempo(-1)},
              });
}

void DalliKlickGameScreen::_build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildAppBar());
    column->addWidget(_buildTempoStrip());
    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("revealProgress"));
    // The bar counts tiles; _refresh feeds it the reveal fraction times the tile count.
    _progress->setRange(0, DalliKlickGame::kTiles);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    _progress->setStyleSheet(QStringLiteral("QProgressBar { background: #E0E0E0; border: none; }"
                                            "QProgressBar::chunk { background: %1; }")
                                 .arg(theme::css(theme::kAccent)));
    column->addWidget(_progress);

    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("revealMain"));
    // A single box layout, whose direction and contents _applyLayout swaps between the wide and
    // the narrow arrangement.
    _mainLayout = new QBoxLayout(QBoxLayout::LeftToRight, main);
    _mainLayout->setContentsMargins(12, 12, 12, 12);
    _mainLayout->setSpacing(12);
    _sidebar = _buildSidebar();
    _pictureArea = _buildPictureArea();
    _buttons = _buildButtons();
    _scoreBar = new QScrollArea(main);
    _scoreBar->setObjectName(QStringLiteral("scoreBar"));
    auto* chips = new QWidget(_scoreBar);
    chips->setObjectName(QStringLiteral("scoreChips"));
    chips->setStyleSheet(QStringLiteral("#scoreChips { background: transparent; }"));
    _scoreChips = new QHBoxLayout(chips);
    _scoreChips->setContentsMargins(0, 0, 0, 0);
    _scoreChips->setSpacing(8);
    auto* scroll = static_cast<QScrollArea*>(_scoreBar);
    scroll->setWidget(chips);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // In the narrow layout the score chips scroll sideways in one 44 px row, with no vertical
    // scroll bar.
    scroll->setFixedHeight(44);
    column->addWidget(main, 1);
    // The build starts wide. resizeEvent switches to narrow once the width falls below kWideFrom.
    _applyLayout(true);
}

QWidget* DalliKlickGameScreen::_buildAppBar() {
    auto* bar = new AppBar(this);
    auto* back = new IconButton(theme::icon::arrowBack, 22, Qt::white, QStringLiteral("Zurück"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &DalliKlickGameScreen::_confirmExit);
    bar->setLeading(back);
    bar->setTitleWidget(AppBar::logo(32, bar));
    bar->addAction(audienceButton(_app, bar));
    _musicButton = new IconButton(theme::icon::musicOff, 22, Qt::white, QStringLiteral("Musik"), bar);
    _musicButton->setObjectName(QStringLiteral("musicButton"));
    connect(_musicButton, &QPushButton::clicked, this, [this] { _app.audio().toggleMusic(); });
    bar->addAction(_musicButton);
    auto* end = new Button(QStringLiteral("Spiel beenden"), theme::icon::stop, Button::Style::Text, QColor(0xFFFF5252), bar);
    end->setObjectName(QStringLiteral("endGameButton"));
    connect(end, &QPushButton::clicked, this, &DalliKlickGameScreen::_confirmEnd);
    bar->addAction(end);
    return bar;
}

QWidget* DalliKlickGameScreen::_buildTempoStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("tempoStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#tempoStrip { background: white; }"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(10);
    row->addWidget(new IconLabel(kSpeed, 20, theme::kPrimary, strip));
    auto* label = new QLabel(QStringLiteral("Tempo"), strip);
    label->setFont(theme::font(11, QFont::Medium));
    row->addWidget(label);
    _tempoSlider = new QSlider(Qt::Horizontal, strip);
    _tempoSlider->setObjectName(QStringLiteral("tempoSlider"));
    _tempoSlider->setAccessibleName(QStringLiteral("Tempo"));
    _tempoSlider->setRange(0, 14); // 0.2 … 3.0 in steps of 0.2
    // Step 4 gives 0.2 + 0.2 × 4 = 1.0 s, which matches the initial "1.0s" text.
    _tempoSlider->setValue(4);
    // Tempo is 0.2 + 0.2 × step, for example step 14 gives 3.0. The label follows through the
    // game's change signal and _refresh.
    connect(_tempoSlider, &QSlider::valueChanged, this, [this](int step) { _game->setTempo(0.2 + 0.2 * step); });
    row->addWidget(_tempoSlider, 1);
    _tempoText = new QLabel(tempoText(1.0), strip);
    _tempoText->setObjectName(QStringLiteral("tempoText"));
    _tempoText->setMinimumWidth(36);
    row->addWidget(_tempoText);
    return strip;
}

QWidget* DalliKlickGameScreen::_buildPictureArea() {
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _catalogName = new ElidedLabel(area);
    _catalogName->setObjectName(QStringLiteral("revealCatalogName"));
    _catalogName->setAlignment(Qt::AlignCenter);
    _catalogName->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    _catalogName->setFont(theme::font(9.5));
    // The catalog name is set once here; _refresh does not update it.
    _catalogName->setFullText(_game->catalog().name);
    column->addWidget(_catalogName);
    auto* header = new QHBoxLayout;
    _prev = new IconButton(theme::icon::chevronLeft, 24, theme::kPrimary, QStringLiteral("Vorheriges Bild"), area);
    _prev->setObjectName(QStringLiteral("previousImage"));
    // The arrows call the game directly; visibility of the previous arrow is handled in _refresh.
    connect(_prev, &QPushButton::clicked, this, [this] { _game->_prevImage(); });
    _pictureNumber = new QLabel(area);
    _pictureNumber->setObjectName(QStringLiteral("pictureNumber"));
    _pictureNumber->setAlignment(Qt::AlignCenter);
    _pictureNumber->setFont(theme::font(12.5, QFont::Bold));
    _pictureNumber->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
    _next = new IconButton(theme::icon::chevronRight, 24, theme::kPrimary, QStringLiteral("Nächstes Bild"), area);
    _next->setObjectName(QStringLiteral("nextImageArrow"));
    connect(_next, &QPushButton::clicked, this, [this] { _game->_nextImage(); });
    header->addStretch(1);
    header->addWidget(_prev);
    header->addWidget(_pictureNumber);
    header->addWidget(_next);
    header->addStretch(1);
    column->addLayout(header);
    _box = new RevealPictureBox(area);
    // The box only asks for the hint; the game decides whether it shows, and the next _refresh
    // updates the box.
    connect(_box, &RevealPictureBox::hintRequested, this, [this] { _game->showHint(); });
    column->addWidget(_box, 1);
    return area;
}

QWidget* DalliKlickGameScreen::_buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("revealSidebar"));
    _sidebarLayout = new QVBoxLayout(sidebar);
    _sidebarLayout->setContentsMargins(0, 0, 0, 0);
    _sidebarLayout->setSpacing(8);
    _status = new QWidget(sidebar);
    _status->setObjectName(QStringLiteral("revealStatus"));
    _status->setAttribute(Qt::WA_StyledBackground);
    auto* statusRow = new QHBoxLayout(_status);
    statusRow->setContentsMargins(14, 10, 10, 10);
    _statusText = new QLabel(_status);
    _statusText->setObjectName(QStringLiteral("revealStatusText"));
    _statusText->setWordWrap(true);
    _statusText->setFont(theme::font(13, QFont::Bold));
    statusRow->addWidget(_statusText, 1);
    _countdown = new QLabel(_status);
    _countdown->setObjectName(QStringLiteral("revealCountdown"));
    _countdown->setFixedSize(34, 34);
    _countdown->setAlignment(Qt::AlignCenter);
    _countdown->setFont(theme::font(13, QFont::Bold));
    statusRow->addWidget(_countdown);
    _sidebarLayout->addWidget(_status);
    auto* heading = new QLabel(QStringLiteral("Punktestand"), sidebar);
    heading->setFont(theme::font(13, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    _sidebarLayout->addWidget(heading);
    auto* scroll = new QScrollArea(sidebar);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("revealTeams"));
    list->setStyleSheet(QStringLiteral("#revealTeams { background: transparent; }"));
    _teamList = new QVBoxLayout(list);
    _teamList->setContentsMargins(0, 0, 0, 0);
    _teamList->setSpacing(6);
    scroll->setWidget(list);
    _sidebarLayout->addWidget(scroll, 1);
    return sidebar;
}

QWidget* DalliKlickGameScreen::_buildButtons() {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("revealButtons"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto filled = [block](const QString& text, const QString& glyph, const QColor& colour, const QString& name) {
        auto* b = new Button(text, glyph, Button::Style::Filled, colour, block);
        b->setObjectName(name);
        // The horizontal padding comes from kButtonPadding(false), so these large buttons share
        // one padding.
        b->setPadding(kButtonPadding(false), 16);
        return b;
    };
    // The judge row is shown only while a team has buzzed.
    _judgeRow = new QWidget(block);
    auto* judge = new QHBoxLayout(_judgeRow);
    judge->setContentsMargins(0, 0, 0, 0);
    _wrongButton = filled(QStringLiteral("Falsch"), theme::icon::close, theme::kFailure, QStringLiteral("wrongButton"));
    _rightButton = filled(QStringLiteral("Richtig"), theme::icon::check, theme::kSuccess, QStringLiteral("rightButton"));
    connect(_wrongButton, &QPushButton::clicked, this, [this] { _game->_markWrong(); });
    connect(_rightButton, &QPushButton::clicked, this, [this] { _game->_markCorrect(); });
    judge->addWidget(_wrongButton, 1);
    judge->addWidget(_rightButton, 1);
    column->addWidget(_judgeRow);
    _nextButton = filled(QStringLiteral("Nächstes Bild"), theme::icon::skipNext, theme::kPrimary, QStringLiteral("nextImageButton"));
    connect(_nextButton, &QPushButton::clicked, this, [this] { _game->_nextImage(); });
    column->addWidget(_nextButton);
    _controlRow = new QWidget(block);
    auto* controls = new QHBoxLayout(_controlRow);
    controls->setContentsMargins(0, 0, 0, 0);
    auto outlined = [this](const QString& text, const QString& glyph, const QString& name) {
        auto* b = new Button(text, glyph, Button::Style::Outlined, theme::kPrimary, _controlRow);
        b->setObjectName(name);
        b->setPadding(12, 16);
        return b;
    };
    _pauseButton = outlined(QStringLiteral("Pause"), kPause, QStringLiteral("pauseButton"));
    _solutionButton = outlined(QStringLiteral("Auflösung"), theme::icon::visibility, QStringLiteral("solutionButton"));
    connect(_pauseButton, &QPushButton::clicked, this, [this] { _game->togglePause(); });
    connect(_solutionButton, &QPushButton::clicked, this, [this] { _game->showSolution(); });
    controls->addWidget(_pauseButton, 1);
    controls->addWidget(_solutionButton, 1);
    column->addWidget(_controlRow);
    return block;
}

void DalliKlickGameScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout is rebuilt only when the width crosses kWideFrom, not on every resize.
    const bool wide = width() >= kWideFrom;
    if (wide != _wide)
        _applyLayout(wide);
}

void DalliKlickGameScreen::_applyLayout(bool wide) {
    _wide = wide;
    // takeAt removes layout items without deleting their widgets; the sidebar, picture area,
    // buttons and score bar are added back below.
    while (_mainLayout->count() > 0)
        _mainLayout->takeAt(0);
    // The buttons sit inside the sidebar when wide and directly in the main layout when narrow, so
    // they are first taken out of the sidebar.
    _sidebarLayout->removeWidget(_buttons);
    if (wide) {
        _mainLayout->setDirection(QBoxLayout::LeftToRight);
        _sidebarLayout->addWidget(_buttons);
        _mainLayout->addWidget(_sidebar, 1);
        _mainLayout->addWidget(_pictureArea, 2);
        _scoreBar->hide();
        _sidebar->show();
    } else {
        _mainLayout->setDirection(QBoxLayout::TopToBottom);
        _mainLayout->addWidget(_scoreBar);
        _mainLayout->addWidget(_pictureArea, 1);
        _mainLayout->addWidget(_buttons);
        _sidebar->hide();
        _scoreBar->show();
    }
    // Clearing the signature forces _refreshTeams to rebuild into the other container, the team
    // list or the chip row.
    _teamsShown.clear();
    _refresh();
}

void DalliKlickGameScreen::_refresh() {
    const DalliKlickGame& g = *_game;
    const AudioService& audio = _app.audio();
    // Shows a note icon while music or a snippet plays, and the music-off icon otherwise.
    _musicButton->setGlyph(audio.isMusicPlaying || audio.isSnippetPlaying ? theme::icon::musicNote : theme::icon::musicOff,
                           Qt::white);
    _tempoText->setText(tempoText(g._tempo));
    // Rounded to whole tiles; a picture half revealed fills half the bar.
    _progress->setValue(int(std::lround(g.revealPercent() * DalliKlickGame::kTiles)));
    // The previous arrow is hidden on the first picture.
    _prev->setVisible(g._currentIndex >= 1);
    _pictureNumber->setText(QStringLiteral("Bild %1 / %2").arg(g._currentIndex + 1).arg(g.imageCount()));
    // With no current image, the picture box keeps what it last showed.
    if (const DalliKlickImage* image = g.currentImage()) {
        _box->setImagePath(image->imagePath);
        _box->setState(g._tiles, g._resolved, image->answer, image->hint, g._hintShown);
    }

    // Status banner
    const bool showStatus = (g._buzzed && !g._pressedName.isEmpty()) || (!g._feedback.isEmpty() && g._resolved);
    // The status banner appears only in the wide layout; the narrow layout has no sidebar for it.
    _status->setVisible(_wide && showStatus);
    if (showStatus) {
        QColor colour = theme::kPrimary;
        QString text;
        if (!g._feedback.isEmpty()) {
            // Feedback containing the check-mark emoji counts as correct and turns green; any
            // other feedback uses the failure colour.
            colour = g._feedback.contains(QStringLiteral("✅")) ? theme::kSuccess : theme::kFailure;
            text = g._pressedName + u' ' + g._feedback;
        } else {
            // While an answer is pending, the banner takes the pressing team's colour, found by
            // name. It stays primary when no buzzer has that name.
            for (const BuzzerPtr& b : _app.game().buzzers()) {
                if (b->name == g._pressedName) {
                    colour = theme::argb(b->color);
                    break;
                }
            }
            text = QStringLiteral("🔔  ") + g._pressedName + QStringLiteral("  hat gedrückt!");
        }
        restyle(_status, QStringLiteral("#revealStatus { background: %1; border-left: 4px solid %2; border-radius: 6px; }")
                             .arg(theme::css(theme::withAlpha(colour, 0.12)), theme::css(colour)));
        _statusText->setText(text);
        restyle(_statusText, QStringLiteral("color: %1;").arg(theme::css(colour)));
        // The countdown shows only while the picture is unsolved and seconds remain. At 2 seconds
        // or less its badge turns to the failure colour.
        const bool counting = !g._resolved && g._answerSecondsLeft > 0;
        _countdown->setVisible(counting);
        if (counting) {
            _countdown->setText(QString::number(g._answerSecondsLeft));
            const QColor badge = g._answerSecondsLeft <= 2 ? theme::kFailure : colour;
            restyle(_countdown, QStringLiteral("QLabel { color: white; background: %1; border-radius: 17px; }").arg(theme::css(badge)));
        }
    }

    // Buttons
    _judgeRow->setVisible(g._buzzed);
    // The judge row may be visible while "Richtig" is disabled, whenever canJudgeRight is false.
    _rightButton->setEnabled(g.canJudgeRight());
    _nextButton->setVisible(g._resolved);
    // On the last picture the button leads to the result instead of the next picture.
    _nextButton->setLabel(g.isLastImage() ? QStringLiteral("Ergebnis") : QStringLiteral("Nächstes Bild"));
    _controlRow->setVisible(!g._resolved);
    // Pause is hidden while a team has buzzed.
    _pauseButton->setVisible(!g._buzzed);
    _pauseButton->setLabel(g._paused ? QStringLiteral("Weiter") : QStringLiteral("Pause"));
    _refreshTeams();
}

void DalliKlickGameScreen::_refreshTeams() {
    const DalliKlickGame& g = *_game;
    const QList<BuzzerPtr> teams = g.sortedBuzzers();
    // The signature covers the layout mode, the pressing team, and each team's name, colour and
    // score, for example "1|Rot|Rot:…:3". When it is unchanged, the frequent refreshes keep the
    // existing widgets.
    QString signature = QString::number(_wide) + u'|' + (g._buzzed ? g._pressedName : QString());
    for (const BuzzerPtr& b : teams)
        signature += u'|' + b->name + u':' + QString::number(b->color) + u':' + QString::number(g.scoreOf(b->name));
    if (signature == _teamsShown)
        return;
    _teamsShown = signature;
    QLayout* layout = _wide ? static_cast<QLayout*>(_teamList) : static_cast<QLayout*>(_scoreChips);
    // Old rows and chips are only scheduled for deletion, not deleted at once.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Reset on every rebuild, and set again below only for the pressing team's row in the wide
    // layout; the firework starts from it.
    _pressedRow = nullptr;
    QWidget* host = layout->parentWidget();
    // The "no buzzers" text appears only in the wide list; the narrow chip row just stays empty.
    if (teams.isEmpty() && _wide) {
        auto* none = new QLabel(QStringLiteral("Keine Buzzer verbunden"), host);
        none->setObjectName(QStringLiteral("noTeams"));
        none->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        _teamList->addWidget(none);
    }
    for (const BuzzerPtr& b : teams) {
        const QColor team = theme::argb(b->color);
        const bool pressing = g._buzzed && b->name == g._pressedName;
        const QString name = b->name;
        if (_wide) {
            auto* row = new QWidget(host);
            row->setObjectName(QStringLiteral("revealTeamRow"));
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(pressing ? QStringLiteral("#revealTeamRow { background: %1; border: 2px solid %2; border-radius: 10px; }")
                                              .arg(theme::css(theme::withAlpha(team, 0.12)), theme::css(team))
                                        : QStringLiteral("#revealTeamRow { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 8, 8);
            line->addWidget(new ColorDot(team, 12, row));
            auto* label = new ElidedLabel(row);
            label->setFullText(name);
            label->setFont(theme::font(12, pressing ? QFont::Bold : QFont::Normal));
            label->setStyleSheet(QStringLiteral("color: %1;").arg(pressing ? theme::css(team) : QStringLiteral("#1A1A2E")));
            line->addWidget(label, 1);
            auto* chip = new Button(QString::number(g.scoreOf(name)), theme::icon::edit, Button::Style::Outlined, theme::kPrimary, row);
            chip->setObjectName(QStringLiteral("teamPoints"));
            chip->setPadding(3, 10);
            chip->setAccessibleName(name + QStringLiteral(": ") + QString::number(g.scoreOf(name)) + QStringLiteral(" Punkte"));
            // The team is captured by name, and the points editor looks it up again when opened.
            connect(chip, &QPushButton::clicked, this, [this, name] { _editScore(name); });
            line->addWidget(chip);
            _teamList->addWidget(row);
            if (pressing)
                _pressedRow = row;
        } else {
            auto* chip = new LayoutButton(host);
            chip->setObjectName(QStringLiteral("scoreChip"));
            chip->setStyleSheet(pressing ? QStringLiteral("QPushButton { background: %1; border: 1.5px solid #2B3A8A; border-radius: 16px; }")
                                               .arg(theme::css(theme::withAlpha(theme::kPrimary, 0.10)))
                                         : QStringLiteral("QPushButton { background: transparent; border: 1px solid #BDBDBD; border-radius: 16px; }"));
            auto* line = new QHBoxLayout(chip);
            line->setContentsMargins(10, 4, 12, 4);
            line->addWidget(new ColorDot(team, 10, chip));
            auto* label = new QLabel(name + QStringLiteral(": ") + QString::number(g.scoreOf(name)), chip);
            label->setFont(theme::font(11, pressing ? QFont::Bold : QFont::Normal));
            label->setStyleSheet(pressing ? QStringLiteral("color: #2B3A8A;") : QStringLiteral("color: #1A1A2E;"));
            line->addWidget(label);
            chip->setAccessibleName(label->text());
            connect(chip, &QPushButton::clicked, this, [this, name] { _editScore(name); });
            _scoreChips->addWidget(chip);
        }
    }
    // A trailing stretch keeps the rows at the top of the list and the chips at the left of their
    // row.
    if (_wide)
        _teamList->addStretch(1);
    else
        _scoreChips->addStretch(1);
}

void DalliKlickGameScreen::_launchFirework(const BuzzerPtr& buzzer) {
    // A new press replaces a firework that is still running.
    if (_firework)
        delete _firework.data();
    const QColor colour = theme::argb(buzzer->color);
    QPointer<DalliKlickGameScreen> self(this);
    afterFrame(this, [self, colour] {
        if (!self || !self->isVisible())
            return;
        QWidget* window = self->window();
        // The rows were rebuilt for the press: let their layout settle before asking where the
        // pressing one is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The default origin is 15 % across and 40 % down the window, for example (150, 320) in a
        // 1000×800 window. It is used when the layout is narrow or there is no visible pressed
        // row.
        QPointF origin(window->width() * 0.15, window->height() * 0.40);
        if (self->_wide && self->_pressedRow && self->_pressedRow->isVisible())
            origin = self->_pressedRow->mapTo(window, QRectF(self->_pressedRow->rect()).center().toPoint());
        self->_fireworkOrigin = origin;
        self->_firework = launchFirework(self, origin, colour);
    });
}

void DalliKlickGameScreen::_showResult(const QHash<QString, int>& scores, const QList<BuzzerPtr>& teams) {
    QPointer<DalliKlickGameScreen> self(this);
    // The result screen may outlive this one, so "play again" first checks that the screen still
    // exists.
    auto* result = new DalliKlickResultScreen(_app, scores, teams, _game->catalog().name, [self] {
        if (self)
            self->_game->playAgain();
    });
    // The result is pushed on top of this screen, which stays below it.
    _app.navigator().push(result);
}

void DalliKlickGameScreen::_confirmEnd() {
    QPointer<DalliKlickGameScreen> self(this);
    confirmDialog(this, QStringLiteral("endRevealDialog"), QStringLiteral("Spiel beenden?"),
                  QStringLiteral("Das Ergebnis wird in der Statistik gespeichert."), QStringLiteral("Abbrechen"),
                  QStringLiteral("Beenden"), [self] {
                      // After confirmation, the game shows its own end dialog.
                      if (self)
                          self->_game->_showEndDialog();
                  });
}

void DalliKlickGameScreen::_confirmExit() {
    QPointer<DalliKlickGameScreen> self(this);
    confirmDialog(this, QStringLiteral("exitRevealDialog"), QStringLiteral("Spiel abbrechen?"),
                  QStringLiteral("Das aktuelle Bilderquiz wird abgebrochen."), QStringLiteral("Weiterspielen"),
                  QStringLiteral("Spiel abbrechen"), [self] {
                      if (!self)
                          return;
                      // The game is cleaned up before the screen is popped off the navigator.
                      self->_game->_cleanup();
                      self->_app.navigator().pop();
                  });
}

void DalliKlickGameScreen::_editScore(const QString& name) {
    // A dialog without a title; the team's colour dot and name in large type form its heading.
    auto* dialog = new Dialog(this, QStringLiteral("revealPointsDialog"), QString());
    auto* title = new QHBoxLayout;
    for (const BuzzerPtr& b : _app.game().buzzers()) {
        if (b->name == name) {
            title->addWidget(new ColorDot(theme::argb(b->color), 12, dialog));
            break;
        }
    }
    auto* nameLabel = new QLabel(name, dialog);
    nameLabel->setFont(theme::font(15, QFont::Bold));
    title->addWidget(nameLabel);
    title->addStretch(1);
    dialog->content()->addLayout(title);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* minus = new IconButton(theme::icon::minusCircle, 34, theme::kFailure, QStringLiteral("Minus"), dialog);
    minus->setObjectName(QStringLiteral("pointsMinus"));
    auto* points = new QLabel(QString::number(_game->scoreOf(name)), dialog);
    points->setObjectName(QStringLiteral("pointsValue"));
    points->setFont(theme::font(28, QFont::Bold));
    points->setMinimumWidth(70);
    points->setAlignment(Qt::AlignCenter);
    auto* plus = new IconButton(QStringLiteral("\ue147"), 34, theme::kSuccess, QStringLiteral("Plus"), dialog);
    plus->setObjectName(QStringLiteral("pointsPlus"));
    QPointer<DalliKlickGameScreen> self(this);
    // The label is read back from the game after every change, so it shows the score the game
    // holds. The QPointer covers a dialog left open after the screen is gone.
    auto change = [self, name, points](int delta) {
        if (!self)
            return;
        self->_game->changeScore(name, delta);
        points->setText(QString::number(self->_game->scoreOf(name)));
    };
    // The dialog is the context object, so these connections end when the dialog is destroyed.
    connect(minus, &QPushButton::clicked, dialog, [change] { change(-1); });
    connect(plus, &QPushButton::clicked, dialog, [change] { change(+1); });
    row->addWidget(minus);
    row->addWidget(points);
    row->addWidget(plus);
    row->addStretch(1);
    dialog->content()->addLayout(row);
    // OK has no action of its own, because plus and minus change the score at once.
    dialog->addButton(QStringLiteral("OK"), Button::Style::Filled, theme::kPrimary, [] {});
    dialog->open();
}
