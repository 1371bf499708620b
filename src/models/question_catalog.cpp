/*
 * Builds a question catalog from its JSON record and writes it back. The constructor takes the
 * creation time from the caller's `now` when no stored time is given, so a new catalog and a
 * loaded one both carry a creation time.
 */
#include "models/question_catalog.h"

QuestionCatalog::QuestionCatalog(QString id_, QString name_, const QDateTime& now, QList<Question> questions_,
                                 std::optional<LocalDateTime> createdAt_)
    : id(std::move(id_))
    , name(std::move(name_))
    , questions(std::move(questions_))
    , createdAt(createdAt_.value_or(LocalDateTime::from(now))) {}

QuestionCatalog QuestionCatalog::fromJson(const Json& j, const QDateTime& now) {
    json::requireObject(j, "Ein Katalog");
    QString id = json::requiredString(j, "id");
    QString name = json::requiredString(j, "name");
    std::optional<LocalDateTime> created;
    // A "createdAt" that LocalDateTime::parse cannot read yields nullopt, so the constructor falls
    // back to `now` and the bad date does not reject the record.
    if (const auto text = json::optionalString(j, "createdAt"))
        created = LocalDateTime::parse(*text);
    QList<Question> questions;
    for (const Json& q : json::arrayOr(j, "questions"))
        questions.append(Question::fromJson(q));
    return QuestionCatalog(std::move(id), std::move(name), now, std::move(questions), created);
}

Json QuestionCatalog::toJson() const {
    Json j = Json::object();
    j["id"] = json::fromQString(id);
    j["name"] = json::fromQString(name);
    // toIso writes microseconds only when they are not 0, so a value stored by an older writer is
    // written back unchanged.
    j["createdAt"] = json::fromQString(createdAt.toIso());
    Json list = Json::array();
    for (const Question& q : questions)
        list.push_back(q.toJson());
    j["questions"] = std::move(list);
    return j;
}
