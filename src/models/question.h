/*
 * Plain value types for one quiz question and its answers, compared field by field with the
 * defaulted == and converted to and from JSON in question.cpp.
 */
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/json_support.h"

struct Answer {
    QString text;
    bool isCorrect = false;

    static Answer fromJson(const Json& json);
    Json toJson() const;
    friend bool operator==(const Answer&, const Answer&) = default;
};

struct Question {
    QString questionText;
    QList<Answer> answers;
    std::optional<QString> imagePath;
    std::optional<QString> explanation;
    std::optional<QString> audioPath;
    double audioStartSec = 0;
    double audioEndSec = 0; // 0: the snippet has no end point

    // An audio path that is present but empty does not make a music question.
    bool isMusicQuestion() const { return audioPath && !audioPath->isEmpty(); }

    static Question fromJson(const Json& json);
    Json toJson() const;
    friend bool operator==(const Question&, const Question&) = default;
};
