// The real program binary, started as a game master starts it (demo mode, no sound device on
// CI, real sockets on loopback, the real sound player) and played through its own window.
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "free_udp_port.h"
#include "program_driver.h"
#include "models/game_result.h"
#include "platform/app_config.h"
#include "platform/preferences_store.h"
#include "task_helpers.h"

// Each test starts the built program as a child process through the Program driver, with its own
// temporary data directory and a fresh UDP port, and steers it with text commands such as "click",
// "tap" and "open".
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void aWholeGameInDemoMode();
    void aSecondInstanceSaysSoAndEnds();
    void helpListsEveryOptionAndVariable();
    void vendorServicesAgainstTheStandIn();
    void aPictureRevealGameInDemoMode();
};

// Plays two questions, ends the game, visits statistics and settings, quits, and then reads the
// stored preferences as a later start would, checking the history and the toggled setting.
void TestProgram::aWholeGameInDemoMode() {
    QTemporaryDir dir;
    Program program(dir.path(), freeUdpPort(), {QStringLiteral("--demo")});
    QVERIFY(program.process.waitForStarted());
    // Start-up gets 15 s; the four demo buzzers registering is the first sign the program is
    // ready.
    QVERIFY2(program.waitFor([](const QJsonObject& s) { return num(s, "buzzers") == 4; }, 15000),
             "the four virtual buzzers did not register");

    // sendUntilOk returns a bool the test verifies and is used for buttons that appear only after
    // a screen change; plain send is compared to "ok" at once where the target is already shown.
    QVERIFY(program.sendUntilOk(QStringLiteral("click startGameButton")));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "screen") == QLatin1String("game"); }));
    // The round's music plays through the real player, with or without a sound device.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value(QLatin1String("music")).toBool(); }));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value(QLatin1String("armed")).toBool(); }));

    // The room's window opens beside the game and follows it.
    QVERIFY(program.sendUntilOk(QStringLiteral("click audienceButton")));
    // The audience window reports which view it mirrors: "quiz" while the game runs, "results"
    // once the ranking shows.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "audience") == QLatin1String("quiz"); }));

    // Team 2 buzzes and names the right answer.
    QCOMPARE(program.send(QStringLiteral("click virtualBuzzer2")), QStringLiteral("ok"));
    // Pressing virtual buzzer 2 makes Team 2 the active team, and the audience text must announce
    // it.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "activeTeam") == QLatin1String("Team 2"); }));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "audienceText").contains(QStringLiteral("Team 2 hat gedrückt!")); }));
    QCOMPARE(program.send(QStringLiteral("tap Merkur")), QStringLiteral("ok"));
    // results counts answered questions, so the right answer makes it 1.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return num(s, "results") == 1; }));
    QVERIFY(program.sendUntilOk(QStringLiteral("click OK"))); // the explanation

    // Next question; Team 3 buzzes and is wrong, the others may buzz again.
    QVERIFY(program.sendUntilOk(QStringLiteral("click nextQuestionButton")));
    QVERIFY(program.waitFor([](const QJsonObject& s) {
        return num(s, "question") == 1 && s.value(QLatin1String("armed")).toBool();
    }));
    // Team 3 then answers "10", which the stored result checked at the end records as wrong.
    QCOMPARE(program.send(QStringLiteral("click virtualBuzzer3")), QStringLiteral("ok"));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "activeTeam") == QLatin1String("Team 3"); }));
    QVERIFY(program.sendUntilOk(QStringLiteral("tap 10"))); // the panel shows the new answers a turn later
    // answerState "none" after the second result shows the question is open again for the other
    // teams.
    QVERIFY(program.waitFor([](const QJsonObject& s) {
        return num(s, "results") == 2 && str(s, "answerState") == QLatin1String("none");
    }));

    // The game ends into the ranking and is kept.
    QVERIFY(program.sendUntilOk(QStringLiteral("click endGameButton")));
    // Ending takes two clicks: the end button, then "Beenden" to confirm.
    QVERIFY(program.sendUntilOk(QStringLiteral("click Beenden")));
    // history counts stored games; it must be 1 while the results screen shows.
    QVERIFY(program.waitFor([](const QJsonObject& s) {
        return str(s, "screen") == QLatin1String("results") && num(s, "history") == 1;
    }));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "audience") == QLatin1String("results"); }));
    // Ending a game must not end the program.
    QCOMPARE(program.process.state(), QProcess::Running);

    // The game is in the statistics; a setting changed on the settings screen is stored.
    QVERIFY(program.sendUntilOk(QStringLiteral("click statsButton")));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "page") == QLatin1String("statsScreen"); }));
    QVERIFY(program.sendUntilOk(QStringLiteral("click backButton")));
    QVERIFY(program.sendUntilOk(QStringLiteral("click toHome")));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "screen") == QLatin1String("home"); }));
    QVERIFY(program.sendUntilOk(QStringLiteral("click settingsButton")));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "page") == QLatin1String("settingsScreen"); }));
    // The lock_after_wrong switch is toggled here; the stored preference is checked as true after
    // quitting.
    QVERIFY(program.sendUntilOk(QStringLiteral("click switch_lockAfterWrong")));

    QCOMPARE(program.send(QStringLiteral("quit")), QStringLiteral("ok"));
    // A normal exit with code 0 is required before the preferences file is read back.
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);

    // What the program stored, read back as the next start reads it.
    PreferencesStore prefs(QDir(dir.filePath(QStringLiteral("demo"))).filePath(QStringLiteral("preferences.cbor")));
    // Demo mode keeps its data in a "demo" subfolder; runTask waits for the asynchronous
    // getInstance and returns the loaded store.
    auto* p = runTask(prefs.getInstance());
    std::optional<QString> error;
    // A missing game_history key reads as an empty string; parse failures are reported through
    // error, which must stay empty.
    const QList<GameResult> history = GameHistory::fromJsonText(p->getString(QStringLiteral("game_history")).value_or(QString()).toUtf8(), &error);
    QVERIFY(!error);
    QCOMPARE(history.size(), 1);
    // Results are in question order: Team 2 right with "Merkur", then Team 3 wrong.
    const QList<QuestionResult>& results = history.first().questionResults;
    QCOMPARE(results.size(), 2);
    QCOMPARE(results[0].teamName, std::optional(QStringLiteral("Team 2")));
    QCOMPARE(results[0].answerChosen, std::optional(QStringLiteral("Merkur")));
    QVERIFY(results[0].correct);
    QCOMPARE(results[1].teamName, std::optional(QStringLiteral("Team 3")));
    QVERIFY(!results[1].correct);
    // The demo catalog must have been stored under its name.
    QVERIFY(p->getString(QStringLiteral("question_catalogs")).value_or(QString()).contains(QStringLiteral("Demo-Quiz")));
    QCOMPARE(p->getBool(QStringLiteral("lock_after_wrong")), std::optional(true));
}

// Two programs on the same data directory: the second ends with exit code 3 and a message on
// standard error while the first keeps running.
void TestProgram::aSecondInstanceSaysSoAndEnds() {
    QTemporaryDir dir;
    Program first(dir.path(), freeUdpPort());
    QVERIFY(first.waitFor([](const QJsonObject& s) { return str(s, "screen") == QLatin1String("home"); }, 15000));
    // The second start has its own UDP port, so its refusal comes from sharing dir.path() with a
    // running instance, not from a port clash.
    Program second(dir.path(), freeUdpPort());
    QVERIFY(second.process.waitForFinished(15000));
    QCOMPARE(second.process.exitCode(), 3);
    QVERIFY(QString::fromUtf8(second.process.readAllStandardError()).contains(QStringLiteral("Pultara läuft bereits.")));
    QCOMPARE(first.process.state(), QProcess::Running);

    // Once the first has ended, the next start is welcome again.
    QCOMPARE(first.send(QStringLiteral("quit")), QStringLiteral("ok"));
    QVERIFY(first.process.waitForFinished(10000));
    // After the first has quit, a third start on the same directory reaches the home screen.
    Program third(dir.path(), freeUdpPort());
    QVERIFY(third.waitFor([](const QJsonObject& s) { return str(s, "screen") == QLatin1String("home"); }, 15000));
}

// --help and --version answer without a display; a mistyped option ends with code 2.
void TestProgram::helpListsEveryOptionAndVariable() {
    // Runs the binary with DISPLAY and QT_QPA_PLATFORM removed, so help and version output must
    // come without any display; returns exit code, standard output and standard error, decoded as
    // local 8-bit text.
    auto run = [](const QStringList& arguments) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PULTARA_BINARY), arguments);
        p.waitForFinished(10000);
        return std::make_tuple(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                               QString::fromLocal8Bit(p.readAllStandardError()));
    };
    const auto [helpCode, help, helpErrors] = run({QStringLiteral("--help")});
    QCOMPARE(helpCode, 0);
    // Options are matched together with their argument name, as in "--screenshot DATEI".
    for (const char* option : {"--demo", "--screenshot DATEI", "--version", "--help"})
        QVERIFY2(help.contains(QString::fromLatin1(option)), option);
    for (const QString& variable : AppConfig::environmentVariables()) {
        // The name is searched with a space on each side so that a variable which is a prefix of
        // another cannot match the longer one.
        const qsizetype at = help.indexOf(u' ' + variable + u' ');
        // The text from the name to its newline, whitespace simplified, must then be more than 10
        // characters longer than the name; a 20-character name needs at least 31 characters on its
        // line.
        QVERIFY2(at >= 0, qPrintable(variable));
        // Each with its own explanation on its line.
        QVERIFY2(help.mid(at, help.indexOf(u'\n', at) - at).simplified().size() > variable.size() + 10, qPrintable(variable));
    }
    // The --control option must not appear in the help text.
    QVERIFY(!help.contains(QStringLiteral("--control")));
    // The short -v form prints the version, starting with "Pultara ".
    const auto [versionCode, version, versionErrors] = run({QStringLiteral("-v")});
    QCOMPARE(versionCode, 0);
    QVERIFY(version.startsWith(QStringLiteral("Pultara ")));
    // "--demi" is an unknown option and "--screenshot" lacks its file argument; both must end with
    // code 2 and an error prefixed "pultara: " that points to "pultara --help".
    for (const QStringList& wrong : {QStringList{QStringLiteral("--demi")}, QStringList{QStringLiteral("--screenshot")}}) {
        const auto [code, out, errors] = run(wrong);
        QCOMPARE(code, 2);
        QVERIFY2(errors.startsWith(QStringLiteral("pultara: ")) && errors.contains(QStringLiteral("pultara --help")),
                 qPrintable(errors));
    }
}

// The program and the stand-in for the vendor's servers as two real processes: update
// banner, library download, a generated catalog and a firmware upload, all over loopback.
void TestProgram::vendorServicesAgainstTheStandIn() {
    // The vendor simulator is told to announce version 3.1.4 and prints one environment assignment
    // per service it serves.
    QProcess sim;
    sim.start(QStringLiteral(PULTARA_VENDOR_SIM), {QStringLiteral("--quiet"), QStringLiteral("--app-version"), QStringLiteral("3.1.4")});
    QVERIFY(sim.waitForStarted());
    QStringList servers;
    // Reads lines until four have arrived or 10 s pass without output.
    while (servers.size() < 4 && sim.waitForReadyRead(10000)) {
        while (sim.canReadLine())
            servers << QString::fromUtf8(sim.readLine()).trimmed();
    }
    QCOMPARE(servers.size(), 4);
    // The first line must point the catalog server at a loopback URL.
    QVERIFY(servers[0].startsWith(QLatin1String("PULTARA_CATALOG_SERVER=http://127.0.0.1:")));

    QTemporaryDir dir;
    // The four lines become the program's environment, directing all vendor services to the
    // simulator.
    Program program(dir.path(), freeUdpPort(), {}, servers);
    QVERIFY(program.process.waitForStarted());
    // The update banner shows the version the simulator announced.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value("update").toString() == QLatin1String("3.1.4"); }));

    QCOMPARE(program.send(QStringLiteral("open /library")), QStringLiteral("ok"));
    QVERIFY(program.sendUntilOk(QStringLiteral("click downloadButton")));
    // Importing the library's catalog raises the catalog count to 1 with a success message.
    QVERIFY(program.waitFor([](const QJsonObject& s) {
        return s.value("catalogs").toInt() == 1 && s.value("message").toString().endsWith(QLatin1String("erfolgreich importiert"));
    }));
    QCOMPARE(program.send(QStringLiteral("click backButton")), QStringLiteral("ok"));

    QCOMPARE(program.send(QStringLiteral("open /ai")), QStringLiteral("ok"));
    QCOMPARE(program.send(QStringLiteral("type aiTopic Alpen")), QStringLiteral("ok"));
    QCOMPARE(program.send(QStringLiteral("click aiGenerate")), QStringLiteral("ok"));
    // The save button is clicked with sendUntilOk after generation; saving adds a second catalog
    // of 10 questions.
    QVERIFY(program.sendUntilOk(QStringLiteral("click aiSave")));
    QVERIFY(program.waitFor([](const QJsonObject& s) {
        return s.value("catalogs").toInt() == 2 && s.value("message").toString() == QLatin1String("\"Alpen\" gespeichert (10 Fragen)");
    }));

    // A 200,000-byte file in the temporary directory, used as the upload.
    const QString firmware = dir.filePath(QStringLiteral("Pultara_firmware_v3.1.bin"));
    QFile file(firmware);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(200'000, 'z'));
    file.close();
    QCOMPARE(program.send(QStringLiteral("open /ota")), QStringLiteral("ok"));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value("ota").toString() == QLatin1String("reachable"); }));
    // The file command names the firmware before otaPick is clicked.
    QCOMPARE(program.send(QStringLiteral("file ") + firmware), QStringLiteral("ok"));
    QCOMPARE(program.send(QStringLiteral("click otaPick")), QStringLiteral("ok"));
    QCOMPARE(program.send(QStringLiteral("click otaStart")), QStringLiteral("ok"));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value("ota").toString() == QLatin1String("success"); }));
    QCOMPARE(program.send(QStringLiteral("quit")), QStringLiteral("ok"));
    // The simulator is killed rather than told to quit, then waited for so it is gone when the
    // test ends.
    sim.kill();
    sim.waitForFinished();
}

// The demo's image catalog played with the virtual buzzers to its ranking.
void TestProgram::aPictureRevealGameInDemoMode() {
    QTemporaryDir dir;
    Program program(dir.path(), freeUdpPort(), {QStringLiteral("--demo")});
    QVERIFY(program.process.waitForStarted());
    // Demo mode provides one picture catalog besides the four buzzers.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return num(s, "buzzers") == 4 && num(s, "dalliCatalogs") == 1; }, 15000));
    QCOMPARE(program.send(QStringLiteral("open /dalli")), QStringLiteral("ok"));
    QVERIFY(program.sendUntilOk(QStringLiteral("click playCatalog")));
    QVERIFY(program.sendUntilOk(QStringLiteral("click startGameButton")));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "page") == QLatin1String("dalliKlickGameScreen"); }));
    // Tiles fall on the real clock; team 3 buzzes in and is right.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value("reveal").toObject().value("covered").toInt() <= 46; }));
    // The press follows the wait for the covered count to fall to 46 or fewer, so it happens while
    // tiles are being uncovered on the real clock.
    QCOMPARE(program.send(QStringLiteral("click virtualBuzzer3")), QStringLiteral("ok"));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value("reveal").toObject().value("pressed").toString() == QLatin1String("Team 3"); }));
    QCOMPARE(program.send(QStringLiteral("click rightButton")), QStringLiteral("ok"));
    QVERIFY(program.waitFor([](const QJsonObject& s) { return s.value("reveal").toObject().value("resolved").toBool(); }));
    // The other pictures are skipped with the solution; the last "Ergebnis" ends the game.
    for (int picture = 1; picture < 5; ++picture) {
        // Pictures 1 to 4 are each reached with nextImageButton, confirmed by index, and resolved
        // with the solution button.
        QVERIFY(program.sendUntilOk(QStringLiteral("click nextImageButton")));
        QVERIFY(program.waitFor([picture](const QJsonObject& s) { return s.value("reveal").toObject().value("picture").toInt() == picture; }));
        QVERIFY(program.sendUntilOk(QStringLiteral("click solutionButton")));
    }
    // With all five pictures done, the next click leads to the result screen and stores one game.
    QVERIFY(program.sendUntilOk(QStringLiteral("click nextImageButton")));
    QVERIFY(program.waitFor([](const QJsonObject& s) {
        return str(s, "page") == QLatin1String("dalliKlickResultScreen") && num(s, "history") == 1;
    }));
    QCOMPARE(program.send(QStringLiteral("click toHome")), QStringLiteral("ok"));
    // Back home, the buzzers must no longer be armed.
    QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "page") == QLatin1String("appShell") && !s.value("armed").toBool(); }));
    QCOMPARE(program.send(QStringLiteral("quit")), QStringLiteral("ok"));
    QVERIFY(program.process.waitForFinished(10000));
}

// The test process needs no GUI of its own; the program runs as a separate process.
QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
