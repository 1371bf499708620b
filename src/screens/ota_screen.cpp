/*
 * Builds the firmware-update page as a column of cards whose visibility follows one _OtaStep value
 * plus the _reachable and _checking flags. Every handler writes fields and then calls _refresh,
 * which repaints all cards from those fields and emits changed. _checkServer probes the buzzer's
 * root URL, and a generation counter lets only the latest probe's answer land. Picking a file
 * moves to ready. _uploadFirmware moves to uploading, streams progress through a callback and ends
 * in success or error. The outcome buttons lead back to instructions or ready.
 */
#include "screens/ota_screen.h"

#include <cmath>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "platform/app_config.h"
#include "platform/http_client.h"
#include "screens/page_frame.h"
#include "services/firmware_update.h"
#include "utils/file_dialogs.h"
#include "utils/spinner.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

const QString kInfo = QStringLiteral("\ue88e");
const QString kFolder = QStringLiteral("\ue2c7");
const QString kFile = QStringLiteral("\ue24d");
const QString kError = QStringLiteral("\ue000");

// One colour set per connection state: card background, border (also used by the icon and the
// refresh button), title text and the second line.
struct CardColours {
    QColor background, border, title, line;
};
// _reachable starts false, so the card uses the kUnreachable set until a probe succeeds, including
// during the first check.
const CardColours kReachable{QColor(0xFFE8F5E9), theme::kSuccess, QColor(0xFF2E7D32), QColor(0xFF388E3C)};
const CardColours kUnreachable{QColor(0xFFFFF3E0), theme::kWarning, QColor(0xFFEF6C00), QColor(0xFFF57C00)};

// Every label word-wraps and takes its colour from a stylesheet; the object name is set only when
// one is given.
QLabel* label(const QString& text, double pt, QFont::Weight weight, const QColor& colour, QWidget* parent,
              const QString& objectName = {}) {
    auto* l = new QLabel(text, parent);
    l->setFont(theme::font(pt, weight));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(colour)));
    l->setWordWrap(true);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    return l;
}

// A 22×22 badge with an 11 px radius draws as a circle; AlignTop keeps it beside the first line
// when the text wraps.
QWidget* numberedStep(int n, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    auto* number = new QLabel(QString::number(n), row);
    number->setFixedSize(22, 22);
    number->setAlignment(Qt::AlignCenter);
    number->setFont(theme::font(9.5, QFont::Bold));
    number->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 11px;").arg(theme::css(theme::kPrimary)));
    layout->addWidget(number, 0, Qt::AlignTop);
    auto* body = label(text, 11, QFont::Normal, theme::kDarkText, row, QStringLiteral("otaInstruction"));
    layout->addWidget(body, 1);
    return row;
}

// The end of an upload: a tinted card with a big icon, and room below it for a button.
struct OutcomeCard {
    QWidget* box;
    QVBoxLayout* column; // the card, then the button
    Card* card;
    QVBoxLayout* inner; // the icon, then the texts
};
// The icon is already the first entry of inner; callers add their texts to inner and a button to
// column.
OutcomeCard outcomeCard(const QString& objectName, const QColor& background, const QColor& colour, const QString& glyph,
                        int iconSize, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* card = new Card(box);
    card->setObjectName(objectName);
    card->setBackground(background);
    card->setBorder(colour, 1);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 20, 20, 20);
    inner->setSpacing(8);
    inner->addWidget(new IconLabel(glyph, iconSize, colour, card), 0, Qt::AlignCenter);
    column->addWidget(card);
    return {box, column, card, inner};
}

} // namespace

// All cards are built once here; _refresh only toggles their visibility and texts, so every widget
// pointer it uses must be set before the first _refresh below.
OtaScreen::OtaScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("otaScreen"));
    frame.bar->setTitle(QStringLiteral("Firmware-Update (OTA)"));
    _barRefresh = new IconButton(theme::icon::refresh, 24, Qt::white, QStringLiteral("Verbindung prüfen"), frame.bar);
    _barRefresh->setObjectName(QStringLiteral("otaCheck"));
    // The returned task is not awaited; _checkServer guards itself with a QPointer and the
    // generation counter.
    connect(_barRefresh, &QPushButton::clicked, this, [this] { _checkServer(); });
    frame.bar->addAction(_barRefresh);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("otaContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    column->addWidget(_connectionCard());
    _instructions = _instructionsCard();
    column->addWidget(_instructions);
    _ready = _readyCard();
    column->addWidget(_ready);
    _uploading = _uploadCard();
    column->addWidget(_uploading);
    _success = _successCard();
    column->addWidget(_success);
    _error = _errorCard();
    column->addWidget(_error);
    column->addStretch(1);
    // A readable width on a wide window: the cards stand centred.
    content->setMaximumWidth(720);
    // The stretches of 1, 100 and 1 centre the content, which is capped at 720 px wide.
    const auto [scroll, centre] = scrollColumn(this, QStringLiteral("otaCentre"));
    centre->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(content, 100);
    row->addStretch(1);
    centre->addLayout(row, 1);
    frame.column->addWidget(scroll, 1);

    // The first paint shows the initial state; the check then switches on the spinner and starts
    // the probe.
    _refresh();
    _checkServer();
}

OtaScreen::~OtaScreen() {
    // An upload still running is abandoned with the screen; its continuation finds no screen.
    if (_upload)
        _upload->cancel();
}

QString OtaScreen::_networkName() const { return _app.config().buzzerNetwork; }

// Shows the authority (host and any port) of the update root, as in "Buzzer erreichbar (host)".
QString OtaScreen::_host() const { return firmware_update::rootUrl(_app.config().otaHost).authority(); }

QWidget* OtaScreen::_connectionCard() {
    _connection = new Card(this);
    _connection->setObjectName(QStringLiteral("otaConnection"));
    auto* row = new QHBoxLayout(_connection);
    row->setContentsMargins(16, 14, 10, 14);
    row->setSpacing(14);
    // Page 0 holds the state icon and page 1 the spinner; _refresh picks the page from _checking.
    _connectionLeading = new QStackedWidget(_connection);
    _connectionLeading->setFixedSize(28, 28);
    _connectionIcon = new IconLabel(theme::icon::wifi, 28, theme::kSuccess, _connectionLeading);
    _connectionLeading->addWidget(_connectionIcon);
    auto* spinner = new Spinner(20, theme::kPrimary, 2, _connectionLeading);
    _connectionLeading->addWidget(spinner);
    row->addWidget(_connectionLeading);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _connectionTitle = label(QString(), 12.5, QFont::Bold, theme::kDarkText, _connection, QStringLiteral("otaConnectionTitle"));
    _connectionLine = label(QString(), 10.5, QFont::Normal, theme::kGrey, _connection, QStringLiteral("otaConnectionLine"));
    texts->addWidget(_connectionTitle);
    texts->addWidget(_connectionLine);
    row->addLayout(texts, 1);
    // Does the same as the app-bar button; _refresh disables both while a check is running.
    _cardRefresh = new IconButton(theme::icon::refresh, 22, theme::kSuccess, QStringLiteral("Verbindung prüfen"), _connection);
    _cardRefresh->setObjectName(QStringLiteral("otaCardCheck"));
    connect(_cardRefresh, &QPushButton::clicked, this, [this] { _checkServer(); });
    row->addWidget(_cardRefresh);
    return _connection;
}

QWidget* OtaScreen::_instructionsCard() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* card = new Card(box);
    card->setObjectName(QStringLiteral("otaInstructions"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(18, 16, 18, 16);
    inner->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new IconLabel(kInfo, 22, theme::kPrimary, card));
    heading->addWidget(label(QStringLiteral("Anleitung"), 13, QFont::Bold, theme::kPrimary, card));
    heading->addStretch(1);
    inner->addLayout(heading);
    // The network name is read once here, so the step texts keep the value the configuration had
    // when the screen was built.
    const QString network = u'"' + _networkName() + u'"';
    inner->addWidget(numberedStep(1, QStringLiteral("Neue Firmware herunterladen und lokalisieren\n(Pultara_firmware_vx.x.bin)"), card));
    inner->addWidget(numberedStep(2, QStringLiteral("Buzzer einschalten und warten, bis das Netzwerk ") + network
                                         + QStringLiteral(" aufgebaut wurde"),
                                  card));
    inner->addWidget(numberedStep(3, QStringLiteral("Gerät mit dem WLAN-Netzwerk ") + network + QStringLiteral(" verbinden"), card));
    inner->addWidget(numberedStep(4, QStringLiteral("Firmware auswählen und das Update starten"), card));
    column->addWidget(card);

    // Shown only in the instructions step and enabled only while the buzzer answers; otherwise the
    // hint below explains why.
    _pickButton = new Button(QStringLiteral("Firmware (.bin) auswählen"), kFolder, Button::Style::Filled, theme::kPrimary, box);
    _pickButton->setObjectName(QStringLiteral("otaPick"));
    _pickButton->setPadding(14, 16);
    connect(_pickButton, &QPushButton::clicked, this, &OtaScreen::_pickFirmware);
    column->addWidget(_pickButton);
    _pickHint = label(QStringLiteral("Erst mit ") + _networkName() + QStringLiteral(" verbinden"), 12, QFont::Normal, theme::kGrey,
                      box, QStringLiteral("otaPickHint"));
    _pickHint->setAlignment(Qt::AlignCenter);
    column->addWidget(_pickHint);
    return box;
}

QWidget* OtaScreen::_readyCard() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* card = new Card(box);
    card->setObjectName(QStringLiteral("otaFileCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(12);
    row->addWidget(new IconLabel(kFile, 32, theme::kPrimary, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _fileName = label(QString(), 12.5, QFont::Bold, theme::kDarkText, card, QStringLiteral("otaFileName"));
    _fileSize = label(QString(), 10.5, QFont::Normal, theme::kGrey, card, QStringLiteral("otaFileSize"));
    texts->addWidget(_fileName);
    texts->addWidget(_fileSize);
    row->addLayout(texts, 1);
    auto* forget = new IconButton(theme::icon::close, 22, theme::kFailure, QStringLiteral("Datei entfernen"), card);
    forget->setObjectName(QStringLiteral("otaForget"));
    // Drops the chosen file and goes back to the instructions; progress and message stay as they
    // were.
    connect(forget, &QPushButton::clicked, this, [this] {
        _firmwarePath.reset();
        _firmwareName.reset();
        _step = _OtaStep::instructions;
        _refresh();
    });
    row->addWidget(forget);
    column->addWidget(card);
    _startButton = new Button(QStringLiteral("Update starten"), theme::icon::upload, Button::Style::Filled, theme::kSuccess, box);
    _startButton->setObjectName(QStringLiteral("otaStart"));
    _startButton->setTextPointSize(16);
    _startButton->setPadding(14, 16);
    // Enabled only while reachable; _uploadFirmware itself also ignores the click without a file
    // or during an upload.
    connect(_startButton, &QPushButton::clicked, this, [this] { _uploadFirmware(); });
    column->addWidget(_startButton);
    return box;
}

QWidget* OtaScreen::_uploadCard() {
    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("otaUploading"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    _uploadMessage = label(QString(), 14, QFont::Normal, theme::kDarkText, card, QStringLiteral("otaUploadMessage"));
    _uploadMessage->setAlignment(Qt::AlignCenter);
    column->addWidget(_uploadMessage);
    _bar = new QProgressBar(card);
    _bar->setObjectName(QStringLiteral("otaProgress"));
    _bar->setFixedHeight(10);
    _bar->setTextVisible(false);
    // 1000 steps give tenths of a percent; _refresh resets the range on every repaint.
    _bar->setRange(0, 1000);
    _bar->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 5px; }"
                                       "QProgressBar::chunk { background: %1; border-radius: 5px; }")
                            .arg(theme::css(theme::kPrimary)));
    column->addWidget(_bar);
    _percent = label(QString(), 16, QFont::Bold, theme::kPrimary, card, QStringLiteral("otaPercent"));
    _percent->setAlignment(Qt::AlignCenter);
    column->addWidget(_percent);
    return card;
}

QWidget* OtaScreen::_successCard() {
    auto [box, column, card, inner] = outcomeCard(QStringLiteral("otaSuccess"), QColor(0xFFE8F5E9), theme::kSuccess,
                                                  theme::icon::checkCircle, 56, this);
    _successMessage = label(QString(), 16, QFont::Bold, theme::kSuccess, card, QStringLiteral("otaSuccessMessage"));
    _successMessage->setAlignment(Qt::AlignCenter);
    inner->addWidget(_successMessage);
    auto* line = label(QStringLiteral("Der Buzzer startet automatisch mit der neuen Firmware."), 12, QFont::Normal,
                       QColor(0xFF388E3C), card);
    line->setAlignment(Qt::AlignCenter);
    inner->addWidget(line);
    auto* again = new Button(QStringLiteral("Weiteres Update"), theme::icon::refresh, Button::Style::Outlined, theme::kPrimary, box);
    again->setObjectName(QStringLiteral("otaAnother"));
    // Unlike the forget button, this also clears progress and message, so the next upload starts
    // from a blank bar.
    connect(again, &QPushButton::clicked, this, [this] {
        _firmwarePath.reset();
        _firmwareName.reset();
        _progress = 0;
        _message.clear();
        _step = _OtaStep::instructions;
        _refresh();
    });
    column->addWidget(again);
    return box;
}

QWidget* OtaScreen::_errorCard() {
    auto [box, column, card, inner] =
        outcomeCard(QStringLiteral("otaError"), QColor(0xFFFFEBEE), theme::kFailure, kError, 48, this);
    _errorMessage = label(QString(), 13, QFont::Normal, theme::kFailure, card, QStringLiteral("otaErrorMessage"));
    _errorMessage->setAlignment(Qt::AlignCenter);
    // Selectable, so the error text can be copied.
    _errorMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(_errorMessage);
    auto* retry = new Button(QStringLiteral("Nochmal versuchen"), theme::icon::refresh, Button::Style::Filled, theme::kPrimary, box);
    retry->setObjectName(QStringLiteral("otaRetry"));
    // Returns to the file card if a file is still chosen, otherwise to the instructions.
    connect(retry, &QPushButton::clicked, this, [this] {
        _message.clear();
        _step = _firmwarePath ? _OtaStep::ready : _OtaStep::instructions;
        _refresh();
    });
    column->addWidget(retry);
    return box;
}

// Each call increments _checkGeneration. If two clicks start probes 1 and 2 and probe 1 answers
// last, then 1 != 2 and its answer is dropped; the spinner keeps turning until probe 2 answers.
QCoro::Task<> OtaScreen::_checkServer() {
    const int generation = ++_checkGeneration;
    _checking = true;
    _refresh();
    QPointer<OtaScreen> self(this);
    HttpClient& http = _app.http();
    const bool reachable = co_await firmware_update::checkServer(http, firmware_update::rootUrl(_app.config().otaHost));
    if (!self || generation != _checkGeneration)
        co_return;
    _reachable = reachable;
    _checking = false;
    _refresh();
}

// A dismissed file dialog returns nullopt and changes nothing. A file can be picked while the
// buzzer is unreachable; the start button then stays disabled.
void OtaScreen::_pickFirmware() {
    const std::optional<QString> path = _app.files().openFile(this, QStringLiteral("Firmware .bin auswählen"), {QStringLiteral("bin")});
    if (!path)
        return;
    _firmwarePath = *path;
    _firmwareName = QFileInfo(*path).fileName();
    _step = _OtaStep::ready;
    _refresh();
}

// Prevents a second upload from starting while one is already running.
QCoro::Task<> OtaScreen::_uploadFirmware() {
    if (!_firmwarePath || _step == _OtaStep::uploading)
        co_return;
    _step = _OtaStep::uploading;
    _progress = 0;
    _refresh();
    QPointer<OtaScreen> self(this);
    // The same token is kept in _upload, so the destructor can cancel the request that is passed
    // below.
    auto cancel = std::make_shared<HttpCancellation>();
    _upload = cancel;
    // Captures a QPointer rather than this, so progress that arrives after the screen is gone is
    // dropped.
    auto report = [self](const firmware_update::Step& step) {
        if (!self)
            return;
        self->_progress = step.progress;
        self->_message = step.message;
        self->_refresh();
    };
    HttpClient& http = _app.http();
    const QUrl url = firmware_update::updateUrl(_app.config().otaHost);
    const firmware_update::Result result =
        co_await firmware_update::upload(http, url, *_firmwarePath, _networkName(), report, cancel);
    // Touches no member if the screen was destroyed or the upload was cancelled.
    if (!self || cancel->isCancelled())
        co_return;
    _upload.reset();
    _message = result.message;
    // Any outcome other than Success shows the error card with result.message.
    _step = result.outcome == firmware_update::Outcome::Success ? _OtaStep::success : _OtaStep::error;
    _refresh();
}

// Repaints everything from the state fields and can be called any number of times; ends by
// emitting changed.
void OtaScreen::_refresh() {
    // Connection card
    const CardColours& colours = _reachable ? kReachable : kUnreachable;
    _connection->setBackground(colours.background);
    _connection->setBorder(colours.border, 1);
    _connectionLeading->setCurrentIndex(_checking ? 1 : 0);
    _connectionIcon->setGlyph(_reachable ? theme::icon::wifi : theme::icon::wifiOff, colours.border);
    // _checking takes priority over _reachable for the title, while the colours still follow the
    // last probe result.
    _connectionTitle->setText(_checking ? QStringLiteral("Verbindung wird geprüft...")
                              : _reachable ? QStringLiteral("Buzzer erreichbar (") + _host() + u')'
                                           : QStringLiteral("Buzzer nicht erreichbar"));
    _connectionTitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(colours.title)));
    _connectionLine->setText(_reachable ? QStringLiteral("Bereit für Firmware-Update")
                                        : QStringLiteral("Mit WLAN \"") + _networkName() + QStringLiteral("\" verbinden"));
    _connectionLine->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(colours.line)));
    _cardRefresh->setGlyph(theme::icon::refresh, colours.border);
    _cardRefresh->setEnabled(!_checking);
    _barRefresh->setEnabled(!_checking);

    // Steps
    _instructions->setVisible(_step == _OtaStep::instructions || _step == _OtaStep::ready);
    _pickButton->setVisible(_step == _OtaStep::instructions);
    _pickButton->setEnabled(_reachable);
    _pickHint->setVisible(_step == _OtaStep::instructions && !_reachable);
    _ready->setVisible(_step == _OtaStep::ready);
    _startButton->setEnabled(_reachable);
    // Without a file the labels keep their old text, but the ready card is then hidden.
    if (_firmwarePath) {
        _fileName->setText(_firmwareName.value_or(QString()));
        const QFileInfo info(*_firmwarePath);
        // The size label is hidden when the file no longer exists.
        _fileSize->setVisible(info.exists());
        _fileSize->setText(firmware_update::_formatSize(info.size()));
    }
    _uploading->setVisible(_step == _OtaStep::uploading);
    _uploadMessage->setText(_message);
    // For example, a _progress of 0.4567 gives a bar value of lround(456.7) = 457 out of 1000 and
    // a label of 46%.
    if (_progress <= 0) {
        _bar->setRange(0, 0); // runs as an indeterminate bar until the first real figure
    } else {
        _bar->setRange(0, 1000);
        _bar->setValue(int(std::lround(_progress * 1000)));
    }
    // While the bar is busy (progress ≤ 0), the label shows 0%.
    _percent->setText(QString::number(std::lround(_progress * 100)) + u'%');
    _success->setVisible(_step == _OtaStep::success);
    _successMessage->setText(_message);
    _error->setVisible(_step == _OtaStep::error);
    _errorMessage->setText(_message);
    emit changed();
}
