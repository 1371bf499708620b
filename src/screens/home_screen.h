#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "platform/clock.h"
#include "services/buzzer_communication_service.h"

class KlingoraApp;
class GameProvider;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Button;
class ColorDot;
class IconButton;
class IconLabel;

// What the battery badge shows for a level.
struct BatteryLook {
    QString glyph;
    QColor color;
};
BatteryLook batteryLook(int level);

// One connected buzzer on the lobby: colour, team name, battery, identify, link state.
class BuzzerCard : public QWidget {
    Q_OBJECT
public:
    BuzzerCard(KlingoraApp& app, BuzzerPtr buzzer, QWidget* parent = nullptr);
    const BuzzerPtr& buzzer() const { return _buzzer; }
    void setPosition(int position) { _position = position; }
    void refresh();
    // Age of the last keep-alive, orange once the buzzer has been silent for long.
    void refreshHealth();
    static constexpr qint64 kSilentAfterMs = 10'000;
    // Silent for more than 10 s (a real buzzer; test buzzers never report).
    bool isSilent() const;
    QLineEdit* nameField() const { return _name; }
    bool isIdentifying() const { return _identifying; }

private:
    void _applyName(const QString& text);
    void _commitName();
    void _openColorDialog();
    QCoro::Task<> _identify();

    KlingoraApp& _app;
    BuzzerPtr _buzzer;
    int _position = 0;
    bool _identifying = false;
    ColorDot* _dot;
    QLineEdit* _name;
    QWidget* _battery;
    IconLabel* _batteryIcon;
    QLabel* _batteryText;
    QLabel* _lastSeen = nullptr;
    IconButton* _identifyButton;
    QWidget* _spinner;
    IconLabel* _link;
    QLabel* _phoneLink;
};

// The lobby: network state, connected buzzers with their teams, loaded catalogs, start.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(KlingoraApp& app, QWidget* parent = nullptr);
    ~HomeScreen() override;

    static constexpr int kNetworkCheckMs = 5000;

    // The connect action of the network bar's button.
    QCoro::Task<> connectNetwork();

private:
    void _scheduleRefresh();
    void _refresh();
    void _refreshNetworkBar();
    void _refreshBuzzers();
    void _refreshCatalogBars();
    // Low batteries and silent buzzers, once a second: the game master sees them before
    // "Spiel starten" (the game can still start).
    void _refreshHealth();
    void _showWifiDialog();

    KlingoraApp& _app;
    GameProvider& _game;
    std::optional<Clock::TimerId> _checkTimer;

    QWidget* _networkBar;
    IconLabel* _networkIcon;
    QLabel* _networkText;
    Button* _networkButton;
    QWidget* _networkSpinner;
    QStackedWidget* _body;
    QLabel* _countLabel;
    QVBoxLayout* _cardList;
    QHash<Buzzer*, QPointer<BuzzerCard>> _cards;
    QWidget* _questionBar;
    QLabel* _questionBarText;
    QWidget* _imageBar;
    QLabel* _healthBar = nullptr;
    QLabel* _imageBarText;
    Button* _startButton;
    bool _refreshPending = false;
};
