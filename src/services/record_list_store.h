#pragma once

#include <algorithm>

#include <QDebug>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "models/record_list.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"

// The common body of the two catalog stores: a list of records with ids, kept as one JSON
// array under one preferences key. Every change is announced before its save runs; a save
// writes the whole list as it is when the save runs.
template <typename Record>
class RecordListStore {
public:
    using Ptr = std::shared_ptr<Record>;

    struct Options {
        QString key;               // preferences key
        QString tag;               // diagnostic tag, e.g. "[CatalogService]"
        bool rethrowSaveErrors;    // false: a failed save is only logged
    };

    QList<Ptr> catalogs;

    QCoro::Task<> load();
    QCoro::Task<> addCatalog(Ptr catalog);
    QCoro::Task<> updateCatalog(Ptr catalog);
    QCoro::Task<> deleteCatalog(QString id);
    QCoro::Task<> _save();

    // An id for a new catalog: now in milliseconds, moved on while a catalog already holds it
    // (two downloads that finish in the same millisecond must not share an id).
    QString newId() const {
        qint64 ms = _clock.now().toMSecsSinceEpoch();
        auto taken = [this](const QString& id) {
            return std::any_of(catalogs.cbegin(), catalogs.cend(), [&id](const Ptr& c) { return c->id == id; });
        };
        while (taken(QString::number(ms)))
            ++ms;
        return QString::number(ms);
    }

protected:
    RecordListStore(PreferencesStore& prefs, Clock& clock, Options options)
        : _prefs(prefs), _clock(clock), _options(std::move(options)) {}
    virtual ~RecordListStore() = default;
    virtual void notifyChanged() = 0;

    PreferencesStore& _prefs;
    Clock& _clock;
    Options _options;
};

template <typename Record>
QCoro::Task<> RecordListStore<Record>::load() {
    PreferencesStore* prefs = co_await _prefs.getInstance();
    const std::optional<QString> text = prefs->getString(_options.key);
    if (!text)
        co_return;
    auto outcome = record_list::read<Record>(*text, _clock.now());
    catalogs = std::move(outcome.records);
    if (outcome.error) {
        // Start with what could be read, but keep the whole original so the next save of
        // this key cannot destroy the rest.
        qWarning().noquote() << _options.tag + QStringLiteral(" Load error: ") + *outcome.error;
        try {
            const QString kept = prefs->keepAside(_options.key, *text);
            qWarning().noquote() << _options.tag + QStringLiteral(" Unreadable document kept as ") + kept;
        } catch (const std::exception& e) {
            qWarning().noquote() << _options.tag + QStringLiteral(" Could not keep the unreadable document: ")
                                        + QString::fromUtf8(e.what());
        }
        co_return;
    }
    notifyChanged();
}

template <typename Record>
QCoro::Task<> RecordListStore<Record>::addCatalog(Ptr catalog) {
    catalogs.append(std::move(catalog));
    notifyChanged();
    co_await _save();
}

template <typename Record>
QCoro::Task<> RecordListStore<Record>::updateCatalog(Ptr catalog) {
    record_list::replaceById(catalogs, catalog);
    notifyChanged();
    co_await _save();
}

template <typename Record>
QCoro::Task<> RecordListStore<Record>::deleteCatalog(QString id) {
    record_list::removeById(catalogs, id);
    notifyChanged();
    co_await _save();
}

template <typename Record>
QCoro::Task<> RecordListStore<Record>::_save() {
    try {
        PreferencesStore* prefs = co_await _prefs.getInstance();
        co_await prefs->setString(_options.key, record_list::write(catalogs));
    } catch (const std::exception& e) {
        qWarning().noquote() << _options.tag + QStringLiteral(" Save error: ") + QString::fromUtf8(e.what());
        if (_options.rethrowSaveErrors)
            throw;
    }
}
