/*
 * Qt file dialogs behind the FileDialogs interface, both opening in the user's documents location
 * and turning a cancelled dialog (an empty path) into nullopt.
 */
#include "utils/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

std::optional<QString> QtFileDialogs::openFile(QWidget* parent, const QString& title, const QStringList& extensions) {
    QString filter;
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& e : extensions)
            patterns << QStringLiteral("*.") + e;
        // {"json", "csv"} becomes "Dateien (*.json *.csv)". With no extensions the filter stays
        // empty, so any file can be chosen.
        filter = QStringLiteral("Dateien (%1)").arg(patterns.join(u' '));
    }
    // Only openFile falls back to a default title when none is given; saveFile passes its title as
    // it is.
    const QString path = QFileDialog::getOpenFileName(parent, title.isEmpty() ? QStringLiteral("Datei öffnen") : title,
                                                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                                      filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtFileDialogs::saveFile(QWidget* parent, const QString& title, const QString& suggestedName) {
    // The suggested name is joined to the documents folder, so the dialog opens there with that
    // name filled in.
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(parent, title, start);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
