// Both exchange-file imports (question catalogs and picture catalogs), as a file from the
// user and as a download from the online library. The first byte picks the way in; the rest
// is the file. Whatever the file says, every file the import writes lies inside the
// documents folder, and every media path the import hands back is either a bundled asset or
// a file it wrote there.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "fuzz_support.h"
#include "services/catalog_library.h"
#include "services/dalli_klick_exchange.h"
#include "services/question_exchange.h"

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000);

QString documentsDir() { return QDir(fuzz::scratchRoot()).filePath(QStringLiteral("docs")); }

void checkPath(const std::optional<QString>& path) {
    if (!path || path->isEmpty() || path->startsWith(QLatin1String("asset:")))
        return;
    const QString canonical = QFileInfo(*path).canonicalFilePath();
    const QString root = QFileInfo(documentsDir()).canonicalFilePath();
    FUZZ_CHECK(!canonical.isEmpty() && !root.isEmpty() && canonical.startsWith(root + u'/'), *path);
}

void checkQuestions(const QList<Question>& questions) {
    for (const Question& q : questions) {
        checkPath(q.imagePath);
        checkPath(q.audioPath);
    }
}

void checkImages(const QList<DalliKlickImage>& images) {
    for (const DalliKlickImage& image : images)
        checkPath(image.imagePath);
}

void import(int way, const QByteArray& file) {
    const QString docs = documentsDir();
    try {
        switch (way) {
        case 0: checkQuestions(question_exchange::importDocument(file, docs).questions); break;
        case 1: checkImages(dalli_klick_exchange::importAsCatalog(file, docs, kNow)->images); break;
        case 2: checkImages(dalli_klick_exchange::importImages(file, docs, kNow)); break;
        case 3:
            checkQuestions(catalog_library::importQuestions(file, QStringLiteral("Bibliothek"), QStringLiteral("lib_1"), docs, kNow)->questions);
            break;
        default:
            checkImages(catalog_library::importDalli(file, QStringLiteral("Bibliothek"), QStringLiteral("lib_2"), docs, kNow)->images);
            break;
        }
    } catch (const ContentError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    if (size == 0)
        return 0;
    fuzz::clearScratch();
    import(data[0] % 5, fuzz::bytes(data + 1, size - 1));
    for (const QString& file : fuzz::filesBelow(fuzz::scratchRoot()))
        FUZZ_CHECK(file.startsWith(QLatin1String("docs/")), file);
    return 0;
}
