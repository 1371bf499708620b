#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "models/question.h"

class HttpClient;
class PreferencesStore;

// The service refused a generation. Its text is what the user sees: "Exception: " + the
// service's message.
class ApiError : public std::runtime_error {
public:
    explicit ApiError(const QString& message) : std::runtime_error(("Exception: " + message).toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// What the game master asks the generator for.
struct GenerationRequest {
    QString topic;
    int count = 10;
    QString difficulty = QStringLiteral("Mittel");
    bool multipleChoice = true;
};

// Client of the vendor's text-generation service. Owns the device token that identifies
// this installation; the token is a secret of the installation and never logged or shown.
class ApiService final : public QObject {
    Q_OBJECT
public:
    ApiService(HttpClient& http, PreferencesStore& prefs, QUrl apiServer, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ApiService)

    // The device token, made (24 secure random bytes as 48 lowercase hex digits) and stored
    // under "device_token" on first use.
    QCoro::Task<QString> token();
    // Sends the prompt and returns the generated text. Throws ApiError when the service
    // refuses, HttpError when it cannot be reached in time, ContentError when its answer is
    // not JSON, PreferencesError when a new token cannot be stored.
    QCoro::Task<QString> generate(QString prompt);

    // {"token":…,"platform":"windows","prompt":…}, compact, in this key order.
    static QByteArray requestBody(const QString& token, const QString& prompt);
    // The generated text out of the service's answer; throws ApiError / ContentError.
    static QString readAnswer(int status, const QString& body);
    static constexpr std::chrono::milliseconds kTimeout{90'000};

private:
    HttpClient& _http;
    PreferencesStore& _prefs;
    QUrl _generateUrl;
    std::optional<QString> _token;
};

// The German instruction text sent to the service for a request.
QString buildPrompt(const GenerationRequest& request);
// Every "```json" and "```" removed, then trimmed.
QString stripCodeFences(const QString& text);
// The generated text read as questions (must be a JSON array of question objects); throws
// ContentError.
QList<Question> readGeneratedQuestions(const QString& text);
