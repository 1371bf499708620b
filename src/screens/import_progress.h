#pragma once

#include <functional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "services/media_files.h"

class QWidget;

// Runs an import on a worker thread, so a file with thousands of pictures never freezes the
// window. When it takes longer than a moment, a dialog shows how far it has come and offers
// "Abbrechen". Returns true when the import finished, false when the user cancelled it (the
// import has then removed what it wrote); the import's own errors are rethrown.
// The arguments are copied before the first suspension; callers name them before co_await.
QCoro::Task<bool> importWithProgress(QWidget* parent, const QString& title,
                                     const std::function<void(media::ImportProgress&)>& work);
