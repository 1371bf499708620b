/*
 * Declares the picture-reveal catalog with its id, name, ordered images and creation time, plus
 * its JSON conversion.
 */
#pragma once

#include <memory>

#include <QList>

#include "models/dalli_klick_image.h"

struct DalliKlickCatalog {
    // `now` is the creation time unless `createdAt` gives one.
    DalliKlickCatalog(QString id, QString name, const QDateTime& now, QList<DalliKlickImage> images = {},
                      std::optional<LocalDateTime> createdAt = std::nullopt);

    QString id;
    QString name;
    QList<DalliKlickImage> images;
    LocalDateTime createdAt;

    // now serves both as the catalog's fallback creation time and, through each image, as the id
    // of images stored without one.
    static DalliKlickCatalog fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;
};

using DalliKlickCatalogPtr = std::shared_ptr<DalliKlickCatalog>;
