/*
 * Supplies the JSON reading rules the models share: a local date-time with ISO text in and out, a
 * parse wrapper that bounds nesting and turns library errors into German ContentError texts, and
 * typed field accessors. Every accessor looks keys up through find, so a missing key and an
 * explicit null count the same. Each kind has an optional, a fallback or a required form, and a
 * present value of the wrong type always throws through wrongType instead of falling back.
 */
#include "models/json_support.h"

#include <QRegularExpression>
#include <QTimeZone>

QString LocalDateTime::toIso() const {
    // Milliseconds come from the QDateTime; micros holds the three digits below them.
    QString text = time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Example: 12:00:00.123 with micros 456 gives "12:00:00.123456"; with micros 0 the text keeps
    // three fraction digits.
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<LocalDateTime> LocalDateTime::parse(const QString& text) {
    // Accepts extended and basic forms, optional time parts, a fraction of 1 to 9 digits and an
    // optional Z or ±hh[:mm] offset.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d{1,9}))?)?)?)?\s*(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // A month of 13 or a day of 32 makes the QDate invalid, which the check below rejects.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The fraction is padded and cut to six digits: ".5" gives "500000", so 500 ms and 0 µs;
    // digits past the sixth are dropped.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int ms = fraction.left(3).toInt();
    const int micros = fraction.mid(3, 3).toInt();
    // Hour 24 or second 60 makes the QTime invalid and the text is rejected.
    const QTime clock(hour, minute, second, ms);
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    QDateTime dt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        // Without a zone the text is taken as local time.
        dt = QDateTime(date, clock, Qt::LocalTime);
    } else if (zone == QLatin1String("Z")) {
        dt = QDateTime(date, clock, QTimeZone::utc()).toLocalTime();
    } else {
        QString digits = zone.mid(1);
        digits.remove(u':');
        // Example: "+05:30" gives digits "0530" and (5*60+30)*60 = 19800 seconds.
        const int offset = (digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt()) * 60;
        // Zoned times are converted to local, so toIso writes them back without an offset.
        dt = QDateTime(date, clock, QTimeZone(zone.startsWith(u'-') ? -offset : offset)).toLocalTime();
    }
    // An invalid QDateTime yields nullopt rather than a broken value.
    if (!dt.isValid())
        return std::nullopt;
    return LocalDateTime{dt, micros};
}

// Milliseconds since the epoch as decimal text; two calls within the same millisecond give the
// same id.
QString idFromTime(const QDateTime& now) { return QString::number(now.toMSecsSinceEpoch()); }

namespace json {

namespace {
// One pass over the text that finds the deepest nesting outside strings; much cheaper than a
// per-token parser callback, and it keeps the recursive parts of the JSON library away from
// hostile input.
void checkDepth(const char* begin, const char* end) {
    // Only opening brackets outside strings are checked against kMaxDepth; it throws on the first
    // one past the limit, before any real parse.
    int depth = 0;
    bool inString = false;
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                throw ContentError(QStringLiteral("Die Datei ist zu tief verschachtelt."));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

Json parseWithLimit(const char* begin, const char* end) {
    checkDepth(begin, end);
    try {
        // Runs only after checkDepth has passed.
        return Json::parse(begin, end);
    } catch (const Json::parse_error& e) {
        // e.byte is the library's byte position of the fault.
        throw ContentError(QStringLiteral("Kein gültiges JSON (Position %1).").arg(e.byte));
    } catch (const Json::out_of_range&) {
        // e.g. 1e999: the reader's own text is English and names no position we could show.
        throw ContentError(QStringLiteral("Die Datei enthält eine Zahl außerhalb des gültigen Bereichs."));
    } catch (const Json::exception&) {
        // Any other library exception becomes a generic message, so only ContentError leaves this
        // function.
        throw ContentError(QStringLiteral("Kein gültiges JSON."));
    }
}
} // namespace

// Both overloads hand a byte range to the same depth-checked parse.
Json parse(const QByteArray& bytes) { return parseWithLimit(bytes.constData(), bytes.constData() + bytes.size()); }
Json parse(const std::string& text) { return parseWithLimit(text.data(), text.data() + text.size()); }

// German type names for the error texts; all three number kinds read as "Zahl".
QString typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("Objekt");
    case Json::value_t::array:
        return QStringLiteral("Liste");
    case Json::value_t::string:
        return QStringLiteral("Text");
    case Json::value_t::boolean:
        return QStringLiteral("Wahrheitswert");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("Zahl");
    default:
        return QStringLiteral("unbekannt");
    }
}

void wrongType(const char* key, const char* expected, const Json& value) {
    throw ContentError(QStringLiteral("Ungültiger Wert für \"%1\": %2 erwartet, %3 gefunden.")
                           .arg(QString::fromLatin1(key), QString::fromUtf8(expected), typeName(value)));
}

namespace {
// A missing key and a null both give nullptr, so every accessor treats null as absent.
const Json* find(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

std::optional<QString> optionalString(const Json& object, const char* key) {
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "Text", *v);
    return toQString(v->get_ref<const std::string&>());
}

// The fallback covers only absent or null; a value of the wrong type still throws.
QString stringOr(const Json& object, const char* key, const QString& fallback) {
    return optionalString(object, key).value_or(fallback);
}

QString requiredString(const Json& object, const char* key) {
    const auto value = optionalString(object, key);
    if (!value)
        throw ContentError(QStringLiteral("Pflichtfeld \"%1\" fehlt.").arg(QString::fromLatin1(key)));
    return *value;
}

bool boolOr(const Json& object, const char* key, bool fallback) {
    const Json* v = find(object, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongType(key, "Wahrheitswert", *v);
    return v->get<bool>();
}

bool requiredBool(const Json& object, const char* key) {
    if (!find(object, key))
        throw ContentError(QStringLiteral("Pflichtfeld \"%1\" fehlt.").arg(QString::fromLatin1(key)));
    // Presence is checked first, so a missing key throws instead of reading as false.
    return boolOr(object, key, false);
}

double numberOr(const Json& object, const char* key, double fallback) {
    const Json* v = find(object, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        wrongType(key, "Zahl", *v);
    // Integer values are accepted too and converted to double.
    return v->get<double>();
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    // A float such as 3.0 is rejected as not an integer.
    if (!v->is_number_integer())
        wrongType(key, "ganze Zahl", *v);
    // Unsigned values, as toJson writes colours, are read as uint64 and cast to qint64.
    if (v->is_number_unsigned())
        return static_cast<qint64>(v->get<std::uint64_t>());
    return v->get<std::int64_t>();
}

qint64 requiredInteger(const Json& object, const char* key) {
    const auto value = optionalInteger(object, key);
    if (!value)
        throw ContentError(QStringLiteral("Pflichtfeld \"%1\" fehlt.").arg(QString::fromLatin1(key)));
    return *value;
}

const Json& arrayOr(const Json& object, const char* key) {
    // A static empty array gives a reference that outlives the call.
    static const Json empty = Json::array();
    const Json* v = find(object, key);
    if (!v)
        return empty;
    if (!v->is_array())
        wrongType(key, "Liste", *v);
    return *v;
}

const Json& requiredArray(const Json& object, const char* key) {
    if (!find(object, key))
        throw ContentError(QStringLiteral("Pflichtfeld \"%1\" fehlt.").arg(QString::fromLatin1(key)));
    // After the presence check, arrayOr only checks the type.
    return arrayOr(object, key);
}

void requireObject(const Json& value, const char* what) {
    // what names the thing in the message, e.g. "Ein Team".
    if (!value.is_object())
        throw ContentError(QStringLiteral("%1 muss ein Objekt sein, %2 gefunden.")
                               .arg(QString::fromUtf8(what), typeName(value)));
}

} // namespace json
