/*
 * Converts question lists to and from the exchange file. Export serializes each question's stored
 * JSON, removes its closing brace, splices in base64 media keys for each local file that can be
 * embedded, and closes the object again. Import parses the whole array and turns each element into
 * a Question through readQuestion. One UniqueWriter writes all embedded media into the audio and
 * images folders, and an ImportResult counts the files written. An exception in the loop,
 * including a cancellation from the progress object, makes the writer delete the files it created
 * before the exception is rethrown.
 */
#include "services/question_exchange.h"

#include <QDir>
#include <QFileInfo>

#include "services/media_files.h"

namespace question_exchange {

namespace {

// A path is embedded only when it is set, is not empty, is not an "asset:" reference and names an
// existing regular file. Any other path stays as plain text in the question's own JSON.
bool isEmbeddable(const std::optional<QString>& path) {
    return path && !path->isEmpty() && !path->startsWith(QLatin1String("asset:")) && QFileInfo(*path).isFile();
}

// Appends `,"<dataKey>":"<base64>","<nameKey>":"<name>"` for a media file.
void appendMedia(QByteArray& out, const char* dataKey, const char* nameKey, const QString& path) {
    const QByteArray bytes = media::readFile(path);
    out += ",\"";
    out += dataKey;
    out += "\":\"";
    out += bytes.toBase64();
    out += "\",\"";
    out += nameKey;
    out += "\":";
    // The name goes through the JSON serializer so that quotes or backslashes in it are escaped,
    // while base64 text never needs escaping. Only the last path segment is written, so the
    // exporting computer's folders do not appear in the file.
    out += QByteArray::fromStdString(Json(json::fromQString(media::lastSegment(path))).dump());
}

// One media pair of an element: used only when both keys are present and not null.
std::optional<std::pair<std::string*, QString>> mediaPair(Json& element, const char* dataKey, const char* nameKey) {
    // A missing or null key in either slot means "no embedded media" rather than an error. The
    // returned pointer refers to the element's own string, so writeMedia can free the base64 text
    // in place instead of holding a copy.
    const auto data = element.find(dataKey);
    const auto name = element.find(nameKey);
    if (data == element.end() || name == element.end() || data->is_null() || name->is_null())
        return std::nullopt;
    if (!data->is_string())
        json::wrongType(dataKey, "Text", *data);
    if (!name->is_string())
        json::wrongType(nameKey, "Text", *name);
    return std::make_pair(&data->get_ref<std::string&>(), json::toQString(name->get_ref<const std::string&>()));
}

QString writeMedia(media::UniqueWriter& writer, std::string& base64, const QString& fileName, const QString& folder,
                   const char* key) {
    // Spaces become underscores before safeFileName, e.g. "My Song.mp3" becomes "My_Song.mp3". The
    // writer then chooses the final path inside the folder.
    QString name = media::lastSegment(fileName);
    name.replace(u' ', u'_');
    const QString path = writer.write(folder, media::safeFileName(name), media::decodeBase64(base64, key));
    // Swapping with a temporary releases the buffer's capacity, which clear() would keep.
    std::string().swap(base64); // done with it: give the memory back before the next file
    return path;
}

} // namespace

QByteArray exportDocument(const QList<Question>& questions) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const Question& q = questions[i];
        if (i > 0)
            out += ',';
        QByteArray object = QByteArray::fromStdString(q.toJson().dump());
        // The brace is appended again after the media keys, so each question stays one JSON object
        // with the embedded data inside it.
        object.chop(1); // the closing brace; media keys follow the stored form
        out += object;
        if (isEmbeddable(q.audioPath))
            appendMedia(out, "audioData", "audioFileName", *q.audioPath);
        if (isEmbeddable(q.imagePath))
            appendMedia(out, "imageData", "imageFileName", *q.imagePath);
        out += '}';
    }
    out += ']';
    return out;
}

QString suggestedFileName(const QString& catalogName) {
    return media::asciiFileStem(catalogName) + QStringLiteral(".json");
}

QString ImportResult::summary() const {
    // For example, 12 questions, 3 images and 0 audio files give "12 Fragen importiert, 3 Bilder".
    QString text = QString::number(questions.size()) + QStringLiteral(" Fragen importiert");
    if (images > 0)
        text += QStringLiteral(", ") + QString::number(images) + QStringLiteral(" Bilder");
    if (audios > 0)
        text += QStringLiteral(", ") + QString::number(audios) + QStringLiteral(" Audio");
    return text;
}

namespace {

// One question of the file, its embedded media written; paths without their bytes are
// trusted only for bundled assets.
Question readQuestion(Json& element, media::UniqueWriter& writer, const QString& audioDir, const QString& imageDir,
                      ImportResult& result) {
    // fromJson reads the stored fields first; embedded media then overrides the stored path. The
    // counters rise only for files actually written.
    Question q = Question::fromJson(element);
    if (auto audio = mediaPair(element, "audioData", "audioFileName")) {
        q.audioPath = writeMedia(writer, *audio->first, audio->second, audioDir, "audioData");
        ++result.audios;
    } else {
        q.audioPath = media::trustedMediaPath(q.audioPath);
    }
    if (auto image = mediaPair(element, "imageData", "imageFileName")) {
        q.imagePath = writeMedia(writer, *image->first, image->second, imageDir, "imageData");
        ++result.images;
    } else {
        q.imagePath = media::trustedMediaPath(q.imagePath);
    }
    return q;
}

} // namespace

ImportResult importDocument(QByteArray bytes, const QString& documentsDir, media::ImportProgress* progress) {
    Json doc = json::parse(bytes);
    bytes = QByteArray(); // parsed: the raw text is no longer needed
    if (!doc.is_array())
        throw ContentError(QStringLiteral("Die Datei muss eine Liste von Fragen enthalten."));

    // Both folders are created before the loop, even when no element carries media.
    const QString audioDir = QDir(documentsDir).filePath(QStringLiteral("audio"));
    const QString imageDir = QDir(documentsDir).filePath(QStringLiteral("images"));
    media::ensureFolder(audioDir);
    media::ensureFolder(imageDir);

    ImportResult result;
    media::UniqueWriter writer;
    // total comes from the array size and done rises after each question, so done equals total
    // when the import succeeds.
    if (progress)
        progress->total = qsizetype(doc.size());
    try {
        for (Json& element : doc) {
            // Cancellation is checked before each element, so a stop takes effect between
            // questions and discards all of them.
            if (progress && progress->cancelled)
                throw media::ImportCancelled();
            result.questions.append(readQuestion(element, writer, audioDir, imageDir, result));
            if (progress)
                ++progress->done;
        }
    } catch (...) {
        // Only files created by this writer are removed. The original exception, such as
        // ContentError or ImportCancelled, then propagates unchanged.
        writer.removeCreated();
        throw;
    }
    return result;
}

ImportResult importFile(const QString& path, const QString& documentsDir, media::ImportProgress* progress) {
    return importDocument(media::readFile(path), documentsDir, progress);
}

QString catalogNameFromFileName(const QString& fileName) {
    QString name = media::lastSegment(fileName);
    // remove() deletes every occurrence. For example, "/x/quiz.json" gives "quiz" and
    // "a.json.json" gives "a".
    name.remove(QStringLiteral(".json"));
    return name;
}

QString importedAsCatalogMessage(int count, const QString& name) {
    return QString::number(count) + QStringLiteral(" Fragen in \"") + name + QStringLiteral("\" importiert");
}

} // namespace question_exchange
