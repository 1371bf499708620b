/*
 * Declares the question editor sheet and its two custom widgets: a timeline for trimming an audio
 * snippet with start, end and playhead marks, and a letter tile that toggles between right and
 * wrong. The sheet can only be made through the static open, which takes an optional existing
 * question and a Done callback. The sheet keeps the edited answers, image and audio paths and
 * preview state itself. Tests can drive its public steps directly.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/question.h"
#include "utils/bottom_sheet.h"

class KlingoraApp;
class AudioPlayer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QVariantAnimation;
class Button;

// Names the mark a drag moves; dragTarget() returns it as an optional, so it may be empty.
enum class _TimelineDragTarget { start, end, playhead };

// The trimming timeline of a music snippet: the track, the chosen span between two handles,
// and the playhead. Drags move whichever mark is nearest where they begin.
class SnippetTimeline : public QWidget {
    Q_OBJECT
public:
    explicit SnippetTimeline(QWidget* parent = nullptr);

    // The four marks are plain public values in the unit xToSec returns, which secToX converts
    // back to an x position.
    double duration = 0;
    double start = 0;
    double end = 0;
    double playhead = 0;

    double secToX(double s) const;
    double xToSec(double x) const;
    // These take an x coordinate, so a drag can be driven without mouse events.
    void beginDrag(double x);
    void dragTo(double x);
    void endDrag();
    std::optional<_TimelineDragTarget> dragTarget() const { return _target; }

signals:
    void marksChanged();
    void playheadDragged(double seconds);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::optional<_TimelineDragTarget> _target;
};

// A square letter that marks an answer right (green) or wrong (grey).
class LetterTile : public QWidget {
    Q_OBJECT
public:
    LetterTile(const QString& letter, bool correct, QWidget* parent = nullptr);
    void setCorrect(bool correct);
    bool isCorrect() const { return _correct; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString _letter;
    bool _correct;
    // Works with _animation the way AnswerTile's fields of the same names do only as far as its
    // own code shows.
    double _progress;
    QVariantAnimation* _animation;
};

// The sheet that writes a new question or changes one. It closes with the new Question
// ("Speichern") or with nothing ("Abbrechen"); the catalog screen stores the result.
class QuestionEditorSheet : public BottomSheet {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<Question>)>;
    // The constructor is private, so this static is how a sheet gets created; it returns the sheet
    // pointer to the caller.
    static QuestionEditorSheet* open(KlingoraApp& app, QWidget* screen, std::optional<Question> existing, Done done);
    // Declared out of line because _previewPlayer is a unique_ptr to the forward-declared
    // AudioPlayer, whose deleter needs the complete type where the destructor is defined.
    ~QuestionEditorSheet() override;

    struct AnswerEntry {
        QString text;
        bool isCorrect = false;
    };

    // Editor state (tests read and drive it).
    QList<AnswerEntry> answers() const { return _answers; }
    std::optional<QString> imagePath() const { return _imagePath; }
    std::optional<QString> audioPath() const { return _audioPath; }
    SnippetTimeline* timeline() const { return _timeline; }
    bool previewing() const { return _previewing; }
    double sheetFraction() const { return fraction(); }

    void _save();
    void _toggleCorrect(int index);
    void addAnswer();
    void removeAnswer(int index);
    void pickImage();
    void pickAudio();
    QCoro::Task<> loadDuration();
    QCoro::Task<> _togglePreview();
    QCoro::Task<> _startPreview();
    void _stopPreview();
    void cancel();

    // Letters wrap every six answers: index 6 gives "A" and index 7 gives "B".
    static QString letterFor(int index) { return QString(QChar(u'A' + index % 6)); }
    static QString audioFileName(const QString& path);

private:
    QuestionEditorSheet(KlingoraApp& app, QWidget* window, QWidget* screen, std::optional<Question> existing, Done done);
    void _rebuildImage();
    void _rebuildAudio();
    void _rebuildAnswers();
    void _updateTimelineLabels();
    void _finish(std::optional<Question> result);

    KlingoraApp& _app;
    QWidget* _screen;
    Done _done;
    bool _isNew;

    QPlainTextEdit* _qCtrl;
    QPlainTextEdit* _explanationCtrl;
    QList<AnswerEntry> _answers;
    std::optional<QString> _imagePath;
    std::optional<QString> _audioPath;
    bool _previewing = false;
    // Owned solely by the sheet and destroyed with it.
    std::unique_ptr<AudioPlayer> _previewPlayer;
    QMetaObject::Connection _positionSubscription;
    bool _closed = false;

    QVBoxLayout* _imageSection;
    QVBoxLayout* _audioSection;
    QVBoxLayout* _answerRows;
    SnippetTimeline* _timeline = nullptr;
    QLabel* _startLabel = nullptr;
    QLabel* _endLabel = nullptr;
    QLabel* _lengthLabel = nullptr;
    QLabel* _durationLabel = nullptr;
    // The elaborated specifier also declares IconButton, so no separate forward declaration is
    // needed.
    class IconButton* _playButton = nullptr;
};
