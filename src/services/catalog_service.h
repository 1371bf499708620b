/*
 * Keeps the question catalogs through RecordListStore under "question_catalogs" and turns its
 * change hook into the Qt signal changed().
 */
#pragma once

#include <QObject>

#include "models/question_catalog.h"
#include "services/record_list_store.h"

// Every question catalog, in memory and under "question_catalogs".
class CatalogService final : public QObject, public RecordListStore<QuestionCatalog> {
    Q_OBJECT
public:
    CatalogService(PreferencesStore& prefs, Clock& clock, QObject* parent = nullptr)
        : QObject(parent)
        , RecordListStore(prefs, clock, {QStringLiteral("question_catalogs"), QStringLiteral("[CatalogService]"), false}) {}
    Q_DISABLE_COPY_MOVE(CatalogService)

signals:
    void changed();

protected:
    // Routing the base's hook to a signal lets screens connect to the store.
    void notifyChanged() override { emit changed(); }
};
