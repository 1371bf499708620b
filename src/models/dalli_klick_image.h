#pragma once

#include <optional>

#include <QString>

#include "models/json_support.h"

// One picture of the picture-reveal game, with the answer to be guessed.
struct DalliKlickImage {
    DalliKlickImage(QString id, QString imagePath, QString answer, std::optional<QString> hint = std::nullopt)
        : id(std::move(id)), imagePath(std::move(imagePath)), answer(std::move(answer)), hint(std::move(hint)) {}

    QString id;
    QString imagePath;
    QString answer;
    std::optional<QString> hint;

    // `now` gives the id of an image stored without one.
    static DalliKlickImage fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;
    friend bool operator==(const DalliKlickImage&, const DalliKlickImage&) = default;
};
