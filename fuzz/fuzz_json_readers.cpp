// Every reader of JSON that comes from outside or from the stored documents. The first byte
// of an input picks the reader ('0'..'6'); the rest is the document. A reader either gives
// records or throws its documented error, and what it gives is written back and read again
// to the same document (so nothing read is lost or changed by the next save).
#include <QDateTime>

#include "fuzz_support.h"
#include "models/dalli_klick_catalog.h"
#include "models/game_result.h"
#include "models/question.h"
#include "models/question_catalog.h"
#include "models/record_list.h"
#include "services/api_service.h"
#include "services/catalog_library.h"
#include "services/update_service.h"

namespace {

// One fixed instant for every reader, so a first read and a second read see the same "now" and
// their written texts can be compared byte for byte.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000);

template <typename Record>
void readStoredCatalogs(const QByteArray& text) {
    // Text the reader rejects ends the check here. Text it accepts is written, read again, and the
    // second read must succeed and write the very same text, so a field lost or reshaped on save
    // shows up as a mismatch.
    const auto outcome = record_list::read<Record>(QString::fromUtf8(text), kNow);
    if (outcome.error)
        return;
    const QString written = record_list::write(outcome.records);
    const auto again = record_list::read<Record>(written, kNow);
    FUZZ_CHECK(!again.error, *again.error);
    FUZZ_CHECK(record_list::write(again.records) == written, written);
}

void readQuestion(const QByteArray& text) {
    Question question;
    try {
        // A parse or content error is an accepted outcome; only a question that was actually read
        // gets the round trip.
        question = Question::fromJson(json::parse(text));
    } catch (const ContentError&) {
        return;
    }
    // The reference is the dump of the first read, not the input, so inputs with extra fields or a
    // different key order can still pass.
    const std::string written = question.toJson().dump();
    FUZZ_CHECK(Question::fromJson(json::parse(written)).toJson().dump() == written, json::toQString(written));
}

void readHistory(const QByteArray& text) {
    std::optional<QString> error;
    // The history reader reports trouble through the out parameter and still returns the games it
    // got, so the round trip runs even on broken input; only the rewritten text must read back
    // without error.
    const QList<GameResult> games = GameHistory::fromJsonText(text, &error);
    const std::string written = GameHistory::toJsonText(games);
    std::optional<QString> againError;
    const QList<GameResult> again = GameHistory::fromJsonText(QByteArray::fromStdString(written), &againError);
    FUZZ_CHECK(!againError, *againError);
    FUZZ_CHECK(GameHistory::toJsonText(again) == written, json::toQString(written));
}

void readLibraryIndex(const QByteArray& text) {
    // The same index text is read once in each mode; every entry's URL goes through the download
    // check only to exercise it.
    for (CatalogLibraryMode mode : {CatalogLibraryMode::questions, CatalogLibraryMode::dalliKlick}) {
        try {
            for (const LibraryEntry& entry : catalog_library::readIndex(text, mode))
                (void)catalog_library::isDownloadable(QUrl(entry.url));
        } catch (const ContentError&) {
        }
    }
}

void readGenerationAnswer(const QByteArray& text) {
    // The status comes from the first byte: empty or even gives 200, odd gives 500, so one text
    // reaches both the success and the error branch of readAnswer.
    const int status = text.isEmpty() ? 200 : (quint8(text.at(0)) % 2 == 0 ? 200 : 500);
    try {
        const QString generated = ApiService::readAnswer(status, QString::fromUtf8(text));
        (void)readGeneratedQuestions(stripCodeFences(generated));
    } catch (const ApiError&) {
    } catch (const ContentError&) {
    }
    // The raw text also goes straight to the question reader, so it sees inputs that readAnswer
    // would have refused.
    try {
        (void)readGeneratedQuestions(stripCodeFences(QString::fromUtf8(text)));
    } catch (const ContentError&) {
    }
}

void readVersionFile(const QByteArray& text) {
    try {
        (void)UpdateService::readVersionFile(QString::fromUtf8(text));
    } catch (const ContentError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    // An empty input has no selector byte, so it returns before data[0] is read.
    if (size == 0)
        return 0;
    const QByteArray text = fuzz::bytes(data + 1, size - 1);
    // The selector is the first byte modulo 7; for example 0x0A (10) gives 10 % 7 = 3, the history
    // reader.
    switch (data[0] % 7) {
    case 0: readQuestion(text); break;
    case 1: readStoredCatalogs<QuestionCatalog>(text); break;
    case 2: readStoredCatalogs<DalliKlickCatalog>(text); break;
    case 3: readHistory(text); break;
    case 4: readLibraryIndex(text); break;
    case 5: readGenerationAnswer(text); break;
    default: readVersionFile(text); break;
    }
    return 0;
}
