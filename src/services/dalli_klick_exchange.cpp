/*
 * Writes and reads the image-catalog exchange file. exportDocument builds the JSON text piece by
 * piece, so each picture can be spliced in as base64 next to the image's own fields. On import,
 * the whole file is parsed, and readImages turns each entry into a DalliKlickImage. Embedded
 * pictures are written to the picture folder through one UniqueWriter, which removes every file it
 * created if any entry fails or the import is cancelled.
 */
#include "services/dalli_klick_exchange.h"

#include <QDir>
#include <QFileInfo>

#include "services/media_files.h"

namespace dalli_klick_exchange {

namespace {

// The part after the last backslash; the whole path when there is none. (Files written by
// other installations rely on this exact form; the importer cuts it further.)
QString exportedFileName(const QString& path) {
    // Only a backslash counts as a separator: "C:\pics\a.png" gives "a.png", while "/home/x/a.png"
    // stays whole.
    const qsizetype cut = path.lastIndexOf(u'\\');
    return cut < 0 ? path : path.mid(cut + 1);
}

Json parseObject(QByteArray& bytes) {
    Json doc = json::parse(bytes);
    // The raw bytes are released once the JSON tree exists, so a large file is not held twice in
    // memory during import.
    bytes = QByteArray();
    if (!doc.is_object())
        throw ContentError(QStringLiteral("Die Datei muss ein Bilderkatalog (JSON-Objekt) sein."));
    return doc;
}

// Writes the entry's picture when it carries one and returns its new path.
std::optional<QString> writePicture(media::UniqueWriter& writer, Json& entry, const QString& folder,
                                    bool spacesToUnderscores) {
    const auto data = entry.find("imageData");
    const auto name = entry.find("imageFileName");
    // If either field is missing or null, the entry has no embedded picture, and the caller falls
    // back to the entry's own path.
    if (data == entry.end() || name == entry.end() || data->is_null() || name->is_null())
        return std::nullopt;
    if (!data->is_string())
        json::wrongType("imageData", "Text", *data);
    if (!name->is_string())
        json::wrongType("imageFileName", "Text", *name);
    // The text is taken by reference, so it is decoded where it lies and then freed by the swap
    // below, one picture at a time.
    std::string& base64 = data->get_ref<std::string&>();
    // Only the last segment of the stored name is kept, then cleaned by safeFileName, so directory
    // parts in the name are dropped before writing.
    QString fileName = media::lastSegment(json::toQString(name->get_ref<const std::string&>()));
    if (spacesToUnderscores)
        fileName.replace(u' ', u'_');
    fileName = media::safeFileName(fileName);
    const QString path = writer.write(folder, fileName, media::decodeBase64(base64, "imageData"));
    std::string().swap(base64);
    return path;
}

QList<DalliKlickImage> readImages(Json& doc, const QString& documentsDir, const QDateTime& now,
                                  bool spacesToUnderscores, media::ImportProgress* progress) {
    const QString folder = pictureFolder(documentsDir);
    media::ensureFolder(folder);
    QList<DalliKlickImage> images;
    const auto list = doc.find("images");
    if (list == doc.end() || list->is_null())
        return images;
    if (!list->is_array())
        json::wrongType("images", "Liste", *list);
    media::UniqueWriter writer;
    // total counts every entry, with or without a picture, and done rises once per finished entry.
    if (progress)
        progress->total = qsizetype(list->size());
    try {
        for (Json& entry : *list) {
            // Cancellation is checked before each entry. If it is set, the catch below removes the
            // pictures already written.
            if (progress && progress->cancelled)
                throw media::ImportCancelled();
            DalliKlickImage image = DalliKlickImage::fromJson(entry, now);
            if (const auto path = writePicture(writer, entry, folder, spacesToUnderscores))
                image.imagePath = *path;
            else
                image.imagePath = media::trustedMediaPath(image.imagePath).value_or(QString());
            images.append(std::move(image));
            if (progress)
                ++progress->done;
        }
    } catch (...) {
        // After the cleanup, the same exception is rethrown, so callers still see ContentError or
        // ImportCancelled.
        writer.removeCreated();
        throw;
    }
    return images;
}

} // namespace

QString pictureFolder(const QString& documentsDir) { return QDir(documentsDir).filePath(QStringLiteral("dalli_images")); }

QByteArray exportDocument(const DalliKlickCatalog& catalog) {
    // The output is built as text rather than one Json tree, so each picture's base64 is appended
    // directly and never copied into a tree.
    QByteArray out = "{\"name\":";
    out += QByteArray::fromStdString(Json(json::fromQString(catalog.name)).dump());
    out += ",\"images\":[";
    for (qsizetype i = 0; i < catalog.images.size(); ++i) {
        const DalliKlickImage& image = catalog.images[i];
        if (i > 0)
            out += ',';
        QByteArray object = QByteArray::fromStdString(image.toJson().dump());
        const QString& path = image.imagePath;
        // Only existing regular files are embedded. "asset:" paths and missing files are exported
        // with their path alone.
        if (!path.isEmpty() && !path.startsWith(QLatin1String("asset:")) && QFileInfo(path).isFile()) {
            // Dropping the closing brace lets imageData and imageFileName be appended inside the
            // image's object before the brace is written again.
            object.chop(1);
            out += object;
            out += ",\"imageData\":\"";
            out += media::readFile(path).toBase64();
            out += "\",\"imageFileName\":";
            out += QByteArray::fromStdString(Json(json::fromQString(exportedFileName(path))).dump());
            out += '}';
        } else {
            out += object;
        }
    }
    out += "]}";
    return out;
}

QString fileName(const QString& catalogName) {
    return media::asciiFileStem(catalogName) + QStringLiteral("_dalli.json");
}

DalliKlickCatalogPtr importAsCatalog(QByteArray bytes, const QString& documentsDir, const QDateTime& now,
                                     const ImportOptions& options, media::ImportProgress* progress) {
    Json doc = parseObject(bytes);
    // A name given in the options wins over the file's "name", even when it is empty.
    const QString name = options.name ? *options.name : json::stringOr(doc, "name", QStringLiteral("Importierter Katalog"));
    // Without an id option, idFromTime(now) supplies the id.
    auto catalog = std::make_shared<DalliKlickCatalog>(options.id.value_or(idFromTime(now)), name, now);
    catalog->images = readImages(doc, documentsDir, now, options.spacesToUnderscores, progress);
    return catalog;
}

QString importedCatalogMessage(const DalliKlickCatalog& catalog) {
    return QStringLiteral("\"") + catalog.name + QStringLiteral("\" importiert (") + QString::number(catalog.images.size())
           + QStringLiteral(" Bilder)");
}

QList<DalliKlickImage> importImages(QByteArray bytes, const QString& documentsDir, const QDateTime& now,
                                    media::ImportProgress* progress) {
    Json doc = parseObject(bytes);
    // Images appended to an open catalog keep the spaces in their file names.
    return readImages(doc, documentsDir, now, false, progress);
}

QString importedImagesMessage(int count) { return QString::number(count) + QStringLiteral(" Bilder importiert"); }

} // namespace dalli_klick_exchange
