#pragma once

#include <memory>
#include <optional>

#include <QList>

#include "models/json_support.h"

// Helpers shared by the stores that keep a list of catalog records (each with an `id`) as
// one JSON array in the preferences store.
namespace record_list {

template <typename Record>
struct ReadOutcome {
    QList<std::shared_ptr<Record>> records; // everything read before a fault
    std::optional<QString> error;           // the fault, if any
};

template <typename Record>
ReadOutcome<Record> read(const QString& text, const QDateTime& now) {
    ReadOutcome<Record> out;
    try {
        const Json doc = json::parse(text.toUtf8());
        if (!doc.is_array())
            throw ContentError(QStringLiteral("Die gespeicherten Kataloge müssen eine Liste sein."));
        for (const Json& entry : doc)
            out.records.append(std::make_shared<Record>(Record::fromJson(entry, now)));
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

template <typename Record>
QString write(const QList<std::shared_ptr<Record>>& records) {
    Json list = Json::array();
    for (const auto& r : records)
        list.push_back(r->toJson());
    return json::toQString(list.dump());
}

// Puts `record` in the place of the first record with its id; false when none has it.
template <typename Record>
bool replaceById(QList<std::shared_ptr<Record>>& records, const std::shared_ptr<Record>& record) {
    for (auto& r : records) {
        if (r->id == record->id) {
            r = record;
            return true;
        }
    }
    return false;
}

template <typename Record>
void removeById(QList<std::shared_ptr<Record>>& records, const QString& id) {
    records.removeIf([&id](const std::shared_ptr<Record>& r) { return r->id == id; });
}

} // namespace record_list
