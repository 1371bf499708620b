#pragma once

#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>
#include <QStringList>

// What every fuzz target shares: one application object for the whole run, a scratch folder
// that is emptied between inputs, and a hard stop for a broken invariant (libFuzzer keeps
// the input that caused it).
namespace fuzz {

// Creates the QCoreApplication on first use (offscreen, no logging noise).
void ensureApplication();

// A folder of this process below the system's temporary folder, created on first use.
const QString& scratchRoot();
// Removes everything below scratchRoot().
void clearScratch();
// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString& root);

[[noreturn]] void fail(const char* what, const QString& detail = {});

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                                                   \
    do {                                                                                              \
        if (!(condition))                                                                             \
            ::fuzz::fail(#condition, detail);                                                         \
    } while (false)
