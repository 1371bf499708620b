/*
 * Reads and writes quiz questions and their answers as JSON objects. Question::fromJson hands each
 * entry of "answers" to Answer::fromJson, and toJson writes the same keys back in the same order.
 * Missing or null fields take defaults, while a value of the wrong type is rejected by the json
 * helpers.
 */
#include "models/question.h"

Answer Answer::fromJson(const Json& j) {
    json::requireObject(j, "Eine Antwort");
    // A missing "isCorrect" counts as a wrong answer, and missing text becomes an empty string.
    return Answer{json::stringOr(j, "text", QString()), json::boolOr(j, "isCorrect", false)};
}

Json Answer::toJson() const {
    Json j = Json::object();
    j["text"] = json::fromQString(text);
    j["isCorrect"] = isCorrect;
    return j;
}

Question Question::fromJson(const Json& j) {
    json::requireObject(j, "Eine Frage");
    Question q;
    q.questionText = json::stringOr(j, "questionText", QString());
    // Both a missing key and null become nullopt, and optionalToJson writes nullopt as null, so
    // after one round trip a missing path is stored as null.
    q.imagePath = json::optionalString(j, "imagePath");
    q.explanation = json::optionalString(j, "explanation");
    q.audioPath = json::optionalString(j, "audioPath");
    q.audioStartSec = json::numberOr(j, "audioStartSec", 0);
    q.audioEndSec = json::numberOr(j, "audioEndSec", 0);
    // When "answers" is missing or null, arrayOr yields an empty list, and each element must
    // itself be an object.
    for (const Json& a : json::arrayOr(j, "answers"))
        q.answers.append(Answer::fromJson(a));
    return q;
}

Json Question::toJson() const {
    Json j = Json::object();
    j["questionText"] = json::fromQString(questionText);
    j["imagePath"] = json::optionalToJson(imagePath);
    j["explanation"] = json::optionalToJson(explanation);
    j["audioPath"] = json::optionalToJson(audioPath);
    j["audioStartSec"] = audioStartSec; // always a float: written as 12.0
    j["audioEndSec"] = audioEndSec;
    Json answersJson = Json::array();
    for (const Answer& a : answers)
        answersJson.push_back(a.toJson());
    j["answers"] = std::move(answersJson);
    return j;
}
