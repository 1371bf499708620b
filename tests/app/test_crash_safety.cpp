// The real program killed (SIGKILL) while it writes a large file, many times at random
// moments: what is on disk afterwards is always the complete old or the complete new
// document, never a torn or empty one, and the next start reads it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "free_udp_port.h"
#include "platform/preferences_store.h"
#include "program_driver.h"
#include "services/question_exchange.h"
#include "task_helpers.h"

namespace {

constexpr int kKills = 8;

QJsonObject question(const QString& text, const QString& imagePath = {}) {
    QJsonObject q{{QStringLiteral("questionText"), text},
                  {QStringLiteral("answers"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Ja")},
                                                                     {QStringLiteral("isCorrect"), true}},
                                                         QJsonObject{{QStringLiteral("text"), QStringLiteral("Nein")},
                                                                     {QStringLiteral("isCorrect"), false}}}}};
    if (!imagePath.isEmpty())
        q.insert(QStringLiteral("imagePath"), imagePath);
    return q;
}

QJsonObject catalog(int n, QJsonArray questions) {
    return QJsonObject{{QStringLiteral("id"), QString::number(1'700'000'000'000LL + n)},
                       {QStringLiteral("name"), QStringLiteral("Katalog %1").arg(n)},
                       {QStringLiteral("createdAt"), QStringLiteral("2026-01-01T12:00:00.000")},
                       {QStringLiteral("questions"), questions}};
}

// Files a cut-off atomic write leaves beside its target ("name.XXXXXX").
QStringList unfinishedWrites(const QString& target) {
    const QFileInfo info(target);
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    QStringList out;
    for (const QString& name : info.absoluteDir().entryList(QDir::Files | QDir::Hidden)) {
        if (pattern.match(name).hasMatch())
            out << name;
    }
    return out;
}

// Whether the process has an unfinished atomic write open in `folder`: on Linux the new file
// is an unnamed one ("folder/#123 (deleted)") until it replaces the target, elsewhere a named
// temporary file.
bool writingInto(qint64 pid, const QString& folder) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (n <= 0)
            continue;
        const QString link = QFile::decodeName(QByteArray(target, n));
        if (!link.startsWith(folder + u'/'))
            continue;
        if (link.endsWith(QLatin1String(" (deleted)")) || !unfinishedWrites(link).isEmpty()
            || QFileInfo(link).fileName().contains(QRegularExpression(QStringLiteral("\\.[A-Za-z0-9]{6}$"))))
            return true;
    }
    return false;
}

// Kills the program: on even rounds at a random moment, on odd rounds the moment a write
// into `folder` is seen under way. Returns whether a write was under way at the kill.
bool killProgram(Program& program, QRandomGenerator& random, int round, int randomLimitMs, const QString& folder) {
    const qint64 pid = program.process.processId();
    bool midWrite = false;
    if (round % 2 == 0) {
        QTest::qWait(int(random.bounded(randomLimitMs)));
        midWrite = writingInto(pid, folder);
    } else {
        QElapsedTimer waited;
        waited.start();
        while (!midWrite && waited.elapsed() < 10000)
            midWrite = writingInto(pid, folder);
        QThread::usleep(random.bounded(2000));
    }
    program.process.kill();
    program.process.waitForFinished(5000);
    return midWrite;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private slots:
    void killedWhileSavingPreferences();
    void killedWhileExporting();
};

void TestCrashSafety::killedWhileSavingPreferences() {
    QTemporaryDir dir;
    const QString prefsPath = dir.filePath(QStringLiteral("preferences.cbor"));
    // Thousands of catalogs: every saved setting rewrites a file of several megabytes.
    QJsonArray catalogs;
    for (int n = 0; n < 3000; ++n) {
        QJsonArray questions;
        for (int k = 0; k < 5; ++k)
            questions.append(question(QStringLiteral("Frage %1 von Katalog %2 – wie heißt die Hauptstadt?").arg(k).arg(n)));
        catalogs.append(catalog(n, questions));
    }
    const QString catalogsText = QString::fromUtf8(QJsonDocument(catalogs).toJson(QJsonDocument::Compact));
    {
        PreferencesStore prefs(prefsPath);
        runTask(prefs.getInstance());
        runTask(prefs.setValues({{QStringLiteral("question_catalogs"), catalogsText},
                                 {QStringLiteral("lock_after_wrong"), false}}));
    }
    const qint64 fileSize = QFileInfo(prefsPath).size();
    QVERIFY2(fileSize > 2'000'000, qPrintable(QString::number(fileSize)));

    QRandomGenerator random(20261215);
    int cutOffWrites = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        Program program(dir.path(), freeUdpPort());
        QVERIFY2(program.waitFor([](const QJsonObject& s) { return str(s, "screen") == QLatin1String("home"); }, 20000),
                 "the program did not start with the file the last kill left");
        QVERIFY(program.sendUntilOk(QStringLiteral("click settingsButton")));
        QVERIFY(program.waitFor([](const QJsonObject& s) { return str(s, "page") == QLatin1String("settingsScreen"); }));
        // A burst of toggles: one full write of the file after another, then the kill.
        QByteArray burst;
        for (int i = 0; i < 40; ++i)
            burst += "click switch_lockAfterWrong\n";
        program.process.write(burst);
        program.process.waitForBytesWritten(5000);
        cutOffWrites += killProgram(program, random, kill, 600, QDir(dir.path()).canonicalPath()) ? 1 : 0;
        QCOMPARE(program.process.state(), QProcess::NotRunning);

        // The whole document, old or new: every catalog is there and the setting is one of its two values.
        PreferencesStore prefs(prefsPath);
        runTask(prefs.getInstance());
        QVERIFY2(!prefs.readError(), qPrintable(prefs.readError().value_or(QString())));
        QCOMPARE(prefs.getString(QStringLiteral("question_catalogs")), std::optional(catalogsText));
        QVERIFY(prefs.getBool(QStringLiteral("lock_after_wrong")).has_value());
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*unreadable*")}).isEmpty());
        // Reading it cleared what the cut-off write left behind.
        QCOMPARE(unfinishedWrites(prefsPath), QStringList());
    }
    qInfo("%d of %d kills cut a write of the %lld-byte file short", cutOffWrites, kKills, fileSize);
    QVERIFY2(cutOffWrites > 0, "no kill landed in the middle of a write");
}

void TestCrashSafety::killedWhileExporting() {
    QTemporaryDir dir;
    // One catalog whose export embeds 40 distinct pictures of 512 KiB: about 28 MB of file.
    const QString pictures = dir.filePath(QStringLiteral("docs/images"));
    QVERIFY(QDir().mkpath(pictures));
    QJsonArray questions;
    QRandomGenerator bytes(7);
    for (int i = 0; i < 40; ++i) {
        QByteArray picture(512 * 1024, Qt::Uninitialized);
        bytes.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        const QString path = QDir(pictures).filePath(QStringLiteral("bild_%1.png").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(picture) == picture.size());
        questions.append(question(QStringLiteral("Was zeigt Bild %1?").arg(i), path));
    }
    {
        PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
        runTask(prefs.getInstance());
        runTask(prefs.setString(QStringLiteral("question_catalogs"),
                                QString::fromUtf8(QJsonDocument(QJsonArray{catalog(1, questions)}).toJson(QJsonDocument::Compact))));
    }
    const QString target = dir.filePath(QStringLiteral("export/Katalog_1.json"));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    const QByteArray old = "[]";

    // The export runs inside the click, so the click is sent without waiting for its answer.
    auto startExport = [&](Program& program) {
        if (!program.waitFor([](const QJsonObject& s) { return str(s, "screen") == QLatin1String("home"); }, 20000))
            return false;
        if (!program.send(QStringLiteral("open /questions")).startsWith(QLatin1String("ok"))
            || !program.sendUntilOk(QStringLiteral("click catalogCard"))
            || !program.waitFor([](const QJsonObject& s) { return str(s, "page") == QLatin1String("catalogDetailScreen"); })
            || program.send(QStringLiteral("file ") + target) != QLatin1String("ok"))
            return false;
        program.process.write("click exportJson\n");
        program.process.waitForBytesWritten(5000);
        return true;
    };

    // One export left to finish: the complete new document.
    QByteArray complete;
    {
        Program program(dir.path(), freeUdpPort());
        QVERIFY(startExport(program));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 20'000'000 && unfinishedWrites(target).isEmpty(), 20000);
        QCOMPARE(program.send(QStringLiteral("quit")), QStringLiteral("ok"));
        QVERIFY(program.process.waitForFinished(10000));
        complete = readAll(target);
        QTemporaryDir docs;
        QCOMPARE(question_exchange::importDocument(complete, docs.path()).questions.size(), 40);
    }

    QRandomGenerator random(20261216);
    int cutOffWrites = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(old) == old.size());
        }
        Program program(dir.path(), freeUdpPort());
        QVERIFY(startExport(program));
        cutOffWrites += killProgram(program, random, kill, 500, QFileInfo(target).canonicalPath()) ? 1 : 0;
        QCOMPARE(program.process.state(), QProcess::NotRunning);
        for (const QString& name : unfinishedWrites(target))
            QFile::remove(QDir(QFileInfo(target).path()).filePath(name));

        const QByteArray onDisk = readAll(target);
        QVERIFY2(onDisk == old || onDisk == complete,
                 qPrintable(QStringLiteral("kill %1 left %2 bytes").arg(kill).arg(onDisk.size())));
    }
    qInfo("%d of %d kills cut the export's write short", cutOffWrites, kKills);
    QVERIFY2(cutOffWrites > 0, "no kill landed in the middle of the export");
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
