/*
 * Keeps preferences as a key-to-QVariant hash, loaded on first use from one CBOR map file and
 * written out whole when a value changes. Values are bool, 64-bit integer or string; reads check
 * the stored type and treat a mismatch as unset. Each setter updates the hash, writes the file
 * atomically through QSaveFile and restores the old values if the write throws, so memory matches
 * the file after a failure. If the file exists but cannot be opened, or is unreadable and cannot
 * be moved aside, _readError is set and every later write throws instead of replacing it.
 */
#include "platform/preferences_store.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Integers are stored as LongLong, so only that type id counts as "int"; any other type, a plain
// Int included, is "unknown".
const char* typeName(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return "bool";
    case QMetaType::LongLong:
        return "int";
    case QMetaType::QString:
        return "string";
    default:
        return "unknown";
    }
}

} // namespace

PreferencesStore::PreferencesStore(QString filePath) : _filePath(std::move(filePath)) {}

QCoro::Task<PreferencesStore*> PreferencesStore::getInstance() {
    // Nothing in this coroutine suspends; it loads on first call and hands back the store.
    _ensureLoaded();
    co_return this;
}

void PreferencesStore::_ensureLoaded() {
    if (_loaded)
        return;
    // Set before any reading, so a missing, locked or unreadable file is not tried again on later
    // calls; the store then starts empty.
    _loaded = true;
    _removeUnfinishedWrites();
    QFile file(_filePath);
    // A missing file is a fresh start: nothing is read and writes go ahead.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // The file may be perfectly good (locked by another program, wrong owner): never
        // replace it with what little this run knows.
        _readError = _filePath + QStringLiteral(": ") + file.errorString();
        qWarning().noquote() << "[Preferences] Cannot read" << *_readError << "- nothing will be saved";
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QCborParserError error{};
    const QCborValue root = QCborValue::fromCbor(bytes, &error);
    // Anything other than a CBOR map counts as unreadable, including valid CBOR of another shape.
    if (error.error != QCborError::NoError || !root.isMap()) {
        // Keep the unreadable file for the user instead of overwriting it with the next save.
        const QString aside = _filePath + QStringLiteral(".unreadable-")
                              + QString::number(QDateTime::currentMSecsSinceEpoch());
        // Once the file is moved aside under a millisecond suffix, the store starts empty and the
        // next write creates a new file; only a failed rename blocks writes.
        if (!QFile::rename(_filePath, aside)) {
            _readError = _filePath + QStringLiteral(": unreadable, and it could not be kept aside as ") + aside;
            qWarning().noquote() << "[Preferences]" << *_readError << "- nothing will be saved";
            return;
        }
        qWarning().noquote() << "[Preferences] Unreadable preferences file kept as" << aside;
        return;
    }
    const QCborMap map = root.toMap();
    // Only bool, integer and string entries are taken; other CBOR values are skipped without a
    // message.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QCborValue v = it.value();
        if (v.isBool())
            _values.insert(it.key().toString(), v.toBool());
        else if (v.isInteger())
            _values.insert(it.key().toString(), static_cast<qlonglong>(v.toInteger()));
        else if (v.isString())
            _values.insert(it.key().toString(), v.toString());
    }
}

template <typename T>
std::optional<T> PreferencesStore::_typed(const QString& key, const char* expected) const {
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return std::nullopt;
    if (qstrcmp(typeName(*it), expected) != 0) {
        // An older version may have stored another type under this key; treat it as unset.
        qWarning().noquote() << "[Preferences] Key" << key << "holds a" << typeName(*it) << "value, expected"
                             << expected << "- ignored";
        return std::nullopt;
    }
    // The stored qlonglong is narrowed to int with static_cast.
    if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(it->toLongLong());
    else
        return it->value<T>();
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    return _typed<QString>(key, "string");
}
std::optional<bool> PreferencesStore::getBool(const QString& key) const { return _typed<bool>(key, "bool"); }
std::optional<int> PreferencesStore::getInt(const QString& key) const { return _typed<int>(key, "int"); }

// Counts a key of any type, so contains() can be true while a typed getter returns nullopt for a
// mismatched type.
bool PreferencesStore::contains(const QString& key) const { return _values.contains(key); }

QCoro::Task<> PreferencesStore::setString(const QString& key, const QString& value) {
    return _set(key, QVariant(value));
}
QCoro::Task<> PreferencesStore::setBool(const QString& key, bool value) { return _set(key, QVariant(value)); }
// Widened to qlonglong so the value is stored, checked and written as the "int" type.
QCoro::Task<> PreferencesStore::setInt(const QString& key, int value) {
    return _set(key, QVariant(static_cast<qlonglong>(value)));
}

QCoro::Task<> PreferencesStore::_set(const QString& key, QVariant value) {
    _setMany({{key, std::move(value)}});
    co_return;
}

QCoro::Task<> PreferencesStore::setValues(QList<QPair<QString, QVariant>> values) {
    for (auto& [key, value] : values) {
        // A plain int QVariant is widened first. The whole list is checked before anything
        // changes, so one unsupported value leaves the store untouched.
        if (value.typeId() == QMetaType::Int)
            value = QVariant(static_cast<qlonglong>(value.toInt()));
        const int type = value.typeId();
        if (type != QMetaType::Bool && type != QMetaType::LongLong && type != QMetaType::QString)
            throw PreferencesError(QString(QStringLiteral("unsupported value type for ") + key).toStdString());
    }
    _setMany(values);
    co_return;
}

// Every key changes in memory before one write. On failure the saved states are restored in
// reverse, so for a key listed twice the earliest state wins: with a absent and values
// {a:1},{a:2}, the records are absent then 1, and undoing 1 then absent leaves a removed.
void PreferencesStore::_setMany(const QList<QPair<QString, QVariant>>& values) {
    _ensureLoaded();
    QList<QPair<QString, std::optional<QVariant>>> previous;
    for (const auto& [key, value] : values) {
        const auto it = _values.constFind(key);
        previous.append({key, it != _values.cend() ? std::optional(*it) : std::nullopt});
        _values.insert(key, value);
    }
    try {
        _write();
    } catch (...) {
        for (auto it = previous.crbegin(); it != previous.crend(); ++it) {
            if (it->second)
                _values.insert(it->first, *it->second);
            else
                _values.remove(it->first);
        }
        throw;
    }
}

// Removing a key that is not there writes nothing; otherwise the key is put back if the write
// throws.
QCoro::Task<> PreferencesStore::remove(const QString& key) {
    _ensureLoaded();
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        co_return;
    const QVariant previous = *it;
    _values.remove(key);
    try {
        _write();
    } catch (...) {
        _values.insert(key, previous);
        throw;
    }
}

void PreferencesStore::_write() {
    // While the original file could not be read, every write is refused so the file on disk stays
    // as it is.
    if (_readError)
        throw PreferencesError(QString(QStringLiteral("not saved: the preferences file could not be read (")
                                       + *_readError + u')')
                                   .toStdString());
    // Streamed out key by key: building a QCborMap searches it on every insert, which made one
    // write quadratic in the number of keys. The keys of the hash are unique already.
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    // The count given up front must equal the entries appended below; the hash yields each key
    // once, so it does.
    writer.startMap(quint64(_values.size()));
    for (auto it = _values.cbegin(); it != _values.cend(); ++it) {
        writer.append(it.key());
        switch (it->typeId()) {
        case QMetaType::Bool:
            writer.append(it->toBool());
            break;
        case QMetaType::LongLong:
            writer.append(qint64(it->toLongLong()));
            break;
        // Everything other than bool and LongLong is written as a string; the setters only store
        // those two types and QString.
        default:
            writer.append(it->toString());
            break;
        }
    }
    writer.endMap();
    const QFileInfo info(_filePath);
    // Creates the folder on the first save, such as on a new installation.
    if (!QDir().mkpath(info.absolutePath()))
        throw PreferencesError(QString(QStringLiteral("cannot create folder ") + info.absolutePath()).toStdString());
    // QSaveFile writes to a temporary file beside the target and replaces the target only on
    // commit, so a failed write leaves the old file intact.
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw PreferencesError(QString(_filePath + QStringLiteral(": ") + file.errorString()).toStdString());
    // The file holds this installation's device token: readable by its owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    if (!file.commit())
        throw PreferencesError(QString(_filePath + QStringLiteral(": ") + file.errorString()).toStdString());
    // Counts only committed writes.
    ++_writeCount;
}

void PreferencesStore::_removeUnfinishedWrites() {
    // A write cut off by a crash or power loss leaves its temporary file ("name.XXXXXX")
    // beside the intact document. Only one instance runs at a time, so at the first read no
    // write of ours is under way and such files are leftovers.
    const QFileInfo info(_filePath);
    // Matches the file name, a dot and exactly six letters or digits: for prefs.cbor,
    // prefs.cbor.a1B2c3 is removed, while prefs.cbor.unreadable-<ms> is not.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir dir = info.absoluteDir();
    // The glob only narrows the listing and the anchored pattern decides; hidden files are
    // included, and a file that cannot be removed is left without a message.
    for (const QString& name : dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        if (pattern.match(name).hasMatch() && QFile::remove(dir.filePath(name)))
            qInfo().noquote() << "[Preferences] Removed an unfinished write:" << name;
    }
}

// Writes `text` to unreadable/<key>-<ms>.json beside the preferences file and returns that path,
// atomically through QSaveFile.
QString PreferencesStore::keepAside(const QString& key, const QString& text) {
    const QDir dir(QFileInfo(_filePath).absoluteDir().filePath(QStringLiteral("unreadable")));
    if (!QDir().mkpath(dir.path()))
        throw PreferencesError(QString(QStringLiteral("cannot create folder ") + dir.path()).toStdString());
    QString safeKey = key;
    // Characters other than letters, digits, underscore, dot and hyphen become underscores, so the
    // key "a/b c" gives "a_b_c".
    safeKey.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString path =
        dir.filePath(safeKey + u'-' + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".json"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PreferencesError(QString(path + QStringLiteral(": ") + file.errorString()).toStdString());
    file.write(text.toUtf8());
    if (!file.commit())
        throw PreferencesError(QString(path + QStringLiteral(": ") + file.errorString()).toStdString());
    return path;
}
