#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before any window exists (so --help and --version work on
// a machine without a display).
struct CommandLine {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    bool demo = false;
    bool control = false;    // driven line by line through standard input (tests)
    QString screenshotPath;  // save the window as PNG and end
    QString error;           // for Action::error: what was wrong

    // Exit code for a command line that could not be understood.
    static constexpr int kUsageError = 2;

    static CommandLine parse(const QStringList& arguments);
    // Every option and every environment variable, one line each.
    static QString helpText();
};
