#pragma once

#include <QColor>
#include <QSet>
#include <QWidget>

#include "models/question.h"
#include "providers/room_view.h"

class KlingoraApp;
class GameProvider;
class Button;
class QLabel;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

// One answer of the current question, lettered A–F by position.
class AnswerTile : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor background;
        QColor text;
        QString icon; // empty: none
        QColor iconColor;
        friend bool operator==(const Look&, const Look&) = default;
    };
    AnswerTile(int position, QString text, QWidget* parent = nullptr);
    void setLook(const Look& look);
    // The tap a click makes, for the keyboard (A, B, C, ...).
    void tap();
    const Look& look() const { return _look; }
    QString letter() const;
    QString answerText() const { return _text; }
    void setTappable(bool on);

signals:
    void tapped(int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _name();
    int _position;
    QString _text;
    Look _look;
    Look _from;
    double _progress = 1;
    QVariantAnimation* _animation;
};

// The right half of the split view: the question, its answers and the judging by tapping
// the answer the team gave.
class QuestionPanel : public QWidget {
    Q_OBJECT
public:
    QuestionPanel(KlingoraApp& app, QWidget* parent = nullptr);
    void refresh();

    // State for the question on show (tests read it).
    bool resolved() const { return _resolved; }
    bool answersVisible() const { return _answersVisible; }
    QList<AnswerTile*> tiles() const;
    void onAnswerTapped(int position);
    void showSolution();

    static constexpr int kExplanationDelayMs = 300;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _resetFull();
    void _rebuild();
    void _updateTiles();
    void _offerExplanation();
    void _showExplanationDialog(const QString& text);
    void _openImageZoom(const QString& path);
    bool _isMultipleChoice() const;
    int _totalCorrectCount() const;
    int _wrongCount() const;
    AnswerTile::Look _lookFor(int position) const;
    RoomView::Mark _markFor(int position) const;
    // What the room sees of this panel: whether the answers are on view and their verdicts.
    void _publishToRoom();

    KlingoraApp& _app;
    GameProvider& _game;

    std::optional<int> _selected;
    bool _selectedWasCorrect = false;
    QSet<int> _wrongPositions;
    QSet<int> _pickedCorrect;
    QSet<int> _pickedWrong;
    bool _resolved = false;
    bool _answersVisible = true;
    int _seenIndex = -1;
    QString _builtFor; // identity of the question the widgets were built for

    class ElidedLabel* _catalogName;
    QLabel* _counter;
    QLabel* _questionText;
    QWidget* _imageBox;
    QWidget* _musicHint;
    QWidget* _mcHint;
    QStackedWidget* _answerArea;
    QVBoxLayout* _tileLayout;
    QList<AnswerTile*> _tiles;
    QLabel* _noAnswerStatus;
    Button* _noAnswerWrong;
    Button* _noAnswerRight;
    Button* _solutionButton;
};
