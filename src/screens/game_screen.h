#pragma once

#include <optional>

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QAbstractButton>
#include <QWidget>

#include "providers/game_provider.h"
#include "utils/firework.h"

class KlingoraApp;
class Button;
class ColorDot;
class FireworkOverlay;
class IconLabel;
class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;
class QuestionPanel;

// The strip above the team list that tells who buzzed and how it was judged.
class BuzzInBanner : public QWidget {
    Q_OBJECT
public:
    explicit BuzzInBanner(QWidget* parent = nullptr);
    void update(const GameProvider& game, bool timerEnabled);
    QString text() const { return _text; }
    bool showsCountdown() const { return _countdown > 0; }
    QColor countdownColor() const;

    // A colour emoji drawn once per font and kept.
    static QPixmap emojiPicture(const QString& sign, const QFont& font, qreal dpr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _announce(BuzzerAnswerState state, const QString& team, int countdown);
    QString _text;
    QColor _accent;
    QColor _teamColor;
    int _countdown = 0;
};

// The points of a team in its row; a click opens the points editor.
class PointsChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit PointsChip(QWidget* parent = nullptr);
    void setLook(int points, const QColor& team, bool active);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _team;
    bool _activeLook = false;
};

// One team in the game's list: rank, colour, name, lock, points chip; highlighted while it
// answers, with a firework the moment it buzzes in.
class BuzzerRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 58;
    BuzzerRow(KlingoraApp& app, BuzzerPtr buzzer, QWidget* parent = nullptr);
    ~BuzzerRow() override;
    const BuzzerPtr& buzzer() const { return _buzzer; }
    // `firstBuild`: a row created already answering launches nothing.
    void update(int position, bool isActive, BuzzerAnswerState state, bool firstBuild);
    FireworkOverlay* firework() const { return _firework; }
    // Shows its team as the one answering.
    bool isHighlighted() const { return _active; }
    // The team name as it fits beside the points ("…" when cut).
    QString shownName() const;
    PointsChip* chip() const { return _chip; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _launchFirework();
    QRect _nameRect() const;
    void _placeChip();

    KlingoraApp& _app;
    BuzzerPtr _buzzer;
    struct Shown {
        int position;
        bool active;
        QString name;
        int points;
        bool locked;
        ArgbColor color;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> _shown; // what the row showed at its last redraw
    bool _active = false; // answering at the last redraw
    double _highlight = 0;
    QVariantAnimation* _animation;
    QPointer<FireworkOverlay> _firework;
    int _position = 0;
    PointsChip* _chip;
};

// Points editor for one team: 0 … 999 in steps of one.
class PointsEditorDialog;
void openPointsEditor(KlingoraApp& app, QWidget* parent, BuzzerPtr buzzer);

// What the game master looks at during a quiz round.
class GameScreen : public QWidget {
    Q_OBJECT
public:
    explicit GameScreen(KlingoraApp& app, QWidget* parent = nullptr);

    bool isSplitView() const;
    QuestionPanel* questionPanel() const { return _panel; }
    BuzzInBanner* banner() const { return _banner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _refresh();
    void _scheduleRefresh();
    void _refreshRows();
    void _showCatalogEndedDialog();
    void _installKeys();

    KlingoraApp& _app;
    GameProvider& _game;
    BuzzInBanner* _banner;
    QLabel* _buzzOrder = nullptr;
    QVBoxLayout* _rows;
    QHash<Buzzer*, QPointer<BuzzerRow>> _rowByBuzzer;
    bool _refreshPending = false;
    bool _firstBuild = true;
    Button* _nextButton;
    QWidget* _actionBar;
    Button* _wrongButton;
    Button* _rightButton;
    QWidget* _divider;
    QuestionPanel* _panel;
    QWidget* _teamColumn;
    class IconButton* _musicButton;
    bool _catalogDialogPending = false;
};
