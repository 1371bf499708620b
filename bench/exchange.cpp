// Exchange-file export and import with large embedded media, beside a plain copy and a plain
// base64 decode of the same bytes, each in its own process so its peak memory is its own
// (wall time and max RSS come from wait4, as /usr/bin/time -v reports them). Then the
// start-up load of large stores.
//
//   exchange            run everything and print the figures
//   exchange 100 300    choose the media sizes in MB
#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "services/question_exchange.h"

namespace {

// Media is written as 10 MB files, so a size of 100 gives 10 files and 300 gives 30.
constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kMediaFileSize = 10 * kMB;

struct Measured {
    double seconds = 0;
    double peakMB = 0;
};

// Runs this program with `args` in a child process and reports its wall time and peak RSS.
Measured runChild(const QStringList& args) {
    // The 8-bit copies are kept in `storage` so the char pointers in argv stay valid until execv.
    // argv[0] is this program's own path, which execv also runs.
    QList<QByteArray> storage;
    storage.append(QCoreApplication::applicationFilePath().toLocal8Bit());
    for (const QString& a : args)
        storage.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The timer starts before the fork, so the wall time includes process start-up and exec.
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves without running the parent's inherited exit
        // handlers.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 blocks until this child ends and fills `usage` for that child alone. On Linux,
    // ru_maxrss is in kilobytes, hence the division by 1024 to get MB.
    wait4(pid, &status, 0, &usage);
    // A failed child is only reported, and its time and memory are still returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(u' ')));
    return Measured{timer.elapsed() / 1000.0, usage.ru_maxrss / 1024.0};
}

// Each file gets its own seed, so the files differ from each other but are identical from one run
// to the next.
QByteArray randomBytes(qint64 size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// ---- child modes ----------------------------------------------------------------------------

int childExport(const QString& mediaDir, const QString& out) {
    // One question per media file, in name order, each with one correct and one wrong answer.
    QList<Question> questions;
    for (const QString& name : QDir(mediaDir).entryList(QDir::Files, QDir::Name)) {
        Question q;
        q.questionText = QStringLiteral("Frage zu ") + name;
        q.answers = {{QStringLiteral("A"), true}, {QStringLiteral("B"), false}};
        (name.endsWith(QLatin1String(".mp3")) ? q.audioPath : q.imagePath) = QDir(mediaDir).filePath(name);
        questions.append(q);
    }
    const QByteArray doc = question_exchange::exportDocument(questions);
    QSaveFile file(out);
    // Exit code 0 only if the file opens, every byte is written and the commit succeeds.
    return file.open(QIODevice::WriteOnly) && file.write(doc) == doc.size() && file.commit() ? 0 : 1;
}

int childImport(const QString& file, const QString& documents) {
    // Exit code 1 when the import yields no questions, which runChild then reports as a failure.
    const auto result = question_exchange::importFile(file, documents);
    return result.questions.isEmpty() ? 1 : 0;
}

int childCopy(const QString& from, const QString& to) {
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return 1;
    // The whole file is read into memory at once. This is the baseline for handling the exported
    // file's bytes without parsing them.
    const QByteArray bytes = in.readAll();
    out.write(bytes);
    return out.commit() ? 0 : 1;
}

int childDecode(const QString& from, const QString& to) {
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return 1;
    // Also a whole-file read, so its peak memory covers the base64 text plus the decoded bytes.
    out.write(QByteArray::fromBase64(in.readAll()));
    return out.commit() ? 0 : 1;
}

// ---- start-up load --------------------------------------------------------------------------

double startupLoadMs(const QString& dir) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    RealClock clock;
    {
        PreferencesStore prefs(QDir(dir).filePath(QStringLiteral("preferences.cbor")));
        CatalogService catalogs(prefs, clock);
        DalliKlickService dalli(prefs, clock);
        // 200 catalogs of 50 questions each, four answers per question: 10,000 question records in
        // total.
        for (int c = 0; c < 200; ++c) {
            auto catalog = std::make_shared<QuestionCatalog>(QString::number(1700000000000 + c),
                                                             QStringLiteral("Katalog %1").arg(c), clock.now());
            for (int q = 0; q < 50; ++q) {
                Question question;
                question.questionText = QStringLiteral("Wie heißt die Hauptstadt von Land Nummer %1?").arg(q);
                question.imagePath = QStringLiteral("/home/quiz/Bilder/frage_%1_%2.png").arg(c).arg(q);
                question.explanation = QStringLiteral("Eine kurze Erklärung zur Frage.");
                question.answers = {{QStringLiteral("Berlin"), true}, {QStringLiteral("Paris"), false},
                                    {QStringLiteral("Rom"), false}, {QStringLiteral("Madrid"), false}};
                catalog->questions.append(question);
            }
            catalogs.catalogs.append(catalog);
        }
        auto images = std::make_shared<DalliKlickCatalog>(QStringLiteral("1"), QStringLiteral("Bilder"), clock.now());
        for (int i = 0; i < 1000; ++i)
            images->images.append({QString::number(i), QStringLiteral("/home/quiz/dalli/bild_%1.jpg").arg(i),
                                   QStringLiteral("Antwort %1").arg(i), QStringLiteral("Hinweis")});
        dalli.catalogs.append(images);
        // The results of both saves are held until the block closes.
        auto s1 = catalogs._save();
        auto s2 = dalli._save();
    }
    PreferencesStore prefs(QDir(dir).filePath(QStringLiteral("preferences.cbor")));
    CatalogService catalogs(prefs, clock);
    DalliKlickService dalli(prefs, clock);
    QElapsedTimer timer;
    timer.start();
    // With PULTARA_BENCH_DETAIL set, the read, UTF-8 conversion, JSON parse and record building of
    // the catalogs are timed one by one. The timer is then restarted, so these steps are not part
    // of the returned figure.
    if (qEnvironmentVariableIsSet("PULTARA_BENCH_DETAIL")) {
        auto open = prefs.getInstance();
        std::printf("  preferences file read: %.1f ms\n", timer.nsecsElapsed() / 1e6);
        const QString text = *prefs.getString(QStringLiteral("question_catalogs"));
        QElapsedTimer t2;
        t2.start();
        const QByteArray utf8 = text.toUtf8();
        std::printf("  utf8: %.1f ms\n", t2.nsecsElapsed() / 1e6);
        t2.restart();
        const Json doc = json::parse(utf8);
        std::printf("  json parse: %.1f ms (%lld bytes)\n", t2.nsecsElapsed() / 1e6, static_cast<long long>(utf8.size()));
        t2.restart();
        int n = 0;
        for (const Json& c : doc)
            n += QuestionCatalog::fromJson(c, clock.now()).questions.size();
        std::printf("  records: %.1f ms (%d questions)\n", t2.nsecsElapsed() / 1e6, n);
        timer.restart();
    }
    // Only these two loads are in the returned time, unless the detail branch is skipped, in which
    // case the timer also covers nothing else.
    auto a = catalogs.load();
    auto b = dalli.load();
    const double ms = timer.nsecsElapsed() / 1e6;
    // A wrong record count is only printed, and the time is still returned.
    if (catalogs.catalogs.size() != 200 || dalli.catalogs.first()->images.size() != 1000)
        std::fprintf(stderr, "start-up load read the wrong number of records\n");
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A leading "--" selects a child mode, and an unknown mode exits with 2.
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString mode = args.value(0);
        if (mode == QLatin1String("--export"))
            return childExport(args.value(1), args.value(2));
        if (mode == QLatin1String("--import"))
            return childImport(args.value(1), args.value(2));
        if (mode == QLatin1String("--copy"))
            return childCopy(args.value(1), args.value(2));
        if (mode == QLatin1String("--decode"))
            return childDecode(args.value(1), args.value(2));
        return 2;
    }

    // Each argument is a size in MB, and 100 and 300 are used when none is given.
    QList<int> sizes;
    for (const QString& a : args)
        sizes.append(a.toInt());
    if (sizes.isEmpty())
        sizes = {100, 300};

    QTemporaryDir work;
    std::printf("%-5s %-8s %9s %9s %11s\n", "MB", "step", "seconds", "peak_MB", "peak/file");
    double ratioMem = 0, ratioTime = 0;
    for (int sizeMB : sizes) {
        const QString base = work.filePath(QString::number(sizeMB));
        const QString mediaDir = base + QStringLiteral("/media");
        QDir().mkpath(mediaDir);
        QByteArray all;
        // Sizes round down to whole 10 MB files: 25 gives 2 files, that is 20 MB of media.
        const int files = static_cast<int>(sizeMB * kMB / kMediaFileSize);
        for (int i = 0; i < files; ++i) {
            const QByteArray bytes = randomBytes(kMediaFileSize, static_cast<quint32>(i + 1));
            // Names such as medium_000.mp3 and medium_001.png are zero-padded to three digits, so
            // name order matches index order. Odd indices are png.
            QFile f(QDir(mediaDir).filePath(QStringLiteral("medium_%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 2 ? "png" : "mp3")));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        const QString exported = base + QStringLiteral("/catalog.json");
        const Measured exp = runChild({QStringLiteral("--export"), mediaDir, exported});
        // The exported file's size is the divisor of the peak/file column.
        const double fileMB = QFileInfo(exported).size() / double(kMB);

        // The plain decode works on the same amount of base64 text.
        const QString plain = base + QStringLiteral("/plain.b64");
        {
            QFile out(plain);
            out.open(QIODevice::WriteOnly);
            // Each media file is encoded on its own and the results are appended, so the text
            // covers the same bytes that the export embeds.
            for (const QString& name : QDir(mediaDir).entryList(QDir::Files, QDir::Name)) {
                QFile in(QDir(mediaDir).filePath(name));
                in.open(QIODevice::ReadOnly);
                out.write(in.readAll().toBase64());
            }
        }
        // Import reads the exported document and writes into a documents folder under this size's
        // folder.
        const Measured imp = runChild({QStringLiteral("--import"), exported, base + QStringLiteral("/documents")});
        const Measured copy = runChild({QStringLiteral("--copy"), exported, base + QStringLiteral("/copy.json")});
        const Measured decode = runChild({QStringLiteral("--decode"), plain, base + QStringLiteral("/decoded.bin")});

        auto row = [&](const char* step, const Measured& m) {
            std::printf("%-5d %-8s %9.3f %9.1f %11.2f\n", sizeMB, step, m.seconds, m.peakMB, m.peakMB / fileMB);
        };
        row("export", exp);
        row("import", imp);
        row("copy", copy);
        row("decode", decode);
        std::fflush(stdout);
        // Both ratios are overwritten for every size, so the final line reports the last size,
        // which is 300 by default.
        ratioMem = imp.peakMB / fileMB;
        ratioTime = imp.seconds / decode.seconds;
        // This size's files are removed before the next one, so only one size is on disk at a
        // time.
        QDir(base).removeRecursively();
    }
    // This runs in this process, not in a child, after the size loop.
    const double loadMs = startupLoadMs(work.path());
    std::printf("start-up load (200 catalogs x 50 questions, 1000 image records): %.1f ms\n", loadMs);
    std::printf("import_peak_mem_ratio=%.2f import_time_ratio=%.2f startup_load_ms=%.1f\n", ratioMem, ratioTime, loadMs);
    return 0;
}
