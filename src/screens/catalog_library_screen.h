#pragma once

#include <optional>

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "services/catalog_library.h"

class KlingoraApp;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

// The vendor's online library: lists the catalogs of one kind that can be downloaded,
// searchable and grouped by category, and adds a downloaded one to the store at once.
class CatalogLibraryScreen : public QWidget {
    Q_OBJECT
public:
    CatalogLibraryScreen(KlingoraApp& app, CatalogLibraryMode mode, QWidget* parent = nullptr);

    CatalogLibraryMode mode() const { return _mode; }
    bool isLoading() const { return _loading; }
    const std::optional<QString>& error() const { return _error; }
    const QList<LibraryEntry>& entries() const { return _entries; }
    const QSet<QString>& downloading() const { return _downloading; }

    QCoro::Task<> _loadIndex();
    QList<LibraryEntry> _filtered() const;
    QCoro::Task<> _download(LibraryEntry entry);

signals:
    // A download has ended (tests wait for it).
    void downloadFinished(const QString& entryId);

private:
    void _refresh();
    QWidget* _card(const LibraryEntry& entry, QWidget* parent);

    KlingoraApp& _app;
    CatalogLibraryMode _mode;
    QList<LibraryEntry> _entries;
    bool _loading = true;
    std::optional<QString> _error;
    QSet<QString> _downloading;
    int _indexGeneration = 0;

    QLineEdit* _search = nullptr;
    QStackedWidget* _body = nullptr;
    QVBoxLayout* _list = nullptr;
    class QLabel* _empty = nullptr;
};
