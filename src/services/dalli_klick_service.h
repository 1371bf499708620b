#pragma once

#include <QObject>

#include "models/dalli_klick_catalog.h"
#include "services/record_list_store.h"

// Every picture-reveal image catalog, in memory and under "dalli_klick_catalogs". A failed
// save reaches the caller (and is logged).
class DalliKlickService final : public QObject, public RecordListStore<DalliKlickCatalog> {
    Q_OBJECT
public:
    DalliKlickService(PreferencesStore& prefs, Clock& clock, QObject* parent = nullptr)
        : QObject(parent)
        , RecordListStore(prefs, clock,
                          {QStringLiteral("dalli_klick_catalogs"), QStringLiteral("[DalliKlickService]"), true}) {}
    Q_DISABLE_COPY_MOVE(DalliKlickService)

signals:
    void changed();

protected:
    void notifyChanged() override { emit changed(); }
};
