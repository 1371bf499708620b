/*
 * Renders one game to PDF bytes in memory, asks the game master for a save path, and only then
 * writes the file, through a QSaveFile. If rendering or writing fails, an error bar is shown. If
 * saving works, a success bar shows the chosen file name. A cancelled dialog ends the export
 * silently.
 */
#include "screens/pdf_export_action.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include "app/klingora_app.h"
#include "platform/app_config.h"
#include "services/game_pdf.h"
#include "utils/file_dialogs.h"
#include "utils/widgets.h"

void exportGamePdf(KlingoraApp& app, QWidget* sheet, const GameResult& game) {
    // The guard becomes null if the sheet is destroyed while the save dialog is open, so both
    // messages are shown only on a sheet that still exists.
    QPointer<QWidget> shown(sheet);
    auto fail = [&](const QString& why) {
        if (shown)
            MessageBar::failure(shown, app.clock(), QStringLiteral("Fehler: ") + why);
    };
    QByteArray pdf;
    try {
        QFile logo(QStringLiteral(":/assets/images/logo.png"));
        // A logo that cannot be opened becomes empty bytes rather than an error, and rendering
        // goes on with them.
        const QByteArray logoBytes = logo.open(QIODevice::ReadOnly) ? logo.readAll() : QByteArray();
        pdf = game_pdf::render(game, {app.config().vendorWebsite, logoBytes});
    } catch (const std::exception& e) {
        // A document that cannot be made is said so, not swallowed.
        fail(QString::fromUtf8(e.what()));
        return;
    }
    const QString name = game_pdf::fileName(game);
    const std::optional<QString> path = app.files().saveFile(sheet, QStringLiteral("PDF speichern"), name);
    // Cancelling the dialog gives no path: nothing is written and no message is shown.
    if (!path)
        return;
    QSaveFile file(*path);
    // A short write or a failed commit counts as failure. QSaveFile replaces the target only on
    // commit, so a failure before that leaves any file already at the path untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        fail(file.errorString());
        return;
    }
    // The name the file really got: the game master may have changed the suggestion.
    if (shown)
        MessageBar::success(shown, app.clock(), QStringLiteral("Gespeichert: ") + QFileInfo(*path).fileName());
}
