/*
 * Sends prompts to a generation endpoint under a per-device token and turns the reply into
 * questions. token() returns the cached token, else the stored one, else a new random token that
 * it stores. generate awaits the token, builds the JSON body, posts it to generate.php with
 * kTimeout and hands the status and body to readAnswer, which returns the result text or throws.
 * buildPrompt writes the German instruction, and stripCodeFences and readGeneratedQuestions turn
 * the model's text into Question objects.
 */
#include "services/api_service.h"

#include <QRandomGenerator>

#include "models/json_support.h"
#include "platform/http_client.h"
#include "platform/preferences_store.h"
#include "services/media_files.h"
#include "services/server_url.h"

namespace {

const QString kTokenKey = QStringLiteral("device_token");

QString newToken() {
    // QRandomGenerator::system() draws from the operating system's secure source.
    quint32 words[6];
    // Six 32-bit words are 24 bytes, which become a 48-character hex token.
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

} // namespace

ApiService::ApiService(HttpClient& http, PreferencesStore& prefs, QUrl apiServer, QObject* parent)
    : QObject(parent), _http(http), _prefs(prefs), _generateUrl(serverUrl(apiServer, QStringLiteral("/generate.php"))) {}

QCoro::Task<QString> ApiService::token() {
    // After the first call the token lives in memory, so later calls skip the preference store.
    if (_token)
        co_return QString(*_token);
    PreferencesStore* store = co_await _prefs.getInstance();
    // A stored empty string counts as no token, and a new one is made.
    if (const auto stored = store->getString(kTokenKey); stored && !stored->isEmpty()) {
        _token = *stored;
        co_return QString(*_token);
    }
    _token = newToken();
    // Held before it is stored: when the store fails, this generation fails with its error,
    // and the next attempt sends the same token.
    co_await store->setString(kTokenKey, *_token);
    co_return QString(*_token);
}

QByteArray ApiService::requestBody(const QString& token, const QString& prompt) {
    Json body = Json::object();
    body["token"] = json::fromQString(token);
    body["platform"] = "windows";
    body["prompt"] = json::fromQString(prompt);
    return QByteArray::fromStdString(body.dump());
}

QString ApiService::readAnswer(int status, const QString& body) {
    const Json doc = json::parse(body.toUtf8());
    // ok must be a JSON boolean true. A string "true", a missing field or a non-object document
    // all count as not ok.
    const bool ok = doc.is_object() && doc.contains("ok") && doc["ok"].is_boolean() && doc["ok"].get<bool>();
    if (status == 200 && ok) {
        const auto result = doc.find("result");
        // A reply with status 200 and ok true but no string result is a ContentError, not an
        // ApiError.
        if (result == doc.end() || !result->is_string())
            throw ContentError(QStringLiteral("Die Antwort des Dienstes enthält keinen Text (\"result\")."));
        return json::toQString(result->get_ref<const std::string&>());
    }
    // A string value is used as is, any other non-null value (number, object) is shown as its JSON
    // text, and a missing or null value is skipped.
    auto messageOf = [&doc](const char* key) -> std::optional<QString> {
        if (!doc.is_object())
            return std::nullopt;
        const auto it = doc.find(key);
        if (it == doc.end() || it->is_null())
            return std::nullopt;
        return it->is_string() ? json::toQString(it->get_ref<const std::string&>()) : json::toQString(it->dump());
    };
    // Any status other than 200, or ok not true, ends here. "message" wins over "error", and the
    // fixed German text is used when neither is present.
    throw ApiError(messageOf("message").value_or(messageOf("error").value_or(QStringLiteral("Fehler beim Generieren"))));
}

QCoro::Task<QString> ApiService::generate(QString prompt) {
    const QString deviceToken = co_await token();
    const HttpHeaders headers{{"Content-Type", "application/json"}};
    const QString body = QString::fromUtf8(requestBody(deviceToken, prompt));
    const HttpResponse response = co_await _http.post(_generateUrl, headers, body, kTimeout);
    co_return readAnswer(response.statusCode, response.body);
}

QString buildPrompt(const GenerationRequest& request) {
    const QStringList lines{
        QStringLiteral("Erstelle ") + QString::number(request.count) + QStringLiteral(" Quiz-Fragen zum Thema \"")
            + request.topic.trimmed() + QStringLiteral("\"."),
        QStringLiteral("Schwierigkeitsgrad: ") + request.difficulty + QStringLiteral("."),
        request.multipleChoice
            ? QStringLiteral("Mische auch Multiple-Choice-Fragen ein (mehrere richtige Antworten möglich, markiere "
                             "isCorrect: true bei allen richtigen).")
            : QStringLiteral("Nur Einfachwahl-Fragen (genau eine richtige Antwort)."),
        QString(),
        QStringLiteral("Antworte NUR mit einem JSON-Array, kein erklärender Text, keine Markdown-Codeblöcke."),
        QStringLiteral("Format exakt so:"),
        QStringLiteral("["),
        QStringLiteral("  {"),
        QStringLiteral("    \"questionText\": \"Frage hier\","),
        QStringLiteral("    \"answers\": ["),
        QStringLiteral("      {\"text\": \"Antwort A\", \"isCorrect\": true},"),
        QStringLiteral("      {\"text\": \"Antwort B\", \"isCorrect\": false},"),
        QStringLiteral("      {\"text\": \"Antwort C\", \"isCorrect\": false},"),
        QStringLiteral("      {\"text\": \"Antwort D\", \"isCorrect\": false}"),
        QStringLiteral("    ]"),
        QStringLiteral("  }"),
        QStringLiteral("]"),
        QStringLiteral("Jede Frage hat 4 Antworten. Stelle sicher dass mindestens eine Antwort isCorrect: true hat."),
    };
    return lines.join(u'\n');
}

// Every ``` is removed, along with a "json" directly after it, while the text between fences is
// kept. Example: "```json\n[…]\n```" becomes "\n[…]\n", which trims to "[…]". Text without fences
// is only trimmed.
QString stripCodeFences(const QString& text) {
    static const QString fence = QStringLiteral("```");
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype at = text.indexOf(fence, pos);
        if (at < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, at - pos);
        pos = at + fence.size();
        // Only the exact lowercase "json" directly after a fence is dropped.
        if (QStringView(text).mid(pos, 4) == QLatin1String("json"))
            pos += 4;
    }
    return out.trimmed();
}

QList<Question> readGeneratedQuestions(const QString& text) {
    const Json doc = json::parse(stripCodeFences(text).toUtf8());
    // Anything other than an array, such as a single object, is rejected with the type that was
    // found.
    if (!doc.is_array())
        throw ContentError(QStringLiteral("Die Antwort muss eine Liste von Fragen sein, %1 gefunden.").arg(json::typeName(doc)));
    QList<Question> questions;
    for (const Json& element : doc) {
        Question q = Question::fromJson(element);
        // The service sends text only; a media path in its answer names nothing of ours.
        q.imagePath = media::trustedMediaPath(q.imagePath);
        q.audioPath = media::trustedMediaPath(q.audioPath);
        questions.append(std::move(q));
    }
    return questions;
}
