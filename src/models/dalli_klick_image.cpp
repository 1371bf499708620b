/*
 * Reads and writes one picture-reveal image as a JSON object.
 */
#include "models/dalli_klick_image.h"

DalliKlickImage DalliKlickImage::fromJson(const Json& j, const QDateTime& now) {
    json::requireObject(j, "Ein Bild");
    // Only the object itself is required: a missing id takes the millisecond time of now, a
    // missing path or answer becomes empty, and a missing hint stays absent.
    return DalliKlickImage(json::stringOr(j, "id", idFromTime(now)), json::stringOr(j, "imagePath", QString()),
                           json::stringOr(j, "answer", QString()), json::optionalString(j, "hint"));
}

Json DalliKlickImage::toJson() const {
    Json j = Json::object();
    j["id"] = json::fromQString(id);
    j["imagePath"] = json::fromQString(imagePath);
    j["answer"] = json::fromQString(answer);
    j["hint"] = json::optionalToJson(hint);
    return j;
}
