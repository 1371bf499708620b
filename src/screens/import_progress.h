#pragma once

#include <functional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "services/media_files.h"

class KlingoraApp;
class QWidget;

// Runs an import on a worker thread, so a file with thousands of pictures never freezes the
// window. When it takes longer than a moment, a dialog shows how far it has come and offers
// "Abbrechen". Returns true when the import finished, false when the user cancelled it (the
// import has then removed what it wrote); the import's own errors are rethrown.
// The arguments are copied before the first suspension; callers name them before co_await.
QCoro::Task<bool> importWithProgress(QWidget* parent, const QString& title,
                                     const std::function<void(media::ImportProgress&)>& work);

// importWithProgress for a screen's import: a failure shows "Fehler: …" and a cancel "Import
// abgebrochen" on the screen. True only when the import finished and both the screen and the
// program are still there, so the caller may use the result. (Raw pointers: they are watched
// inside.)
QCoro::Task<bool> importOnScreen(QWidget* screen, KlingoraApp* app, const QString& title,
                                 const std::function<void(media::ImportProgress&)>& work);
