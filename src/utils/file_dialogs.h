#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

// File-open and file-save dialogs. Screens ask through this so tests can give the answers.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // `extensions` such as {"json"}; empty: any file. `images`: the usual picture types.
    virtual std::optional<QString> openFile(QWidget* parent, const QString& title, const QStringList& extensions) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggestedName) = 0;

    static QStringList imageExtensions() {
        return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                QStringLiteral("webp"), QStringLiteral("bmp")};
    }
};

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openFile(QWidget* parent, const QString& title, const QStringList& extensions) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggestedName) override;
};
