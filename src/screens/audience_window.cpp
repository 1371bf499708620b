/*
 * Draws the audience view in its own top-level window, painting everything by hand from RoomView,
 * the game engine and, during the picture reveal, the DalliKlickGame that RoomView names. Every
 * change from the game, the room or the phone buzzer host goes to _changed. It follows the current
 * reveal game, rebuilds the text a screen reader hears, and starts a single-shot timer whose
 * timeout repaints, so a burst of changes becomes one frame. paintEvent chooses what to draw by
 * the room's stage. Placement prefers a screen other than the main window's and remembers its
 * name; roomFollows lets a screen claim the room while it is shown.
 */
#include "screens/audience_window.h"

#include "app/web_buzzer_host.h"
#include "utils/qr_code.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "app/klingora_app.h"
#include "platform/preferences_store.h"
#include "providers/dalli_klick_game.h"
#include "screens/game_screen.h"
#include "screens/results_screen.h"
#include "services/buzzer_communication_service.h"
#include "services/settings_service.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace audience {

// With one screen or none the window stays on screen 0 as a normal window. Otherwise a remembered
// name that still exists wins, then the first screen that is not the main window's. E.g. names {A,
// B, C}, main window on 0, nothing remembered: screen 1, fullscreen.
Placement choosePlacement(const QStringList& screenNames, int mainWindowScreen, const QString& remembered) {
    if (screenNames.size() <= 1)
        return {0, false};
    // An empty remembered name never counts as a match, even when a screen reports an empty name.
    if (const int chosen = int(screenNames.indexOf(remembered)); !remembered.isEmpty() && chosen >= 0)
        return {chosen, true};
    for (int i = 0; i < screenNames.size(); ++i) {
        if (i != mainWindowScreen)
            return {i, true};
    }
    return {0, false};
}

} // namespace audience

namespace {

const QColor kRoom{0xFF0E1330};      // the room's background: deep navy
const QColor kPanel{0xFF1C2457};     // tiles and strips on it
const QColor kSoftText{0xFFC5CAE9};  // secondary lines
const QColor kRight{0xFF2E7D32};
const QColor kWrong{0xFFC62828};

// The size is rounded to whole pixels and never falls below 1, so a tiny window never asks for a 0
// px font.
QFont pixelFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont f = theme::font(10, weight);
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    return f;
}

// Dark text on light team colours (yellow, light green), white on the others.
QColor textOn(const QColor& fill) {
    // Relative luminance with the standard weights; above 0.6 gets dark text. E.g. pure yellow
    // gives 0.2126 + 0.7152 = 0.93 and takes dark text, while pure blue gives 0.07 and takes
    // white.
    const double luminance = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    return luminance > 0.6 ? theme::kDarkText : QColor(Qt::white);
}

// The largest font from `maxPx` down to `minPx` at which `text` fits `area` when wrapped. Kept
// per text and size: measuring wrapped text is the dearest part of a frame.
QFont fittedFont(const QString& text, const QRectF& area, double maxPx, double minPx, QFont::Weight weight) {
    // One static cache shared by every call; once it holds more than 512 entries it is emptied as
    // a whole before the next insert.
    static QHash<QString, double> kept;
    // The key joins the text and every size rounded to one decimal place, so repaints at an
    // unchanged size hit the cache.
    const QString key = text + QChar(0x1F) + QString::number(area.width(), 'f', 1) + u'x'
                        + QString::number(area.height(), 'f', 1) + u'|' + QString::number(maxPx, 'f', 1) + u'|'
                        + QString::number(minPx, 'f', 1) + u'|' + QString::number(int(weight));
    if (const auto it = kept.constFind(key); it != kept.cend())
        return pixelFont(*it, weight);
    double chosen = minPx;
    // Shrinks the size by 8 % per step and keeps the first one that fits the height and the width,
    // with half a pixel of slack. E.g. maxPx 60 and minPx 40 try 60, 55.2, 50.8, 46.7 and 43.0,
    // then stop at 39.5; if none of them fits, minPx is used and the text may overflow.
    for (double px = maxPx; px > minPx; px *= 0.92) {
        const QRectF needed =
            QFontMetricsF(pixelFont(px, weight)).boundingRect(area, Qt::TextWordWrap | Qt::AlignCenter, text);
        if (needed.height() <= area.height() && needed.width() <= area.width() + 0.5) {
            chosen = px;
            break;
        }
    }
    if (kept.size() > 512)
        kept.clear();
    kept.insert(key, chosen);
    return pixelFont(chosen, weight);
}

// Position 0 gives A, 1 gives B, and so on.
QString letterOf(int position) { return QString(QChar(u'A' + position)); }

} // namespace

// ---- window --------------------------------------------------------------------------------------

AudienceWindow::AudienceWindow(KlingoraApp& app)
    : QWidget(nullptr), _app(app), _game(app.game()), _room(app.room()) {
    setObjectName(QStringLiteral("audienceWindow"));
    setWindowTitle(QStringLiteral("Pultara — Publikumsansicht"));
    setAccessibleName(QStringLiteral("Publikumsansicht"));
    setMinimumSize(480, 270);
    resize(1280, 720);
    // paintEvent fills the whole rectangle first, so Qt need not clear the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _logo = QPixmap(QStringLiteral(":/assets/images/logo.png"));
    // The single-shot timer delays a repaint by kFollowMs and merges the changes that arrive
    // meanwhile.
    _repaint.setSingleShot(true);
    _repaint.setInterval(kFollowMs);
    connect(&_repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&_game, &GameProvider::changed, this, &AudienceWindow::_changed);
    connect(&_room, &RoomView::changed, this, &AudienceWindow::_changed);
    connect(&app.webBuzzers(), &WebBuzzerHost::changed, this, &AudienceWindow::_changed);
    // Keep-alives change the link often; only the lobby shows what they change (the teams).
    connect(&app.buzzerLink(), &BuzzerCommunicationService::changed, this, [this] {
        if (_room.stage() == RoomView::Stage::lobby && isVisible() && !_repaint.isActive())
            _repaint.start();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &AudienceWindow::_onScreenRemoved);
    // Picks up the state as it is at construction: the reveal game, the summary and the first
    // repaint.
    _changed();
}

AudienceWindow::~AudienceWindow() = default;

RoomView::Stage AudienceWindow::stage() const { return _room.stage(); }

void AudienceWindow::present() {
    // An open window is only brought to the front; its placement stays as it is.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    QStringList names;
    for (QScreen* s : screens)
        names << s->name();
    QWidget* main = _app.window();
    // indexOf gives -1 when the main window's screen is not listed, and choosePlacement then
    // treats every screen as one other than the main window's.
    const int mainScreen = main ? int(screens.indexOf(main->screen())) : 0;
    const QString remembered = _app.preferences().getString(audience::kScreenKey).value_or(QString());
    const audience::Placement where = audience::choosePlacement(names, mainScreen, remembered);
    // value() falls back to the primary screen when the chosen index is out of range, e.g. for an
    // empty screen list.
    placeOn(screens.value(where.screen, QGuiApplication::primaryScreen()), where.fullScreen);
}

void AudienceWindow::placeOn(QScreen* screen, bool fullScreen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A window is moved between screens in its normal state; fullscreen is set again there.
    if (isFullScreen())
        showNormal();
    const QRect area = screen->availableGeometry();
    if (windowHandle())
        windowHandle()->setScreen(screen);
    if (fullScreen) {
        // The current size, clipped to the available area, is centred on the target screen, so the
        // window lies there before it goes fullscreen.
        const QSize size = this->size().boundedTo(area.size());
        setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    } else {
        // As a window beside the game master's: half the screen, in its lower right corner,
        // so the panel stays in view.
        const QSize size = QSize(area.width() / 2, area.height() / 2).expandedTo(minimumSize()).boundedTo(area.size());
        setGeometry(QRect(area.bottomRight() - QPoint(size.width() + 16, size.height() + 16), size));
    }
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
    raise();
    // The screen is remembered only with several screens attached, so a session with one screen
    // does not overwrite an earlier choice.
    if (QGuiApplication::screens().size() > 1)
        _app.preferences().setString(audience::kScreenKey, screen->name());
}

void AudienceWindow::toggleFullScreen() {
    // A hidden window is presented, with its usual placement, rather than toggled.
    if (!isVisible()) {
        present();
        return;
    }
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void AudienceWindow::_onScreenRemoved(QScreen* screen) {
    // An unplugged projector: the window comes back to the main screen as a normal window
    // instead of living on a screen nobody sees.
    if (!isVisible() || (windowHandle() && windowHandle()->screen() != screen))
        return;
    // The main window's screen is the target, unless that is the one going away; then the primary
    // screen is used.
    QScreen* home = _app.window() && _app.window()->screen() != screen ? _app.window()->screen()
                                                                       : QGuiApplication::primaryScreen();
    if (isFullScreen())
        showNormal();
    if (windowHandle())
        windowHandle()->setScreen(home);
    const QRect area = home->availableGeometry();
    // 1280×720 at most, limited to 80 % of the target's available area, and centred.
    const QSize size = QSize(1280, 720).boundedTo(area.size() * 0.8);
    setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void AudienceWindow::keyPressEvent(QKeyEvent* event) {
    // Escape only leaves fullscreen; every other key, and Escape in a normal window, goes to the
    // base class.
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        showNormal();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AudienceWindow::_followReveal() {
    // An unchanged game keeps its subscription. A new one replaces the old, so only the current
    // game's changes reach _changed.
    if (_reveal == _room.reveal())
        return;
    disconnect(_revealSubscription);
    _reveal = _room.reveal();
    if (_reveal)
        _revealSubscription = connect(_reveal.data(), &DalliKlickGame::changed, this, &AudienceWindow::_changed);
}

void AudienceWindow::_changed() {
    // The reveal game is followed first, so the summary below already reads the new game.
    _followReveal();
    _announce();
    // The game master's window paints first; the room follows a frame later, so a large
    // projector picture never delays the panel the game master judges on.
    if (isVisible() && !_repaint.isActive())
        _repaint.start();
}

// ---- what a screen reader hears ------------------------------------------------------------------

void AudienceWindow::_announce() {
    // The summary lines depend on the stage and are joined by " · ". The banner text and the
    // countdown come last, and the result becomes the window's accessible description.
    Banner banner;
    QStringList lines;
    switch (_room.stage()) {
    case RoomView::Stage::quiz:
        if (const Question* q = _game.currentQuestion())
            lines << QStringLiteral("Frage ") + _game.questionCountText() + QStringLiteral(": ") + q->questionText;
        banner = _quizBanner();
        break;
    case RoomView::Stage::reveal:
        if (_reveal)
            lines << QStringLiteral("Bilderquiz: ") + _reveal->catalog().name;
        banner = _revealBanner();
        break;
    case RoomView::Stage::results:
        lines << QStringLiteral("Spielende");
        // Only the top three places are spoken, e.g. "1. Team A: 5 Pkt".
        for (int i = 0; i < std::min<qsizetype>(3, _room.ranking().size()); ++i)
            lines << QStringLiteral("%1. %2: %3 Pkt").arg(i + 1).arg(_room.ranking()[i].name).arg(_room.ranking()[i].points);
        break;
    case RoomView::Stage::lobby:
        lines << QStringLiteral("Gleich geht's los!");
        if (const WebBuzzerServer* phones = _app.webBuzzers().server())
            lines << QStringLiteral("Mit dem Handy mitspielen: ") + phones->pageUrl().toString() + QStringLiteral(", PIN ")
                         + phones->pin();
        break;
    case RoomView::Stage::idle:
        break;
    }
    if (!banner.text.isEmpty())
        lines << banner.text;
    if (banner.countdown > 0)
        lines << QStringLiteral("noch %1 s").arg(banner.countdown);
    _summary = lines.join(QStringLiteral(" · "));
    setAccessibleDescription(_summary);
    // The buzz, the verdict and the last three seconds come without a click: announced.
    const bool newBanner = banner.text != _spokenBanner && !banner.text.isEmpty();
    // A countdown of 5 or 4 stays silent; 3, 2 and 1 each raise an alert because the value changes
    // each time.
    const bool lastSeconds =
        banner.countdown != _spokenCountdown && banner.countdown > 0 && banner.countdown <= 3;
    // Empty banners are stored as well, so the same banner coming back after a gap raises an alert
    // again.
    _spokenBanner = banner.text;
    _spokenCountdown = banner.countdown;
    if (newBanner || lastSeconds) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

// ---- painting -------------------------------------------------------------------------------------

void AudienceWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The whole window is filled first, which the opaque-paint attribute set in the constructor
    // relies on.
    p.fillRect(rect(), kRoom);
    switch (_room.stage()) {
    case RoomView::Stage::quiz:
        _paintQuiz(p);
        break;
    case RoomView::Stage::reveal:
        _paintReveal(p);
        break;
    case RoomView::Stage::results:
        _paintResults(p);
        break;
    case RoomView::Stage::lobby:
        _paintLobby(p);
        break;
    case RoomView::Stage::idle:
        _paintLogoCentred(p, QRectF(rect()));
        break;
    }
}

void AudienceWindow::_paintLogoCentred(QPainter& p, QRectF area) const {
    if (_logo.isNull())
        return;
    // The height is 22 % of the area's height, capped so the width stays within 60 % of the area's
    // width. E.g. a 1000×600 area and a 400×200 logo give min(132, 300) = 132 high and 264 wide.
    const double h = std::min(area.height() * 0.22, area.width() * 0.6 * _logo.height() / _logo.width());
    const double w = h * _logo.width() / _logo.height();
    p.drawPixmap(QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h), _logo, QRectF(_logo.rect()));
}

void AudienceWindow::_paintHeader(QPainter& p, const QString& left, const QString& right) const {
    const double u = _u();
    const double m = 3 * u;
    double x = m;
    if (!_logo.isNull()) {
        const double h = 6 * u;
        const double w = h * _logo.width() / _logo.height();
        p.drawPixmap(QRectF(x, m, w, h), _logo, QRectF(_logo.rect()));
        x += w + 2 * u;
    }
    QFont rightFont = pixelFont(3.4 * u, QFont::Bold);
    // The right text is measured first, plus one pixel so it is not clipped; an empty text takes
    // no width.
    const double rightWidth = right.isEmpty() ? 0 : QFontMetricsF(rightFont).horizontalAdvance(right) + 1;
    p.setFont(rightFont);
    p.setPen(theme::kAccent);
    p.drawText(QRectF(width() - m - rightWidth, m, rightWidth, 6 * u), Qt::AlignVCenter | Qt::AlignRight, right);
    const QFont leftFont = pixelFont(3.0 * u, QFont::Medium);
    p.setFont(leftFont);
    p.setPen(kSoftText);
    // The left text gets whatever width remains beside the logo and the right text, and is elided
    // to fit it.
    const double room = width() - m - rightWidth - 2 * u - x;
    p.drawText(QRectF(x, m, room, 6 * u), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(leftFont).elidedText(left, Qt::ElideRight, room));
}

void AudienceWindow::_paintBanner(QPainter& p, const QRectF& area, const Banner& banner) const {
    const double u = _u();
    p.setPen(Qt::NoPen);
    p.setBrush(banner.fill);
    p.drawRoundedRect(area, 1.5 * u, 1.5 * u);
    // With a countdown, a round badge 80 % of the banner's height takes the right end, and the
    // text area shrinks to leave room for it.
    const double badge = banner.countdown > 0 ? area.height() * 0.8 : 0;
    const QColor ink = textOn(banner.fill);
    p.setPen(ink);
    const QRectF textArea = area.adjusted(3 * u, 0, -(badge > 0 ? badge + 4 * u : 3 * u), 0);
    // The font is fitted between 55 % and 30 % of the banner's height, then the text is still
    // elided in case even the smallest size is too wide.
    const QFont font = fittedFont(banner.text, textArea, area.height() * 0.55, area.height() * 0.3, QFont::Bold);
    p.setFont(font);
    p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(banner.text, Qt::ElideRight, textArea.width()));
    if (banner.countdown > 0) {
        const QRectF circle(area.right() - 2 * u - badge, area.center().y() - badge / 2, badge, badge);
        p.setPen(QPen(ink, std::max(2.0, 0.4 * u)));
        // The badge turns red at two seconds or less.
        p.setBrush(banner.countdown <= 2 ? kWrong : banner.fill.darker(130));
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.setFont(pixelFont(badge * 0.55, QFont::Bold));
        p.drawText(circle, Qt::AlignCenter, QString::number(banner.countdown));
    }
}

AudienceWindow::Banner AudienceWindow::_quizBanner() const {
    const BuzzerPtr& team = _game.activeBuzzer;
    // No banner without an answering team, or while the answer state is none.
    if (_game.answerState == BuzzerAnswerState::none || !team)
        return {};
    switch (_game.answerState) {
    case BuzzerAnswerState::pressed: {
        // The countdown is shown only when the answer timer is enabled in the settings and some
        // seconds are left; otherwise it is 0 and no badge is drawn.
        const int countdown = _app.settings().answerTimerEnabled && _game.remainingSeconds > 0 ? _game.remainingSeconds : 0;
        return {team->name + QStringLiteral(" hat gedrückt!"), theme::argb(team->color), countdown};
    }
    case BuzzerAnswerState::correct:
        return {QStringLiteral("Richtig!  +1 Punkt  (") + team->name + u')', kRight, 0};
    case BuzzerAnswerState::wrong:
        return {QStringLiteral("Falsch!  (") + team->name + u')', kWrong, 0};
    case BuzzerAnswerState::none:
        break;
    }
    return {};
}

AudienceWindow::Banner AudienceWindow::_revealBanner() const {
    if (!_reveal)
        return {};
    const DalliKlickGame& g = *_reveal;
    // Once the image is resolved, the verdict is read from the feedback text: a check mark means
    // right, and "-1" adds the penalty to a wrong answer.
    if (!g._feedback.isEmpty() && g._resolved) {
        const bool right = g._feedback.contains(QStringLiteral("✅"));
        const QString who = g._pressedName.isEmpty() ? QString() : QStringLiteral("  (") + g._pressedName + u')';
        if (right)
            return {QStringLiteral("Richtig!  +1 Punkt") + who, kRight, 0};
        const bool penalty = g._feedback.contains(QStringLiteral("-1"));
        return {QStringLiteral("Falsch!") + (penalty ? QStringLiteral("  -1 Punkt") : QString()) + who, kWrong, 0};
    }
    // While a team has buzzed, its colour is used when a buzzer of that name exists, otherwise the
    // primary colour.
    if (g._buzzed && !g._pressedName.isEmpty()) {
        QColor colour = theme::kPrimary;
        if (const BuzzerPtr b = g.buzzerNamed(g._pressedName))
            colour = theme::argb(b->color);
        const int countdown = !g._resolved && g._answerSecondsLeft > 0 ? g._answerSecondsLeft : 0;
        return {g._pressedName + QStringLiteral(" hat gedrückt!"), colour, countdown};
    }
    return {};
}

void AudienceWindow::_paintStandings(QPainter& p, const QRectF& area, const QList<RoomView::Standing>& teams,
                                     const QString& highlighted) const {
    if (teams.isEmpty())
        return;
    // The leading teams, as many as read from the back of the room; the answering team keeps
    // its place in the strip even when it is further down.
    constexpr int kShown = 8;
    // At most eight chips are shown. When the highlighted team is not among the first eight, it
    // replaces the eighth, so the answering team stays in view.
    QList<RoomView::Standing> shown = teams.mid(0, kShown);
    if (teams.size() > kShown && !highlighted.isEmpty()
        && std::none_of(shown.begin(), shown.end(), [&](const RoomView::Standing& t) { return t.name == highlighted; })) {
        const auto it = std::find_if(teams.begin(), teams.end(), [&](const RoomView::Standing& t) { return t.name == highlighted; });
        if (it != teams.end())
            shown.last() = *it;
    }
    const double u = _u();
    const double gap = 1.2 * u;
    const int count = int(shown.size());
    // Each chip is at most 28 units wide and shares the width evenly with the others, and the
    // whole row is centred.
    const double chipWidth = std::min(28 * u, (area.width() - gap * (count - 1)) / count);
    const double total = chipWidth * count + gap * (count - 1);
    double x = area.center().x() - total / 2;
    const QFont nameFont = pixelFont(std::min(2.8 * u, area.height() * 0.42), QFont::Medium);
    const QFont pointsFont = pixelFont(std::min(3.4 * u, area.height() * 0.5), QFont::Bold);
    for (const RoomView::Standing& team : std::as_const(shown)) {
        const QRectF chip(x, area.top(), chipWidth, area.height());
        const bool active = !highlighted.isEmpty() && team.name == highlighted;
        // The highlighted team's chip gets an outline and a tinted fill in its own colour.
        p.setPen(active ? QPen(team.color, std::max(2.0, 0.5 * u)) : Qt::NoPen);
        p.setBrush(active ? theme::withAlpha(team.color, 0.30) : kPanel);
        p.drawRoundedRect(chip, area.height() / 2, area.height() / 2);
        const double dot = area.height() * 0.42;
        p.setPen(Qt::NoPen);
        p.setBrush(team.color);
        p.drawEllipse(QRectF(chip.left() + area.height() * 0.3, chip.center().y() - dot / 2, dot, dot));
        const QString points = QString::number(team.points);
        const double pointsWidth = QFontMetricsF(pointsFont).horizontalAdvance(points) + u;
        p.setFont(pointsFont);
        p.setPen(theme::kAccent);
        p.drawText(QRectF(chip.right() - pointsWidth - area.height() * 0.35, chip.top(), pointsWidth, chip.height()),
                   Qt::AlignVCenter | Qt::AlignRight, points);
        const double nameLeft = chip.left() + area.height() * 0.3 + dot + u;
        const double nameWidth = chip.right() - pointsWidth - area.height() * 0.35 - u - nameLeft;
        p.setFont(nameFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(nameLeft, chip.top(), nameWidth, chip.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(nameFont).elidedText(team.name, Qt::ElideRight, nameWidth));
        x += chipWidth + gap;
    }
}

QList<RoomView::Standing> AudienceWindow::_quizStandings() const {
    QList<BuzzerPtr> teams = _game.buzzers();
    // A stable sort by points, so teams with equal points keep the order buzzers() gives them.
    std::stable_sort(teams.begin(), teams.end(), [](const BuzzerPtr& a, const BuzzerPtr& b) { return a->points > b->points; });
    QList<RoomView::Standing> out;
    for (const BuzzerPtr& b : teams)
        out << RoomView::Standing{b->name, theme::argb(b->color), b->points, {}};
    return out;
}

QList<RoomView::Standing> AudienceWindow::_revealStandings() const {
    QList<RoomView::Standing> out;
    if (!_reveal)
        return out;
    for (const BuzzerPtr& b : _reveal->sortedBuzzers())
        out << RoomView::Standing{b->name, theme::argb(b->color), _reveal->scoreOf(b->name), {}};
    return out;
}

void AudienceWindow::_paintImage(QPainter& p, const QRectF& area, const QString& path) {
    // The image is loaded again only when the path changes, and the scaled pixmap is cleared then.
    if (path != _imagePath) {
        _imagePath = path;
        _image = QImage(path);
        _fitted = QPixmap();
    }
    // A missing image, or an area under 2 px in either direction, draws nothing.
    if (_image.isNull() || area.width() < 2 || area.height() < 2)
        return;
    // The scaled pixmap is rebuilt only when the target size changes. E.g. a 4000×3000 image in an
    // 800×800 area becomes 800×600.
    const QSize target = _image.size().scaled(area.size().toSize(), Qt::KeepAspectRatio);
    if (_fitted.size() != target)
        _fitted = QPixmap::fromImage(_image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    const QRectF placed(area.center().x() - _fitted.width() / 2.0, area.center().y() - _fitted.height() / 2.0,
                        _fitted.width(), _fitted.height());
    // The picture is centred in the area and clipped to rounded corners; save and restore keep the
    // clip off what is drawn later.
    QPainterPath clip;
    clip.addRoundedRect(placed, _u(), _u());
    p.save();
    p.setClipPath(clip);
    p.drawPixmap(placed.topLeft(), _fitted);
    p.restore();
}

void AudienceWindow::_paintLobby(QPainter& p) const {
    const double u = _u();
    _paintLogoCentred(p, QRectF(0, 8 * u, width(), 30 * u));
    // Phones join from the big screen: the buzzer page's QR code and the PIN, top right.
    if (const WebBuzzerServer* phones = _app.webBuzzers().server()) {
        const QString url = phones->pageUrl().toString();
        // The QR image is regenerated only when the page URL changes.
        if (url != _qrUrl) {
            _qrUrl = url;
            _qr = qrCodeImage(url, 8);
        }
        const double side = 24 * u;
        const QRectF box(width() - side - 3 * u, 3 * u, side, side);
        p.drawImage(box, _qr);
        p.setPen(Qt::white);
        p.setFont(pixelFont(2.6 * u, QFont::Medium));
        p.drawText(QRectF(box.left() - 6 * u, box.bottom() + 0.8 * u, side + 9 * u, 3.5 * u), Qt::AlignCenter,
                   QStringLiteral("Mit dem Handy mitspielen"));
        p.setPen(theme::kAccent);
        p.setFont(pixelFont(3.8 * u, QFont::Bold));
        p.drawText(QRectF(box.left() - 6 * u, box.bottom() + 4.3 * u, side + 9 * u, 5 * u), Qt::AlignCenter,
                   QStringLiteral("PIN ") + phones->pin());
    }
    p.setPen(Qt::white);
    p.setFont(pixelFont(7 * u, QFont::Bold));
    p.drawText(QRectF(0, 40 * u, width(), 10 * u), Qt::AlignCenter, QStringLiteral("Gleich geht's los!"));
    const QList<BuzzerPtr> teams = _app.buzzerLink().buzzers;
    p.setPen(kSoftText);
    p.setFont(pixelFont(3.4 * u));
    // The line reads "Noch keine Teams angemeldet" for none, uses the singular for one, and gives
    // the count for more.
    const QString count = teams.isEmpty() ? QStringLiteral("Noch keine Teams angemeldet")
                          : teams.size() == 1 ? QStringLiteral("1 Team ist dabei")
                                              : QStringLiteral("%1 Teams sind dabei").arg(teams.size());
    p.drawText(QRectF(0, 51 * u, width(), 6 * u), Qt::AlignCenter, count);
    // The teams as coloured name chips, in rows centred under each other.
    const QFont font = pixelFont(3.6 * u, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double chipH = 7 * u;
    const double gap = 1.5 * u;
    QList<QList<QPair<BuzzerPtr, double>>> rows(1);
    double rowWidth = 0;
    const double maxRow = width() - 8 * u;
    for (const BuzzerPtr& b : teams) {
        // A name chip is as wide as its name plus room for the dot and padding, but never wider
        // than one row.
        const double w = std::min(maxRow, metrics.horizontalAdvance(b->name) + chipH + 3 * u);
        // A new row starts only when the current one already holds a chip and the next would
        // overflow, so every row holds at least one chip.
        if (!rows.last().isEmpty() && rowWidth + gap + w > maxRow) {
            rows.append(QList<QPair<BuzzerPtr, double>>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : gap) + w;
        rows.last().append({b, w});
    }
    double y = 60 * u;
    p.setFont(font);
    for (const auto& row : rows) {
        // Rows that would reach the bottom margin are left out, along with all rows after them.
        if (y + chipH > height() - 2 * u)
            break;
        // Starting at minus one gap makes n chips add up to n widths and n - 1 gaps, which centres
        // the row exactly.
        double total = -gap;
        for (const auto& item : row)
            total += item.second + gap;
        double x = (width() - total) / 2;
        for (const auto& [team, w] : row) {
            const QColor colour = theme::argb(team->color);
            p.setPen(Qt::NoPen);
            p.setBrush(kPanel);
            p.drawRoundedRect(QRectF(x, y, w, chipH), chipH / 2, chipH / 2);
            p.setBrush(colour);
            p.drawEllipse(QRectF(x + chipH * 0.25, y + chipH * 0.25, chipH * 0.5, chipH * 0.5));
            p.setPen(Qt::white);
            const QRectF text(x + chipH * 0.9, y, w - chipH * 0.9 - 1.5 * u, chipH);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(team->name, Qt::ElideRight, text.width()));
            x += w + gap;
        }
        y += chipH + gap;
    }
}

void AudienceWindow::_paintQuiz(QPainter& p) {
    const double u = _u();
    const double m = 3 * u;
    const Question* q = _game.currentQuestion();
    _paintHeader(p, _game.catalogName, q ? QStringLiteral("Frage ") + _game.questionCountText() : QString());
    // The layout shrinks from both ends. The header and the standings strip come first, then the
    // banner, the buzz order and the explanation; the question goes next, and the image and the
    // answers take what is left.
    double top = m + 8 * u;
    double bottom = height() - m;

    // Standings along the bottom, the answering team outlined.
    const QRectF strip(m, bottom - 7 * u, width() - 2 * m, 7 * u);
    _paintStandings(p, strip, _quizStandings(),
                    _game.answerState == BuzzerAnswerState::pressed && _game.activeBuzzer ? _game.activeBuzzer->name : QString());
    bottom = strip.top() - 2 * u;

    const Banner banner = _quizBanner();
    if (!banner.text.isEmpty()) {
        _paintBanner(p, QRectF(m, top, width() - 2 * m, 10 * u), banner);
        top += 11 * u;
        // After the verdict: who was second, and by how much.
        const QString order = _game.answerState != BuzzerAnswerState::pressed ? _game.buzzOrderText() : QString();
        if (!order.isEmpty()) {
            const QFont font = pixelFont(2.6 * u);
            p.setFont(font);
            p.setPen(kSoftText);
            p.drawText(QRectF(m, top, width() - 2 * m, 4 * u), Qt::AlignCenter,
                       QFontMetricsF(font).elidedText(order, Qt::ElideRight, width() - 2 * m));
            top += 4.5 * u;
        }
    }
    if (!q) {
        _paintLogoCentred(p, QRectF(0, top, width(), bottom - top));
        // With no current question the logo fills the space, and the recorded question font size
        // drops to 0.
        _questionPixelSize = 0;
        return;
    }

    // The explanation, once the right answer is on view.
    const QString explanation = q->explanation.value_or(QString()).trimmed();
    // The explanation shows only when the room may see the solution and the text is not blank
    // after trimming; it takes a 12-unit box above the standings.
    if (_room.solutionVisible() && !explanation.isEmpty()) {
        const QRectF box(m, bottom - 12 * u, width() - 2 * m, 12 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(kPanel);
        p.drawRoundedRect(box, 1.5 * u, 1.5 * u);
        p.setPen(theme::kAccent);
        p.setFont(theme::iconFont(int(5 * u)));
        p.drawText(QRectF(box.left() + 1.5 * u, box.top(), 6 * u, box.height()), Qt::AlignCenter, theme::icon::lightbulb);
        const QRectF text = box.adjusted(8.5 * u, u, -2 * u, -u);
        p.setFont(fittedFont(explanation, text, 3.2 * u, 2.2 * u, QFont::Normal));
        p.setPen(Qt::white);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, explanation);
        bottom = box.top() - 2 * u;
    }

    // The question, as large as it fits in up to a third of the space (never under 4 %).
    const QRectF questionArea(m, top, width() - 2 * m, std::max(10 * u, (bottom - top) * 0.34));
    const QFont questionFont = fittedFont(q->questionText, questionArea, 6 * u, 4 * u, QFont::Bold);
    _questionPixelSize = questionFont.pixelSize();
    p.setFont(questionFont);
    p.setPen(Qt::white);
    const QRectF used = QFontMetricsF(questionFont).boundingRect(questionArea, Qt::TextWordWrap | Qt::AlignCenter, q->questionText);
    p.drawText(questionArea, Qt::TextWordWrap | Qt::AlignCenter, q->questionText);
    // The content below starts under the text actually drawn, so a one-line question leaves its
    // unused space to the answers.
    top = std::min(questionArea.bottom(), used.bottom()) + 2.5 * u;

    const QString imagePath = q->imagePath.value_or(QString());
    const bool hasImage = !imagePath.isEmpty() && QFileInfo::exists(imagePath);
    const bool showAnswers = _room.answersVisible() && !_game.shuffledAnswers.isEmpty();
    QRectF answersArea(m, top, width() - 2 * m, bottom - top);
    // With answers on view, the image takes the left 42 % and the answers move to its right;
    // without them the image takes the whole area.
    if (hasImage) {
        QRectF imageArea = answersArea;
        if (showAnswers) {
            imageArea.setWidth(answersArea.width() * 0.42);
            answersArea.setLeft(imageArea.right() + 2 * u);
        }
        _paintImage(p, imageArea, imagePath);
    }
    if (!showAnswers)
        return;

    const int count = int(_game.shuffledAnswers.size());
    // Two columns only without an image and with more than two answers. E.g. 4 answers give 2×2,
    // and 3 answers give two rows with one tile on the second.
    const int columns = !hasImage && count > 2 ? 2 : 1;
    const int rows = (count + columns - 1) / columns;
    const double gap = 1.5 * u;
    // Tiles are at most 12 units high, and the block of tiles is centred vertically in its area.
    const double tileH = std::min(12 * u, (answersArea.height() - gap * (rows - 1)) / rows);
    const double tileW = (answersArea.width() - gap * (columns - 1)) / columns;
    const double blockH = tileH * rows + gap * (rows - 1);
    const double y0 = answersArea.top() + std::max(0.0, (answersArea.height() - blockH) / 2);
    const QList<RoomView::Mark>& marks = _room.marks();
    for (int i = 0; i < count; ++i) {
        // Marks are used only when their count equals the number of answers; otherwise every tile
        // is drawn unmarked.
        const RoomView::Mark mark = marks.size() == count ? marks[i] : RoomView::Mark::none;
        const QRectF tile(answersArea.left() + (i % columns) * (tileW + gap), y0 + (i / columns) * (tileH + gap), tileW, tileH);
        QColor fill = kPanel;
        QColor ink = Qt::white;
        QString sign;
        switch (mark) {
        case RoomView::Mark::right:
            fill = kRight;
            sign = theme::icon::checkCircle;
            break;
        case RoomView::Mark::wrong:
            fill = kWrong;
            sign = theme::icon::cancel;
            break;
        case RoomView::Mark::dimmed:
            fill = kPanel.darker(140);
            ink = QColor(0xFF7986CB);
            sign = theme::icon::cancel;
            break;
        case RoomView::Mark::none:
            break;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(tile, 1.5 * u, 1.5 * u);
        const double badge = std::min(tileH * 0.7, 8 * u);
        const QRectF letter(tile.left() + 1.5 * u, tile.center().y() - badge / 2, badge, badge);
        // An unmarked tile gets an accent-coloured letter badge; a judged tile gets a translucent
        // white one.
        p.setBrush(mark == RoomView::Mark::none ? theme::kAccent : theme::withAlpha(Qt::white, 0.25));
        p.drawEllipse(letter);
        p.setPen(mark == RoomView::Mark::none ? theme::kDarkText : ink);
        p.setFont(pixelFont(badge * 0.55, QFont::Bold));
        p.drawText(letter, Qt::AlignCenter, letterOf(i));
        const double signW = sign.isEmpty() ? 0 : badge + 1.5 * u;
        if (!sign.isEmpty()) {
            p.setPen(ink);
            p.setFont(theme::iconFont(int(badge * 0.9)));
            p.drawText(QRectF(tile.right() - signW, tile.top(), badge, tile.height()), Qt::AlignCenter, sign);
        }
        // The answer text sits between the letter badge and the verdict sign, with its font fitted
        // per tile.
        const QRectF text(letter.right() + 1.5 * u, tile.top() + 0.5 * u, tile.right() - signW - letter.right() - 3 * u,
                          tile.height() - u);
        const QString answer = _game.shuffledAnswers[i].text;
        p.setFont(fittedFont(answer, text, std::min(4.2 * u, tileH * 0.45), 2.4 * u, QFont::Medium));
        p.setPen(ink);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, answer);
    }
}

void AudienceWindow::_paintReveal(QPainter& p) {
    if (!_reveal)
        return;
    const DalliKlickGame& g = *_reveal;
    const double u = _u();
    const double m = 3 * u;
    _paintHeader(p, QStringLiteral("Bilderquiz: ") + g.catalog().name,
                 QStringLiteral("Bild %1 / %2").arg(g._currentIndex + 1).arg(g.imageCount()));
    double top = m + 8 * u;
    const QRectF strip(m, height() - m - 7 * u, width() - 2 * m, 7 * u);
    _paintStandings(p, strip, _revealStandings(), g._buzzed ? g._pressedName : QString());
    const double bottom = strip.top() - 2 * u;
    const Banner banner = _revealBanner();
    if (!banner.text.isEmpty()) {
        _paintBanner(p, QRectF(m, top, width() - 2 * m, 9 * u), banner);
        top += 10.5 * u;
    }
    // The picture box in the game's proportions, its 8 × 6 tiles over the whole box.
    const QRectF area(m, top, width() - 2 * m, bottom - top);
    // The box keeps the kColumns to kRows proportion. It fills the width unless that makes it too
    // high, in which case it fills the height; it is centred horizontally and sits at the top.
    const double ratio = double(DalliKlickGame::kColumns) / DalliKlickGame::kRows;
    QSizeF boxSize(area.width(), area.width() / ratio);
    if (boxSize.height() > area.height())
        boxSize = QSizeF(area.height() * ratio, area.height());
    const QRectF box(area.center().x() - boxSize.width() / 2, area.top(), boxSize.width(), boxSize.height());
    QPainterPath clip;
    clip.addRoundedRect(box, 1.2 * u, 1.2 * u);
    p.save();
    p.setClipPath(clip);
    p.fillRect(box, Qt::black);
    const DalliKlickImage* image = g.currentImage();
    if (image)
        _paintImage(p, box, image->imagePath);
    // Antialiasing is off, and the tile edges are floored and ceiled to whole pixels, so
    // neighbouring tiles meet without gaps or seams.
    p.setRenderHint(QPainter::Antialiasing, false);
    const double cw = box.width() / DalliKlickGame::kColumns;
    const double ch = box.height() / DalliKlickGame::kRows;
    for (int i = 0; i < DalliKlickGame::kTiles; ++i) {
        // A set entry is painted over in the primary colour; a cleared one lets the picture
        // through.
        if (!g._tiles[size_t(i)])
            continue;
        const int c = i % DalliKlickGame::kColumns;
        const int r = i / DalliKlickGame::kColumns;
        const QRect pixels(QPoint(int(std::floor(box.left() + c * cw)), int(std::floor(box.top() + r * ch))),
                           QPoint(int(std::ceil(box.left() + (c + 1) * cw)) - 1, int(std::ceil(box.top() + (r + 1) * ch)) - 1));
        p.fillRect(pixels, theme::kPrimary);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // Hint and solution lie over the lower part of the picture.
    double overlayBottom = box.bottom();
    // Once the image is resolved, a green panel with the solution covers the bottom of the box.
    if (g._resolved && image) {
        const QRectF panel(box.left(), overlayBottom - 11 * u, box.width(), 11 * u);
        p.fillRect(panel, theme::withAlpha(kRight, 0.92));
        p.setPen(Qt::white);
        const QString text = QStringLiteral("Lösung: ") + image->answer;
        p.setFont(fittedFont(text, panel.adjusted(2 * u, 0, -2 * u, 0), 5.5 * u, 3 * u, QFont::Bold));
        p.drawText(panel.adjusted(2 * u, 0, -2 * u, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
        overlayBottom = panel.top();
    }
    // The hint shows only while the image is unresolved, its hint is not blank after trimming, and
    // the game has set it to show.
    if (g._hintShown && image && image->hint && !image->hint->trimmed().isEmpty() && !g._resolved) {
        const QRectF panel(box.left(), overlayBottom - 8 * u, box.width(), 8 * u);
        p.fillRect(panel, theme::withAlpha(Qt::black, 0.75));
        p.setPen(theme::kAccent);
        const QString text = QStringLiteral("Tipp: ") + image->hint->trimmed();
        p.setFont(fittedFont(text, panel.adjusted(2 * u, 0, -2 * u, 0), 3.8 * u, 2.4 * u, QFont::Bold));
        p.drawText(panel.adjusted(2 * u, 0, -2 * u, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    p.restore();
}

void AudienceWindow::_paintResults(QPainter& p) const {
    const double u = _u();
    const double m = 3 * u;
    _paintHeader(p, QString(), QString());
    // "Spielende" under a gold trophy, the subtitle beneath.
    p.setPen(theme::kAccent);
    p.setFont(theme::iconFont(int(8 * u)));
    const QFont title = pixelFont(7 * u, QFont::Bold);
    const QString titleText = QStringLiteral("Spielende");
    const double titleW = QFontMetricsF(title).horizontalAdvance(titleText);
    const double iconW = 9 * u;
    const double x0 = (width() - titleW - iconW) / 2;
    p.drawText(QRectF(x0, m + 7 * u, iconW, 10 * u), Qt::AlignCenter, theme::icon::trophy);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(x0 + iconW, m + 7 * u, titleW + 2, 10 * u), Qt::AlignVCenter | Qt::AlignLeft, titleText);
    p.setFont(pixelFont(3.2 * u));
    p.setPen(kSoftText);
    p.drawText(QRectF(m, m + 17 * u, width() - 2 * m, 5 * u), Qt::AlignCenter, _room.resultsSubtitle());

    // The podium: second, first, third from left to right, the first highest.
    const QList<RoomView::Standing>& ranking = _room.ranking();
    const int podium = int(std::min<qsizetype>(3, ranking.size()));
    // With more than three teams, the podium is raised 20 units to leave room for the strip with
    // the other places.
    const double rest = ranking.size() > 3 ? 20 * u : 0;
    const double base = height() - m - rest;
    const double columnW = std::min(26 * u, (width() - 2 * m) / 3.4);
    // Places 1, 2 and 3 get 30, 22 and 16 units of height, and slot puts the winner in the middle
    // column, second on the left and third on the right.
    const double heights[3] = {30 * u, 22 * u, 16 * u};
    const int slot[3] = {1, 0, 2}; // place i stands in column slot[i]
    // Three columns with 2-unit gaps, centred in the window.
    const double left = (width() - 3 * columnW - 2 * 2 * u) / 2;
    for (int place = 0; place < podium; ++place) {
        const RoomView::Standing& team = ranking[place];
        const double x = left + slot[place] * (columnW + 2 * u);
        const QRectF block(x, base - heights[place], columnW, heights[place]);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withAlpha(team.color, 0.85));
        p.drawRoundedRect(block.adjusted(0, 0, 0, u), u, u);
        p.setPen(textOn(team.color));
        p.setFont(pixelFont(std::min(9 * u, heights[place] * 0.45), QFont::Bold));
        p.drawText(block.adjusted(0, 0, 0, -heights[place] * 0.35), Qt::AlignCenter, QString::number(place + 1));
        p.setFont(pixelFont(3.0 * u, QFont::Bold));
        p.drawText(block.adjusted(0, heights[place] * 0.55, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("%1 Pkt").arg(team.points));
        // Medal, name and the fastest reaction above the block.
        const QPixmap medal = BuzzInBanner::emojiPicture(standings::rankSign(place), pixelFont(7 * u), devicePixelRatioF());
        const QSizeF medalSize = QSizeF(medal.size()) / medal.devicePixelRatioF();
        p.drawPixmap(QPointF(block.center().x() - medalSize.width() / 2, block.top() - 14 * u - medalSize.height() / 2), medal);
        const QFont nameFont = pixelFont(3.8 * u, QFont::Bold);
        p.setFont(nameFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(x - 2 * u, block.top() - 9.5 * u, columnW + 4 * u, 5 * u), Qt::AlignCenter,
                   QFontMetricsF(nameFont).elidedText(team.name, Qt::ElideRight, columnW + 4 * u));
        if (!team.detail.isEmpty()) {
            p.setFont(pixelFont(2.2 * u));
            p.setPen(kSoftText);
            p.drawText(QRectF(x - 2 * u, block.top() - 4.5 * u, columnW + 4 * u, 3.5 * u), Qt::AlignCenter, team.detail);
        }
    }
    // The rest of the ranking in a strip of chips below.
    if (ranking.size() > 3) {
        QList<RoomView::Standing> others = ranking.mid(3);
        const QRectF strip(m, height() - m - 7 * u, width() - 2 * m, 7 * u);
        p.setFont(pixelFont(2.6 * u));
        p.setPen(kSoftText);
        p.drawText(QRectF(m, strip.top() - 5 * u, width() - 2 * m, 4 * u), Qt::AlignCenter,
                   ranking.size() == 4 ? QStringLiteral("Platz 4") : QStringLiteral("Plätze 4 bis %1").arg(ranking.size()));
        _paintStandings(p, strip, others, QString());
    }
}

// ---- which screen the room follows -------------------------------------------------------------------

namespace {

// Parented to the watched screen, so it is destroyed with that screen.
class RoomFollower final : public QObject {
public:
    RoomFollower(RoomView& room, QWidget* screen, RoomView::Stage stage) : QObject(screen), _room(room), _stage(stage) {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Spontaneous show and hide events come from minimising and restoring the window.
        if (event->spontaneous())
            return false;
        if (event->type() == QEvent::Show)
            _room.claim(watched, _stage);
        else if (event->type() == QEvent::Hide)
            _room.release(watched);
        // Returning false passes every event on; the filter only watches.
        return false;
    }

private:
    RoomView& _room;
    RoomView::Stage _stage;
};

} // namespace

void roomFollows(RoomView& room, QWidget* screen, RoomView::Stage stage) {
    // Claims the room on each show and releases it on each hide of the screen, and releases it as
    // well when the screen object is destroyed.
    new RoomFollower(room, screen, stage);
    QObject::connect(screen, &QObject::destroyed, &room, [&room, screen] { room.release(screen); });
    // An already visible screen claims the room at once, since no Show event will arrive for it.
    if (screen->isVisible())
        room.claim(screen, stage);
}

// ---- the button ------------------------------------------------------------------------------------

QPushButton* audienceButton(KlingoraApp& app, QWidget* parent) {
    auto* button = new IconButton(QStringLiteral("\ue333"), 22, Qt::white,
                                  QStringLiteral("Publikumsansicht (F11: Vollbild)"), parent);
    button->setObjectName(QStringLiteral("audienceButton"));
    // The first click presents the window; later clicks open a menu to pick a screen, toggle
    // fullscreen or close the view.
    QObject::connect(button, &QPushButton::clicked, button, [&app, button] {
        AudienceWindow& window = app.audience();
        if (!window.isVisible()) {
            window.present();
            return;
        }
        // Open already: where it shows, fullscreen or not, or close it.
        auto* menu = new QMenu(button);
        menu->setObjectName(QStringLiteral("audienceMenu"));
        // The menu deletes itself once it closes, so each click builds a fresh one.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QList<QScreen*> screens = QGuiApplication::screens();
        QScreen* current = window.windowHandle() ? window.windowHandle()->screen() : nullptr;
        for (int i = 0; i < screens.size(); ++i) {
            QScreen* screen = screens[i];
            const QString label = QStringLiteral("Bildschirm %1: %2").arg(i + 1).arg(screen->name());
            QAction* action = menu->addAction(label);
            action->setCheckable(true);
            action->setChecked(screen == current);
            QObject::connect(action, &QAction::triggered, &window, [&window, screen] {
                // A chosen screen shows the window fullscreen only when several screens are
                // attached.
                window.placeOn(screen, QGuiApplication::screens().size() > 1);
            });
        }
        menu->addSeparator();
        QAction* full = menu->addAction(QStringLiteral("Vollbild (F11)"));
        full->setCheckable(true);
        full->setChecked(window.isFullScreen());
        QObject::connect(full, &QAction::triggered, &window, [&window] { window.toggleFullScreen(); });
        QAction* close = menu->addAction(QStringLiteral("Publikumsansicht schließen"));
        QObject::connect(close, &QAction::triggered, &window, [&window] { window.close(); });
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}
