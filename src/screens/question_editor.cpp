/*
 * Holds a bottom-sheet editor for one quiz question plus two drawn widgets it uses:
 * SnippetTimeline, which shows and drags start, end and playhead marks over an audio length, and
 * LetterTile, an animated tile that flips an answer between right and wrong. QuestionEditorSheet
 * keeps all edited state in its own members and rebuilds the image, audio and answer sections from
 * that state by emptying and refilling their layouts. Duration probing and preview playback run as
 * coroutines that check a QPointer or _closed after each await, because the sheet may close
 * meanwhile. Save or cancel ends in _finish, which hands a Question or nullopt to the done
 * callback at most once and schedules the sheet's deletion.
 */
#include "screens/question_editor.h"

#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "platform/audio_player.h"
#include "utils/file_dialogs.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

const QColor kPurple(0xFF7B1FA2);

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(11, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    return label;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
    return label;
}

// Tab moves focus instead of inserting a tab. The height fits three text lines plus 20 px for
// padding and border, e.g. a line spacing of 16 px gives 68 px.
QPlainTextEdit* multiLine(const QString& hint, const QString& text, const QString& name, QWidget* parent) {
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(line * 3 + 20);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: 1px solid #E0E0E0; border-radius: 8px; padding: 4px 6px; }"
                                       "QPlainTextEdit:focus { border: 2px solid #2B3A8A; }"));
    return edit;
}

// Widgets are hidden at once so they vanish immediately, but they are deleted later. Rebuilds are
// started from click handlers of buttons inside these layouts, and deleting a button during its
// own clicked signal would destroy the sender mid-emit.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // A nested layout is emptied first. Deleting its item below then deletes that layout
        // itself.
        if (QLayout* l = item->layout())
            clearLayout(l);
        delete item;
    }
}

// Always one decimal, e.g. 12.345 gives "12.3" and 5 gives "5.0".
QString oneDecimal(double s) { return QString::number(s, 'f', 1); }


} // namespace

// ---- SnippetTimeline --------------------------------------------------------------------------------

SnippetTimeline::SnippetTimeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snippetTimeline"));
    setFixedHeight(52);
    setCursor(Qt::SizeHorCursor);
}

// The track runs from x = 10 to width − 10, leaving room for the 10 px handle radius on both
// sides. With width 220 and duration 20, 5 s maps to 5/20·200 + 10 = 60. With no duration, every
// mark sits at the left edge.
double SnippetTimeline::secToX(double s) const { return duration > 0 ? s / duration * (width() - 20) + 10 : 10; }

// The inverse of secToX. The floor of 1 avoids dividing by zero on a widget narrower than 21 px.
// Positions outside the track are clamped, so with width 220 and duration 20, x = 110 gives 10 s
// and x = 300 gives 20 s.
double SnippetTimeline::xToSec(double x) const {
    const double w = std::max(1, width() - 20);
    return std::clamp((x - 10) / w, 0.0, 1.0) * duration;
}

// The press grabs whichever mark is nearest in pixels. On ties the start wins over the end, and
// both win over the playhead. So when start and end overlap, the start handle moves first, and the
// playhead is taken only when strictly closer than both.
void SnippetTimeline::beginDrag(double x) {
    const double ds = std::abs(x - secToX(start));
    const double de = std::abs(x - secToX(end));
    const double dp = std::abs(x - secToX(playhead));
    if (ds <= de && ds <= dp)
        _target = _TimelineDragTarget::start;
    else if (de <= ds && de <= dp)
        _target = _TimelineDragTarget::end;
    else
        _target = _TimelineDragTarget::playhead;
}

void SnippetTimeline::dragTo(double x) {
    // Moves without a press that picked a target, or before a duration is known, change nothing.
    if (!_target || duration <= 0)
        return;
    const double s = xToSec(x);
    // Limits that cannot cross: a file shorter than 0.1 s, or a stored end beyond the
    // duration, clamp to what is possible instead of failing.
    switch (*_target) {
    case _TimelineDragTarget::start:
        // The start stays at least 0.1 s before the end. If the end is below 0.1 s, the upper
        // bound drops to 0 so the clamp's bounds stay ordered.
        start = std::clamp(s, 0.0, std::max(0.0, end - 0.1));
        break;
    case _TimelineDragTarget::end:
        // The lower bound, start + 0.1, is capped at the duration, so the upper bound always works
        // out to the duration. With duration 30 and start 29.95, the end is pinned to 30.
        end = std::clamp(s, std::min(start + 0.1, duration), std::max(duration, std::min(start + 0.1, duration)));
        break;
    case _TimelineDragTarget::playhead:
        playhead = std::clamp(s, 0.0, duration);
        // Lets a running preview seek to the dragged position.
        emit playheadDragged(playhead);
        break;
    }
    update();
    // Sent for every mark, the playhead included, so the labels below the timeline follow each
    // drag step.
    emit marksChanged();
}

// Clearing the target makes later moves inert until the next press.
void SnippetTimeline::endDrag() { _target.reset(); }

void SnippetTimeline::mousePressEvent(QMouseEvent* e) { beginDrag(e->position().x()); }
void SnippetTimeline::mouseMoveEvent(QMouseEvent* e) { dragTo(e->position().x()); }
void SnippetTimeline::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void SnippetTimeline::paintEvent(QPaintEvent*) {
    // Nothing is drawn until a duration is known, since every mark would collapse to the left
    // edge.
    if (duration <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    // The track sits at 72 % of the height, leaving the upper part for the playhead's triangle.
    const double y = 0.72 * h;
    const double w = width() - 20;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFE1BEE7));
    p.drawRoundedRect(QRectF(10, y - 3, w, 6), 3, 3);
    const double xs = secToX(start);
    const double xe = secToX(end);
    p.setBrush(QColor(0xFF7B1FA2));
    // min and abs draw the chosen span even if the end lies left of the start.
    p.drawRoundedRect(QRectF(std::min(xs, xe), y - 3, std::abs(xe - xs), 6), 3, 3);
    p.setBrush(QColor(0xFF6A1B9A));
    p.drawEllipse(QPointF(xs, y), 10, 10);
    p.drawEllipse(QPointF(xe, y), 10, 10);
    // Keeps the playhead line inside the track even when the player reports a position past the
    // duration.
    const double xp = std::clamp(secToX(playhead), 10.0, width() - 10.0);
    p.setPen(QPen(QColor(0xFFF57C00), 2));
    p.drawLine(QPointF(xp, 0), QPointF(xp, h));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFF57C00));
    const QPointF triangle[3] = {QPointF(xp - 6, 0), QPointF(xp + 6, 0), QPointF(xp, 10)};
    p.drawPolygon(triangle, 3);
}

// ---- LetterTile -------------------------------------------------------------------------------------

LetterTile::LetterTile(const QString& letter, bool correct, QWidget* parent)
    : QWidget(parent), _letter(letter), _correct(correct), _progress(correct ? 1 : 0), _animation(new QVariantAnimation(this)) {
    // _progress starts at the end value for the given state, so a freshly built tile shows no
    // animation.
    setObjectName(QStringLiteral("letterTile"));
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    _animation->setDuration(150);
    // Each animation step stores its value as _progress and repaints. Painting blends the colours
    // by that value.
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toDouble();
        update();
    });
}

// Repeating the current state is ignored. Otherwise the animation restarts from the present
// _progress, so a second tap mid-way reverses smoothly instead of jumping.
void LetterTile::setCorrect(bool correct) {
    if (correct == _correct)
        return;
    _correct = correct;
    _animation->stop();
    _animation->setStartValue(_progress);
    _animation->setEndValue(correct ? 1.0 : 0.0);
    _animation->start();
}

void LetterTile::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the tile does not count, so dragging off it cancels the tap.
    if (rect().contains(e->position().toPoint()))
        emit tapped();
}

void LetterTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = _progress;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    // Each colour is a theme::mix of a grey and a green shade, weighted by _progress, which the
    // animation moves between 0 and 1.
    p.fillPath(path, theme::mix(QColor(0xFFEEEEEE), QColor(0xFF4CAF50), t));
    p.setPen(QPen(theme::mix(QColor(0xFFE0E0E0), QColor(0xFF388E3C), t), 2));
    p.drawPath(path);
    p.setPen(theme::mix(QColor(0xFF757575), Qt::white, t));
    p.setFont(theme::font(12, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, _letter);
}

// ---- QuestionEditorSheet ----------------------------------------------------------------------------

QuestionEditorSheet* QuestionEditorSheet::open(KlingoraApp& app, QWidget* screen, std::optional<Question> existing, Done done) {
    // The sheet is parented to the screen's top-level window so it covers the whole window. It
    // deletes itself in _finish, so the returned pointer is valid only until then.
    return new QuestionEditorSheet(app, screen->window(), screen, std::move(existing), std::move(done));
}

QuestionEditorSheet::QuestionEditorSheet(KlingoraApp& app, QWidget* window, QWidget* screen, std::optional<Question> existing,
                                         Done done)
    : BottomSheet(window), _app(app), _screen(screen), _done(std::move(done)), _isNew(!existing) {
    setObjectName(QStringLiteral("questionEditor"));
    const Question q = existing.value_or(Question{});
    // An existing question's answers are copied into editable entries. The snippet marks are taken
    // from it further down.
    if (existing) {
        for (const Answer& a : q.answers)
            _answers.append({a.text, a.isCorrect});
        _imagePath = q.imagePath;
        _audioPath = q.audioPath;
    } else {
        // A new question starts with four empty answers, the first marked correct.
        _answers = {{QString(), true}, {QString(), false}, {QString(), false}, {QString(), false}};
    }

    QWidget* _panel = panel();
    QVBoxLayout* outer = panelLayout();
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 16, 8);
    auto* title = new QLabel(_isNew ? QStringLiteral("Neue Frage") : QStringLiteral("Frage bearbeiten"), _panel);
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setFont(theme::font(15, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    header->addWidget(title, 1);
    auto* cancelButton = new Button(QStringLiteral("Abbrechen"), QString(), Button::Style::Text, theme::kPrimary, _panel);
    connect(cancelButton, &QPushButton::clicked, this, &QuestionEditorSheet::cancel);
    auto* saveButton = new Button(QStringLiteral("Speichern"), QString(), Button::Style::Filled, theme::kPrimary, _panel);
    saveButton->setPadding(8, 18);
    connect(saveButton, &QPushButton::clicked, this, &QuestionEditorSheet::_save);
    header->addWidget(cancelButton);
    header->addWidget(saveButton);
    outer->addLayout(header);

    auto* scroll = new QScrollArea(_panel);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 24);
    column->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    column->addWidget(sectionLabel(QStringLiteral("Frage"), content));
    _qCtrl = multiLine(QStringLiteral("Fragentext eingeben..."), q.questionText, QStringLiteral("questionField"), content);
    column->addWidget(_qCtrl);

    column->addSpacing(6);
    column->addWidget(sectionLabel(QStringLiteral("Bild (optional)"), content));
    _imageSection = new QVBoxLayout;
    column->addLayout(_imageSection);

    column->addSpacing(6);
    column->addWidget(sectionLabel(QStringLiteral("Musik-Snippet (optional)"), content));
    column->addWidget(note(QStringLiteral("MP3 für Musikquiz. Wird statt Hintergrundmusik abgespielt."), content));
    _audioSection = new QVBoxLayout;
    column->addLayout(_audioSection);

    column->addSpacing(6);
    column->addWidget(sectionLabel(QStringLiteral("Antworterklärung (optional)"), content));
    _explanationCtrl = multiLine(
        QStringLiteral("Erklärung zur richtigen Antwort (wird nach \"Lösung anzeigen\" als Popup angezeigt)..."),
        q.explanation.value_or(QString()), QStringLiteral("explanationField"), content);
    column->addWidget(_explanationCtrl);

    column->addSpacing(6);
    auto* answersHeader = new QHBoxLayout;
    answersHeader->addWidget(sectionLabel(QStringLiteral("Antworten"), content));
    answersHeader->addWidget(note(QStringLiteral("(Buchstaben tippen = richtig/falsch, mehrere möglich)"), content), 1);
    column->addLayout(answersHeader);
    _answerRows = new QVBoxLayout;
    _answerRows->setSpacing(8);
    column->addLayout(_answerRows);
    auto* addButton = new Button(QStringLiteral("Antwort hinzufügen"), theme::icon::add, Button::Style::Text, theme::kPrimary, content);
    addButton->setObjectName(QStringLiteral("addAnswer"));
    connect(addButton, &QPushButton::clicked, this, &QuestionEditorSheet::addAnswer);
    column->addWidget(addButton, 0, Qt::AlignLeft);
    column->addStretch();

    // The timeline is created once and survives every audio rebuild, which keeps its marks and
    // duration. The duration stays 0 until loaded, so the timeline starts hidden.
    _timeline = new SnippetTimeline(content);
    _timeline->start = q.audioStartSec;
    _timeline->end = q.audioEndSec;
    _timeline->hide();
    connect(_timeline, &SnippetTimeline::marksChanged, this, &QuestionEditorSheet::_updateTimelineLabels);
    // Seconds become whole milliseconds, e.g. 12.3456 s seeks to 12346 ms. A drag with no preview
    // running only moves the mark.
    connect(_timeline, &SnippetTimeline::playheadDragged, this, [this](double s) {
        if (_previewing && _previewPlayer)
            _previewPlayer->seek(std::llround(s * 1000));
    });

    // The sections are built only now because each rebuild uses the question field's parent as
    // host for its widgets.
    _rebuildImage();
    _rebuildAudio();
    _rebuildAnswers();
    // Dismissing the sheet by other means counts as cancelling.
    connect(this, &BottomSheet::dismissRequested, this, &QuestionEditorSheet::cancel);
    show();
    raise();
    _qCtrl->setFocus();
}

// _closed is set and the position connection cut before the player is stopped, so no position
// callback works on the sheet while it is torn down.
QuestionEditorSheet::~QuestionEditorSheet() {
    _closed = true;
    QObject::disconnect(_positionSubscription);
    if (_previewPlayer)
        _previewPlayer->stop();
}

// For "asset:" paths, the part after the last "/" is shown. For other paths, the part after
// whichever of "\" or "/" comes last. A path without either separator is shown whole, since
// lastIndexOf gives −1.
QString QuestionEditorSheet::audioFileName(const QString& path) {
    if (path.startsWith(QLatin1String("asset:")))
        return path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype cut = path.lastIndexOf(u'\\');
    // Paths on this system use "/"; show their last part too.
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.mid(std::max(cut, slash) + 1);
}

// ---- image ----

void QuestionEditorSheet::_rebuildImage() {
    // Rebuilt from _imagePath alone. New widgets go on the scroll content, the question field's
    // parent.
    clearLayout(_imageSection);
    QWidget* host = _qCtrl->parentWidget();
    if (!_imagePath) {
        auto* pick = new Button(QStringLiteral("Bild auswählen"), theme::icon::image, Button::Style::Outlined, theme::kPrimary, host);
        pick->setObjectName(QStringLiteral("pickImage"));
        connect(pick, &QPushButton::clicked, this, &QuestionEditorSheet::pickImage);
        _imageSection->addWidget(pick, 0, Qt::AlignLeft);
        return;
    }
    auto* frame = new QWidget(host);
    frame->setObjectName(QStringLiteral("imagePreview"));
    frame->setFixedHeight(160);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    // A path that cannot be shown as an image gets a placeholder of the same 160 px height.
    QWidget* image = imageFromPath(*_imagePath, false, 160, 0, frame);
    if (!image) {
        image = _imagePlaceholder(0, 160, frame);
    }
    // The image and the remove button share grid cell (0, 0), so the button lies over the image's
    // top-right corner.
    grid->addWidget(image, 0, 0);
    auto* remove = new IconButton(theme::icon::close, 14, Qt::white, QString(), frame);
    remove->setObjectName(QStringLiteral("removeImage"));
    remove->setFixedSize(26, 26);
    remove->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,160); border-radius: 13px; border: none; }"));
    // This button sits in the layout that the rebuild empties. clearLayout's deferred delete lets
    // this handler finish first.
    connect(remove, &QPushButton::clicked, this, [this] {
        _imagePath.reset();
        _rebuildImage();
    });
    grid->addWidget(remove, 0, 0, Qt::AlignTop | Qt::AlignRight);
    grid->setContentsMargins(0, 0, 0, 0);
    remove->setContentsMargins(0, 0, 0, 0);
    _imageSection->addWidget(frame);
}

void QuestionEditorSheet::pickImage() {
    const auto path = _app.files().openFile(this, QStringLiteral("Bild auswählen"), FileDialogs::imageExtensions());
    // A cancelled dialog keeps the current image.
    if (!path)
        return;
    _imagePath = *path;
    _rebuildImage();
}

// ---- music snippet ----

void QuestionEditorSheet::_rebuildAudio() {
    // The timeline is detached first, because its parent may be the old snippet panel that
    // clearLayout deletes, and it would be deleted along with it.
    _timeline->setParent(nullptr);
    clearLayout(_audioSection);
    QWidget* host = _qCtrl->parentWidget();
    _timeline->setParent(host);
    // These labels belong to the panel being deleted. Nulling them tells _updateTimelineLabels
    // there is nothing to fill until a trim section is built.
    _startLabel = _endLabel = _lengthLabel = _durationLabel = nullptr;
    _playButton = nullptr;
    if (!_audioPath) {
        _timeline->hide();
        auto* pick = new Button(QStringLiteral("MP3 auswählen"), theme::icon::musicNote, Button::Style::Filled, kPurple, host);
        pick->setObjectName(QStringLiteral("pickAudio"));
        connect(pick, &QPushButton::clicked, this, &QuestionEditorSheet::pickAudio);
        _audioSection->addWidget(pick, 0, Qt::AlignLeft);
        return;
    }
    auto* panel = new QWidget(host);
    panel->setObjectName(QStringLiteral("snippetPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#snippetPanel { background: #F3E5F5; border-radius: 10px; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 8, 12, 10);
    auto* row = new QHBoxLayout;
    row->addWidget(new IconLabel(theme::icon::musicNote, 20, kPurple, panel));
    auto* name = new QLabel(audioFileName(*_audioPath), panel);
    name->setObjectName(QStringLiteral("audioFileName"));
    name->setFont(theme::font(11, QFont::Medium));
    row->addWidget(name, 1);
    // The icon reflects _previewing, so starting and stopping the preview rebuild this section to
    // swap it.
    _playButton = new IconButton(_previewing ? theme::icon::stop : theme::icon::play, 22, kPurple,
                                 _previewing ? QStringLiteral("Stop") : QStringLiteral("Vorschau abspielen"), panel);
    _playButton->setObjectName(QStringLiteral("previewButton"));
    connect(_playButton, &QPushButton::clicked, this, [this] { _togglePreview(); });
    row->addWidget(_playButton);
    // Audio from an "asset:" path gets no remove button. Since the pick button appears only
    // without audio, such a snippet cannot be changed in this sheet.
    if (!_audioPath->startsWith(QLatin1String("asset:"))) {
        auto* remove = new IconButton(theme::icon::close, 18, theme::kGrey, QString(), panel);
        remove->setObjectName(QStringLiteral("removeAudio"));
        connect(remove, &QPushButton::clicked, this, [this] {
            // The preview stops before the path is dropped, so the old file does not keep playing.
            // The marks reset so a later file does not inherit them.
            _stopPreview();
            _audioPath.reset();
            _timeline->start = _timeline->end = _timeline->duration = 0;
            _rebuildAudio();
        });
        row->addWidget(remove);
    }
    column->addLayout(row);
    column->addWidget(note(QStringLiteral("Zuschneiden (optional)"), panel));
    // Trimming is offered only once a duration is known. Until then, a button loads it.
    if (_timeline->duration <= 0) {
        _timeline->hide();
        auto* load = new Button(QStringLiteral("Dauer laden für Zuschnitt"), theme::icon::timer, Button::Style::Text, kPurple, panel);
        load->setObjectName(QStringLiteral("loadDuration"));
        connect(load, &QPushButton::clicked, this, [this] { loadDuration(); });
        column->addWidget(load, 0, Qt::AlignLeft);
    } else {
        auto* marks = new QHBoxLayout;
        _startLabel = new QLabel(panel);
        _startLabel->setObjectName(QStringLiteral("startLabel"));
        _endLabel = new QLabel(panel);
        _endLabel->setObjectName(QStringLiteral("endLabel"));
        _endLabel->setAlignment(Qt::AlignCenter);
        _lengthLabel = new QLabel(panel);
        _lengthLabel->setObjectName(QStringLiteral("lengthLabel"));
        _lengthLabel->setAlignment(Qt::AlignRight);
        marks->addWidget(_startLabel, 1);
        marks->addWidget(_endLabel, 1);
        marks->addWidget(_lengthLabel, 1);
        column->addLayout(marks);
        // Each rebuild moves the timeline into the new panel.
        _timeline->setParent(panel);
        column->addWidget(_timeline);
        _timeline->show();
        auto* ends = new QHBoxLayout;
        ends->addWidget(note(QStringLiteral("0s"), panel));
        ends->addStretch();
        _durationLabel = note(oneDecimal(_timeline->duration) + QStringLiteral("s"), panel);
        ends->addWidget(_durationLabel);
        column->addLayout(ends);
        // Fills the labels at once from the current marks.
        _updateTimelineLabels();
    }
    _audioSection->addWidget(panel);
}

void QuestionEditorSheet::_updateTimelineLabels() {
    // The labels exist only while the trim section is built.
    if (!_startLabel)
        return;
    _startLabel->setText(QStringLiteral("Start: ") + oneDecimal(_timeline->start) + QStringLiteral("s"));
    _endLabel->setText(QStringLiteral("Ende: ") + oneDecimal(_timeline->end) + QStringLiteral("s"));
    // E.g. start 3.0 and end 12.5 give "Länge: 9.5s".
    _lengthLabel->setText(QStringLiteral("Länge: ") + oneDecimal(_timeline->end - _timeline->start) + QStringLiteral("s"));
}

void QuestionEditorSheet::pickAudio() {
    const auto path = _app.files().openFile(this, QStringLiteral("MP3 auswählen"),
                                            {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a")});
    if (!path)
        return;
    // A new file stops any preview of the old one and resets marks and duration, which must be
    // loaded again for it.
    _stopPreview();
    _audioPath = *path;
    _timeline->start = _timeline->end = _timeline->duration = 0;
    _rebuildAudio();
}

QCoro::Task<> QuestionEditorSheet::loadDuration() {
    if (!_audioPath)
        co_return;
    QPointer<QuestionEditorSheet> self(this);
    // A separate player, owned by this coroutine frame, is used only to probe the length, so a
    // running preview is not disturbed.
    std::unique_ptr<AudioPlayer> probe = _app.makeAudioPlayer();
    try {
        const qint64 ms = co_await probe->loadDuration(AudioSource::fromMediaPath(*_audioPath));
        // The sheet may have closed while waiting. A non-positive length is ignored and the load
        // button stays.
        if (!self || ms <= 0)
            co_return;
        // E.g. 95400 ms gives 95.4 s.
        _timeline->duration = ms / 1000.0;
        // An end of 0 means no stored end, so the whole file becomes the selection.
        if (_timeline->end == 0)
            _timeline->end = _timeline->duration;
        _rebuildAudio();
    } catch (const std::exception& e) {
        // Failures are only logged, and the load button stays for another try.
        qWarning().noquote() << QStringLiteral("Duration error: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> QuestionEditorSheet::_togglePreview() {
    if (_previewing)
        _stopPreview();
    else
        co_await _startPreview();
}

QCoro::Task<> QuestionEditorSheet::_startPreview() {
    if (!_audioPath)
        co_return;
    QPointer<QuestionEditorSheet> self(this);
    // The preview player is made once and reused. When playback ends on its own, the flag clears
    // and the section rebuilds to show the play icon again.
    if (!_previewPlayer) {
        _previewPlayer = _app.makeAudioPlayer();
        connect(_previewPlayer.get(), &AudioPlayer::completed, this, [this] {
            _previewing = false;
            _rebuildAudio();
        });
    }
    AudioPlayer* player = _previewPlayer.get();
    try {
        co_await player->setSource(AudioSource::fromMediaPath(*_audioPath));
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[Audio] Preview error: ") + QString::fromUtf8(e.what());
        co_return;
    }
    // The sheet may have closed during the await, and then nothing must start.
    if (!self || _closed)
        co_return;
    const qint64 startMs = std::llround(_timeline->start * 1000);
    player->play();
    // Playback starts first, then jumps to the start mark, and the playhead is set to match.
    player->seek(startMs);
    _timeline->playhead = _timeline->start;
    _previewing = true;
    // Dropping the old connection keeps repeated starts from stacking position handlers.
    QObject::disconnect(_positionSubscription);
    _positionSubscription = connect(player, &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        if (_closed)
            return;
        _timeline->playhead = ms / 1000.0;
        _timeline->update();
        const double start = _timeline->start;
        const double end = _timeline->end;
        // Stops at the end mark, e.g. with start 10 and end 25 once 25000 ms is reached. An end of
        // 0, or one not after the start, lets the file play to its end.
        if (end > 0 && end > start && ms >= std::llround(end * 1000))
            _stopPreview();
    });
    _rebuildAudio();
}

void QuestionEditorSheet::_stopPreview() {
    // Disconnected first, so positions reported while stopping no longer move the playhead.
    QObject::disconnect(_positionSubscription);
    if (_previewPlayer)
        _previewPlayer->stop();
    // The section is rebuilt only if a preview was running and the sheet is open. After closing,
    // no widgets are rebuilt, and the flag is cleared below either way.
    if (!_closed && _previewing) {
        _previewing = false;
        _rebuildAudio();
    }
    _previewing = false;
}

// ---- answers ----

void QuestionEditorSheet::_rebuildAnswers() {
    clearLayout(_answerRows);
    QWidget* host = _qCtrl->parentWidget();
    // Each row captures its index. Adding or removing an answer rebuilds all rows, so the indices
    // always match positions in _answers.
    for (int i = 0; i < _answers.size(); ++i) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("answerRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* tile = new LetterTile(letterFor(i), _answers[i].isCorrect, row);
        connect(tile, &LetterTile::tapped, this, [this, i] { _toggleCorrect(i); });
        layout->addWidget(tile);
        auto* field = new QLineEdit(_answers[i].text, row);
        field->setObjectName(QStringLiteral("answerField"));
        field->setPlaceholderText(QStringLiteral("Antwort ") + letterFor(i));
        // The padding differs by 1 px to offset the 2 px and 1 px borders (6 + 2 = 7 + 1), so the
        // text does not shift when an answer is marked.
        field->setStyleSheet(_answers[i].isCorrect
                                 ? QStringLiteral("QLineEdit { background: #E8F5E9; border: 2px solid #4CAF50; border-radius: 8px; padding: 6px 10px; }")
                                 : QStringLiteral("QLineEdit { background: #FAFAFA; border: 1px solid #E0E0E0; border-radius: 8px; padding: 7px 11px; }"));
        // Typing writes straight into _answers without a rebuild, so the field keeps focus.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (i < _answers.size())
                _answers[i].text = text;
        });
        layout->addWidget(field, 1);
        auto* remove = new IconButton(theme::icon::close, 18, theme::kGrey, QString(), row);
        remove->setObjectName(QStringLiteral("removeAnswer"));
        connect(remove, &QPushButton::clicked, this, [this, i] { removeAnswer(i); });
        layout->addWidget(remove);
        _answerRows->addWidget(row);
    }
}

// Only this row is updated in place instead of rebuilding all rows, so the tile's animation can
// play. Rows were added in the order of _answers, so the layout index finds the right one.
void QuestionEditorSheet::_toggleCorrect(int index) {
    if (index < 0 || index >= _answers.size())
        return;
    _answers[index].isCorrect = !_answers[index].isCorrect;
    QWidget* row = _answerRows->itemAt(index) ? _answerRows->itemAt(index)->widget() : nullptr;
    if (row) {
        if (auto* tile = row->findChild<LetterTile*>())
            tile->setCorrect(_answers[index].isCorrect);
        if (auto* field = row->findChild<QLineEdit*>())
            field->setStyleSheet(_answers[index].isCorrect
                                     ? QStringLiteral("QLineEdit { background: #E8F5E9; border: 2px solid #4CAF50; border-radius: 8px; padding: 6px 10px; }")
                                     : QStringLiteral("QLineEdit { background: #FAFAFA; border: 1px solid #E0E0E0; border-radius: 8px; padding: 7px 11px; }"));
    }
}

void QuestionEditorSheet::addAnswer() {
    // A new answer is empty and marked wrong.
    _answers.append({QString(), false});
    _rebuildAnswers();
}

void QuestionEditorSheet::removeAnswer(int index) {
    if (index < 0 || index >= _answers.size())
        return;
    _answers.removeAt(index);
    _rebuildAnswers();
}

// ---- closing ----

void QuestionEditorSheet::_save() {
    // The question text is required after trimming.
    const QString text = _qCtrl->toPlainText().trimmed();
    if (text.isEmpty()) {
        MessageBar::warning(panel(), _app.clock(), QStringLiteral("Bitte eine Frage eingeben"));
        return;
    }
    QList<Answer> filled;
    // Answers that are empty after trimming are dropped, and the rest are saved trimmed. E.g.
    // "Paris" (correct), "  " and "Lyon" give two answers.
    for (const AnswerEntry& a : std::as_const(_answers)) {
        if (!a.text.trimmed().isEmpty())
            filled.append(Answer{a.text.trimmed(), a.isCorrect});
    }
    const bool anyCorrect = std::any_of(filled.begin(), filled.end(), [](const Answer& a) { return a.isCorrect; });
    // A correct mark is demanded only when answers remain, so a question without any answers can
    // be saved.
    if (!filled.isEmpty() && !anyCorrect) {
        MessageBar::warning(panel(), _app.clock(), QStringLiteral("Bitte mindestens eine richtige Antwort markieren"));
        return;
    }
    Question q;
    q.questionText = text;
    q.imagePath = _imagePath;
    q.audioPath = _audioPath;
    const QString explanation = _explanationCtrl->toPlainText().trimmed();
    // An explanation that is empty after trimming is not set.
    if (!explanation.isEmpty())
        q.explanation = explanation;
    // The marks are copied as they stand. They are reset to 0 whenever audio is removed or
    // replaced.
    q.audioStartSec = _timeline->start;
    q.audioEndSec = _timeline->end;
    q.answers = filled;
    _finish(q);
}

void QuestionEditorSheet::cancel() { _finish(std::nullopt); }

void QuestionEditorSheet::_finish(std::optional<Question> result) {
    // The guard ensures that a double click or a save followed by a dismiss reaches the callback
    // at most once.
    if (_closed)
        return;
    _stopPreview();
    _closed = true;
    hide();
    // The callback is moved out before deleteLater and called last, after the sheet is already
    // hidden.
    Done done = std::move(_done);
    deleteLater();
    if (done)
        done(std::move(result));
}
