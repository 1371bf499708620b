#include "services/media_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "models/json_support.h"

namespace media {

QString asciiFileStem(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c == u' ' || c == u'_')
            out += u'_';
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out += c;
    }
    return out;
}

QString lastSegment(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return cut < 0 ? name : name.mid(cut + 1);
}

QString safeFileName(const QString& name) {
    QString out;
    for (const QChar c : lastSegment(name)) {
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
    if (!QDir().mkpath(folder))
        throw ContentError(QStringLiteral("Ordner kann nicht angelegt werden: ") + folder);
}

namespace {
bool sameContent(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.size() != bytes.size() || !f.open(QIODevice::ReadOnly))
        return false;
    return f.readAll() == bytes;
}
} // namespace

QString writeUnique(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    const QDir dir(folder);
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName().isEmpty() ? fileName : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
                               ? QString()
                               : QStringLiteral(".") + info.suffix();
    QString path = dir.filePath(fileName);
    for (int n = 2; QFileInfo::exists(path); ++n) {
        if (sameContent(path, bytes))
            return path;
        path = dir.filePath(base + QStringLiteral("_") + QString::number(n) + suffix);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ContentError(QStringLiteral("Datei kann nicht geschrieben werden: ") + path + QStringLiteral(" (")
                           + file.errorString() + QStringLiteral(")"));
    return path;
}

QByteArray decodeBase64(const std::string& text, const char* key) {
    const QByteArray raw = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    auto result = QByteArray::fromBase64Encoding(raw, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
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
    if (file.error() != QFileDevice::NoError)
        throw ContentError(QStringLiteral("Datei kann nicht gelesen werden: ") + path);
    return bytes;
}

std::optional<QString> trustedMediaPath(const std::optional<QString>& path) {
    if (path && path->startsWith(QLatin1String("asset:")))
        return path;
    return std::nullopt;
}

} // namespace media
