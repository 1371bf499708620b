#pragma once

#include <optional>
#include <stdexcept>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

// A failed write of the preferences file. Carries a German-free technical text; callers
// decide how to show it.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// The per-user key-value store that holds every persistent setting and document of the
// program except media files. Values are texts, booleans or integers, kept in one JSON file.
// Every write replaces the file atomically (QSaveFile): a crash half-way through leaves the
// previous file as it was. A file that cannot be read at start is moved aside rather than
// overwritten by the next write, so nothing the user had is lost silently.
class PreferencesStore final {
public:
    explicit PreferencesStore(QString filePath);
    Q_DISABLE_COPY_MOVE(PreferencesStore)

    // Opens the store (reads the file on first use). Callers await it before each use.
    QCoro::Task<PreferencesStore*> getInstance();

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<int> getInt(const QString& key) const;

    // Each completes once the value is on disk; throws PreferencesError when it could not
    // be written (the value in memory is then rolled back).
    QCoro::Task<> setString(const QString& key, const QString& value);
    QCoro::Task<> setBool(const QString& key, bool value);
    QCoro::Task<> setInt(const QString& key, int value);
    QCoro::Task<> remove(const QString& key);
    // Several values in one write of the file (bool, int or text values).
    QCoro::Task<> setValues(QList<QPair<QString, QVariant>> values);

    const QString& filePath() const { return _filePath; }
    // Why the existing file could not be read, when it could not: then every write is
    // refused, so the file is never replaced by what this run does not know.
    const std::optional<QString>& readError() const { return _readError; }
    // How often this run has written the file (each write is one atomic replace).
    int writeCount() const { return _writeCount; }

    // Keeps a stored document that could not be read completely as a file in the
    // "unreadable" folder beside the store (key and time in its name), so the next save of
    // that key cannot destroy what the user had. Returns the file's path; throws
    // PreferencesError when it cannot be written.
    QString keepAside(const QString& key, const QString& text);
    bool contains(const QString& key) const;

private:
    void _ensureLoaded();
    void _removeUnfinishedWrites();
    void _write();
    QCoro::Task<> _set(const QString& key, QVariant value);
    void _setMany(const QList<QPair<QString, QVariant>>& values);
    template <typename T>
    std::optional<T> _typed(const QString& key, const char* expected) const;

    QString _filePath;
    bool _loaded = false;
    std::optional<QString> _readError;
    int _writeCount = 0;
    QHash<QString, QVariant> _values;
};
