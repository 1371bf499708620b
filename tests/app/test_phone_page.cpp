// The phone buzzer page in a real browser (headless Chromium) against the real program in demo
// mode: a phone joins with the PIN the lobby shows, plays a round with the virtual hardware
// buzzers, and shows what the host decides. Screenshots at a phone's size go to
// build/test/tests/screenshots/.
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "free_udp_port.h"
#include "headless_browser.h"
#include "program_driver.h"

namespace {

// Gets a port the OS considers free by listening on port 0 on loopback and reading back the
// assigned number; the listener closes when probe leaves scope, so the program under test can bind
// that port afterwards.
quint16 freeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Builds <test build dir>/screenshots/phone_<name>.png, so "join" becomes
// screenshots/phone_join.png; the name is used as given, so each call site picks its own to avoid
// overwriting another shot.
QString shotPath(const QString& name) {
    return QDir(QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots"))).filePath(QStringLiteral("phone_") + name + QStringLiteral(".png"));
}

} // namespace

class TestPhonePage : public QObject {
    Q_OBJECT

private slots:
    void aPhoneJoinsAndPlaysARoundInTheBrowser();
};

// Each step checks both sides: the program's state JSON through Program::waitFor and the page's
// own state through pultara.state(), polled by HeadlessBrowser::waitFor, so a step passes only
// when host and phone agree.
void TestPhonePage::aPhoneJoinsAndPlaysARoundInTheBrowser() {
    // Without a Chromium binary the test is reported as skipped instead of failing.
    if (HeadlessBrowser::executable().isEmpty())
        QSKIP("chromium is not installed (./test.sh installs it)");
    QTemporaryDir dir;
    const quint16 webPort = freeTcpPort();
    // The web buzzer port reaches the program only through the PULTARA_WEB_BUZZER_PORT environment
    // variable; the URL checks below show it was honoured.
    Program program(dir.path(), freeUdpPort(), {QStringLiteral("--demo")},
                    {QStringLiteral("PULTARA_WEB_BUZZER_PORT=%1").arg(webPort)});
    QVERIFY(program.process.waitForStarted());
    // Demo mode registers four virtual buzzers; the 15 s allowance covers program start-up, and
    // later waits use the driver's default.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return num(s, "buzzers") == 4; }, 15000));
    QJsonObject phones;
    // phones is captured by reference, so the last polled object, holding the page URL and the
    // PIN, stays available after the wait.
    QVERIFY(program.waitFor([&](const QJsonObject& s) {
        phones = s.value(QLatin1String("phones")).toObject();
        return !phones.isEmpty();
    }));
    const QUrl page(phones.value(QLatin1String("url")).toString());
    QCOMPARE(page.port(), int(webPort));
    QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));

    HeadlessBrowser browser;
    QString error;
    QVERIFY2(browser.start(&error), qPrintable(error));
    QVERIFY(browser.open(page));
    QVERIFY(browser.screenshot(shotPath(QStringLiteral("join"))));

    // Join with the lobby's PIN.
    browser.evaluate(QStringLiteral("document.getElementById('name').value = 'Handyteam';"
                                    "document.getElementById('pin').value = '%1'; true")
                         .arg(phones.value(QLatin1String("pin")).toString()));
    browser.tap(QStringLiteral("joinButton"));
    // The joined phone counts as a fifth buzzer beside the four virtual ones.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return num(s, "buzzers") == 5; }));
    QVERIFY(HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("color"); }, 5000));
    QCOMPARE(browser.evaluate(QStringLiteral("document.getElementById('title').textContent")).toString(), QStringLiteral("Handyteam"));

    // The round starts: the button lights up; the phone presses first.
    QVERIFY(program.sendUntilOk(QStringLiteral("click startGameButton")));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value(QLatin1String("armed")).toBool(); }));
    QVERIFY(HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("ready"); }, 5000));
    QVERIFY(browser.screenshot(shotPath(QStringLiteral("ready"))));
    browser.tap(QStringLiteral("buzzer"));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "activeTeam") == QLatin1String("Handyteam"); }));
    QVERIFY(HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("turn"); }, 5000));
    QCOMPARE(browser.evaluate(QStringLiteral("document.getElementById('buzzer').textContent")).toString(), QStringLiteral("Du bist dran!"));
    // lastAckMs is read once the turn state has appeared; it is printed so the press-to-answer
    // time shows in the test log, and is only required to be positive.
    const double ackMs = browser.evaluate(QStringLiteral("pultara.lastAckMs")).toDouble();
    qInfo("press -> the page shows the host's answer: %.1f ms", ackMs);
    QVERIFY(ackMs > 0);
    QVERIFY(browser.screenshot(shotPath(QStringLiteral("turn"))));
    // The engine's reset and colour for the winner that follow change nothing shown.
    QTest::qWait(600);
    // After the 600 ms pause, by which time those later commands have arrived, the page must still
    // show the turn.
    QCOMPARE(browser.evaluate(QStringLiteral("pultara.state()")).toString(), QStringLiteral("turn"));

    // Right: green, with its own reaction time.
    QVERIFY(program.sendUntilOk(QStringLiteral("tap Merkur")));
    QVERIFY(HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("win"); }, 5000));
    // The computed colour is compared exactly, so changing the page's win or locked colour means
    // changing these strings too.
    QCOMPARE(browser.evaluate(QStringLiteral("getComputedStyle(document.getElementById('buzzer')).backgroundColor")).toString(),
             QStringLiteral("rgb(46, 125, 50)"));
    // The reaction text can arrive after the win state, so it is polled rather than read once.
    QVERIFY(HeadlessBrowser::waitFor([&] {
        return browser.evaluate(QStringLiteral("document.getElementById('reaction').textContent")).toString().startsWith(QStringLiteral("Deine Reaktion: "));
    }, 5000));
    QVERIFY(browser.screenshot(shotPath(QStringLiteral("win"))));
    QVERIFY(program.sendUntilOk(QStringLiteral("click OK"))); // the explanation

    // Next question: a hardware buzzer is first, the phone is shut out (grey).
    QVERIFY(program.sendUntilOk(QStringLiteral("click nextQuestionButton")));
    // question counts from zero, so 1 is the second question; armed again means presses are
    // accepted.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return num(s, "question") == 1 && s.value(QLatin1String("armed")).toBool(); }));
    QVERIFY(HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("ready"); }, 5000));
    // Plain send is enough here because the virtual buzzer button is already on screen while the
    // round is armed.
    QCOMPARE(program.send(QStringLiteral("click virtualBuzzer2")), QStringLiteral("ok"));
    QVERIFY(HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("locked"); }, 5000));
    QCOMPARE(browser.evaluate(QStringLiteral("getComputedStyle(document.getElementById('buzzer')).backgroundColor")).toString(),
             QStringLiteral("rgb(85, 85, 85)"));
    QVERIFY(browser.screenshot(shotPath(QStringLiteral("locked"))));

    // A reload keeps the team: the page comes straight back in, no new buzzer.
    QVERIFY(browser.open(page));
    // The same URL was opened with no join step; the page returns to locked under the team name
    // and the buzzer count stays at five, so no second registration happened.
    QVERIFY(HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("locked"); }, 5000));
    QCOMPARE(browser.evaluate(QStringLiteral("document.getElementById('title').textContent")).toString(), QStringLiteral("Handyteam"));
    QCOMPARE(num(program.state(), "buzzers"), 5);

    // quit must answer ok and the process must end with exit code 0 within 10 s.
    QCOMPARE(program.send(QStringLiteral("quit")), QStringLiteral("ok"));
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitCode(), 0);
}

QTEST_MAIN(TestPhonePage)
#include "test_phone_page.moc"
