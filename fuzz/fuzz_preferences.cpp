// The preferences file as the program finds it at start. Whatever its bytes, the store
// either reads it or keeps it aside untouched, and a store that read it writes a file that
// reads back to exactly the same values.
#include <QDir>
#include <QFile>

#include "fuzz_support.h"
#include "platform/preferences_store.h"
#include "task_helpers.h"

namespace {

QString prefsPath() { return QDir(fuzz::scratchRoot()).filePath(QStringLiteral("preferences.cbor")); }

const QStringList kKeys = {QStringLiteral("question_catalogs"), QStringLiteral("lock_after_wrong"),
                           QStringLiteral("answer_time"), QStringLiteral("game_history"), QStringLiteral("")};

QString describe(PreferencesStore& store) {
    QString out;
    for (const QString& key : kKeys) {
        out += key + u'=';
        if (const auto s = store.getString(key))
            out += QStringLiteral("s:") + *s;
        else if (const auto b = store.getBool(key))
            out += QStringLiteral("b:") + QString::number(*b);
        else if (const auto i = store.getInt(key))
            out += QStringLiteral("i:") + QString::number(*i);
        out += u';';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    fuzz::clearScratch();
    const QByteArray original = fuzz::bytes(data, size);
    {
        QFile file(prefsPath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(original) == original.size(), prefsPath());
    }

    QString before;
    {
        PreferencesStore store(prefsPath());
        runTask(store.getInstance());
        if (store.readError())
            return 0;
        if (!original.isEmpty() && !QFile::exists(prefsPath())) {
            // Unreadable: it must have been kept aside, byte for byte.
            bool kept = false;
            for (const QString& f : fuzz::filesBelow(fuzz::scratchRoot())) {
                QFile aside(QDir(fuzz::scratchRoot()).filePath(f));
                kept |= aside.open(QIODevice::ReadOnly) && aside.readAll() == original;
            }
            FUZZ_CHECK(kept, QString());
        }
        before = describe(store);
        runTask(store.setString(QStringLiteral("pultara_probe"), QStringLiteral("neu")));
    }
    PreferencesStore again(prefsPath());
    runTask(again.getInstance());
    FUZZ_CHECK(!again.readError(), *again.readError());
    FUZZ_CHECK(again.getString(QStringLiteral("pultara_probe")) == std::optional(QStringLiteral("neu")), describe(again));
    FUZZ_CHECK(describe(again) == before, before + QStringLiteral(" / ") + describe(again));
    return 0;
}
