#pragma once

#include <functional>

#include <QKeySequence>
#include <QList>
#include <QString>

class QWidget;

// Keyboard control of a screen: each key does what a button of the screen does. Keys act
// only while the screen is on display in the active window, no dialog is open and no text
// field has the focus (there the keys belong to typing).
namespace key_shortcuts {

struct Binding {
    QList<QKeySequence> keys;
    QString keyText;     // as listed in the help: "Leertaste", "R / Enter"; empty: not listed
    QString description; // "Nächste Frage"
    std::function<void()> action;
};

// Installs the bindings on `screen`, plus "?" which lists them.
void install(QWidget* screen, const QList<Binding>& bindings);
// Clicks the first of the named buttons below `root` that is visible and enabled; false when
// none is (the key then does nothing, as a missing button would).
bool clickFirstAvailable(QWidget* root, const QStringList& objectNames);
// Whether keys may act now (no dialog, no text field with the focus).
bool keysMayAct();

} // namespace key_shortcuts
