#pragma once

#include <atomic>
#include <exception>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QString>

#include <string>

#include <QByteArray>
#include <QString>

// Media files that arrive inside exchange files or downloads. Every name from outside is cut
// to its last segment and cleaned, so a file always lands inside its folder; and an existing
// file of the same name that holds other bytes is never replaced (it may belong to another
// catalog): the new file gets a free name beside it.
namespace media {

// A name made safe for an exported file: spaces to "_", then everything but ASCII letters,
// digits and "_" dropped ("Größe" -> "Gre").
QString asciiFileStem(const QString& name);

// The text after the last "/" or "\".
QString lastSegment(const QString& name);
// lastSegment, without control characters and characters Windows forbids in names; a name
// that ends up empty, "." or ".." becomes "datei".
QString safeFileName(const QString& name);
// Creates the folder and its parents when missing; throws ContentError when it cannot.
void ensureFolder(const QString& folder);
// Writes `bytes` as `fileName` (already cleaned) into `folder` and returns the full path. A
// file there with the same bytes is reused; one with other bytes makes the name "x_2.ext",
// "x_3.ext", ... Throws ContentError when the file cannot be written.
QString writeUnique(const QString& folder, const QString& fileName, const QByteArray& bytes);

// How far an import running on a worker thread has come, and the user's wish to stop it.
struct ImportProgress {
    std::atomic<qsizetype> done{0};
    std::atomic<qsizetype> total{0};
    std::atomic<bool> cancelled{false};
};
// Thrown by an import that was cancelled; it has removed the files it had written.
class ImportCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "import cancelled"; }
};

// writeUnique for many files in one import: it remembers, per folder and name, the files it
// has seen (by size and digest) and the next free "_n", so a thousand files of one name cost
// one look at each existing file instead of a search through all of them per file.
class UniqueWriter {
public:
    QString write(const QString& folder, const QString& fileName, const QByteArray& bytes);
    // Removes the files this writer created (an import that failed or was cancelled half-way
    // leaves nothing behind); files it reused stay.
    void removeCreated();

private:
    QStringList _created;
    struct Name {
        int next = 1;                   // 1: the plain name, then _2, _3, ...
        QHash<QByteArray, QString> seen; // size + digest -> path
    };
    QHash<QString, Name> _names;
};
// Strict base64 (RFC 4648, standard alphabet): throws ContentError on anything else.
QByteArray decodeBase64(const std::string& text, const char* key);
// The whole file, or ContentError naming the path.
QByteArray readFile(const QString& path);

// A media path that arrived in a file or from a server without its bytes is kept only when it
// names one of the program's own bundled assets ("asset:..."): a path to a file on this machine
// would be read and embedded, and so leave the machine, at the next export.
std::optional<QString> trustedMediaPath(const std::optional<QString>& path);

} // namespace media
