#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "providers/game_provider.h"
#include "providers/room_view.h"

class DalliKlickGame;
class KlingoraApp;
class QPainter;
class QPushButton;
class QScreen;
class RoomView;

namespace audience {

// Where the audience window goes: the remembered screen when it is connected, otherwise the
// first screen the game master's window is not on. Fullscreen only when it has a screen of its
// own or the game master chose that screen; with one monitor it is a normal window.
struct Placement {
    int screen = 0;
    bool fullScreen = false;
    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement choosePlacement(const QStringList& screenNames, int mainWindowScreen, const QString& remembered);

// The preference that remembers the chosen screen by its name.
inline const QString kScreenKey = QStringLiteral("audience_screen");

} // namespace audience

// The picture for the room: a second top-level window for a projector or TV. It follows the
// quiz engine, the picture-reveal game and what the game master's screens put on view
// (RoomView), read-only, and shows nothing the room may not see: no controls, no editor, no
// file paths. Everything is painted in proportion to the window's height, so it reads from the
// back of a room at any size.
class AudienceWindow final : public QWidget {
    Q_OBJECT
public:
    explicit AudienceWindow(KlingoraApp& app);
    ~AudienceWindow() override;

    // Opens the window where it belongs (see audience::choosePlacement), or raises it.
    void present();
    // Moves it to `screen`, fullscreen or as a window there, and remembers the choice.
    void placeOn(QScreen* screen, bool fullScreen);
    void toggleFullScreen();

    // What is on view, for tests and for assistive technology: the main lines of the picture.
    QString summary() const { return _summary; }
    RoomView::Stage stage() const;

    // How long after a change the room's picture follows (after the game master's has painted).
    static constexpr int kFollowMs = 16;

    // Font pixel size of the question text in the last painting (tests check it is large).
    double questionPixelSize() const { return _questionPixelSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _changed();
    void _followReveal();
    void _onScreenRemoved(QScreen* screen);
    void _announce();

    // ---- painting, one function per part; all sizes in units of 1 % of the height ----
    void _paintHeader(QPainter& p, const QString& left, const QString& right) const;
    void _paintLogoCentred(QPainter& p, QRectF area) const;
    void _paintLobby(QPainter& p) const;
    void _paintQuiz(QPainter& p);
    void _paintReveal(QPainter& p);
    void _paintResults(QPainter& p) const;
    // The coloured strip of who pressed and how it was judged.
    struct Banner {
        QString text;
        QColor fill;
        int countdown = 0; // seconds; 0 = none
    };
    void _paintBanner(QPainter& p, const QRectF& area, const Banner& banner) const;
    Banner _quizBanner() const;
    Banner _revealBanner() const;
    void _paintStandings(QPainter& p, const QRectF& area, const QList<RoomView::Standing>& teams,
                         const QString& highlighted) const;
    QList<RoomView::Standing> _quizStandings() const;
    QList<RoomView::Standing> _revealStandings() const;
    void _paintImage(QPainter& p, const QRectF& area, const QString& path);

    double _u() const { return height() / 100.0; }

    KlingoraApp& _app;
    GameProvider& _game;
    RoomView& _room;
    QPointer<const DalliKlickGame> _reveal;
    QMetaObject::Connection _revealSubscription;
    QTimer _repaint;
    QString _summary;
    QString _spokenBanner;
    int _spokenCountdown = 0;
    double _questionPixelSize = 0;
    // The picture of the current question or reveal image, read once and fitted once per size.
    QString _imagePath;
    QImage _image;
    QPixmap _fitted;
    QPixmap _logo;
    mutable QString _qrUrl; // the buzzer page the QR code shows
    mutable QImage _qr;
};

// While `screen` is on display (shown by the program; minimising the window does not count),
// the room shows `stage`; a screen going out of view or closing gives the room back.
void roomFollows(RoomView& room, QWidget* screen, RoomView::Stage stage);

// The top-bar button of the lobby and the game screen: opens the audience window; once it is
// open, a menu to choose its screen, switch fullscreen or close it.
QPushButton* audienceButton(KlingoraApp& app, QWidget* parent);
