#pragma once

#include <QWidget>

class KlingoraApp;
class QLabel;

// The lobby's invitation for phones: a QR code with the buzzer page's address, the address
// itself, the game PIN and how many phones are in. While phone buzzers are switched on but
// cannot run yet, it says why. Hidden while they are off.
class PhoneJoinPanel : public QWidget {
    Q_OBJECT
public:
    explicit PhoneJoinPanel(KlingoraApp& app, QWidget* parent = nullptr);
    void refresh();

private:
    KlingoraApp& _app;
    QLabel* _qr;
    QLabel* _address;
    QLabel* _pin;
    QLabel* _count;
    QString _shownUrl;
};
