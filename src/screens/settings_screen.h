#pragma once

#include <functional>

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

class KlingoraApp;
class QLabel;
class QSlider;
class QVBoxLayout;
class Chip;
class Switch;

// "/settings": every setting as a switch, a choice of chips or a slider, sound and music
// previews, and the program's information with the way to the firmware update and the
// vendor's web site. Every change is saved at once by the settings store.
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(KlingoraApp& app, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    void chooseBuzzerSound(const QString& value);
    // Switches the music and plays it for three seconds; a newer choice or leaving the
    // screen ends the preview's wait without touching what came after it.
    QCoro::Task<> chooseMusic(QString value);
    // The web site's address as shown: without its scheme.
    static QString shownAddress(const QString& url);

private:
    QWidget* _section(QVBoxLayout* column, const QString& title, QVBoxLayout** tiles);
    Switch* _switchTile(QVBoxLayout* tiles, const QString& key, const QString& title, const QString& subtitle,
                        std::function<void(bool)> apply);
    QWidget* _chipsTile(QVBoxLayout* tiles, const QString& key, const QList<QPair<QString, QString>>& choices,
                        std::function<void(const QString&)> choose);
    QWidget* _timerTile(QVBoxLayout* tiles);
    QWidget* _portTile(QVBoxLayout* tiles);
    void _infoTiles(QVBoxLayout* tiles);
    void _refresh();

    KlingoraApp& _app;
    QHash<QString, Switch*> _switches;
    QHash<QString, QHash<QString, Chip*>> _chips; // tile key → value → chip
    QHash<QString, QWidget*> _chipTiles;
    QWidget* _timerTileWidget = nullptr;
    QWidget* _webBuzzerPortTile = nullptr;
    class QLineEdit* _webBuzzerPort = nullptr;
    QSlider* _timerSlider = nullptr;
    QLabel* _timerSubtitle = nullptr;
    QLabel* _timerValue = nullptr;
    quint64 _previewGeneration = 0;
    bool _previewPlaying = false;
    bool _refreshing = false;
};
