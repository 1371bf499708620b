/*
 * Starts the program binary as a child process, with its config, log and document paths under one
 * test directory and every outside server set to a closed loopback port, then talks to it line by
 * line over stdin and stdout. send() is the single round trip; state(), sendUntilOk() and
 * waitFor() build on it by polling. The destructor kills a program that is still running.
 */
#pragma once

// The real program binary, started on loopback-only settings and driven over its
// "--control" channel as a game master would drive it. PULTARA_BINARY names the binary.
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// One running program, driven over its "--control" channel.
class Program {
public:
    Program(const QString& configDir, quint16 port, QStringList arguments = {}, const QStringList& extraEnv = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULTARA_CONFIG_DIR"), configDir);
        env.insert(QStringLiteral("PULTARA_LOG_DIR"), configDir);
        env.insert(QStringLiteral("PULTARA_DOCUMENTS_DIR"), QDir(configDir).filePath(QStringLiteral("docs")));
        env.insert(QStringLiteral("PULTARA_UDP_PORT"), QString::number(port));
        for (const char* server : {"PULTARA_CATALOG_SERVER", "PULTARA_API_SERVER", "PULTARA_WEB_SERVER", "PULTARA_VENDOR_WEBSITE"})
            env.insert(QString::fromLatin1(server), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("PULTARA_OTA_HOST"), QStringLiteral("127.0.0.1:9"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
        // Each extraEnv line is NAME=value and overrides the defaults above because it is inserted
        // last; the value keeps any further '=' signs.
        for (const QString& line : extraEnv)
            env.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PULTARA_BINARY), QStringList{QStringLiteral("--control")} + arguments);
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Sends one command and returns its answer line (without "control: ").
    QString send(const QString& command) {
        // Output lines without the "control: " prefix are skipped as ordinary program output; the
        // answer is awaited for up to 10 s, polling 100 ms at a time.
        process.write(command.toUtf8() + '\n');
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("control: ")))
                    return line.mid(9);
            }
            // Checked only after the lines are drained, so an answer written just before exit is
            // still returned.
            if (process.state() == QProcess::NotRunning)
                return QStringLiteral("error the program ended");
            process.waitForReadyRead(100);
        }
        return QStringLiteral("error no answer");
    }
    QJsonObject state() {
        const QString answer = send(QStringLiteral("state"));
        // Any answer other than "ok " followed by JSON, including the error strings from send(),
        // gives an empty object.
        return answer.startsWith(QLatin1String("ok ")) ? QJsonDocument::fromJson(answer.mid(3).toUtf8()).object()
                                                       : QJsonObject();
    }
    // Repeats a command until it is answered "ok" (a button may still be disabled).
    bool sendUntilOk(const QString& command, int limitMs = 10000) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            // Only the exact answer "ok" counts; otherwise the command is resent every 100 ms
            // until the limit.
            if (send(command) == QLatin1String("ok"))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    template <typename Predicate>
    bool waitFor(Predicate&& holds, int limitMs = 10000) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            // Each check costs a full state round trip, and the predicate sees an empty object
            // when state fails.
            if (holds(state()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QProcess process;
};

// Missing keys give an empty string or 0.
inline QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }
inline int num(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toInt(); }

