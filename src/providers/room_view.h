#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class DalliKlickGame;

// What the room may see. The game master's screens write here what they show to everyone at
// the moment they show it (which answers are on view, how they were judged, the final
// ranking); the audience screen reads only this and the engines, never the game master's
// widgets. Every change ends with changed().
class RoomView final : public QObject {
    Q_OBJECT
public:
    enum class Stage { idle, lobby, quiz, reveal, results };
    // How an answer tile looks to the room, the same verdict the game master's panel shows.
    enum class Mark { none, right, wrong, dimmed };
    struct Standing {
        QString name;
        QColor color;
        int points = 0;
        QString detail; // e.g. the fastest reaction; may be empty
        friend bool operator==(const Standing&, const Standing&) = default;
    };

    using QObject::QObject;

    Stage stage() const { return _stage; }
    // The screen `owner` is on display and shows the room `stage`. When it goes out of view
    // (release) and no other screen has claimed the room since, the room falls back to idle.
    void claim(QObject* owner, Stage stage);
    void release(QObject* owner);

    // ---- quiz ----
    bool answersVisible() const { return _answersVisible; }
    const QList<Mark>& marks() const { return _marks; }
    // The right answer is on view: the explanation may be shown.
    bool solutionVisible() const { return _solutionVisible; }
    void setQuiz(bool answersVisible, QList<Mark> marks, bool solutionVisible);

    // ---- picture reveal ----
    const DalliKlickGame* reveal() const;
    void setReveal(const DalliKlickGame* game);

    // ---- results ----
    const QString& resultsSubtitle() const { return _resultsSubtitle; }
    const QList<Standing>& ranking() const { return _ranking; }
    void setResults(QString subtitle, QList<Standing> ranking);

signals:
    void changed();

private:
    Stage _stage = Stage::idle;
    QPointer<QObject> _owner;
    bool _answersVisible = false;
    QList<Mark> _marks;
    bool _solutionVisible = false;
    QPointer<const DalliKlickGame> _reveal;
    QString _resultsSubtitle;
    QList<Standing> _ranking;
};
