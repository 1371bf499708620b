/*
 * Sets up what every fuzz target shares: one QCoreApplication for the process, a scratch folder
 * named after the process that is wiped and made again between inputs, a sorted listing of files
 * below a folder, and a stop that prints the broken check with its detail before aborting.
 */
#include "fuzz_support.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLoggingCategory>

namespace fuzz {

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // argc and argv are static because QCoreApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "pultara-fuzz";
    static char* argv[] = {name, nullptr};
    // The readers warn on every bad input; a fuzzer feeds millions of them.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    static QCoreApplication app(argc, argv);
}

const QString& scratchRoot() {
    static const QString root = [] {
        // The process id in the folder name keeps parallel fuzz jobs from sharing or wiping each
        // other's files.
        const QString path = QDir::temp().filePath(QStringLiteral("pultara-fuzz-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(path);
        return path;
    }();
    return root;
}

void clearScratch() {
    QDir dir(scratchRoot());
    // removeRecursively deletes the folder itself as well, so it is created again straight after.
    dir.removeRecursively();
    QDir().mkpath(scratchRoot());
}

QStringList filesBelow(const QString& root) {
    QStringList out;
    const QDir base(root);
    // Hidden and system files are listed too, so a dot-file written by an input cannot slip past
    // the checks on paths.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(base.relativeFilePath(it.next()));
    out.sort();
    return out;
}

void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", what, detail.toLocal8Bit().constData());
    // abort rather than exit, so libFuzzer reports a crash and keeps the input.
    std::abort();
}

} // namespace fuzz
