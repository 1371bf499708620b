/*
 * Declares the over-the-air firmware screen. Its state is the current step, the chosen file,
 * upload progress and message, reachability and check flags, and the widget pointers the
 * constructor fills in. The getters read that state, the public coroutines drive it the same way
 * the buttons do, and changed() fires after each repaint.
 */
#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include <qcoro/qcorotask.h>

class Button;
class Card;
class HttpCancellation;
class IconButton;
class IconLabel;
class KlingoraApp;
class QLabel;
class QProgressBar;
class QStackedWidget;

// instructions → ready on a pick; ready → uploading on start; uploading → success or error;
// success → instructions; error → ready or instructions depending on whether a file is kept.
enum class _OtaStep { instructions, ready, uploading, success, error };

// Installs new firmware on one buzzer over its own Wi-Fi access point: checks that the
// buzzer's web server answers, takes a .bin file and uploads it with its MD5 digest.
class OtaScreen : public QWidget {
    Q_OBJECT
public:
    explicit OtaScreen(KlingoraApp& app, QWidget* parent = nullptr);
    ~OtaScreen() override;

    _OtaStep step() const { return _step; }
    double progress() const { return _progress; }
    const QString& message() const { return _message; }
    bool isReachable() const { return _reachable; }
    bool isChecking() const { return _checking; }
    const std::optional<QString>& firmwarePath() const { return _firmwarePath; }

    // Public so callers can start a check, a pick or an upload directly.
    QCoro::Task<> _checkServer();
    void _pickFirmware();
    QCoro::Task<> _uploadFirmware();

signals:
    void changed();

private:
    void _refresh();
    QWidget* _connectionCard();
    QWidget* _instructionsCard();
    QWidget* _readyCard();
    QWidget* _uploadCard();
    QWidget* _successCard();
    QWidget* _errorCard();
    QString _networkName() const;
    QString _host() const;

    KlingoraApp& _app;
    _OtaStep _step = _OtaStep::instructions;
    // Set together by _pickFirmware and cleared together by the forget and again buttons.
    std::optional<QString> _firmwarePath;
    std::optional<QString> _firmwareName;
    double _progress = 0;
    QString _message;
    bool _reachable = false;
    bool _checking = false;
    // Incremented by each check; only the answer matching the latest value is applied.
    int _checkGeneration = 0;
    // Held only while an upload runs and reset after its result; the destructor cancels it.
    std::shared_ptr<HttpCancellation> _upload;

    // Connection card
    Card* _connection = nullptr;
    QStackedWidget* _connectionLeading = nullptr;
    IconLabel* _connectionIcon = nullptr;
    QLabel* _connectionTitle = nullptr;
    QLabel* _connectionLine = nullptr;
    IconButton* _cardRefresh = nullptr;
    IconButton* _barRefresh = nullptr;
    // Steps
    QWidget* _instructions = nullptr;
    Button* _pickButton = nullptr;
    QLabel* _pickHint = nullptr;
    QWidget* _ready = nullptr;
    QLabel* _fileName = nullptr;
    QLabel* _fileSize = nullptr;
    Button* _startButton = nullptr;
    QWidget* _uploading = nullptr;
    QLabel* _uploadMessage = nullptr;
    QProgressBar* _bar = nullptr;
    QLabel* _percent = nullptr;
    QWidget* _success = nullptr;
    QLabel* _successMessage = nullptr;
    QWidget* _error = nullptr;
    QLabel* _errorMessage = nullptr;
};
