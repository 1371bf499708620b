#pragma once

#include <memory>
#include <vector>

#include <QWidget>

class KlingoraApp;
class SimulatedBuzzer;

// Demo mode: four simulated buzzers on loopback and a small window to press them, so a
// newcomer without hardware can play a whole round. The demo question catalog is loaded
// into the game.
class DemoMode : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBuzzerCount = 4;
    explicit DemoMode(KlingoraApp& app, QWidget* parent = nullptr);
    ~DemoMode() override;

    SimulatedBuzzer* buzzer(int index) const { return _buzzers.at(static_cast<size_t>(index)).get(); }
    static QString demoCatalogName() { return QStringLiteral("Demo-Quiz"); }
    static QString demoImageCatalogName() { return QStringLiteral("Demo-Bilderquiz"); }
    // Moves the window beside `window`, or into the free corner of the screen when there is
    // no room beside it; never partly off the screen.
    void placeBeside(const QWidget& window);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _refresh();
    void _loadDemoCatalog();
    void _addDemoImageCatalog();

    KlingoraApp& _app;
    std::vector<std::unique_ptr<SimulatedBuzzer>> _buzzers;
    QList<class QPushButton*> _buttons;
    bool _announced = false;
};
