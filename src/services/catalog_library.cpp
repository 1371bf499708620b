/*
 * Reads the online catalog index into LibraryEntry values, narrows and groups them for the library
 * screen, and turns a downloaded exchange file into a catalog. readIndex parses the whole body and
 * checks every element through LibraryEntry::fromJson before keeping those whose type matches the
 * mode. filter and group work on that list and return new lists. importQuestions and importDalli
 * hand the downloaded bytes to the exchange module of their kind.
 */
#include "services/catalog_library.h"

#include <limits>

#include <QHash>

#include "services/dalli_klick_exchange.h"
#include "services/question_exchange.h"
#include "services/server_url.h"

namespace {

// A missing key gives the fallback. A present integer outside int's range, such as 3000000000 for
// questionCount, throws ContentError instead of being truncated.
int intOr(const Json& object, const char* key, int fallback) {
    const auto value = json::optionalInteger(object, key);
    if (!value)
        return fallback;
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        throw ContentError(QStringLiteral("\"%1\" ist zu groß.").arg(QString::fromLatin1(key)));
    return static_cast<int>(*value);
}

} // namespace

LibraryEntry LibraryEntry::fromJson(const Json& j) {
    json::requireObject(j, "Ein Katalogeintrag");
    LibraryEntry e;
    e.id = json::stringOr(j, "id", QString());
    e.name = json::stringOr(j, "name", QString());
    e.description = json::stringOr(j, "description", QString());
    // These defaults match the struct's member initialisers, so an entry without these keys reads
    // as "Allgemein", "questions" and "DE".
    e.category = json::stringOr(j, "category", QStringLiteral("Allgemein"));
    e.type = json::stringOr(j, "type", QStringLiteral("questions"));
    e.url = json::stringOr(j, "url", QString());
    e.questionCount = intOr(j, "questionCount", 0);
    e.language = json::stringOr(j, "language", QStringLiteral("DE"));
    e.difficulty = json::stringOr(j, "difficulty", QString());
    return e;
}

namespace catalog_library {

QUrl indexUrl(const QUrl& catalogServer) { return serverUrl(catalogServer, QStringLiteral("/kataloge/kataloge.json")); }

QList<LibraryEntry> readIndex(const QByteArray& body, CatalogLibraryMode mode) {
    const Json doc = json::parse(body);
    if (!doc.is_array())
        throw ContentError(QStringLiteral("Das Verzeichnis muss eine Liste sein, %1 gefunden.").arg(json::typeName(doc)));
    // dalliKlick mode keeps entries typed "dalli". Any other type string, including unknown ones,
    // is dropped without an error.
    const QString wanted = mode == CatalogLibraryMode::questions ? QStringLiteral("questions") : QStringLiteral("dalli");
    QList<LibraryEntry> entries;
    for (const Json& element : doc) {
        // Because parsing comes before the type test, a malformed entry of the other mode still
        // makes the whole read throw.
        LibraryEntry entry = LibraryEntry::fromJson(element); // every entry is checked, listed or not
        if (entry.type == wanted)
            entries.append(std::move(entry));
    }
    return entries;
}

QList<LibraryEntry> filter(const QList<LibraryEntry>& entries, const QString& searchText) {
    if (searchText.isEmpty())
        return entries;
    // Both sides are lowercased, so "TIERE" matches the category "Tiere". A match is any
    // substring, not a whole word.
    const QString needle = searchText.toLower();
    QList<LibraryEntry> found;
    for (const LibraryEntry& e : entries) {
        if (e.name.toLower().contains(needle) || e.description.toLower().contains(needle)
            || e.category.toLower().contains(needle))
            found.append(e);
    }
    return found;
}

QList<QPair<QString, QList<LibraryEntry>>> group(const QList<LibraryEntry>& entries) {
    QList<QPair<QString, QList<LibraryEntry>>> groups;
    // at maps each category to its index in groups, so each entry needs one lookup and the groups
    // keep first-appearance order: categories A, B, A give [A: 1st and 3rd, B: 2nd].
    QHash<QString, qsizetype> at;
    for (const LibraryEntry& e : entries) {
        auto it = at.constFind(e.category);
        if (it == at.cend()) {
            it = at.insert(e.category, groups.size());
            groups.append({e.category, {}});
        }
        groups[*it].second.append(e);
    }
    return groups;
}

bool isDownloadable(const QUrl& url) {
    // A URL without a host fails, and so does any scheme other than http or https.
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QuestionCatalogPtr importQuestions(QByteArray body, const QString& name, const QString& id, const QString& documentsDir,
                                   const QDateTime& now) {
    question_exchange::ImportResult result = question_exchange::importDocument(std::move(body), documentsDir);
    // Only the questions are taken from the import result. The id, the name and the creation time
    // come from the caller.
    return std::make_shared<QuestionCatalog>(id, name, now, std::move(result.questions));
}

DalliKlickCatalogPtr importDalli(QByteArray body, const QString& name, const QString& id, const QString& documentsDir,
                                 const QDateTime& now) {
    // The given name replaces the file's name, spaces in picture file names become "_", and the
    // given id replaces the time-based one.
    return dalli_klick_exchange::importAsCatalog(std::move(body), documentsDir, now,
                                                 dalli_klick_exchange::ImportOptions{name, true, id});
}

QString importedMessage(const QString& name) {
    return QStringLiteral("\"") + name + QStringLiteral("\" erfolgreich importiert");
}

} // namespace catalog_library
