#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "models/dalli_klick_catalog.h"
#include "models/question_catalog.h"

// The vendor's online library: one JSON index of downloadable catalogs, each entry pointing
// to an exchange file of its kind.
enum class CatalogLibraryMode { questions, dalliKlick };

struct LibraryEntry {
    QString id;
    QString name;
    QString description;
    QString category = QStringLiteral("Allgemein");
    QString type = QStringLiteral("questions");
    QString url;
    int questionCount = 0;
    QString language = QStringLiteral("DE");
    QString difficulty;

    // Strict about types: any value of the wrong JSON type throws ContentError.
    static LibraryEntry fromJson(const Json& json);
};

namespace catalog_library {

// "/kataloge/kataloge.json" on the catalog server.
QUrl indexUrl(const QUrl& catalogServer);
// The index's entries of one mode's type ("questions" or "dalli"), in index order. Throws
// ContentError when the index is not an array of well-typed entries.
QList<LibraryEntry> readIndex(const QByteArray& body, CatalogLibraryMode mode);
// Entries whose name, description or category contains the text (case-insensitive).
QList<LibraryEntry> filter(const QList<LibraryEntry>& entries, const QString& searchText);
// By category, the groups in the order their category first appears.
QList<QPair<QString, QList<LibraryEntry>>> group(const QList<LibraryEntry>& entries);
// Only web addresses are downloaded: an index cannot make the program read a local file.
bool isDownloadable(const QUrl& url);

// A downloaded question exchange file as a new catalog named `name` (media below
// documentsDir). Throws ContentError; media written before a fault stay on disk.
QuestionCatalogPtr importQuestions(QByteArray body, const QString& name, const QString& id, const QString& documentsDir,
                                   const QDateTime& now);
// A downloaded image exchange file as a new image catalog named `name`.
DalliKlickCatalogPtr importDalli(QByteArray body, const QString& name, const QString& id, const QString& documentsDir,
                                 const QDateTime& now);

// The message bars of a download.
QString importedMessage(const QString& name);
inline const QString kDownloadFailed = QStringLiteral("Download fehlgeschlagen");

} // namespace catalog_library
