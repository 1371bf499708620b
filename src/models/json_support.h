#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

using Json = nlohmann::ordered_json;

// A document or record that cannot be read or written. The text is German and complete, so
// that screens can show it as "Fehler: " + text.
class ContentError : public std::runtime_error {
public:
    explicit ContentError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// A local date and time as the stored documents carry it: milliseconds precision, plus the
// microseconds that an older writer may have stored, kept so they are written back unchanged.
struct LocalDateTime {
    QDateTime time;
    int micros = 0; // 0..999, below the millisecond

    static LocalDateTime from(const QDateTime& t) { return LocalDateTime{t.toLocalTime(), 0}; }
    // "2024-06-11T14:05:09.123" or "2024-06-11T14:05:09.123456" (microseconds only when not 0).
    QString toIso() const;
    // Accepts ISO 8601 dates and date-times (with "T" or a space, optional seconds and
    // fraction, optional zone which is converted to local time). Nothing for anything else.
    static std::optional<LocalDateTime> parse(const QString& text);
    friend bool operator==(const LocalDateTime& a, const LocalDateTime& b) {
        return a.time == b.time && a.micros == b.micros;
    }
};

namespace json {

// Parses a whole document with a nesting limit, so hostile input cannot exhaust the stack.
Json parse(const QByteArray& bytes);
Json parse(const std::string& text);
constexpr int kMaxDepth = 64;

inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string fromQString(const QString& s) { return s.toStdString(); }

QString typeName(const Json& value);
[[noreturn]] void wrongType(const char* key, const char* expected, const Json& value);

// Lenient about missing and null, strict about type.
std::optional<QString> optionalString(const Json& object, const char* key);
QString stringOr(const Json& object, const char* key, const QString& fallback);
QString requiredString(const Json& object, const char* key);
bool boolOr(const Json& object, const char* key, bool fallback);
double numberOr(const Json& object, const char* key, double fallback);
std::optional<qint64> optionalInteger(const Json& object, const char* key);
qint64 requiredInteger(const Json& object, const char* key);
bool requiredBool(const Json& object, const char* key);
// The array under key (empty when missing or null); throws when it is something else.
const Json& arrayOr(const Json& object, const char* key);
const Json& requiredArray(const Json& object, const char* key);
void requireObject(const Json& value, const char* what);

inline Json optionalToJson(const std::optional<QString>& value) {
    return value ? Json(fromQString(*value)) : Json(nullptr);
}

} // namespace json

// Catalog and image ids: milliseconds since the epoch as decimal digits.
QString idFromTime(const QDateTime& now);
