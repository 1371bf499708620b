/*
 * Shows the game's current question and lets the host judge it by tapping the answer the team
 * gave. refresh reads the GameProvider and rebuilds the answer tiles only when the question's
 * identity changes. It then recolours every tile through _lookFor and publishes the same verdicts
 * to the room through _markFor. A tap reaches onAnswerTapped, which updates the panel's own pick
 * sets and _resolved, tells the game markCorrect or markWrong, and calls refresh again. That pick
 * state belongs to one question and is cleared whenever the current index changes or a navigation
 * button is pressed. The file also holds the tile painting with its animated colour blend and a
 * full-window image zoom overlay.
 */
#include "screens/question_panel.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/klingora_app.h"
#include "providers/game_provider.h"
#include "services/settings_service.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

const QColor kGreen(0xFF4CAF50);
const QColor kRed(0xFFF44336);


// The object name doubles as the stylesheet selector, so the background applies to the strip alone
// and not to its label. WA_StyledBackground is what lets a plain QWidget paint that background at
// all. The two stretches centre the icon and text.
QWidget* hintStrip(QWidget* parent, const QString& glyph, const QString& text, const QColor& background,
                   const QColor& color, double pointSize, QFont::Weight weight, const QString& name) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(name);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(name, theme::css(background)));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    row->addStretch();
    row->addWidget(new IconLabel(glyph, 14, color, strip));
    auto* label = new QLabel(text, strip);
    label->setFont(theme::font(pointSize, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(color)));
    row->addWidget(label);
    row->addStretch();
    return strip;
}

// A picture in a pan-and-zoom view over a dark backdrop; any tap closes it.
class ImageZoom : public QWidget {
public:
    // The overlay is parented to the window and covers its rect, and callers create it with new
    // and keep no pointer. It deletes itself on the close button, on a tap that was not a drag, or
    // on any key. setFocus is what routes the keys to it.
    ImageZoom(QWidget* window, QPixmap pixmap) : QWidget(window), _pixmap(std::move(pixmap)) {
        setObjectName(QStringLiteral("imageZoom"));
        setGeometry(window->rect());
        auto* close = new IconButton(theme::icon::close, 28, Qt::white, QString(), this);
        close->setObjectName(QStringLiteral("closeZoom"));
        // Places the close button 20 px from the top, with 12 + 8 px between its right edge and
        // the overlay's edge.
        close->move(width() - 12 - close->width() - 8, 20);
        connect(close, &QPushButton::clicked, this, &QWidget::deleteLater);
        show();
        raise();
        setFocus();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 222));
        const QRect box = rect().adjusted(12, 12, -12, -12);
        // The picture first fits the box keeping its aspect, then is multiplied by the zoom. For
        // example, 800×400 in a 400×400 box gives 400×200, and at scale 1.15 that becomes 460×230.
        // It is centred on the box centre shifted by the pan offset.
        const QSize fitted = _pixmap.size().scaled(box.size(), Qt::KeepAspectRatio) * _scale;
        const QPointF centre = QPointF(box.center()) + _offset;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF(centre.x() - fitted.width() / 2.0, centre.y() - fitted.height() / 2.0, fitted.width(),
                            fitted.height()),
                     _pixmap, _pixmap.rect());
    }
    void wheelEvent(QWheelEvent* e) override {
        // Each wheel step zooms by 1.15 in or out. The clamp keeps the picture between its fitted
        // size and six times that size.
        _scale = std::clamp(_scale * (e->angleDelta().y() > 0 ? 1.15 : 1 / 1.15), 1.0, 6.0);
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        _press = e->position();
        _last = _press;
        _dragged = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A move farther than 6 px (Manhattan) from the press marks a drag, so the release then
        // pans instead of closing. The offset follows every move, even below that threshold.
        if ((e->position() - _press).manhattanLength() > 6)
            _dragged = true;
        _offset += e->position() - _last;
        _last = e->position();
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!_dragged)
            deleteLater();
    }
    void keyPressEvent(QKeyEvent*) override { deleteLater(); }

private:
    QPixmap _pixmap;
    double _scale = 1.0;
    QPointF _offset;
    QPointF _press;
    QPointF _last;
    bool _dragged = false;
};

} // namespace

// ---- AnswerTile -----------------------------------------------------------------------------------

AnswerTile::AnswerTile(int position, QString text, QWidget* parent)
    : QWidget(parent), _position(position), _text(std::move(text)), _animation(new QVariantAnimation(this)) {
    // The position is in the object name so each tile can be found by name.
    setObjectName(QStringLiteral("answerTile%1").arg(position));
    // Starts with the same plain look _lookFor gives an unjudged answer. With _from equal and
    // _progress at 1, the first paint shows no blend.
    _look = {QColor(0xFFEEEEEE), QColor(0xFF1A1A2E), {}, {}};
    _name();
    _from = _look;
    // Drives _progress from 0 to 1 over 150 ms and repaints each step, blending from _from to
    // _look.
    _animation->setDuration(150);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toDouble();
        update();
    });
    setMinimumHeight(34);
}

// Wraps every six positions, so position 7 shows "B".
QString AnswerTile::letter() const { return QString(QChar(u'A' + _position % 6)); }

void AnswerTile::_name() {
    // "B Merkur", and after the verdict whether it was right: the tile is painted, so it
    // says what it shows.
    QString name = QChar(u'A' + _position) + QStringLiteral(" ") + _text;
    // The suffix follows the icon: check or checkCircle adds ", richtig", and close or cancel adds
    // ", falsch". So position 1 "Merkur" with the cancel icon reads "B Merkur, falsch".
    if (_look.icon == theme::icon::check || _look.icon == theme::icon::checkCircle)
        name += QStringLiteral(", richtig");
    else if (_look.icon == theme::icon::close || _look.icon == theme::icon::cancel)
        name += QStringLiteral(", falsch");
    setAccessibleName(name);
}

void AnswerTile::setLook(const Look& look) {
    // refresh calls setLook on every tile each time, so an unchanged look must not restart the
    // animation.
    if (look == _look)
        return;
    // The new blend starts from the previous target look and runs from progress 0.
    _from = _look;
    _look = look;
    _name();
    _progress = 0;
    _animation->stop();
    _animation->start();
}

void AnswerTile::setTappable(bool on) {
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A tap is always passed on: the panel judges it against the game's state at that moment. The
// tile's own flag only sets the cursor, and lags the game by one queued refresh, so a click in
// that gap would otherwise be swallowed.
void AnswerTile::tap() { emit tapped(_position); }

void AnswerTile::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the tile counts, so dragging off the tile before releasing
    // abandons the tap.
    if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        emit tapped(_position);
}

void AnswerTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // All sizes follow the tile height within clamps. At h = 60 this gives a 4.8 margin, a 21
    // badge, a 7.35 gap, 16 px text (16.8 truncated) and an 18 icon.
    const double h = height();
    const QColor background = theme::mix(_from.background, _look.background, _progress);
    const QColor textColor = theme::mix(_from.text, _look.text, _progress);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(shape, background);

    const double vMargin = std::clamp(h * 0.08, 3.0, 12.0);
    const double badge = std::clamp(h * 0.35, 16.0, 30.0);
    const double gap = std::clamp(badge * 0.35, 6.0, 12.0);
    const double textSize = std::clamp(h * 0.28, 11.0, 22.0);
    const double iconSize = std::clamp(h * 0.3, 14.0, 24.0);
    const QRectF inner = QRectF(rect()).adjusted(8, vMargin, -8, -vMargin);

    const QRectF badgeRect(inner.left(), inner.center().y() - badge / 2, badge, badge);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badgeRect, 6, 6);
    p.fillPath(badgePath, QColor(0, 0, 0, 31));
    QFont badgeFont = theme::font(10, QFont::Bold);
    // The letter's pixel size is half the badge, clamped to 10–16. A 21 badge gives 10 (10.5
    // truncated).
    badgeFont.setPixelSize(static_cast<int>(std::clamp(badge / 2, 10.0, 16.0)));
    p.setFont(badgeFont);
    p.setPen(textColor);
    p.drawText(badgeRect, Qt::AlignCenter, letter());

    // When an icon is drawn, the text's right edge moves left by the icon plus 6 px, so long
    // answers wrap before the icon.
    double right = inner.right();
    if (!_look.icon.isEmpty()) {
        const QRectF iconRect(inner.right() - iconSize, inner.center().y() - iconSize / 2, iconSize, iconSize);
        p.setFont(theme::iconFont(static_cast<int>(iconSize)));
        p.setPen(_look.iconColor);
        p.drawText(iconRect, Qt::AlignCenter, _look.icon);
        right = iconRect.left() - 6;
    }
    QFont textFont = theme::font(10, QFont::Medium);
    textFont.setPixelSize(static_cast<int>(textSize));
    p.setFont(textFont);
    p.setPen(textColor);
    const QRectF textRect(badgeRect.right() + gap, inner.top(), right - badgeRect.right() - gap, inner.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, _text);
}

// ---- QuestionPanel ----------------------------------------------------------------------------------

QuestionPanel::QuestionPanel(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app), _game(app.game()) {
    setObjectName(QStringLiteral("questionPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#questionPanel { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#panelHeader { background: #FAFAFA; }"));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(8, 4, 8, 2);
    headerColumn->setSpacing(0);
    _catalogName = new ElidedLabel(header); // a long name must not widen the panel
    _catalogName->setObjectName(QStringLiteral("catalogName"));
    _catalogName->setAlignment(Qt::AlignCenter);
    _catalogName->setFont(theme::font(9));
    _catalogName->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    headerColumn->addWidget(_catalogName);
    auto* nav = new QHBoxLayout;
    auto* previous = new IconButton(theme::icon::chevronLeft, 24, theme::kPrimary, QStringLiteral("Vorherige Frage"), header);
    previous->setObjectName(QStringLiteral("previousQuestion"));
    // Clears this panel's picks and restores the on-demand answer setting before asking the game
    // to move. refresh also resets when it sees a different currentIndex.
    connect(previous, &QPushButton::clicked, this, [this] {
        _resetFull();
        _game.previousQuestion();
    });
    auto* next = new IconButton(theme::icon::chevronRight, 24, theme::kPrimary, QStringLiteral("Nächste Frage"), header);
    next->setObjectName(QStringLiteral("nextQuestion"));
    connect(next, &QPushButton::clicked, this, [this] {
        _resetFull();
        _game.nextQuestion();
    });
    _counter = new QLabel(header);
    _counter->setObjectName(QStringLiteral("questionCounter"));
    _counter->setAlignment(Qt::AlignCenter);
    _counter->setFont(theme::font(12, QFont::Bold));
    _counter->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
    nav->addWidget(previous);
    nav->addWidget(_counter, 1);
    nav->addWidget(next);
    headerColumn->addLayout(nav);
    column->addWidget(header);

    _questionText = new QLabel(this);
    _questionText->setObjectName(QStringLiteral("questionText"));
    _questionText->setAlignment(Qt::AlignCenter);
    _questionText->setWordWrap(true);
    _questionText->setStyleSheet(QStringLiteral("background: #2B3A8A; color: white; padding: 12px 16px;"));
    column->addWidget(_questionText);

    _imageBox = new QWidget(this);
    _imageBox->setObjectName(QStringLiteral("imageRow"));
    new QVBoxLayout(_imageBox);
    _imageBox->layout()->setContentsMargins(8, 8, 8, 4);
    column->addWidget(_imageBox);

    _musicHint = hintStrip(this, theme::icon::musicNote, QStringLiteral("Musikfrage — Snippet läuft"), QColor(0xFFF3E5F5),
                           QColor(0xFF7B1FA2), 10, QFont::Normal, QStringLiteral("musicHint"));
    _mcHint = hintStrip(this, theme::icon::checklist, QStringLiteral("Multiple Choice"), QColor(0xFFFFF3E0),
                        QColor(0xFFF57C00), 9, QFont::DemiBold, QStringLiteral("multipleChoiceHint"));
    column->addWidget(_musicHint);
    column->addWidget(_mcHint);

    // The page order matters: refresh selects 0 for the tiles, 1 for the judge buttons of a
    // question without answers, and 2 for the reveal button.
    _answerArea = new QStackedWidget(this);
    auto* tilesPage = new QWidget(_answerArea);
    _tileLayout = new QVBoxLayout(tilesPage);
    _tileLayout->setContentsMargins(10, 8, 10, 8);
    _tileLayout->setSpacing(6);
    _answerArea->addWidget(tilesPage);

    auto* noAnswers = new QWidget(_answerArea);
    auto* noColumn = new QVBoxLayout(noAnswers);
    noColumn->setContentsMargins(16, 8, 16, 8);
    noColumn->addStretch();
    _noAnswerStatus = new QLabel(noAnswers);
    _noAnswerStatus->setObjectName(QStringLiteral("noAnswerStatus"));
    _noAnswerStatus->setAlignment(Qt::AlignCenter);
    _noAnswerStatus->setFont(theme::font(14, QFont::Medium));
    noColumn->addWidget(_noAnswerStatus);
    auto* judge = new QHBoxLayout;
    // For a question without answers the host judges directly; refresh enables these buttons only
    // while a buzzer is pressed.
    _noAnswerWrong = new Button(QStringLiteral("Falsch"), theme::icon::close, Button::Style::Filled, kRed, noAnswers);
    _noAnswerWrong->setObjectName(QStringLiteral("panelWrong"));
    _noAnswerWrong->setDisabledOpacity(0.35);
    _noAnswerWrong->setPadding(14, 16);
    connect(_noAnswerWrong, &QPushButton::clicked, this, [this] { _game.markWrong(); });
    _noAnswerRight = new Button(QStringLiteral("Richtig"), theme::icon::check, Button::Style::Filled, kGreen, noAnswers);
    _noAnswerRight->setObjectName(QStringLiteral("panelRight"));
    _noAnswerRight->setDisabledOpacity(0.35);
    _noAnswerRight->setPadding(14, 16);
    connect(_noAnswerRight, &QPushButton::clicked, this, [this] { _game.markCorrect(); });
    judge->addWidget(_noAnswerWrong, 1);
    judge->addWidget(_noAnswerRight, 1);
    noColumn->addLayout(judge);
    noColumn->addStretch();
    _answerArea->addWidget(noAnswers);

    auto* hidden = new QWidget(_answerArea);
    auto* hiddenColumn = new QVBoxLayout(hidden);
    auto* reveal = new Button(QStringLiteral("Antworten einblenden"), theme::icon::list, Button::Style::Filled, theme::kPrimary, hidden);
    reveal->setObjectName(QStringLiteral("showAnswers"));
    reveal->setTextPointSize(13);
    reveal->setPadding(12, 20);
    // The answers stay behind page 2 until this press; _resetFull hides them again for the next
    // question when on-demand is set.
    connect(reveal, &QPushButton::clicked, this, [this] {
        _answersVisible = true;
        refresh();
    });
    hiddenColumn->addStretch();
    hiddenColumn->addWidget(reveal, 0, Qt::AlignCenter);
    hiddenColumn->addStretch();
    _answerArea->addWidget(hidden);
    column->addWidget(_answerArea, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 4, 10, 10);
    bottom->setSpacing(10);
    auto* repeat = new Button(QStringLiteral("Wiederholen"), theme::icon::refresh, Button::Style::Outlined, theme::kPrimary, this);
    repeat->setObjectName(QStringLiteral("panelRepeat"));
    connect(repeat, &QPushButton::clicked, this, [this] { _game.cancelAnswer(); });
    _solutionButton = new Button(QStringLiteral("Lösung"), theme::icon::visibility, Button::Style::Outlined, theme::kPrimary, this);
    _solutionButton->setObjectName(QStringLiteral("showSolution"));
    connect(_solutionButton, &QPushButton::clicked, this, &QuestionPanel::showSolution);
    bottom->addWidget(repeat, 1);
    bottom->addWidget(_solutionButton, 1);
    column->addLayout(bottom);

    // Seeding _seenIndex keeps the first refresh from resetting. With showAnswersOnDemand set, the
    // answers start hidden.
    _seenIndex = _game.currentIndex;
    _answersVisible = !_app.settings().showAnswersOnDemand;
    refresh();
}

QList<AnswerTile*> QuestionPanel::tiles() const { return _tiles; }

void QuestionPanel::_resetFull() {
    _selected.reset();
    _selectedWasCorrect = false;
    _wrongPositions.clear();
    _pickedCorrect.clear();
    _pickedWrong.clear();
    _resolved = false;
    _answersVisible = !_app.settings().showAnswersOnDemand;
}

// Two or more correct answers make the question multiple choice. One correct answer, or none, is
// judged as single choice.
bool QuestionPanel::_isMultipleChoice() const { return _totalCorrectCount() > 1; }

int QuestionPanel::_totalCorrectCount() const {
    return static_cast<int>(std::count_if(_game.shuffledAnswers.begin(), _game.shuffledAnswers.end(),
                                          [](const Answer& a) { return a.isCorrect; }));
}

// For example, 5 answers with 2 correct leaves 3 wrong, the number of wrong picks that ends a
// question.
int QuestionPanel::_wrongCount() const { return static_cast<int>(_game.shuffledAnswers.size()) - _totalCorrectCount(); }

void QuestionPanel::refresh() {
    const Question* q = _game.currentQuestion();
    // Without a current question nothing is updated, not even the counter.
    if (!q)
        return;
    if (_game.currentIndex != _seenIndex) {
        _resetFull();
        _seenIndex = _game.currentIndex;
    }
    QStringList texts;
    for (const Answer& a : _game.shuffledAnswers)
        texts << a.text;
    // The identity joins the index, question text, image path and answer texts with separator
    // characters so neighbouring parts cannot run together. Tiles are rebuilt only when it
    // differs, so repeated refreshes keep the same tiles and their animations, while a reshuffle
    // changes the joined texts and rebuilds.
    const QString identity = QString::number(_game.currentIndex) + QChar(0x1F) + q->questionText + QChar(0x1F)
                             + q->imagePath.value_or(QString()) + QChar(0x1F) + texts.join(QChar(0x1E));
    if (identity != _builtFor) {
        _builtFor = identity;
        _rebuild();
    }
    _catalogName->setFullText(_game.catalogName);
    _catalogName->setVisible(!_game.catalogName.isEmpty());
    _counter->setText(QStringLiteral("Frage ") + _game.questionCountText());
    _questionText->setText(q->questionText);
    _musicHint->setVisible(q->audioPath && !q->audioPath->isEmpty());
    _mcHint->setVisible(_isMultipleChoice());
    const bool pressed = _game.answerState == BuzzerAnswerState::pressed;
    if (!_answersVisible)
        _answerArea->setCurrentIndex(2);
    else
        _answerArea->setCurrentIndex(_game.shuffledAnswers.isEmpty() ? 1 : 0);
    // Names the buzzer holder only while the state is pressed and an active buzzer exists.
    _noAnswerStatus->setText(pressed && _game.activeBuzzer ? _game.activeBuzzer->name + QStringLiteral(" hat gedrückt!")
                                                           : QStringLiteral("Warte auf Buzzer..."));
    restyle(_noAnswerStatus, pressed ? QStringLiteral("color: #2B3A8A;") : QStringLiteral("color: #BDBDBD;"));
    _noAnswerWrong->setEnabled(pressed);
    _noAnswerRight->setEnabled(pressed);
    // Disabled once resolved, which matches showSolution doing nothing a second time.
    _solutionButton->setEnabled(!_resolved);
    _updateTiles();
    // Reapplies the question font and image height after the content changes; the handler never
    // reads its event, so null is accepted.
    resizeEvent(nullptr);
}

void QuestionPanel::_rebuild() {
    for (AnswerTile* tile : std::as_const(_tiles))
        tile->deleteLater();
    _tiles.clear();
    for (int i = 0; i < _game.shuffledAnswers.size(); ++i) {
        // Each tile's position is its index in shuffledAnswers, which onAnswerTapped and _lookFor
        // use to find the answer again.
        auto* tile = new AnswerTile(i, _game.shuffledAnswers[i].text, _tileLayout->parentWidget());
        connect(tile, &AnswerTile::tapped, this, &QuestionPanel::onAnswerTapped);
        _tileLayout->addWidget(tile, 1);
        _tiles << tile;
    }
    // The image row: only for a path where a file exists.
    QLayout* imageLayout = _imageBox->layout();
    // Empties the image row completely before building the one for the new question.
    while (QLayoutItem* item = imageLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const Question* q = _game.currentQuestion();
    const QString path = q ? q->imagePath.value_or(QString()) : QString();
    const bool hasImage = !path.isEmpty() && QFileInfo::exists(path);
    _imageBox->setVisible(hasImage);
    if (hasImage) {
        auto* holder = new QWidget(_imageBox);
        auto* grid = new QGridLayout(holder);
        grid->setContentsMargins(0, 0, 0, 0);
        if (QWidget* image = imageFromPath(path, false, 0, 0, holder)) {
            image->setObjectName(QStringLiteral("questionImage"));
            image->setCursor(Qt::PointingHandCursor);
            // The event filter and the zoomPath property let a release on the image itself open
            // the zoom, alongside the overlaid button.
            image->installEventFilter(this);
            image->setProperty("zoomPath", path);
            grid->addWidget(image, 0, 0);
            auto* zoom = new IconButton(theme::icon::zoomIn, 18, theme::kGrey, QString(), holder);
            zoom->setObjectName(QStringLiteral("zoomImage"));
            connect(zoom, &QPushButton::clicked, this, [this, path] { _openImageZoom(path); });
            // The zoom button shares the image's grid cell and sits over its bottom-right corner.
            grid->addWidget(zoom, 0, 0, Qt::AlignRight | Qt::AlignBottom);
        }
        imageLayout->addWidget(holder);
    }
}

// For example, in single choice with B tapped wrong and then C tapped right, C is green and B red.
// The untapped wrong A and D turn pale.
AnswerTile::Look QuestionPanel::_lookFor(int position) const {
    const bool correct = _game.shuffledAnswers.value(position).isCorrect;
    const AnswerTile::Look plain{QColor(0xFFEEEEEE), QColor(0xFF1A1A2E), {}, {}};
    const AnswerTile::Look green{QColor(0xFF4CAF50), Qt::white, theme::icon::checkCircle, Qt::white};
    const AnswerTile::Look red{QColor(0xFFF44336), Qt::white, theme::icon::cancel, Qt::white};
    const AnswerTile::Look pale{QColor(0xFFFFCDD2), QColor(0xFFC62828), theme::icon::cancel, QColor(0xFFFF5252)};
    const AnswerTile::Look lightRed{QColor(0xFFEF5350), Qt::white, theme::icon::cancel, Qt::white};
    const bool mc = _isMultipleChoice();
    if (_resolved) {
        if (correct)
            return green;
        // In multiple choice only wrong picks count as tapped; single choice also counts the last
        // selection.
        const bool tapped = mc ? _pickedWrong.contains(position)
                               : (_wrongPositions.contains(position) || _selected == position);
        return tapped ? red : pale;
    }
    if (mc) {
        if (_pickedCorrect.contains(position))
            return {QColor(0xFFA5D6A7), QColor(0xFF1B5E20), theme::icon::check, QColor(0xFF4CAF50)};
        if (_pickedWrong.contains(position))
            return lightRed;
        return plain;
    }
    if (_wrongPositions.contains(position))
        return lightRed;
    if (_selected == position && _selectedWasCorrect)
        return green;
    return plain;
}

void QuestionPanel::_updateTiles() {
    // Only an answer still waiting for its verdict can be judged; a verdict being shown locks them.
    const bool tappable = _game.answerState == BuzzerAnswerState::pressed && !_resolved;
    for (int i = 0; i < _tiles.size(); ++i) {
        _tiles[i]->setTappable(tappable);
        _tiles[i]->setLook(_lookFor(i));
    }
    // The room view is republished on every tile update, so it follows each refresh.
    _publishToRoom();
}

RoomView::Mark QuestionPanel::_markFor(int position) const {
    // The verdicts as the tiles show them (_lookFor), without their shades.
    const bool correct = _game.shuffledAnswers.value(position).isCorrect;
    if (_resolved) {
        if (correct)
            return RoomView::Mark::right;
        const bool tapped = _isMultipleChoice() ? _pickedWrong.contains(position)
                                                : (_wrongPositions.contains(position) || _selected == position);
        return tapped ? RoomView::Mark::wrong : RoomView::Mark::dimmed;
    }
    if (_pickedCorrect.contains(position) || (_selected == position && _selectedWasCorrect))
        return RoomView::Mark::right;
    if (_pickedWrong.contains(position) || _wrongPositions.contains(position))
        return RoomView::Mark::wrong;
    return RoomView::Mark::none;
}

void QuestionPanel::_publishToRoom() {
    QList<RoomView::Mark> marks;
    bool rightOnView = false;
    for (int i = 0; i < _game.shuffledAnswers.size(); ++i) {
        marks << _markFor(i);
        // Once resolved, every correct answer is marked right, so this is true whenever a resolved
        // question has at least one correct answer.
        rightOnView = rightOnView || (_resolved && marks.last() == RoomView::Mark::right);
    }
    _app.room().setQuiz(_answersVisible, marks, rightOnView);
}

void QuestionPanel::onAnswerTapped(int p) {
    // Taps count only while a buzzer answer is pending and the position is in range; otherwise
    // they are dropped without a refresh.
    if (_game.answerState != BuzzerAnswerState::pressed || p < 0 || p >= _game.shuffledAnswers.size())
        return;
    const Answer a = _game.shuffledAnswers[p];
    const bool reveal = _app.settings().revealOnWrong;
    if (_isMultipleChoice()) {
        // The first pick of a multiple-choice answer stops the game's answer timer.
        if (_pickedCorrect.isEmpty() && _pickedWrong.isEmpty())
            _game.stopAnswerTimer();
        if (_resolved)
            return;
        if (!a.isCorrect) {
            // A repeated wrong pick is ignored, so the game never hears the same wrong answer
            // twice.
            if (_pickedWrong.contains(p))
                return;
            _pickedWrong.insert(p);
            // The question ends when every wrong answer is picked or when revealOnWrong is set.
            // For example, with 5 answers and 2 correct, the third wrong pick ends it, and
            // markWrong is told so.
            const bool ends = _pickedWrong.size() == _wrongCount() || reveal;
            if (ends)
                _resolved = true;
            _game.markWrong(a.text, ends);
        } else {
            // Correct picks toggle, so a second tap takes one back. When the picks reach the total
            // correct, for example 3 of 3, the question resolves as "Alle 3 richtige Antworten".
            if (_pickedCorrect.contains(p))
                _pickedCorrect.remove(p);
            else
                _pickedCorrect.insert(p);
            if (_pickedCorrect.size() == _totalCorrectCount()) {
                _resolved = true;
                _game.markCorrect(QStringLiteral("Alle ") + QString::number(_totalCorrectCount())
                                  + QStringLiteral(" richtige Antworten"));
                _offerExplanation();
            }
        }
    } else {
        if (_resolved)
            return;
        // In single choice one correct tap resolves at once and keeps that tile as the green
        // selection.
        if (a.isCorrect) {
            _selected = p;
            _selectedWasCorrect = true;
            _resolved = true;
            _game.markCorrect(a.text);
            _offerExplanation();
        } else {
            if (_wrongPositions.contains(p))
                return;
            _wrongPositions.insert(p);
            // The question ends once every wrong answer has been tapped or the settings reveal on
            // the first wrong one. _selected always holds the most recent tap.
            const bool allWrong = _wrongPositions.size() == _wrongCount();
            _selected = p;
            _selectedWasCorrect = false;
            const bool ends = allWrong || reveal;
            if (ends)
                _resolved = true;
            _game.markWrong(a.text, ends);
        }
    }
    // Recolours the tiles and republishes to the room after any verdict change.
    refresh();
}

void QuestionPanel::showSolution() {
    if (_resolved)
        return;
    // Resolving here makes _lookFor show all verdicts and disables the solution button on the
    // refresh.
    _resolved = true;
    _game.showSolutionOnly();
    _offerExplanation();
    refresh();
}

void QuestionPanel::_offerExplanation() {
    const Question* q = _game.currentQuestion();
    // Blank or missing explanations are skipped. The text is copied into the callback, so a later
    // question change does not alter what the dialog shows.
    if (!q || !q->explanation || q->explanation->trimmed().isEmpty())
        return;
    const QString text = *q->explanation;
    _app.clock().singleShot(kExplanationDelayMs, this, [this, text] { _showExplanationDialog(text); });
}

void QuestionPanel::_showExplanationDialog(const QString& text) {
    auto* dialog = new Dialog(this, QStringLiteral("explanationDialog"), QString());
    auto* title = new QHBoxLayout;
    title->addWidget(new IconLabel(theme::icon::lightbulb, 28, theme::kAccent, dialog));
    auto* heading = new QLabel(QStringLiteral("Erklärung"), dialog);
    heading->setFont(theme::font(15, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
    title->addWidget(heading, 1);
    dialog->content()->addLayout(title);
    // The explanation is HTML-escaped before it goes into the line-height block, so its own markup
    // shows as text.
    auto* body = new QLabel(QStringLiteral("<div style='line-height:150%'>%1</div>").arg(text.toHtmlEscaped()), dialog);
    body->setObjectName(QStringLiteral("explanationText"));
    body->setTextFormat(Qt::RichText); // the escaped text inside a line-height block
    body->setWordWrap(true);
    body->setFont(theme::font(14));
    body->setMaximumWidth(520);
    dialog->content()->addWidget(body);
    dialog->addButton(QStringLiteral("OK"), Button::Style::Filled, theme::kPrimary, {});
    dialog->open();
}

void QuestionPanel::_openImageZoom(const QString& path) {
    const QPixmap pixmap(path);
    // A file that cannot be read as a pixmap opens no overlay.
    if (!pixmap.isNull())
        new ImageZoom(window(), pixmap);
}

bool QuestionPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only objects carrying zoomPath open the zoom. The base filter's result is returned, so the
    // release still reaches the image.
    if (event->type() == QEvent::MouseButtonRelease && watched->property("zoomPath").isValid())
        _openImageZoom(watched->property("zoomPath").toString());
    return QWidget::eventFilter(watched, event);
}

void QuestionPanel::resizeEvent(QResizeEvent*) {
    const double h = height();
    QFont f = theme::font(12, QFont::Bold);
    // The question font's pixel size is the clamped 4% of the height plus 3. At h = 500 that is 20
    // + 3 = 23, and at h = 200 it is 11 + 3 = 14.
    f.setPixelSize(static_cast<int>(std::clamp(h * 0.04, 11.0, 20.0)) + 3);
    refont(_questionText, f);
    if (_imageBox->isVisible()) {
        const int n = static_cast<int>(_game.shuffledAnswers.size());
        // The space reserved for answers grows with their count. For example, 4 answers reserve
        // 224, so at h = 700 the image gets 700 − 160 − 224 = 316, under the 385 cap. The 60 floor
        // keeps a small panel from collapsing the image.
        const double a = n == 0 ? 80.0 : std::clamp(n * 56.0, 120.0, 300.0);
        const double imageHeight = std::clamp(h - 160 - a, 60.0, std::max(60.0, 0.55 * h));
        _imageBox->setFixedHeight(static_cast<int>(imageHeight));
    }
}
