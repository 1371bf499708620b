/*
 * Turns names from outside into file names that stay inside their folder, and writes media files
 * without ever replacing an existing file that holds different bytes. Writing goes through
 * UniqueWriter, which compares files by a key made of size and SHA-256 digest. It reuses a file
 * with the same key; otherwise it tries the plain name, then name_2, name_3, … until one is free.
 * It keeps per-name state between calls and lists the files it created, so removeCreated can undo
 * an import. writeUnique uses a fresh writer, so each call starts its search again from the plain
 * name.
 */
#include "services/media_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "models/json_support.h"

namespace media {

QString asciiFileStem(const QString& name) {
    QString out;
    // Only ASCII ranges are tested, so accented letters vanish, and a name made only of such
    // letters gives an empty result.
    for (const QChar c : name) {
        if (c == u' ' || c == u'_')
            out += u'_';
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out += c;
    }
    return out;
}

QString lastSegment(const QString& name) {
    // lastIndexOf returns −1 for a missing separator, so the larger index is the last separator of
    // either kind; with none, the name comes back unchanged.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return cut < 0 ? name : name.mid(cut + 1);
}

QString safeFileName(const QString& name) {
    QString out;
    for (const QChar c : lastSegment(name)) {
        // Drops control and invisible formatting characters. No slash can remain because
        // lastSegment cut everything up to the last one; e.g. "..\a<b>.txt" becomes "a_b_.txt".
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        if (QStringLiteral("<>:\"|?*").contains(c))
            out += u'_';
        else
            out += c;
    }
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("datei");
    return out;
}

void ensureFolder(const QString& folder) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw ContentError(QStringLiteral("Ordner kann nicht angelegt werden: ") + folder);
}

namespace {

// Size and SHA-256 together: equal keys mean equal bytes for any file a catalog can hold.
QByteArray contentKey(const QByteArray& bytes) {
    // The digest is the raw 32 bytes, not hex; e.g. a 3-byte file gives "3:" followed by its
    // digest.
    return QByteArray::number(bytes.size()) + ':' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial file under the name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ContentError(QStringLiteral("Datei kann nicht geschrieben werden: ") + path + QStringLiteral(" (")
                           + file.errorString() + QStringLiteral(")"));
}

} // namespace

QString writeUnique(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    return UniqueWriter().write(folder, fileName, bytes);
}

QString UniqueWriter::write(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    const QDir dir(folder);
    const QFileInfo info(fileName);
    // For "a.tar.gz" the base is "a.tar" and the suffix ".gz", giving "a.tar_2.gz". A name such as
    // ".hidden" has an empty complete base name, so it stays whole and becomes ".hidden_2".
    const QString base = info.completeBaseName().isEmpty() ? fileName : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
                               ? QString()
                               : QStringLiteral(".") + info.suffix();
    auto candidate = [&](int n) {
        return n == 1 ? dir.filePath(fileName) : dir.filePath(base + QStringLiteral("_") + QString::number(n) + suffix);
    };
    // State is keyed by the plain name's full path, so the same name in two folders is counted
    // separately.
    Name& name = _names[dir.filePath(fileName)];
    const QByteArray key = contentKey(bytes);
    // Bytes already found or written in this chain are answered from memory, without touching the
    // disk.
    if (const auto it = name.seen.constFind(key); it != name.seen.cend())
        return *it;
    // Each existing file of the chain is read once, the first time the chain reaches it.
    for (;; ++name.next) {
        const QString path = candidate(name.next);
        const QFileInfo existing(path);
        if (!existing.exists()) {
            writeWhole(path, bytes);
            _created << path;
            name.seen.insert(key, path);
            ++name.next;
            return path;
        }
        QFile file(path);
        // An unreadable file is skipped, neither recorded nor overwritten; the loop moves on to
        // the next number.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray theirs = contentKey(file.readAll());
        // The first path found holding given bytes stays the one returned for them.
        if (!name.seen.contains(theirs))
            name.seen.insert(theirs, path);
        if (theirs == key) {
            // Reused files are not added to _created, so removeCreated leaves them in place.
            ++name.next;
            return path;
        }
    }
}

void UniqueWriter::removeCreated() {
    for (const QString& path : std::as_const(_created))
        QFile::remove(path);
    _created.clear();
    // The cached paths and counters are cleared too, since they may name files that were just
    // removed.
    _names.clear();
}

QByteArray decodeBase64(const std::string& text, const char* key) {
    // fromRawData does not copy, so text must stay alive while decoding runs; it does, as it is
    // the argument.
    const QByteArray raw = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    auto result = QByteArray::fromBase64Encoding(raw, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // With AbortOnBase64DecodingErrors, any character outside the alphabet fails the whole decode;
    // key only names the field in the message.
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw ContentError(QStringLiteral("\"%1\" enthält kein gültiges Base64.").arg(QString::fromLatin1(key)));
    return std::move(result.decoded);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ContentError(QStringLiteral("Datei kann nicht gelesen werden: ") + path + QStringLiteral(" (")
                           + file.errorString() + QStringLiteral(")"));
    QByteArray bytes = file.readAll();
    // Checked again after readAll, since a read can fail after the file has opened.
    if (file.error() != QFileDevice::NoError)
        throw ContentError(QStringLiteral("Datei kann nicht gelesen werden: ") + path);
    return bytes;
}

std::optional<QString> trustedMediaPath(const std::optional<QString>& path) {
    // Only the prefix is tested; an absent path stays absent.
    if (path && path->startsWith(QLatin1String("asset:")))
        return path;
    return std::nullopt;
}

} // namespace media
