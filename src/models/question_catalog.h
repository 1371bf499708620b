#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "models/json_support.h"
#include "models/question.h"

struct QuestionCatalog {
    // `now` is the creation time unless `createdAt` gives one.
    QuestionCatalog(QString id, QString name, const QDateTime& now, QList<Question> questions = {},
                    std::optional<LocalDateTime> createdAt = std::nullopt);

    QString id;
    QString name;
    QList<Question> questions;
    LocalDateTime createdAt;

    // `now` is the moment of reading, used when "createdAt" is missing or not a date.
    static QuestionCatalog fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;
};

using QuestionCatalogPtr = std::shared_ptr<QuestionCatalog>;
