/*
 * Runs the live quiz screen. A team column holds a buzz-in banner, a buzz-order line, a scrolling
 * list with one self-painted row per buzzer, a next-question button and judge buttons, and beside
 * it sits a question panel that is shown only while the game has a current question. Every
 * GameProvider::changed and AudioService::changed signal goes through _scheduleRefresh, which
 * folds them into one queued _refresh that resyncs visibility, enabled states, the banner and the
 * rows. Rows are kept per Buzzer pointer and reused across refreshes, and each row skips its work
 * when nothing it shows has changed. The screen also holds a points editor for one team's score
 * and a non-dismissible dialog for when the catalog runs out.
 */
#include "screens/game_screen.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "screens/audience_window.h"
#include "screens/question_panel.h"
#include "services/audio_service.h"
#include "services/settings_service.h"
#include "utils/firework.h"
#include "utils/key_shortcuts.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {
// Used for the "correct" accent and button, the "wrong" accent and button, the lock glyph and the
// last two countdown seconds.
const QColor kGreen(0xFF4CAF50);
const QColor kRed(0xFFF44336);

} // namespace

// ---- BuzzInBanner ---------------------------------------------------------------------------------

BuzzInBanner::BuzzInBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("buzzInBanner"));
    // A height of 0 hides the banner but keeps it in the layout. update() sets 56 while a buzz is
    // shown and back to 0 when none is.
    setFixedHeight(0);
}

void BuzzInBanner::_announce(BuzzerAnswerState state, const QString& team, int countdown) {
    // What a screen reader says: the words of the banner without its emoji; the buzz, the
    // verdict and the last three seconds are announced, as they come without a click.
    QString spoken;
    switch (state) {
    case BuzzerAnswerState::pressed:
        spoken = team + QStringLiteral(" hat gedrückt!");
        break;
    case BuzzerAnswerState::correct:
        spoken = QStringLiteral("Richtig! +1 Punkt (") + team + u')';
        break;
    case BuzzerAnswerState::wrong:
        spoken = QStringLiteral("Falsch! (") + team + u')';
        break;
    case BuzzerAnswerState::none:
        break;
    }
    // Only a change of text is announced, so repeated refreshes in the same state stay silent.
    // Clearing the text (state none) is quiet.
    if (spoken != accessibleName()) {
        setAccessibleName(spoken);
        if (!spoken.isEmpty()) {
            QAccessibleEvent event(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    }
    const QString left = countdown > 0 ? QStringLiteral("noch %1 s").arg(countdown) : QString();
    if (left != accessibleDescription()) {
        setAccessibleDescription(left);
        // The description changes every second, but only 3, 2 and 1 raise an alert. For example, 5
        // updates the text silently and 3 alerts.
        if (countdown > 0 && countdown <= 3) {
            QAccessibleEvent event(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void BuzzInBanner::update(const GameProvider& game, bool timerEnabled) {
    const BuzzerPtr& active = game.activeBuzzer;
    // With no answer state or no active buzzer, the text, countdown, accessibility text and height
    // are all reset, and paintEvent then draws nothing.
    if (game.answerState == BuzzerAnswerState::none || !active) {
        _announce(BuzzerAnswerState::none, QString(), 0);
        _text.clear();
        _countdown = 0;
        setFixedHeight(0);
        QWidget::update();
        return;
    }
    // The team colour is kept apart from the accent because the countdown circle uses it even when
    // the accent is green or red.
    _teamColor = theme::argb(active->color);
    switch (game.answerState) {
    case BuzzerAnswerState::pressed:
        _accent = _teamColor;
        // The two spaces after the sign are the separator that paintEvent uses to split off the
        // emoji. The text and its separator have to stay in step.
        _text = QStringLiteral("🔔  ") + active->name + QStringLiteral("  hat gedrückt!");
        break;
    case BuzzerAnswerState::correct:
        _accent = kGreen;
        _text = QStringLiteral("✅  Richtig!  +1 Punkt  (") + active->name + QStringLiteral(")");
        break;
    case BuzzerAnswerState::wrong:
        _accent = kRed;
        _text = QStringLiteral("❌  Falsch!  (") + active->name + QStringLiteral(")");
        break;
    case BuzzerAnswerState::none:
        break;
    }
    // The countdown is shown only while a team is answering, the timer setting is on and time is
    // left. For example, remainingSeconds 7 while pressed gives 7, and correct or wrong gives 0
    // and no circle.
    const int countdown = game.answerState == BuzzerAnswerState::pressed && timerEnabled && game.remainingSeconds > 0
                              ? game.remainingSeconds
                              : 0;
    _announce(game.answerState, active->name, countdown);
    _countdown = countdown;
    // The paint code relies on this height: the 30 px stripe and the 40 px circle are centred in
    // it.
    setFixedHeight(56);
    QWidget::update();
}

// Renders a sign once into a transparent pixmap and reuses it. The cache key combines sign, font
// key and device pixel ratio, so a screen with another ratio gets its own picture.
QPixmap BuzzInBanner::emojiPicture(const QString& sign, const QFont& font, qreal dpr) {
    static QHash<QString, QPixmap> kept;
    const QString key = sign + u'|' + font.key() + u'|' + QString::number(dpr);
    if (const auto it = kept.constFind(key); it != kept.cend())
        return *it;
    const QFontMetrics metrics(font);
    // The size is in physical pixels: advance plus 1 and line height, times dpr. For example,
    // advance 20, height 19 and dpr 2 give 42×38 pixels, which is 21×19 logical.
    QPixmap picture(QSize(metrics.horizontalAdvance(sign) + 1, metrics.height()) * dpr);
    // Setting the ratio lets the painter and drawPixmap work in logical units.
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setFont(font);
    p.drawText(QRectF(0, 0, picture.width() / dpr, picture.height() / dpr), Qt::AlignVCenter | Qt::AlignLeft, sign);
    p.end();
    kept.insert(key, picture);
    return picture;
}

// The circle turns red at 2 seconds and below. 3 still uses the team colour.
QColor BuzzInBanner::countdownColor() const { return _countdown > 2 ? _teamColor : kRed; }

void BuzzInBanner::paintEvent(QPaintEvent*) {
    if (_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme::withAlpha(_accent, 0.12));
    // A 4 px accent stripe, vertically centred. At height 56 it starts at y 13.
    p.fillRect(QRect(14, (height() - 30) / 2, 4, 30), _accent);
    p.setPen(_accent);
    const QFont font = theme::font(14, QFont::Bold);
    p.setFont(font);
    // Reserves 64 px on the right for the countdown circle and its glow when one is shown,
    // otherwise a 16 px margin.
    const int right = _countdown > 0 ? 64 : 16;
    // The leading sign (🔔 ✅ ❌) is drawn from a kept picture: the raster engine scales a
    // colour emoji bitmap at every draw, which took milliseconds of the moment a buzz shows.
    const QString sign = _text.section(QStringLiteral("  "), 0, 0);
    const QString rest = _text.mid(sign.size());
    const QPixmap signPicture = emojiPicture(sign, font, devicePixelRatioF());
    // Centred using the picture's logical height, so the result is the same at any pixel ratio.
    p.drawPixmap(QPointF(28, (height() - signPicture.height() / signPicture.devicePixelRatioF()) / 2.0), signPicture);
    // The text starts right after the picture's logical width, and the rest is elided to fit
    // before the reserved right margin.
    const int x = 28 + qRound(signPicture.width() / signPicture.devicePixelRatioF());
    p.drawText(QRect(x, 0, width() - x - right, height()), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(rest, Qt::ElideRight, width() - x - right));
    if (_countdown > 0) {
        // The circle spans width-56 to width-16. The glow ring is 4 px wider on each side, which
        // still fits inside the 64 px reserve.
        const QRectF circle(width() - 56, (height() - 40) / 2.0, 40, 40);
        QColor glow = theme::withAlpha(_accent, 0.30);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(circle.adjusted(-4, -4, 4, 4));
        p.setBrush(countdownColor());
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.setFont(theme::font(18, QFont::Bold));
        p.drawText(circle, Qt::AlignCenter, QString::number(_countdown));
    }
}

// ---- BuzzerRow ------------------------------------------------------------------------------------

PointsChip::PointsChip(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("pointsChip"));
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(12, QFont::Bold));
    setFixedHeight(30);
}

// Returns early when number, colour and active state are unchanged, because rows call this on
// every change of their team. updateGeometry is needed because the width hint depends on the
// number's text.
void PointsChip::setLook(int points, const QColor& team, bool active) {
    const QString text = QString::number(points);
    if (text == this->text() && team == _team && active == _activeLook)
        return;
    _team = team;
    _activeLook = active;
    setText(text);
    setAccessibleName(QStringLiteral("Punkte: ") + text);
    updateGeometry();
    update();
}

// Left pad 10, text, a 4 px gap, the 15 px edit glyph and an 8 px right pad, with at least 58. For
// example, text 30 px wide gives 67.
QSize PointsChip::sizeHint() const {
    // Always the whole number: "-12", "999".
    return {std::max(58, 10 + fontMetrics().horizontalAdvance(text()) + 4 + 15 + 8), 30};
}

void PointsChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor background = _activeLook ? theme::withAlpha(_team, 0.15) : QColor(0xFFF5F5F5);
    // The hover border appears only in the inactive look, and underMouse is read at paint time.
    const QColor border = _activeLook ? _team : (underMouse() ? QColor(0xFFBDBDBD) : QColor(0xFFE0E0E0));
    const QColor ink = _activeLook ? _team : QColor(0xFF616161);
    p.setPen(QPen(border, 1));
    p.setBrush(background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(ink);
    p.setFont(font());
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The text box is exactly as wide as the text, so the edit glyph lands where sizeHint made
    // room for it.
    p.drawText(QRect(10, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    p.setFont(theme::iconFont(13));
    p.setPen(_activeLook ? _team : theme::kLightGrey);
    p.drawText(QRect(10 + textWidth + 4, 0, 15, height()), Qt::AlignCenter, theme::icon::edit);
}

// The chip's width can change with the points, so every update and resize re-places it at the
// right edge.
BuzzerRow::BuzzerRow(KlingoraApp& app, BuzzerPtr buzzer, QWidget* parent)
    : QWidget(parent), _app(app), _buzzer(std::move(buzzer)), _animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("buzzerRow"));
    setFixedHeight(kHeight);
    // For 180 ms the animation moves _highlight between 0 and 1, and paintEvent blends the row's
    // colours by that value.
    _animation->setDuration(180);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _highlight = v.toDouble();
        QWidget::update();
    });
    // Rank, dot, name and lock are painted by the row itself: a buzz repaints every visible
    // row (the banner pushes the list down), and one paint per row is what keeps that fast.
    _chip = new PointsChip(this);
    // The editor gets the shared buzzer, so saving there changes this row's team directly.
    connect(_chip, &QAbstractButton::clicked, this, [this] { openPointsEditor(_app, this, _buzzer); });
}

// Uses the same font choice as paintEvent. A different weight would elide at the wrong width.
QString BuzzerRow::shownName() const {
    QFont f = theme::font(12.5, _active ? QFont::Bold : QFont::Medium);
    return QFontMetrics(f).elidedText(_buzzer->name, Qt::ElideRight, std::max(0, _nameRect().width()));
}

// The name starts at 66 (rank 12+24, then gaps and the 10 px dot) and ends 10 px before the chip,
// or 24 px further left when the lock glyph is shown. The chip must already be placed.
QRect BuzzerRow::_nameRect() const {
    const int left = 12 + 24 + 10 + 10 + 10;
    const int right = _chip->geometry().left() - 10 - (_buzzer->locked ? 14 + 10 : 0);
    return QRect(left, 0, std::max(0, right - left), height());
}

void BuzzerRow::resizeEvent(QResizeEvent*) { _placeChip(); }

void BuzzerRow::_placeChip() {
    const QSize chip = _chip->sizeHint();
    // 10 px from the right edge, vertically centred in the row.
    _chip->setGeometry(width() - 10 - chip.width(), (height() - chip.height()) / 2, chip.width(), chip.height());
}

BuzzerRow::~BuzzerRow() {
    if (_firework)
        _firework->deleteLater();
}

// state and firstBuild are not part of the snapshot. They only matter for the firework, which
// needs isActive to change, and that change already alters the snapshot.
void BuzzerRow::update(int position, bool isActive, BuzzerAnswerState state, bool firstBuild) {
    // Every keep-alive redraws the game screen: a row whose team looks the same is left alone.
    const Shown shown{position, isActive, _buzzer->name, _buzzer->points, _buzzer->locked, _buzzer->color};
    if (_shown == shown)
        return;
    _shown = shown;
    const QColor team = theme::argb(_buzzer->color);
    _position = position;
    _chip->setLook(_buzzer->points, team, isActive);
    _placeChip();
    setAccessibleName(QString::number(position + 1) + QStringLiteral(". ") + _buzzer->name
                      + (_buzzer->locked ? QStringLiteral(" (gesperrt)") : QString()));
    QWidget::update();
    // The animation starts from the current _highlight, so a reversal mid-fade continues smoothly
    // instead of jumping.
    if (isActive != _active) {
        _animation->stop();
        _animation->setStartValue(_highlight);
        _animation->setEndValue(isActive ? 1.0 : 0.0);
        _animation->start();
    }
    // Must be computed before _active is overwritten. Only a switch to active while a team has
    // just pressed counts.
    const bool becameActive = !_active && isActive && state == BuzzerAnswerState::pressed;
    _active = isActive;
    // There is no firework when the screen or the row is first built. The launch waits a frame,
    // and the QPointer covers a row deleted before that frame.
    if (becameActive && !firstBuild) {
        QPointer<BuzzerRow> self(this);
        afterFrame(this, [self] {
            if (self)
                self->_launchFirework();
        });
    }
}

void BuzzerRow::_launchFirework() {
    if (_firework)
        _firework->deleteLater();
    // The firework is placed in window coordinates at the row's centre.
    const QPointF centre = mapTo(window(), QPointF(width() / 2.0, height() / 2.0));
    _firework = launchFirework(this, centre, theme::argb(_buzzer->color));
}

void BuzzerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor team = theme::argb(_buzzer->color);
    const double t = _highlight;
    // t blends white toward a 10 % team tint, the grey border toward the team colour and the pen
    // from 1 to 2 px. At t 0.5 the pen is 1.5 px.
    const QColor background = theme::mix(Qt::white, theme::mix(Qt::white, team, 0.10), t);
    const QColor border = theme::mix(QColor(0xFFEEEEEE), team, t);
    const double borderWidth = 1 + t;
    if (t > 0) {
        // Three rings inset 1 to 3 px, each with alpha 0.08·t, stack into a glow that is strongest
        // at the edge of the card.
        for (int i = 3; i >= 1; --i) { // soft shadow
            QPainterPath glow;
            glow.addRoundedRect(QRectF(rect()).adjusted(4 - i, 4 - i, i - 4, i - 4), 8 + i, 8 + i);
            p.fillPath(glow, theme::withAlpha(team, 0.08 * t));
        }
    }
    QPainterPath path;
    // Inset 3 px plus half the pen, so the stroke stays inside the widget and leaves the margin
    // for the glow.
    path.addRoundedRect(QRectF(rect()).adjusted(3 + borderWidth / 2, 3 + borderWidth / 2, -3 - borderWidth / 2,
                                                -3 - borderWidth / 2),
                        8, 8);
    p.fillPath(path, background);
    p.setPen(QPen(border, borderWidth));
    p.drawPath(path);

    const int mid = height() / 2;
    p.setPen(QColor(0xFFBDBDBD));
    p.setFont(theme::font(11));
    p.drawText(QRect(12, 0, 24, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(_position + 1) + QLatin1Char('.'));
    p.setPen(Qt::NoPen);
    p.setBrush(team);
    // The dot's centre is at x 51 with radius 5, so it sits between the rank and the name, which
    // starts at 66.
    p.drawEllipse(QPointF(12 + 24 + 10 + 5, mid), 5, 5);
    const QRect name = _nameRect();
    p.setPen(_active ? team : QColor(0xFF1A1A2E));
    p.setFont(theme::font(12.5, _active ? QFont::Bold : QFont::Medium));
    p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft, shownName());
    if (_buzzer->locked) {
        p.setFont(theme::iconFont(12));
        p.setPen(kRed);
        // Drawn 10 px after the name's right edge, in the 14 px that _nameRect keeps free when the
        // team is locked.
        p.drawText(QRect(name.right() + 10, 0, 14, height()), Qt::AlignCenter, theme::icon::lock);
    }
}

// ---- points editor --------------------------------------------------------------------------------

void openPointsEditor(KlingoraApp& app, QWidget* parent, BuzzerPtr buzzer) {
    auto* dialog = new Dialog(parent, QStringLiteral("pointsEditor"), QString());
    auto* title = new QHBoxLayout;
    title->addWidget(new ColorDot(theme::argb(buzzer->color), 12, dialog));
    auto* name = new QLabel(buzzer->name, dialog);
    name->setFont(theme::font(15, QFont::Bold));
    title->addWidget(name, 1);
    dialog->content()->addLayout(title);
    // Shared so that both step buttons and the save action work on the same counter after this
    // function returns. The buzzer itself changes only on "Speichern".
    auto value = std::make_shared<int>(buzzer->points);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    auto* minus = new IconButton(theme::icon::remove, 28, Qt::white, QString(), dialog);
    minus->setObjectName(QStringLiteral("minus"));
    minus->setStyleSheet(QStringLiteral("QPushButton { background: #F44336; border: none; border-radius: 22px; }"));
    auto* plus = new IconButton(theme::icon::add, 28, Qt::white, QString(), dialog);
    plus->setObjectName(QStringLiteral("plus"));
    plus->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; border: none; border-radius: 22px; }"));
    auto* number = new QLabel(QString::number(*value), dialog);
    number->setObjectName(QStringLiteral("pointsValue"));
    number->setAlignment(Qt::AlignCenter);
    number->setMinimumWidth(90);
    number->setFont(theme::font(34, QFont::Bold));
    number->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
    auto change = [value, number](int delta) {
        *value = std::clamp(*value + delta, 0, 999);
        number->setText(QString::number(*value));
    };
    QObject::connect(minus, &QPushButton::clicked, dialog, [change] { change(-1); });
    QObject::connect(plus, &QPushButton::clicked, dialog, [change] { change(+1); });
    row->addStretch();
    row->addWidget(minus);
    row->addWidget(number);
    row->addWidget(plus);
    row->addStretch();
    dialog->content()->addLayout(row);
    dialog->addButton(QStringLiteral("Abbrechen"), Button::Style::Text, theme::kPrimary, {});
    dialog->addButton(QStringLiteral("Speichern"), Button::Style::Filled, theme::kPrimary, [&app, buzzer, value] {
        buzzer->points = *value;
        // The change signal lets the game screen and any other listener redraw with the new score.
        app.game().notifyChanged();
    });
    dialog->open();
}

// ---- GameScreen -----------------------------------------------------------------------------------

GameScreen::GameScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app), _game(app.game()) {
    setObjectName(QStringLiteral("gameScreen"));
    // It paints its whole background itself (paintEvent), so nothing beneath needs painting
    // when it repaints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    roomFollows(app.room(), this, RoomView::Stage::quiz);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new AppBar(this);
    auto* back = new IconButton(theme::icon::arrowBack, 20, theme::withAlpha(Qt::white, 0.7), QStringLiteral("Zurück"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    // The game is captured as a pointer to the provider, which outlives the dialog.
    connect(back, &QPushButton::clicked, this, [this] {
        confirmDialog(this, QStringLiteral("confirmHome"), QStringLiteral("Zurück zur Startseite?"),
                      QStringLiteral("Das aktuelle Spiel wird abgebrochen."), QStringLiteral("Weiterspielen"),
                      QStringLiteral("Spiel abbrechen"), [game = &_game] { game->returnToHome(); });
    });
    bar->setLeading(back);
    bar->setTitleWidget(AppBar::logo(28, bar));
    bar->addAction(audienceButton(_app, bar));
    _musicButton = new IconButton(theme::icon::musicOff, 20, theme::withAlpha(Qt::white, 0.54), QStringLiteral("Musik an/aus"), bar);
    _musicButton->setObjectName(QStringLiteral("musicToggle"));
    connect(_musicButton, &QPushButton::clicked, this, [this] { _app.audio().toggleMusic(); });
    bar->addAction(_musicButton);
    auto* end = new Button(QStringLiteral("Spiel beenden"), theme::icon::stop, Button::Style::Text, QColor(0xFFFF5252), bar);
    end->setObjectName(QStringLiteral("endGameButton"));
    end->setTextPointSize(12);
    end->setPadding(6, 10);
    connect(end, &QPushButton::clicked, this, [this] {
        confirmDialog(this, QStringLiteral("confirmEnd"), QStringLiteral("Spiel beenden?"), QString(),
                      QStringLiteral("Weiterspielen"), QStringLiteral("Beenden"), [game = &_game] { game->endGame(); });
    });
    bar->addAction(end);
    column->addWidget(bar);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    column->addLayout(body, 1);

    _teamColumn = new QWidget(this);
    _teamColumn->setObjectName(QStringLiteral("teamColumn"));
    auto* teams = new QVBoxLayout(_teamColumn);
    teams->setContentsMargins(0, 0, 0, 0);
    teams->setSpacing(0);
    _banner = new BuzzInBanner(_teamColumn);
    teams->addWidget(_banner);
    // Who came second and by how much: shown under the banner while a team answers.
    _buzzOrder = new QLabel(_teamColumn);
    _buzzOrder->setObjectName(QStringLiteral("buzzOrder"));
    _buzzOrder->setWordWrap(true);
    _buzzOrder->setFont(theme::font(10.5));
    _buzzOrder->setStyleSheet(QStringLiteral("color: #616161; padding: 4px 16px;"));
    _buzzOrder->hide();
    teams->addWidget(_buzzOrder);
    auto* scroll = new QScrollArea(_teamColumn);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(10, 10, 10, 10);
    _rows->setSpacing(4);
    // The trailing stretch keeps rows at the top. _refreshRows inserts at indexes below it, so
    // rows always stay above the stretch.
    _rows->addStretch();
    scroll->setWidget(list);
    teams->addWidget(scroll, 1);

    auto* nextBox = new QWidget(_teamColumn);
    auto* nextRow = new QHBoxLayout(nextBox);
    nextRow->setContentsMargins(12, 8, 12, 8);
    _nextButton = new Button(QStringLiteral("Nächste Frage"), theme::icon::skipNext, Button::Style::Filled, theme::kPrimary, nextBox);
    _nextButton->setObjectName(QStringLiteral("nextQuestionButton"));
    _nextButton->setTextPointSize(13);
    _nextButton->setPadding(12, 16);
    // Disabled while a team is answering (see _refresh).
    connect(_nextButton, &QPushButton::clicked, this, [this] { _game.nextQuestion(); });
    nextRow->addWidget(_nextButton);
    teams->addWidget(nextBox);

    _actionBar = new QWidget(_teamColumn);
    _actionBar->setObjectName(QStringLiteral("actionBar"));
    auto* actions = new QHBoxLayout(_actionBar);
    actions->setContentsMargins(12, 0, 12, 12);
    actions->setSpacing(10);
    _wrongButton = new Button(QStringLiteral("Falsch"), theme::icon::close, Button::Style::Filled, kRed, _actionBar);
    _wrongButton->setObjectName(QStringLiteral("wrongButton"));
    _wrongButton->setDisabledOpacity(0.3);
    _wrongButton->setPadding(14, 16);
    connect(_wrongButton, &QPushButton::clicked, this, [this] { _game.markWrong(); });
    auto* repeat = new IconButton(theme::icon::refresh, 26, QColor(0xFF757575), QStringLiteral("Wiederholen"), _actionBar);
    repeat->setObjectName(QStringLiteral("repeatButton"));
    // Clears the pending answer without judging it.
    connect(repeat, &QPushButton::clicked, this, [this] { _game.cancelAnswer(); });
    _rightButton = new Button(QStringLiteral("Richtig"), theme::icon::check, Button::Style::Filled, kGreen, _actionBar);
    _rightButton->setObjectName(QStringLiteral("rightButton"));
    _rightButton->setDisabledOpacity(0.3);
    _rightButton->setPadding(14, 16);
    connect(_rightButton, &QPushButton::clicked, this, [this] { _game.markCorrect(); });
    actions->addWidget(_wrongButton, 1);
    actions->addWidget(repeat);
    actions->addWidget(_rightButton, 1);
    teams->addWidget(_actionBar);
    body->addWidget(_teamColumn, 1);

    _divider = new QWidget(this);
    _divider->setFixedWidth(1);
    _divider->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    body->addWidget(_divider);
    _panel = new QuestionPanel(_app, this);
    body->addWidget(_panel, 1);

    // A press changes the engine, the link and the sound one after the other: one redraw
    // after all of them, instead of one each.
    connect(&_game, &GameProvider::changed, this, &GameScreen::_scheduleRefresh);
    connect(&_app.audio(), &AudioService::changed, this, &GameScreen::_scheduleRefresh);
    _installKeys();
    // Runs directly rather than queued, so the first build happens while _firstBuild is still true
    // and its rows launch no fireworks.
    _refresh();
    _firstBuild = false;
}

void GameScreen::_installKeys() {
    using key_shortcuts::Binding;
    // Each key names the question panel's button first and the team column's button second. Only
    // one of the two sets is visible at a time, depending on the split view.
    auto click = [this](QStringList names) { return [this, names] { key_shortcuts::clickFirstAvailable(this, names); }; };
    QList<Binding> keys{
        {{QKeySequence(Qt::Key_Space)}, QStringLiteral("Leertaste"), QStringLiteral("Nächste Frage"),
         click({QStringLiteral("nextQuestion"), QStringLiteral("nextQuestionButton")})},
        {{QKeySequence(Qt::Key_R), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, QStringLiteral("R / Enter"),
         QStringLiteral("Richtig"), click({QStringLiteral("panelRight"), QStringLiteral("rightButton")})},
        {{QKeySequence(Qt::Key_F)}, QStringLiteral("F"), QStringLiteral("Falsch"),
         click({QStringLiteral("panelWrong"), QStringLiteral("wrongButton")})},
        {{QKeySequence(Qt::Key_W)}, QStringLiteral("W"), QStringLiteral("Wiederholen"),
         click({QStringLiteral("panelRepeat"), QStringLiteral("repeatButton")})},
        {{QKeySequence(Qt::Key_L)}, QStringLiteral("L"), QStringLiteral("Lösung"), click({QStringLiteral("showSolution")})},
        {{QKeySequence(Qt::Key_M)}, QStringLiteral("M"), QStringLiteral("Musik an/aus"), click({QStringLiteral("musicToggle")})},
        {{QKeySequence(Qt::Key_P)}, QStringLiteral("P"), QStringLiteral("Punkte des antwortenden Teams"),
         [this] {
             // Opens the points editor of the highlighted team, if its row is visible.
             for (const QPointer<BuzzerRow>& row : std::as_const(_rowByBuzzer)) {
                 if (row && row->isHighlighted() && row->isVisible())
                     row->chip()->click();
             }
         }},
    };
    // Listed once in the help; A to E (F, L, M, … judge and steer) or 1 to 9 tap the tile at
    // that place.
    keys.append(Binding{{}, QStringLiteral("A–E / 1–9"), QStringLiteral("Diese Antwort wählen"), {}});
    for (int i = 0; i < 9; ++i) {
        const QString name = QStringLiteral("answerTile%1").arg(i);
        // i runs from 0 to 8 and maps to keys 1 to 9, and the first five also get A to E. For
        // example, i 2 gives "3" and "C" for answerTile2.
        QList<QKeySequence> tileKeys{QKeySequence(Qt::Key(Qt::Key_1 + i))};
        if (i < 5)
            tileKeys.append(QKeySequence(Qt::Key(Qt::Key_A + i)));
        // These bindings carry empty texts, because the single help entry above covers them.
        keys.append(Binding{tileKeys, QString(), QString(), [this, name] {
                                auto* tile = findChild<AnswerTile*>(name);
                                // Taps only a visible tile, so keys for places the current
                                // question lacks do nothing.
                                if (tile && tile->isVisible())
                                    tile->tap();
                            }});
    }
    key_shortcuts::install(this, keys);
}

// The panel is shown only when there are questions and one is current. Otherwise the team column's
// own judge bar is used.
bool GameScreen::isSplitView() const { return _game.hasQuestions() && _game.currentQuestion(); }

void GameScreen::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), theme::kBackground);
}

// The flag stays set until _refresh runs, so any number of change signals in one event-loop turn
// lead to a single queued refresh.
void GameScreen::_scheduleRefresh() {
    if (_refreshPending)
        return;
    _refreshPending = true;
    QMetaObject::invokeMethod(this, &GameScreen::_refresh, Qt::QueuedConnection);
}

void GameScreen::_refresh() {
    // Cleared first, so a change emitted while refreshing schedules another pass instead of being
    // lost.
    _refreshPending = false;
    const bool split = isSplitView();
    _divider->setVisible(split);
    _panel->setVisible(split);
    _actionBar->setVisible(!split);
    const bool pressed = _game.answerState == BuzzerAnswerState::pressed;
    // While a team is answering, Next is blocked and only the judge buttons work. Otherwise it is
    // the other way round.
    _nextButton->setEnabled(!pressed);
    _wrongButton->setEnabled(pressed);
    _rightButton->setEnabled(pressed);
    const bool playing = _app.audio().isMusicPlaying || _app.audio().isSnippetPlaying;
    _musicButton->setGlyph(playing ? theme::icon::musicNote : theme::icon::musicOff, theme::withAlpha(Qt::white, 0.54));
    _banner->update(_game, _app.settings().answerTimerEnabled);
    const QString order = _game.answerState == BuzzerAnswerState::none ? QString() : _game.buzzOrderText();
    // setText only on a change, to avoid a relayout on every refresh.
    if (_buzzOrder->text() != order)
        _buzzOrder->setText(order);
    _buzzOrder->setVisible(!order.isEmpty());
    _refreshRows();
    if (split)
        _panel->refresh();
    // The end dialog waits a frame after the redraw. The pending flag keeps repeated refreshes
    // from queuing several. The state is checked again when the callback runs and cleared before
    // the dialog opens, so a later refresh does not reopen it.
    if (_game.catalogEnded && !_catalogDialogPending) {
        _catalogDialogPending = true;
        afterFrame(this, [this] {
            _catalogDialogPending = false;
            if (_game.catalogEnded) {
                _game.dismissCatalogEnd();
                _showCatalogEndedDialog();
            }
        });
    }
}

// Reuses rows by Buzzer pointer. For example, old [B, A, C] and new [A, B] move A's row to 0 and
// B's to 1, and delete C's row.
void GameScreen::_refreshRows() {
    const QList<BuzzerPtr> buzzers = _game.buzzers();
    QHash<Buzzer*, QPointer<BuzzerRow>> keep;
    for (int i = 0; i < buzzers.size(); ++i) {
        const BuzzerPtr& b = buzzers[i];
        QPointer<BuzzerRow> row = _rowByBuzzer.value(b.get());
        const bool created = !row;
        if (created)
            row = new BuzzerRow(_app, b, _rows->parentWidget());
        // Re-inserting only when the position differs avoids a relayout when the order is
        // unchanged.
        if (_rows->indexOf(row) != i) // moving a row relayouts the whole list
            _rows->insertWidget(i, row);
        // A row created in this pass counts as a first build, so a team that just appeared gets no
        // firework.
        row->update(i, _game.activeBuzzer == b, _game.answerState, _firstBuild || created);
        keep.insert(b.get(), row);
    }
    for (auto it = _rowByBuzzer.begin(); it != _rowByBuzzer.end(); ++it) {
        // Rows of teams that are gone are deleted later. QPointers already null are skipped.
        if (!keep.contains(it.key()) && it.value())
            it.value()->deleteLater();
    }
    _rowByBuzzer = keep;
}

void GameScreen::_showCatalogEndedDialog() {
    auto* dialog = new Dialog(this, QStringLiteral("catalogEnded"), QStringLiteral("Fragenkatalog beendet!"));
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
    dialog->titleLabel()->setAlignment(Qt::AlignCenter);
    // Only the three choices close it: no outside tap, no Escape.
    dialog->setDismissible(false);
    auto* text = new QLabel(QStringLiteral("Alle Fragen wurden durchgespielt."), dialog);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #616161;"));
    dialog->content()->addWidget(text);
    GameProvider* game = &_game;
    KlingoraApp* app = &_app;
    // Each button hides the dialog, runs its action, then deletes the dialog later, because the
    // dialog is still inside its own click signal.
    auto add = [&](const QString& label, const QString& glyph, Button::Style style, const QColor& color,
                   std::function<void()> action) {
        auto* button = new Button(label, glyph, style, color, dialog);
        button->setPadding(11, 16);
        dialog->content()->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, action] {
            dialog->hide();
            action();
            dialog->deleteLater();
        });
    };
    add(QStringLiteral("Spiel beenden"), theme::icon::stop, Button::Style::Filled, kRed, [game] { game->endGame(); });
    add(QStringLiteral("Nochmal spielen"), theme::icon::replay, Button::Style::Filled, theme::kPrimary,
        [game] { game->restartWithSameCatalog(); });
    add(QStringLiteral("Neuer Katalog / Spielmodus"), theme::icon::gamepad, Button::Style::Outlined, theme::kPrimary,
        [game, app] {
            // Leaving comes first. The mode picker is opened a frame later over the new current
            // screen.
            game->returnToHome();
            // The home screen exists once the shell has swapped screens.
            afterFrame(app, [app] { app->showGameModeDialog(app->navigator().currentWidget()); });
        });
    dialog->setMinimumWidth(380);
    dialog->open();
}
