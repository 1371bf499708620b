#pragma once

#include <memory>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "providers/dalli_klick_game.h"
#include "utils/firework.h"

class Button;
class ElidedLabel;
class IconButton;
class KlingoraApp;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QSlider;
class QVBoxLayout;

// The picture under its 8 × 6 tiles: black ground, the picture fitted and centred, the tile
// cover over the whole box, the solution panel, the "Tipp" button and the hint banner. The
// picture is read once per image and scaled once per size, so falling tiles only repaint.
class RevealPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit RevealPictureBox(QWidget* parent = nullptr);

    // A missing or unreadable file shows a placeholder naming the file.
    void setImagePath(const QString& path);
    void setState(const std::array<bool, DalliKlickGame::kTiles>& tiles, bool resolved, const QString& answer,
                  const std::optional<QString>& hint, bool hintShown);
    bool pictureMissing() const { return _missing; }
    // The cell of tile i in this box's coordinates.
    QRectF tileRect(int i) const;

signals:
    void hintRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();

    QString _path;
    QImage _image;
    QPixmap _scaled; // _image fitted into the current size
    bool _missing = false;
    std::array<bool, DalliKlickGame::kTiles> _tiles{};
    bool _resolved = false;
    QWidget* _solution = nullptr;
    class ClampedLabel* _solutionText = nullptr;
    class ClampedLabel* _solutionHint = nullptr;
    Button* _hintButton = nullptr;
    QWidget* _hintBanner = nullptr;
    class ClampedLabel* _hintText = nullptr;
    QLabel* _missingText = nullptr;
};

// The picture-reveal game on screen: tempo strip, progress, picture area, and either the
// sidebar (wide windows) or the score bar (narrow ones), with the buttons that judge.
class DalliKlickGameScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 600;

    DalliKlickGameScreen(KlingoraApp& app, DalliKlickCatalogPtr catalog, QWidget* parent = nullptr);
    ~DalliKlickGameScreen() override;

    DalliKlickGame& game() const { return *_game; }
    bool isWide() const { return _wide; }
    FireworkOverlay* firework() const { return _firework; }
    // Where the last firework started, in window coordinates.
    QPointF lastFireworkOrigin() const { return _fireworkOrigin; }

    void _confirmEnd();
    void _confirmExit();
    void _editScore(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    void _installKeys();
    QWidget* _buildAppBar();
    QWidget* _buildTempoStrip();
    QWidget* _buildPictureArea();
    QWidget* _buildSidebar();
    QWidget* _buildButtons();
    void _applyLayout(bool wide);
    void _refresh();
    void _refreshTeams();
    void _launchFirework(const BuzzerPtr& buzzer);
    void _showResult(const QHash<QString, int>& scores, const QList<BuzzerPtr>& teams);

    KlingoraApp& _app;
    std::unique_ptr<DalliKlickGame> _game;
    bool _wide = true;
    QString _teamsShown; // what the team list shows now, to rebuild it only on change
    QPointer<FireworkOverlay> _firework;
    QPointF _fireworkOrigin;
    QPointer<QWidget> _pressedRow;

    IconButton* _musicButton = nullptr;
    QSlider* _tempoSlider = nullptr;
    QLabel* _tempoText = nullptr;
    QProgressBar* _progress = nullptr;
    QBoxLayout* _mainLayout = nullptr;
    QWidget* _pictureArea = nullptr;
    ElidedLabel* _catalogName = nullptr;
    IconButton* _prev = nullptr;
    IconButton* _next = nullptr;
    QLabel* _pictureNumber = nullptr;
    RevealPictureBox* _box = nullptr;
    QWidget* _sidebar = nullptr;
    QVBoxLayout* _sidebarLayout = nullptr;
    QWidget* _status = nullptr;
    QLabel* _statusText = nullptr;
    QLabel* _countdown = nullptr;
    QVBoxLayout* _teamList = nullptr;
    QWidget* _scoreBar = nullptr;
    QHBoxLayout* _scoreChips = nullptr;
    QWidget* _buttons = nullptr;
    QWidget* _judgeRow = nullptr;
    Button* _wrongButton = nullptr;
    Button* _rightButton = nullptr;
    Button* _nextButton = nullptr;
    QWidget* _controlRow = nullptr;
    Button* _pauseButton = nullptr;
    Button* _solutionButton = nullptr;
};
