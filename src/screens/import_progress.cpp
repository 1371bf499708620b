/*
 * Runs the caller's import function on a QtConcurrent worker and turns any exception it throws
 * into a std::exception_ptr, so the coroutine on the GUI thread can rethrow it after the await.
 * While the future runs, a 100 ms QTimer in the coroutine frame polls a shared ImportProgress.
 * From the third tick on, it shows a dialog with a bar and a count, and the dialog's cancel button
 * sets the shared cancelled flag. importOnScreen wraps this and turns an error into a failure bar
 * and a cancel into a warning, checking first that the screen and the program still exist.
 */
#include "screens/import_progress.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "app/klingora_app.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

constexpr int kTickMs = 100;
// With 100 ms ticks the dialog appears on the third tick, about 300 ms in; if the work ends
// earlier, the timer stops before any dialog is built.
constexpr int kDialogAfterTicks = 3; // a quick import never flashes a dialog

} // namespace

QCoro::Task<bool> importWithProgress(QWidget* parent, const QString& title,
                                     const std::function<void(media::ImportProgress&)>& work) {
    // title is only a reference stored in the frame, while the tick lambda reads the heading after
    // suspension, so it keeps its own copy.
    const QString heading = title;
    // Shared between the worker, the tick lambda and the cancel button, so the counters stay alive
    // as long as any of them can touch them.
    auto progress = std::make_shared<media::ImportProgress>();
    // work is captured by copy, so the caller's std::function need not outlive the await; the
    // worker returns nullptr on success.
    QFuture<std::exception_ptr> running = QtConcurrent::run([progress, work]() -> std::exception_ptr {
        try {
            work(*progress);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });

    // The dialog is built only while the parent still exists.
    QPointer<QWidget> owner(parent);
    QPointer<Dialog> dialog;
    QProgressBar* bar = nullptr;
    QLabel* count = nullptr;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(kTickMs);
    // Captures locals by reference; this is valid because the timer lives in the same frame and is
    // stopped after the await.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (!dialog && ticks >= kDialogAfterTicks && owner) {
            dialog = new Dialog(owner, QStringLiteral("importProgress"), heading);
            dialog->setDismissible(false);
            bar = new QProgressBar(dialog);
            bar->setObjectName(QStringLiteral("importProgressBar"));
            bar->setTextVisible(false);
            bar->setFixedHeight(8);
            bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E0E0E0; border: none; border-radius: 4px; }"
                                              "QProgressBar::chunk { background: #2B3A8A; border-radius: 4px; }"));
            dialog->content()->addWidget(bar);
            count = new QLabel(dialog);
            count->setObjectName(QStringLiteral("importProgressText"));
            count->setStyleSheet(QStringLiteral("color: #616161;"));
            dialog->content()->addWidget(count);
            dialog->addButton(
                QStringLiteral("Abbrechen"), Button::Style::Outlined, theme::kError,
                [progress, label = QPointer<QLabel>(count)] {
                    progress->cancelled = true;
                    if (label)
                        label->setText(QStringLiteral("Wird abgebrochen …"));
                },
                false);
            dialog->setMinimumWidth(380);
            dialog->open();
        }
        // Once cancelled, updates stop, so "Wird abgebrochen …" is not overwritten by the count.
        if (dialog && bar && !progress->cancelled) {
            const qsizetype total = progress->total;
            const qsizetype done = progress->done;
            // A total of 0 gives a range of 0..0, which QProgressBar draws as busy. For example, a
            // total of 250 with 40 done gives a range of 0..250, a value of 40 and "40 von 250".
            bar->setRange(0, total > 0 ? int(total) : 0);
            bar->setValue(int(done));
            count->setText(total > 0 ? QStringLiteral("%1 von %2").arg(done).arg(total) : QStringLiteral("Datei wird gelesen …"));
        }
    });
    ticker.start();
    // The event loop keeps running during this await, so the ticks arrive.
    const std::exception_ptr error = co_await running;
    ticker.stop();
    if (dialog) {
        dialog->accept();
        dialog->deleteLater();
    }
    // Only ImportCancelled becomes false; any other exception leaves the rethrow and reaches the
    // caller.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const media::ImportCancelled&) {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> importOnScreen(QWidget* screen, KlingoraApp* app, const QString& title,
                                 const std::function<void(media::ImportProgress&)>& work) {
    // The raw pointers are used after the await only through these guards.
    const QPointer<QWidget> self(screen);
    const QPointer<KlingoraApp> program(app);
    bool finished = false;
    try {
        finished = co_await importWithProgress(screen, title, work);
    } catch (const std::exception& e) {
        if (self && program)
            MessageBar::failure(self, program->clock(), QStringLiteral("Fehler: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    if (!self || !program) // the screen or the program closed meanwhile
        co_return false;
    if (!finished)
        MessageBar::warning(self, program->clock(), QStringLiteral("Import abgebrochen"));
    co_return finished;
}
