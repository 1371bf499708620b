/*
 * Stores what the room may see, and each setter emits changed() only when a value actually
 * differs, so the audience window repaints only on real changes. claim always records the newest
 * owner, even when the stage stays the same. release falls back to idle only for that owner, or
 * when the recorded owner is already null.
 */
#include "providers/room_view.h"

#include "providers/dalli_klick_game.h"

void RoomView::claim(QObject* owner, Stage stage) {
    // The owner is taken before the stage check, so a second screen claiming the same stage
    // becomes the one whose release counts.
    _owner = owner;
    if (_stage == stage)
        return;
    _stage = stage;
    emit changed();
}

void RoomView::release(QObject* owner) {
    // Another screen took the room meanwhile (a destroyed owner reads as null here).
    if (_owner && _owner != owner)
        return;
    _owner = nullptr;
    if (_stage == Stage::idle)
        return;
    _stage = Stage::idle;
    emit changed();
}

void RoomView::setQuiz(bool answersVisible, QList<Mark> marks, bool solutionVisible) {
    if (answersVisible == _answersVisible && marks == _marks && solutionVisible == _solutionVisible)
        return;
    _answersVisible = answersVisible;
    _marks = std::move(marks);
    _solutionVisible = solutionVisible;
    emit changed();
}

const DalliKlickGame* RoomView::reveal() const { return _reveal.data(); }

void RoomView::setReveal(const DalliKlickGame* game) {
    if (_reveal == game)
        return;
    _reveal = game;
    emit changed();
}

void RoomView::setResults(QString subtitle, QList<Standing> ranking) {
    if (subtitle == _resultsSubtitle && ranking == _ranking)
        return;
    _resultsSubtitle = std::move(subtitle);
    _ranking = std::move(ranking);
    emit changed();
}
