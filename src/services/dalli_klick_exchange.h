#pragma once

#include "services/media_files.h"

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "models/dalli_klick_catalog.h"

// The image catalog exchange file (name + "_dalli.json"): the catalog's name and its images,
// each picture file embedded as base64.
namespace dalli_klick_exchange {

// Compact UTF-8 JSON. Throws ContentError when a picture exists but cannot be read.
QByteArray exportDocument(const DalliKlickCatalog& catalog);
// "Tiere & Natur" -> "Tiere__Natur_dalli.json"
QString fileName(const QString& catalogName);

// How a file becomes a catalog: the online library names the catalog itself and writes
// picture names with "_" for every space.
struct ImportOptions {
    std::optional<QString> name;      // instead of the file's "name"
    bool spacesToUnderscores = false; // in the pictures' file names
    std::optional<QString> id;        // instead of the time's milliseconds
};

// The file read as a new catalog (id and creation time from `now`; name "Importierter
// Katalog" when the file has none); pictures are written to documentsDir + "/dalli_images".
DalliKlickCatalogPtr importAsCatalog(QByteArray bytes, const QString& documentsDir, const QDateTime& now,
                                     const ImportOptions& options = {}, media::ImportProgress* progress = nullptr);
// "Tiere" importiert (12 Bilder)
QString importedCatalogMessage(const DalliKlickCatalog& catalog);

// The file's images, for appending to an open catalog.
QList<DalliKlickImage> importImages(QByteArray bytes, const QString& documentsDir, const QDateTime& now,
                                    media::ImportProgress* progress = nullptr);
// 12 Bilder importiert
QString importedImagesMessage(int count);

QString pictureFolder(const QString& documentsDir);

} // namespace dalli_klick_exchange
