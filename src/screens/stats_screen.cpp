/*
 * Builds the statistics list and the detail sheet for one game from the game provider's history.
 * StatsScreen listens to the provider's changed signal and rebuilds its cards only when a key made
 * from the history's size and its first and last timestamps differs from the key it last showed. A
 * stacked widget switches between an empty state and a scrolling column of cards. Each card keeps
 * its history index, which the tap uses to open a GameDetailSheet and the trash button uses to
 * confirm and remove that game. The sheet holds its own copy of the GameResult, so it keeps
 * showing and exporting that game while the history changes behind it.
 */
#include "screens/stats_screen.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "providers/game_provider.h"
#include "screens/page_frame.h"
#include "screens/pdf_export_action.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace stats {

// Two spaces separate the date from the time, and a single-digit day, month, hour or minute gets a
// leading zero.
QString playedText(const GameResult& game) {
    return game.playedAt.time.toString(QStringLiteral("dd.MM.yyyy  HH:mm"));
}

} // namespace stats

namespace {

const QColor kNavy = theme::kPrimary;
const QColor kOrange(0xFFFF9800);

// The colour goes through the palette's WindowText role rather than a style sheet, so each label
// gets no style sheet of its own. The parent takes ownership of the label.
QLabel* text(const QString& content, QWidget* parent, double pt, QFont::Weight weight, const QColor& color) {
    auto* l = new QLabel(content, parent);
    l->setFont(theme::font(pt, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

// A one-pixel grey rule that separates a card's header rows from its team chips and the sheet's
// header from its content.
QWidget* line(QWidget* parent) {
    auto* divider = new QWidget(parent);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    return divider;
}

// Team colour at 10 % with a border at 40 %: the chips of cards and rank rows.
QWidget* tintedChip(QWidget* parent, const QColor& team, int radius, const QString& name) {
    auto* chip = new QWidget(parent);
    chip->setObjectName(name);
    // Without this attribute a plain QWidget does not paint the style sheet's background or
    // border.
    chip->setAttribute(Qt::WA_StyledBackground);
    // The selector names the object, so the background and border apply to the chip and not to the
    // labels inside it. The radius is passed in a second arg() call because it is an int and not a
    // string.
    chip->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                            .arg(name, theme::css(theme::withAlpha(team, 0.10)), theme::css(theme::withAlpha(team, 0.40)))
                            .arg(radius));
    return chip;
}

// The teams of a game card as chips that wrap like words: the team colour at 10 % with a border
// at 40 %, a dot, the name and the points. One painted widget instead of four widgets per team,
// so a long history opens quickly and holds little memory.
class TeamChips final : public QWidget {
public:
    // Each chip is measured once, here, as padding + dot + gap + name + gap + points + padding.
    // The fixed parts add up to 10 + 8 + 6 + 6 + 12 = 42 px, so a 60 px name with 40 px of points
    // gives a chip 142 px wide. The accessible name lists every team with its points, because the
    // painted widget has no child labels for a screen reader to read.
    TeamChips(const QList<TeamResult>& teams, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("teamChips"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Height-for-width lets the card's layout ask heightForWidth, so the card grows by a row
        // whenever the chips wrap.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        const QFontMetricsF nameMetrics(_nameFont);
        const QFontMetricsF pointsMetrics(_pointsFont);
        QStringList spoken;
        for (const TeamResult& team : teams) {
            Chip chip{theme::argb(team.color), team.name, QString::number(team.points) + QStringLiteral(" Pkt"), 0};
            chip.width = kPadLeft + kDot + kGap + advance(nameMetrics, chip.name) + kGap
                         + advance(pointsMetrics, chip.points) + kPadRight;
            _chips.append(chip);
            spoken << chip.name + QStringLiteral(": ") + chip.points;
        }
        // Every chip shares one height: the taller of the two fonts' line heights, rounded up,
        // plus 5 px above and 5 px below.
        _chipHeight = int(std::ceil(std::max(nameMetrics.height(), pointsMetrics.height()))) + 2 * kPadV;
        setAccessibleName(spoken.join(QStringLiteral(", ")));
    }

    bool hasHeightForWidth() const override { return true; }
    // This runs the same _layout as paintEvent, so the reported height always matches the painted
    // rows. QRect::bottom() is inclusive, hence the +1. A game without teams reports 0.
    int heightForWidth(int width) const override {
        const QList<QRect> places = _layout(width);
        return places.isEmpty() ? 0 : places.last().bottom() + 1;
    }
    // The hint assumes a 200 px row. The real height comes from heightForWidth once the layout
    // knows the width.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    // A zero minimum lets the card narrow freely. _layout then caps each chip at the row width and
    // the name is elided.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The layout is recomputed at the current width on every paint, so a resize needs no
        // cached positions.
        const QList<QRect> places = _layout(width());
        for (qsizetype i = 0; i < _chips.size(); ++i) {
            const Chip& chip = _chips[i];
            // The half-pixel inset puts the 1 px border inside the chip's rectangle on whole
            // pixels, so antialiasing does not blur it across two pixels.
            const QRectF box = QRectF(places[i]).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(theme::withAlpha(chip.color, 0.40), 1));
            p.setBrush(theme::withAlpha(chip.color, 0.10));
            p.drawRoundedRect(box, kRadius, kRadius);
            int x = places[i].left() + kPadLeft;
            const int middle = places[i].center().y();
            p.setPen(Qt::NoPen);
            p.setBrush(chip.color);
            p.drawEllipse(QRectF(x, middle - kDot / 2.0, kDot, kDot));
            x += kDot + kGap;
            // Names longer than the row are cut with "…" rather than drawn over the border.
            const int pointsWidth = advance(QFontMetricsF(_pointsFont), chip.points);
            // The points are right-aligned against the inner right edge, and the name gets
            // whatever room is left. For the 142 px chip at x 0: end = 130, the 40 px of points
            // start at 90, the name starts at 24 (after the dot), and nameRoom = 130 − 40 − 6 − 24
            // = 60, exactly the name's measured width, so nothing is cut.
            const int end = places[i].left() + places[i].width() - kPadRight; // where the points end
            // The clamp keeps nameRoom at zero or more when _layout has narrowed a chip below its
            // measured width.
            const int nameRoom = std::max(0, end - pointsWidth - kGap - x);
            const QString name = QFontMetricsF(_nameFont).elidedText(chip.name, Qt::ElideRight, nameRoom);
            p.setFont(_nameFont);
            p.setPen(chip.color);
            const QRect nameBox(x, places[i].top(), nameRoom, places[i].height());
            p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, name);
            p.setFont(_pointsFont);
            p.setPen(theme::withAlpha(chip.color, 0.8));
            const QRect pointsBox(end - pointsWidth, places[i].top(), pointsWidth + 1, places[i].height());
            p.drawText(pointsBox, Qt::AlignVCenter | Qt::AlignLeft, chip.points);
        }
    }

private:
    struct Chip {
        QColor color;
        QString name;
        QString points;
        int width;
    };
    static constexpr int kPadLeft = 10, kPadRight = 12, kPadV = 5, kDot = 8, kGap = 6, kRadius = 14;
    static constexpr int kSpacingX = 8, kSpacingY = 6;
    // Whole pixels that hold the text, never a fraction less.
    static int advance(const QFontMetricsF& metrics, const QString& text) {
        return int(std::ceil(metrics.horizontalAdvance(text)));
    }
    // The constructor's measurements and paintEvent use these same two fonts, so the measured
    // widths match the drawn text.
    const QFont _nameFont = theme::font(12, QFont::DemiBold);
    const QFont _pointsFont = theme::font(11, QFont::Normal);

    // Each chip's place at this width: left to right, a new row when the next does not fit; a
    // chip wider than the whole row gets the row.
    QList<QRect> _layout(int width) const {
        QList<QRect> places;
        places.reserve(_chips.size());
        int x = 0, y = 0;
        for (const Chip& chip : _chips) {
            // Example: in a 100 px row with chips 60 and 50 px wide, the first sits at x 0 and x
            // moves to 68. Then 68 + 50 > 100, so the second chip starts a new row at y = chip
            // height + 6. The max(width, 1) keeps a chip at least 1 px wide even when the row
            // width is 0.
            const int w = std::min(chip.width, std::max(width, 1));
            // The x > 0 test keeps an oversized chip on the current empty row instead of pushing
            // it down and leaving an empty row above it.
            if (x > 0 && x + w > width) {
                x = 0;
                y += _chipHeight + kSpacingY;
            }
            places.append(QRect(x, y, w, _chipHeight));
            x += w + kSpacingX;
        }
        return places;
    }

    QList<Chip> _chips;
    // Set once in the constructor. _layout and heightForWidth depend on it.
    int _chipHeight = 0;
};

// Ranks 1 to 3 get a medal emoji, and any other rank is shown as its number with a dot, e.g. "4.".
QString medal(int rank) {
    switch (rank) {
    case 1:
        return QStringLiteral("🥇");
    case 2:
        return QStringLiteral("🥈");
    case 3:
        return QStringLiteral("🥉");
    default:
        return QString::number(rank) + QLatin1Char('.');
    }
}

// One standings row: rank sign, colour dot, name and a tinted points chip in the team's colour.
QWidget* rankRow(QWidget* parent, int rank, const TeamResult& team) {
    const QColor c = theme::argb(team.color);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("rankRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(10);
    auto* sign = text(medal(rank), row, 18, QFont::Normal, QColor(0xFF1A1A2E));
    sign->setObjectName(QStringLiteral("rankSign"));
    // The fixed width keeps the dots and names of all rows aligned, whether the sign is a medal or
    // a number.
    sign->setFixedWidth(34);
    layout->addWidget(sign);
    layout->addWidget(new ColorDot(c, 12, row));
    // The name takes the stretch and elides when it is too long, so the points chip always stays
    // at the row's right end.
    auto* name = new ElidedLabel(row);
    name->setObjectName(QStringLiteral("teamName"));
    name->setFullText(team.name);
    name->setFont(theme::font(14, QFont::DemiBold));
    layout->addWidget(name, 1);
    QWidget* chip = tintedChip(row, c, 12, QStringLiteral("pointsChip"));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(12, 4, 12, 4);
    auto* points = text(QString::number(team.points) + QStringLiteral(" Pkt"), chip, 13, QFont::Bold, c);
    points->setObjectName(QStringLiteral("points"));
    chipRow->addWidget(points);
    layout->addWidget(chip);
    return row;
}

struct ResultLook {
    QColor background, border, icon;
    QString glyph;
};

// The unanswered case is tested before correct, so an unanswered question is shown grey whatever
// its correct flag holds.
ResultLook lookFor(const QuestionResult& r) {
    if (r.unanswered)
        return {QColor(0xFFFAFAFA), QColor(0xFFEEEEEE), QColor(0xFF9E9E9E), theme::icon::minusCircle};
    if (r.correct)
        return {QColor(0xFFE8F5E9), QColor(0xFFA5D6A7), QColor(0xFF4CAF50), theme::icon::checkCircle};
    return {QColor(0xFFFFEBEE), QColor(0xFFEF9A9A), QColor(0xFFF44336), theme::icon::cancel};
}

// The first line holds the number, the wrapped question text and the result icon. The optional
// second line, indented 24 px, tells who answered and what.
QWidget* questionRow(QWidget* parent, int number, const QuestionResult& r) {
    const ResultLook look = lookFor(r);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("questionRow"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#questionRow { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(theme::css(look.background), theme::css(look.border)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(text(QString::number(number) + QLatin1Char('.'), box, 11, QFont::Bold, QColor(0xFFBDBDBD)));
    auto* question = text(r.questionText, box, 12, QFont::DemiBold, QColor(0xFF1A1A2E));
    question->setObjectName(QStringLiteral("questionText"));
    question->setWordWrap(true);
    first->addWidget(question, 1);
    auto* icon = new IconLabel(look.glyph, 16, look.icon, box);
    icon->setObjectName(QStringLiteral("resultIcon"));
    first->addWidget(icon);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->setContentsMargins(24, 0, 0, 0);
    // An unanswered question gets a grey note. An answered one with a team name gets the team's
    // dot if a colour is known, then the name in green or red, then the quoted chosen answer,
    // elided, if there is one.
    if (r.unanswered) {
        auto* none = text(QStringLiteral("Nicht beantwortet"), box, 11, QFont::Normal, QColor(0xFFBDBDBD));
        none->setObjectName(QStringLiteral("resultLine"));
        second->addWidget(none);
    } else if (r.teamName) {
        if (r.teamColor) {
            auto* dot = new ColorDot(theme::argb(*r.teamColor), 8, box);
            dot->setObjectName(QStringLiteral("teamDot"));
            second->addWidget(dot);
        }
        auto* team = text(*r.teamName, box, 12, QFont::DemiBold, r.correct ? QColor(0xFF388E3C) : QColor(0xFFD32F2F));
        team->setObjectName(QStringLiteral("resultLine"));
        second->addWidget(team);
        if (r.answerChosen) {
            second->addWidget(text(QStringLiteral(" · "), box, 11, QFont::Normal, QColor(0xFFBDBDBD)));
            auto* answer = new ElidedLabel(box);
            answer->setObjectName(QStringLiteral("answerText"));
            answer->setFont(theme::font(11));
            answer->setStyleSheet(QStringLiteral("color: #757575; background: transparent;"));
            answer->setFullText(QLatin1Char('"') + *r.answerChosen + QLatin1Char('"'));
            second->addWidget(answer, 1);
        }
    }
    second->addStretch(0);
    // The stretch alone makes count() 1. The second line is added only when it holds more than
    // that. Otherwise the layout, which has no parent yet, is deleted here, so nothing leaks and
    // no empty spacing appears.
    if (second->count() > 1 || r.unanswered || r.teamName)
        column->addLayout(second);
    else
        delete second;
    return box;
}

// Section titles of the detail sheet, bold in the primary colour.
QLabel* heading(const QString& title, QWidget* parent) {
    auto* l = text(title, parent, 14, QFont::Bold, kNavy);
    l->setObjectName(QStringLiteral("sheetHeading"));
    return l;
}

} // namespace

// ---- StatsScreen -------------------------------------------------------------------------------------

StatsScreen::StatsScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    // pageFrame supplies the app bar and the column beneath it, which the body fills.
    const PageFrame frame = pageFrame(app, this, QStringLiteral("statsScreen"));
    AppBar* bar = frame.bar;
    QVBoxLayout* outer = frame.column;
    bar->setTitle(QStringLiteral("Statistik"));
    auto* clear = new IconButton(theme::icon::sweep, 24, theme::withAlpha(Qt::white, 0.7), QStringLiteral("Alle löschen"), bar);
    clear->setObjectName(QStringLiteral("clearAllButton"));
    connect(clear, &QPushButton::clicked, this, &StatsScreen::_confirmClear);
    bar->addAction(clear);
    // Kept so that _refresh can hide "Alle löschen" while there is nothing to delete.
    _clearButton = clear;

    // Page 0 is the empty state and page 1 is the card list. _refresh switches pages by these
    // indices, so the order in which the pages are added matters.
    _body = new QStackedWidget(this);
    auto* empty = new QWidget(_body);
    empty->setObjectName(QStringLiteral("statsEmptyState"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setAlignment(Qt::AlignCenter);
    emptyColumn->setSpacing(12);
    emptyColumn->addWidget(new IconLabel(theme::icon::barChart, 64, QColor(0xFFE0E0E0), empty), 0, Qt::AlignCenter);
    emptyColumn->addWidget(text(QStringLiteral("Noch keine gespielten Spiele"), empty, 16, QFont::Normal, QColor(0xFF9E9E9E)), 0,
                           Qt::AlignCenter);
    _body->addWidget(empty);

    auto* scroll = new QScrollArea(_body);
    // A resizable scroll widget makes the card list follow the viewport's width, which lets
    // TeamChips wrap to fit.
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    _cards = new QVBoxLayout(list);
    _cards->setContentsMargins(16, 16, 16, 16);
    _cards->setSpacing(12);
    scroll->setWidget(list);
    _body->addWidget(scroll);
    outer->addWidget(_body, 1);

    // The signal is connected before the first build. The first _refresh always builds, because
    // _shownKey starts as a default QString and neither kind of key it forms equals it.
    connect(&_app.game(), &GameProvider::changed, this, &StatsScreen::_refresh);
    _refresh();
}

void StatsScreen::_refresh() {
    const QList<GameResult>& history = _app.game().history;
    // The engine announces every change (each buzzer keep-alive among them); the cards are
    // rebuilt only when the history itself changed. With a hundred buzzers a rebuild on every
    // announcement kept the window from ever catching up.
    const QString key = history.isEmpty() ? QStringLiteral("0")
                                          : QStringLiteral("%1|%2|%3").arg(history.size())
                                                .arg(history.first().playedAt.toIso(), history.last().playedAt.toIso());
    // Example: with three games the key is "3|first|last" built from the ISO timestamps. Removing
    // the middle game gives a key starting with "2|", so the cards are rebuilt. A keep-alive that
    // leaves the history untouched returns here.
    if (key == _shownKey)
        return;
    _shownKey = key;
    _clearButton->setVisible(!history.isEmpty());
    _body->setCurrentIndex(history.isEmpty() ? 0 : 1);
    // takeAt(0) returns null once the layout is empty, so this also removes the trailing stretch.
    // Each card is hidden at once and destroyed later by the event loop, so no widget is destroyed
    // inside a handler still running for it.
    while (QLayoutItem* item = _cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const qsizetype n = history.size();
    // Games are numbered by stored position. With three games the cards read "Spiel 3", "Spiel 2",
    // "Spiel 1" and carry history indices 2, 1, 0.
    for (qsizetype i = n - 1; i >= 0; --i) // newest first, numbered N … 1
        _cards->addWidget(_gameCard(i, static_cast<int>(i + 1)));
    // The stretch keeps a short list at the top instead of spreading the cards over the height.
    _cards->addStretch(1);
}

// The tap and the trash button capture the index into the stored history, not the game itself.
// openDetail checks that index against the current history before using it.
QWidget* StatsScreen::_gameCard(qsizetype historyIndex, int number) {
    const GameResult& game = _app.game().history[historyIndex];
    auto* card = new Card(_cards->parentWidget());
    card->setObjectName(QStringLiteral("gameCard"));
    card->setShadow(QColor(0, 0, 0, 30), 4);
    card->setClickable(true);
    connect(card, &Card::clicked, this, [this, historyIndex] { openDetail(historyIndex); });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 12, 14);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconLabel(theme::icon::trophy, 18, theme::kAccent, card));
    auto* title = text(QStringLiteral("Spiel ") + QString::number(number), card, 14, QFont::Bold, kNavy);
    title->setObjectName(QStringLiteral("gameNumber"));
    header->addWidget(title);
    header->addStretch(1);
    auto* when = text(stats::playedText(game), card, 11, QFont::Normal, QColor(0xFF9E9E9E));
    when->setObjectName(QStringLiteral("playedAt"));
    header->addWidget(when);
    auto* remove = new IconButton(theme::icon::trash, 16, QColor(0xFFBDBDBD), QStringLiteral("Spiel löschen"), card);
    remove->setObjectName(QStringLiteral("deleteGame"));
    connect(remove, &QPushButton::clicked, this, [this, historyIndex] { _confirmDeleteSingle(historyIndex); });
    header->addWidget(remove);
    column->addLayout(header);

    if (!game.catalogName.isEmpty()) {
        auto* catalogRow = new QHBoxLayout;
        catalogRow->setSpacing(6);
        catalogRow->addWidget(new IconLabel(theme::icon::book, 12, QColor(0xFFBDBDBD), card));
        auto* name = text(game.catalogName, card, 11, QFont::Normal, QColor(0xFF9E9E9E));
        name->setObjectName(QStringLiteral("catalogName"));
        catalogRow->addWidget(name, 1);
        column->addLayout(catalogRow);
    }

    // The card shows the first entry of teamsByPoints as the winner. Without any teams it shows
    // only the question count.
    const QList<TeamResult> teams = game.teamsByPoints();
    auto* winnerRow = new QHBoxLayout;
    winnerRow->setSpacing(8);
    if (!teams.isEmpty()) {
        winnerRow->addWidget(new ColorDot(theme::argb(teams.first().color), 10, card));
        auto* winner = text(QStringLiteral("🏆 ") + teams.first().name, card, 12, QFont::DemiBold, kOrange);
        winner->setObjectName(QStringLiteral("winner"));
        winnerRow->addWidget(winner);
    }
    winnerRow->addStretch(1);
    auto* count = text(QString::number(game.questionResults.size()) + QStringLiteral(" Fragen"), card, 11, QFont::Normal,
                       QColor(0xFFBDBDBD));
    count->setObjectName(QStringLiteral("questionCount"));
    winnerRow->addWidget(count);
    column->addLayout(winnerRow);
    column->addWidget(line(card));

    // The chips use the same order as the winner line.
    column->addWidget(new TeamChips(teams, card));
    return card;
}

void StatsScreen::_confirmClear() {
    // The QPointer makes the confirmation do nothing if the screen has been destroyed before the
    // user confirms.
    QPointer<StatsScreen> self(this);
    confirmDialog(this, QStringLiteral("confirmClear"), QStringLiteral("Statistik löschen?"),
                  QStringLiteral("Alle gespeicherten Spiele werden gelöscht."), QStringLiteral("Abbrechen"),
                  QStringLiteral("Löschen"), [self] {
                      if (self)
                          self->_app.game().clearHistory();
                  });
}

void StatsScreen::_confirmDeleteSingle(qsizetype historyIndex) {
    QPointer<StatsScreen> self(this);
    confirmDialog(this, QStringLiteral("confirmDeleteGame"), QStringLiteral("Spiel löschen?"),
                  QStringLiteral("Dieser Eintrag wird aus der Statistik entfernt."), QStringLiteral("Abbrechen"),
                  QStringLiteral("Löschen"), [self, historyIndex]() -> void {
                      if (!self)
                          return;
                      // The coroutine is started and not awaited. Taking the QPointer by value
                      // keeps it alive in the coroutine frame, so the screen can be checked again
                      // after removeGame resumes.
                      [](QPointer<StatsScreen> screen, qsizetype index) -> QCoro::Task<> {
                          const std::optional<QString> error = co_await screen->_app.game().removeGame(index);
                          // A failed removal reports its error text in a message bar. A successful
                          // one shows nothing here, because the provider's changed signal rebuilds
                          // the list.
                          if (screen && error)
                              MessageBar::failure(screen, screen->_app.clock(), QStringLiteral("Fehler: ") + *error);
                      }(self, historyIndex);
                  });
}

GameDetailSheet* StatsScreen::openDetail(qsizetype historyIndex) {
    const QList<GameResult>& history = _app.game().history;
    // An index outside the current history returns nullptr and opens nothing.
    if (historyIndex < 0 || historyIndex >= history.size())
        return nullptr;
    // The sheet is parented to the top-level window so it covers the whole window, and it receives
    // a copy of the game.
    auto* sheet = new GameDetailSheet(_app, window(), history[historyIndex]);
    sheet->show();
    sheet->raise();
    return sheet;
}

// ---- GameDetailSheet ----------------------------------------------------------------------------------

GameDetailSheet::GameDetailSheet(KlingoraApp& app, QWidget* window, GameResult game)
    : BottomSheet(window, 0.90, 0.5, 0.97), _app(app), _game(std::move(game)) {
    setObjectName(QStringLiteral("gameDetailSheet"));
    // Closing the sheet, whether by the button or by a dismiss request, destroys it.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &BottomSheet::dismissRequested, this, &QWidget::close);
    QVBoxLayout* layout = panelLayout();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 12, 8);
    header->addWidget(text(QStringLiteral("Spieldetail"), panel(), 18, QFont::Bold, kNavy));
    header->addStretch(1);
    auto* pdf = new IconButton(theme::icon::pdf, 24, kNavy, QStringLiteral("Als PDF exportieren"), panel());
    pdf->setObjectName(QStringLiteral("exportPdf"));
    connect(pdf, &QPushButton::clicked, this, &GameDetailSheet::exportPdf);
    header->addWidget(pdf);
    auto* close = new Button(QStringLiteral("Schließen"), QString(), Button::Style::Text, kNavy, panel());
    close->setObjectName(QStringLiteral("closeSheet"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(line(panel()));

    auto* scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(6);
    column->addWidget(heading(QStringLiteral("Endstand"), content));
    const QList<TeamResult> teams = _game.teamsByPoints();
    // Ranks start at 1, so the first three teams get medals.
    for (int i = 0; i < teams.size(); ++i)
        column->addWidget(rankRow(content, i + 1, teams[i]));
    column->addSpacing(12);
    column->addWidget(heading(QStringLiteral("Fragen & Antworten"), content));
    if (_game.questionResults.isEmpty()) {
        auto* none = text(QStringLiteral("Keine Fragen gespielt."), content, 11, QFont::Normal, QColor(0xFFBDBDBD));
        none->setObjectName(QStringLiteral("noQuestions"));
        column->addWidget(none);
    }
    for (int i = 0; i < _game.questionResults.size(); ++i)
        column->addWidget(questionRow(content, i + 1, _game.questionResults[i]));
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

// Exports the sheet's own copy, so the PDF matches what the sheet shows even if the history has
// changed since.
void GameDetailSheet::exportPdf() { exportGamePdf(_app, this, _game); }
