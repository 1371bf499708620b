/*
 * Builds picture-reveal catalogs and converts them to and from JSON, each image going through
 * DalliKlickImage's own conversion.
 */
#include "models/dalli_klick_catalog.h"

DalliKlickCatalog::DalliKlickCatalog(QString id_, QString name_, const QDateTime& now, QList<DalliKlickImage> images_,
                                     std::optional<LocalDateTime> createdAt_)
    : id(std::move(id_))
    , name(std::move(name_))
    , images(std::move(images_))
    , createdAt(createdAt_.value_or(LocalDateTime::from(now))) {}

DalliKlickCatalog DalliKlickCatalog::fromJson(const Json& j, const QDateTime& now) {
    // id and name are required; a missing, null or non-text one throws ContentError.
    json::requireObject(j, "Ein Bilderkatalog");
    QString id = json::requiredString(j, "id");
    QString name = json::requiredString(j, "name");
    QList<DalliKlickImage> images;
    // A missing or null images key gives an empty list; one bad image fails the whole catalog.
    for (const Json& image : json::arrayOr(j, "images"))
        images.append(DalliKlickImage::fromJson(image, now));
    std::optional<LocalDateTime> created;
    // An unreadable createdAt leaves created empty, so the catalog takes now instead of failing.
    if (const auto text = json::optionalString(j, "createdAt"))
        created = LocalDateTime::parse(*text);
    return DalliKlickCatalog(std::move(id), std::move(name), now, std::move(images), created);
}

Json DalliKlickCatalog::toJson() const {
    Json j = Json::object();
    j["id"] = json::fromQString(id);
    j["name"] = json::fromQString(name);
    Json list = Json::array();
    for (const DalliKlickImage& image : images)
        list.push_back(image.toJson());
    j["images"] = std::move(list);
    // Written as local ISO text, the form LocalDateTime::parse reads back.
    j["createdAt"] = json::fromQString(createdAt.toIso());
    return j;
}
