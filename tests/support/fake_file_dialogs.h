#pragma once

#include <QList>
#include <QStringList>

#include "utils/file_dialogs.h"

// Answers the program's file dialogs from a queue; records what was asked.
class FakeFileDialogs final : public FileDialogs {
public:
    QList<std::optional<QString>> nextAnswers;
    QStringList asked; // "open:<title>:<extensions>" or "save:<title>:<suggested name>"

    std::optional<QString> openFile(QWidget*, const QString& title, const QStringList& extensions) override {
        asked << QStringLiteral("open:") + title + u':' + extensions.join(u',');
        return nextAnswers.isEmpty() ? std::nullopt : nextAnswers.takeFirst();
    }
    std::optional<QString> saveFile(QWidget*, const QString& title, const QString& suggestedName) override {
        asked << QStringLiteral("save:") + title + u':' + suggestedName;
        return nextAnswers.isEmpty() ? std::nullopt : nextAnswers.takeFirst();
    }
};
