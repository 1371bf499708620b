/*
 * Converts finished games to and from JSON and reads or writes the whole history array. Team and
 * question entries go through helpers that throw ContentError on a missing or mistyped field, and
 * GameHistory catches that to return the games read so far. teamsByPoints ranks a copy of the
 * teams.
 */
#include "models/game_result.h"

#include <algorithm>

namespace {

ArgbColor colorFrom(qint64 value, const char* key) {
    // Colours are unsigned 32-bit ARGB; a negative value or one above 0xFFFFFFFF throws instead of
    // wrapping.
    if (value < 0 || value > 0xFFFFFFFFLL)
        throw ContentError(QStringLiteral("Ungültige Farbe in \"%1\".").arg(QString::fromLatin1(key)));
    return static_cast<ArgbColor>(value);
}

TeamResult teamFromJson(const Json& j) {
    json::requireObject(j, "Ein Team");
    // name, color and points are all required; points is cast from 64 bits to int.
    return TeamResult{json::requiredString(j, "name"), colorFrom(json::requiredInteger(j, "color"), "color"),
                      static_cast<int>(json::requiredInteger(j, "points"))};
}

QuestionResult questionFromJson(const Json& j) {
    json::requireObject(j, "Ein Fragenergebnis");
    QuestionResult r;
    r.questionText = json::requiredString(j, "questionText");
    r.teamName = json::optionalString(j, "teamName");
    // teamColor may be missing or null; when present it gets the same range check as a team
    // colour.
    if (const auto color = json::optionalInteger(j, "teamColor"))
        r.teamColor = colorFrom(*color, "teamColor");
    r.answerChosen = json::optionalString(j, "answerChosen");
    r.correct = json::requiredBool(j, "correct");
    // unanswered may be missing and then counts as false, while correct is required.
    r.unanswered = json::boolOr(j, "unanswered", false);
    return r;
}

} // namespace

GameResult GameResult::fromJson(const Json& j) {
    json::requireObject(j, "Ein Spiel");
    GameResult g;
    const QString played = json::requiredString(j, "playedAt");
    const auto parsed = LocalDateTime::parse(played);
    // Unlike a catalog's createdAt, an unreadable playedAt throws instead of falling back.
    if (!parsed)
        throw ContentError(QStringLiteral("Ungültiges Datum in \"playedAt\": ") + played);
    g.playedAt = *parsed;
    // Optional; empty when missing or null.
    g.catalogName = json::stringOr(j, "catalogName", QString());
    for (const Json& t : json::requiredArray(j, "teams"))
        g.teams.append(teamFromJson(t));
    for (const Json& q : json::requiredArray(j, "questionResults"))
        g.questionResults.append(questionFromJson(q));
    return g;
}

Json GameResult::toJson() const {
    Json j = Json::object();
    j["playedAt"] = json::fromQString(playedAt.toIso());
    j["catalogName"] = json::fromQString(catalogName);
    Json teamsJson = Json::array();
    for (const TeamResult& t : teams) {
        Json tj = Json::object();
        tj["name"] = json::fromQString(t.name);
        // Written as unsigned so colours with the top bit set, like 0xFF2196F3, stay positive and
        // pass colorFrom when read back.
        tj["color"] = static_cast<std::uint64_t>(t.color);
        tj["points"] = t.points;
        teamsJson.push_back(std::move(tj));
    }
    j["teams"] = std::move(teamsJson);
    Json results = Json::array();
    for (const QuestionResult& r : questionResults) {
        Json rj = Json::object();
        rj["questionText"] = json::fromQString(r.questionText);
        rj["teamName"] = json::optionalToJson(r.teamName);
        // A missing team colour is written as null, which optionalInteger reads back as absent.
        rj["teamColor"] = r.teamColor ? Json(static_cast<std::uint64_t>(*r.teamColor)) : Json(nullptr);
        rj["answerChosen"] = json::optionalToJson(r.answerChosen);
        rj["correct"] = r.correct;
        rj["unanswered"] = r.unanswered;
        results.push_back(std::move(rj));
    }
    j["questionResults"] = std::move(results);
    return j;
}

namespace GameHistory {

QList<GameResult> fromJsonText(const QByteArray& text, std::optional<QString>* error) {
    QList<GameResult> games;
    try {
        const Json doc = json::parse(text);
        // The top level must be an array; any other JSON value yields an empty list and this error
        // text.
        if (!doc.is_array())
            throw ContentError(QStringLiteral("Der Verlauf muss eine Liste sein."));
        // Games are appended one by one, so if the third one throws, the first two stay in the
        // returned list.
        for (const Json& game : doc)
            games.append(GameResult::fromJson(game));
    } catch (const std::exception& e) {
        // error may be null, and then the fault text is dropped; on success error is left
        // untouched.
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return games;
}

std::string toJsonText(const QList<GameResult>& history) {
    Json list = Json::array();
    for (const GameResult& g : history)
        list.push_back(g.toJson());
    return list.dump();
}

} // namespace GameHistory

QList<TeamResult> GameResult::teamsByPoints() const {
    QList<TeamResult> sorted = teams;
    // stable_sort keeps the stored order among ties: points 5, 7, 5 give 7 and then both 5s in
    // their stored order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TeamResult& a, const TeamResult& b) { return a.points > b.points; });
    return sorted;
}
