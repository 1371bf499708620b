#pragma once

#include "services/media_files.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include "models/question.h"

// The question catalog exchange file: a JSON array of questions with their images and audio
// embedded as base64. The screens add the dialogs and message bars around these.
namespace question_exchange {

// The file's bytes (compact UTF-8 JSON). Throws ContentError when a media file exists but
// cannot be read.
QByteArray exportDocument(const QList<Question>& questions);

// "Quiz Nr. 1 (Teil 2)" -> "Quiz_Nr_1_Teil_2.json"
QString suggestedFileName(const QString& catalogName);

struct ImportResult {
    QList<Question> questions;
    int images = 0;
    int audios = 0;
    // "12 Fragen importiert, 3 Bilder" (", n Audio" when audio files were written)
    QString summary() const;
};

// Reads a document and writes its embedded media below `documentsDir` ("/audio",
// "/images"). Takes the bytes by value and frees them once parsed, so a large file is not
// held twice. Throws ContentError; media written before a fault stay on disk.
// `progress`, when given, counts the questions read and is asked whether to stop; a failure or
// a stop removes the media files the import had written (media::ImportCancelled for a stop).
ImportResult importDocument(QByteArray bytes, const QString& documentsDir, media::ImportProgress* progress = nullptr);
ImportResult importFile(const QString& path, const QString& documentsDir, media::ImportProgress* progress = nullptr);

// The name proposed for a catalog imported from `fileName`: every ".json" removed.
QString catalogNameFromFileName(const QString& fileName);
// n + " Fragen in "name" importiert"
QString importedAsCatalogMessage(int count, const QString& name);

} // namespace question_exchange
