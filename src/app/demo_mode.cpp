/*
 * Opens a window of on-screen buzzers for the demo. Each button drives a SimulatedBuzzer that
 * talks to the program's UDP port from its own 127.0.0.x address; any command it receives repaints
 * all buttons from the simulated LED state. The constructor also enables phone buzzers, finds or
 * creates the demo question catalog and loads it into the game, adds the picture catalog once, and
 * sends every buzzer's keep-alive the first time the link is listening. placeBeside positions the
 * window next to the main window.
 */
#include "app/demo_mode.h"

#include "app/web_buzzer_host.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "models/json_support.h"
#include "providers/game_provider.h"
#include "services/buzzer_communication_service.h"
#include "platform/app_config.h"
#include "sample_pictures.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "services/question_exchange.h"
#include "simulated_buzzer.h"
#include "utils/theme.h"

DemoMode::DemoMode(KlingoraApp& app, QWidget* parent) : QWidget(parent, Qt::Window), _app(app) {
    setObjectName(QStringLiteral("virtualBuzzers"));
    setWindowTitle(QStringLiteral("Virtuelle Buzzer"));
    // Phones on this machine can join too: the lobby shows the address and the PIN.
    _app.webBuzzers().enableForDemo();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#virtualBuzzers { background: #1A1A2E; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    auto* hint = new QLabel(QStringLiteral("Klicken oder Taste 1–4 drücken"), this);
    hint->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    column->addLayout(row);

    const quint16 port = _app.config().udpPort;
    for (int i = 1; i <= kBuzzerCount; ++i) {
        auto sim = std::make_unique<SimulatedBuzzer>(i, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 1)), port,
                                                     QHostAddress::LocalHost, port);
        QString error;
        // A buzzer that fails to open still gets its button and stays in the list; only a warning
        // is logged.
        if (!sim->open(&error))
            qWarning().noquote() << "[Demo] Simulated buzzer" << i << "could not start:" << error;
        connect(sim.get(), &SimulatedBuzzer::commandReceived, this, [this] { _refresh(); });
        // The keep-alive repeats with 2000 as its interval, so the program learns of each buzzer
        // even without the announcement below.
        sim->startKeepAlive(2000);
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("virtualBuzzer%1").arg(i));
        button->setFixedSize(120, 120);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(theme::font(10, QFont::Bold));
        SimulatedBuzzer* raw = sim.get();
        // A click calls press on the simulated buzzer directly; keys 1 to n reach the same slot
        // through keyPressEvent.
        connect(button, &QPushButton::clicked, raw, &SimulatedBuzzer::press);
        row->addWidget(button);
        _buttons << button;
        _buzzers.push_back(std::move(sim));
    }
    _refresh();
    _loadDemoCatalog();
    _addDemoImageCatalog();
    // Announce the buzzers as soon as the program listens, instead of at their next keep-alive.
    connect(&_app.buzzerLink(), &BuzzerCommunicationService::changed, this, [this] {
        // _announced makes this one-shot: changed fires often, but the keep-alives go out only on
        // the first change seen while listening.
        if (_announced || !_app.buzzerLink().isListening)
            return;
        _announced = true;
        for (auto& sim : _buzzers)
            sim->sendKeepAlive();
    });
}

DemoMode::~DemoMode() = default;

void DemoMode::keyPressEvent(QKeyEvent* event) {
    // Qt's digit key codes are consecutive, so Key_1 gives 0 and Key_4 gives 3; other keys, and
    // digits beyond the buzzer count, go to the base class.
    const int n = event->key() - Qt::Key_1;
    if (n >= 0 && n < int(_buzzers.size()))
        _buzzers[static_cast<size_t>(n)]->press();
    else
        QWidget::keyPressEvent(event);
}

void DemoMode::_refresh() {
    for (size_t i = 0; i < _buzzers.size(); ++i) {
        const SimulatedBuzzer& sim = *_buzzers[i];
        // Dark gray stays for off, deactivated, and for color or ready without a color set.
        QColor led(0x42, 0x42, 0x42);
        switch (sim.led()) {
        case SimulatedBuzzer::Led::Color:
        case SimulatedBuzzer::Led::Ready:
            if (sim.color())
                led = QColor((*sim.color())[0], (*sim.color())[1], (*sim.color())[2]);
            break;
        case SimulatedBuzzer::Led::Win:
            led = QColor(0, 200, 0);
            break;
        case SimulatedBuzzer::Led::Lose:
            led = QColor(220, 0, 0);
            break;
        case SimulatedBuzzer::Led::Identify:
            led = Qt::white;
            break;
        case SimulatedBuzzer::Led::Deactivated:
        case SimulatedBuzzer::Led::Off:
            break;
        }
        // Light LEDs get dark text: white has lightness 255, above 150, so dark text; the gray
        // 0x42 has lightness 66, so white text.
        const bool dark = led.lightness() > 150;
        // Color and ready both read "bereit"; the other states show the simulator's own LED text.
        const bool lit = sim.led() == SimulatedBuzzer::Led::Color || sim.led() == SimulatedBuzzer::Led::Ready;
        _buttons[int(i)]->setText(QStringLiteral("%1\n%2").arg(i + 1).arg(lit ? QStringLiteral("bereit") : sim.ledText()));
        _buttons[int(i)]->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 4px solid #2B3A8A; border-radius: 60px; }"
                           "QPushButton:pressed { border-color: #BF9B30; }")
                .arg(led.name(), dark ? QStringLiteral("#1A1A2E") : QStringLiteral("white")));
    }
}

void DemoMode::_loadDemoCatalog() {
    // The demo quiz lives in the demo's own catalog list, so a newcomer finds it under
    // "Fragenkataloge" and can look at or change what is being played.
    CatalogService& store = _app.catalogs();
    QuestionCatalogPtr catalog;
    // Found by name; with several catalogs of that name the last one is played.
    for (const QuestionCatalogPtr& c : std::as_const(store.catalogs)) {
        if (c->name == demoCatalogName())
            catalog = c;
    }
    // Built only when missing, so a stored demo catalog, including any changes made to it, is what
    // gets played.
    if (!catalog) {
        QFile file(QStringLiteral(":/demo/demo_catalog.json"));
        // Without the resource nothing is loaded and the game keeps its questions.
        if (!file.open(QIODevice::ReadOnly))
            return;
        try {
            QList<Question> questions;
            // The resource is read as a JSON array of questions; any exception, from parsing or
            // from a single question, drops the whole catalog and adds nothing.
            for (const Json& q : json::parse(file.readAll()))
                questions << Question::fromJson(q);
            const QDateTime now = _app.clock().now();
            // The catalog id is the current time in milliseconds as text.
            catalog = std::make_shared<QuestionCatalog>(QString::number(now.toMSecsSinceEpoch()), demoCatalogName(),
                                                        now, questions);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Demo] Demo catalog unreadable:" << e.what();
            return;
        }
        store.addCatalog(catalog);
    }
    // Runs on every demo start, whether the catalog was found or just created.
    _app.game().loadQuestions(catalog->questions, catalog->name);
}

void DemoMode::_addDemoImageCatalog() {
    // A picture-reveal catalog of pictures we draw ourselves, under "Bilderquiz — Dalli
    // Klick"; the pictures lie in the demo's own folder.
    DalliKlickService& store = _app.dalliKlick();
    // An existing catalog of that name ends the step, so the pictures are neither rewritten nor
    // added twice.
    for (const DalliKlickCatalogPtr& c : std::as_const(store.catalogs)) {
        if (c->name == demoImageCatalogName())
            return;
    }
    const QDir folder(QDir(_app.config().configDir).filePath(QStringLiteral("demo_images")));
    if (!QDir().mkpath(folder.path()))
        return;
    const QList<std::tuple<QString, QString, std::optional<QString>>> pictures{
        {QStringLiteral("sonne"), QStringLiteral("Sonne"), QStringLiteral("Sie geht jeden Morgen auf.")},
        {QStringLiteral("haus"), QStringLiteral("Haus"), std::nullopt},
        {QStringLiteral("segelboot"), QStringLiteral("Segelboot"), QStringLiteral("Es fährt mit dem Wind.")},
        {QStringLiteral("schneemann"), QStringLiteral("Schneemann"), std::nullopt},
        {QStringLiteral("regenbogen"), QStringLiteral("Regenbogen"), QStringLiteral("Sieben Farben.")},
    };
    const QDateTime now = _app.clock().now();
    auto catalog = std::make_shared<DalliKlickCatalog>(store.newId(), demoImageCatalogName(), now);
    // Picture ids count up from the current millisecond, one per picture: a start of 1000 gives
    // 1000 to 1004 for the five pictures.
    qint64 id = now.toMSecsSinceEpoch();
    for (const auto& [name, answer, hint] : pictures) {
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        QSaveFile file(path);
        // QSaveFile replaces the target only on commit. A failure on any picture returns before
        // addCatalog, so no partial catalog is stored, though pictures already written stay in the
        // folder.
        if (!file.open(QIODevice::WriteOnly) || file.write(sample_pictures::png(name)) < 0 || !file.commit()) {
            qWarning().noquote() << "[Demo] Cannot write demo picture" << path;
            return;
        }
        catalog->images.append(DalliKlickImage(QString::number(id++), path, answer, hint));
    }
    store.addCatalog(catalog);
}

void DemoMode::placeBeside(const QWidget& window) {
    // Beside the main window, else below it, else in the screen's bottom right corner; always
    // whole on the screen.
    adjustSize();
    const QScreen* screen = window.screen();
    // Without a screen an area of 1280 × 800 is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QRect main = window.frameGeometry();
    const QSize size = frameGeometry().size();
    QPoint at;
    // For example, with area right 1919, main window right 1200 and width 400: 1200 + 16 + 400 =
    // 1616 ≤ 1919, so the window goes beside.
    if (main.right() + 16 + size.width() <= area.right())
        at = main.topRight() + QPoint(16, 0);
    else if (main.bottom() + 16 + size.height() <= area.bottom())
        at = QPoint(main.right() - size.width(), main.bottom() + 16);
    else
        at = QPoint(area.right() - size.width() - 16, area.bottom() - size.height() - 16);
    // The clamp keeps the window whole on screen; std::max keeps the upper bound from dropping
    // below the lower one when the window is wider than the area, which std::clamp requires.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    move(at);
}
