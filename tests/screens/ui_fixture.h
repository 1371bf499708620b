/*
 * Builds the whole program for screen tests on a temporary folder, a manual clock and fake
 * platform pieces, and gives tests helpers to find widgets, click them, feed buzzer datagrams and
 * save screenshots. Member order matters: `config` reads `dir`, `prefs` reads `config`, and the
 * services built from `prefs` and `clock` are declared before `app`, so all exist when the
 * constructor hands them over. The platform factories keep raw pointers to every player and to the
 * latest socket they make, so tests can drive and inspect them while `app` owns them. Most helpers
 * end with `settle()`, so a test sees the screen after queued work has run.
 */
#pragma once

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_shell.h"
#include "app/klingora_app.h"
#include "app/navigator.h"
#include "fake_audio_player.h"
#include "fake_file_dialogs.h"
#include "fake_udp_socket.h"
#include "fake_url_opener.h"
#include "manual_clock.h"
#include "platform/http_client.h"
#include "platform/preferences_store.h"
#include "providers/game_provider.h"
#include "services/buzzer_communication_service.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "services/settings_service.h"
#include "task_helpers.h"
#include "utils/theme.h"

// The whole program on a manual clock, a recording socket, silent audio and a fixed Wi-Fi
// answer, with its real window.
struct Ui {
    static constexpr qint64 kEpoch = 1'767'225'600'000;
    QTemporaryDir dir;
    // The lambda reads `dir`, which is declared above and therefore already constructed; declaring
    // `config` before `dir` would read a folder that does not exist yet.
    AppConfig config = [this] {
        AppConfig c = AppConfig::defaults();
        c.configDir = dir.path();
        c.documentsDir = dir.filePath(QStringLiteral("docs"));
        c.logDir = dir.path();
        c.wifiSsid = QStringLiteral("Pultara");
        c.wifiIp = QStringLiteral("192.168.4.2");
        // Nothing listens on port 9 of loopback: a screen that asks a server gets a refusal,
        // and no request leaves the machine. Tests that need a server start one.
        c.pointServersAt(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("127.0.0.1:9"));
        return c;
    }();
    ManualClock clock;
    PreferencesStore prefs{config.preferencesFile()};
    QtHttpClient http;
    SettingsService settings{prefs};
    CatalogService catalogs{prefs, clock};
    DalliKlickService dalli{prefs, clock};
    QList<SentDatagram> sent;
    // Set by the socket factory each time the app asks for a socket, so it points at the most
    // recent one; it stays null until the app first asks.
    FakeUdpSocket* socket = nullptr;
    FakeUrlOpener* urls = nullptr;
    FakeFileDialogs* files = nullptr;
    // Every audio player the app has asked for, in creation order; the app owns them, so the
    // pointers are only valid while `app` lives.
    QList<FakeAudioPlayer*> players;
    std::unique_ptr<KlingoraApp> app;

    explicit Ui(const QString& wifiName = QStringLiteral("Pultara")) : Ui([](AppConfig&) {}, wifiName) {}
    // `configure` changes the configuration before the program is built (server addresses).
    explicit Ui(const std::function<void(AppConfig&)>& configure, const QString& wifiName = QStringLiteral("Pultara")) {
        // Set before `configure` runs, so a `configure` callback can still override the Wi-Fi
        // name.
        config.wifiSsid = wifiName;
        configure(config);
        theme::apply(*qApp);
        KlingoraApp::Platform platform;
        platform.audioPlayers = [this] {
            auto p = std::make_unique<FakeAudioPlayer>();
            players << p.get();
            return p;
        };
        // The raw pointers are taken before the move, because the unique_ptr is empty afterwards.
        auto dialogs = std::make_unique<FakeFileDialogs>();
        files = dialogs.get();
        platform.files = std::move(dialogs);
        auto opener = std::make_unique<FakeUrlOpener>();
        urls = opener.get();
        platform.urls = std::move(opener);
        platform.sockets = [this] {
            auto s = std::make_unique<FakeUdpSocket>(clock, sent);
            socket = s.get();
            return s;
        };
        app = std::make_unique<KlingoraApp>(config, clock, prefs, http,
                                            KlingoraApp::Stores{settings, catalogs, dalli}, std::move(platform));
        // A fixed size keeps widget positions and screenshots the same from run to run.
        app->window()->resize(1280, 800);
        app->show();
        settle();
    }
    ~Ui() {
        // The app goes first, while the services, clock and fakes it holds references to still
        // exist; the flush then deletes objects queued with deleteLater, so none of them reach the
        // next test.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    GameProvider& game() { return app->game(); }
    // Takes the navigator's first page as the shell and returns the screen it currently shows.
    QWidget* screen() { return qobject_cast<AppShell*>(app->navigator().widget(0))->currentScreen(); }
    // Lets queued work, deferred deletes and the clock run.
    void settle(int ms = 0) {
        // processEvents does not run deferred deletes, so they are sent explicitly; three rounds
        // also handle events and deletes that earlier rounds posted.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Time moves only when asked; the last round then handles events posted in response to the
        // advance.
        if (ms > 0)
            clock.advance(ms);
        QCoreApplication::processEvents();
    }
    template <typename T = QWidget>
    T* find(const QString& name) {
        return app->window()->findChild<T*>(name);
    }
    template <typename T = QWidget>
    QList<T*> all(const QString& name) {
        QList<T*> out;
        // Hidden widgets are dropped, so only what the user can see is counted.
        for (T* w : app->window()->findChildren<T*>(name)) {
            if (w->isVisible())
                out << w;
        }
        // In the order the window shows them: top to bottom.
        QWidget* window = app->window();
        // stable_sort keeps the order findChildren gave for widgets on the same row, such as two
        // buttons at equal y.
        std::stable_sort(out.begin(), out.end(), [window](T* a, T* b) {
            return a->mapTo(window, QPoint()).y() < b->mapTo(window, QPoint()).y();
        });
        return out;
    }
    QWidget* dialog(const QString& name) {
        // Returns the first visible top-level widget with that object name, or null if there is
        // none.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == name && w->isVisible())
                return w;
        }
        return nullptr;
    }
    void click(QWidget* w) {
        // A failed check returns from this helper only; the calling test keeps running after the
        // failure is recorded.
        QVERIFY2(w, "widget not found");
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void clickIn(QWidget* parent, const QString& name) {
        QVERIFY2(parent, qPrintable(QStringLiteral("no parent for ") + name));
        click(parent->findChild<QWidget*>(name));
    }
    void registerBuzzer(int n, int battery = 80) {
        // Listening is started once and awaited, so the datagram below has a socket to arrive on.
        if (!app->buzzerLink().isListening)
            runTask(app->buzzerLink().startListening());
        socket->deliver(char(100) + QByteArray::fromHex("AABBCC0000") + char(n) + char(battery),
                        QStringLiteral("10.0.0.%1").arg(n));
        settle(20);
    }
    void press(int n) {
        // The same shape as in registerBuzzer, with 101 as the first byte and no battery byte.
        socket->deliver(char(101) + QByteArray::fromHex("AABBCC0000") + char(n), QStringLiteral("10.0.0.%1").arg(n));
        settle();
    }
    // Waits (real time) until no finite animation of any window is running, so a render
    // shows what a user sees once things have come to rest.
    static void settleAnimations(int limitMs = 3000) {
        // Unlike settle(), this waits in real time, since animations run on the real clock.
        QElapsedTimer waited;
        waited.start();
        auto running = [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                for (QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>()) {
                    // Looping forever means loopCount -1; such an animation never finishes, so
                    // counting it would always make the wait run to the limit.
                    if (a->state() == QAbstractAnimation::Running && a->loopCount() != -1)
                        return true;
                }
            }
            return false;
        };
        // The wait stops after `limitMs` even if something is still animating, so a render cannot
        // hang.
        while (running() && waited.elapsed() < limitMs)
            QTest::qWait(20);
    }
    // Saves what the window shows, to look at (build folder, tests/screenshots).
    void render(const QString& name) {
        // The first settle lets pending work start its animations, and the last one handles what
        // the finished animations posted.
        settle();
        settleAnimations();
        settle();
        const QString folder = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        // Grabbing the window does not include separate top-level windows, so each visible dialog
        // is painted in afterwards.
        QPixmap shot = app->window()->grab();
        QPainter p(&shot);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != app->window() && w->isVisible() && qobject_cast<QDialog*>(w)) {
                const QPixmap d = w->grab();
                // The dimming is drawn once per dialog, so two open dialogs darken the window
                // twice.
                p.fillRect(shot.rect(), QColor(0, 0, 0, 90));
                // Centres the dialog: a 1280×800 shot and a 400×300 dialog put its top-left corner
                // at (440, 250).
                p.drawPixmap((shot.width() - d.width()) / 2, (shot.height() - d.height()) / 2, d);
            }
        }
        p.end();
        // A render with a name used before overwrites the earlier picture.
        shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};

// Three questions in order: one with a single correct answer and an explanation, one with two
// correct answers, and an estimate question with no answers at all.
inline QList<Question> demoQuestions() {
    QList<Question> list;
    Question single;
    single.questionText = QStringLiteral("Welcher Planet ist der Sonne am nächsten?");
    single.answers = {{QStringLiteral("Venus"), false}, {QStringLiteral("Merkur"), true}, {QStringLiteral("Mars"), false},
                      {QStringLiteral("Erde"), false}};
    single.explanation = QStringLiteral("Merkur braucht nur 88 Tage für einen Umlauf.");
    Question multi;
    multi.questionText = QStringLiteral("Welche Städte liegen am Rhein?");
    multi.answers = {{QStringLiteral("Köln"), true}, {QStringLiteral("München"), false}, {QStringLiteral("Basel"), true},
                     {QStringLiteral("Dresden"), false}};
    Question open;
    open.questionText = QStringLiteral("Schätzfrage: Wann fiel die Berliner Mauer?");
    list << single << multi << open;
    return list;
}
