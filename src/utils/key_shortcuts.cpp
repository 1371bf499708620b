/*
 * Turns a list of bindings into window-scoped QShortcuts on a screen. Each shortcut runs its
 * action only if, at the moment of the key press, the screen is visible and keysMayAct() holds.
 * install also adds a "?" shortcut that opens a modal dialog listing every binding with a
 * non-empty keyText. clickFirstAvailable lets a binding act through the screen's own buttons by
 * object name, so a key can do only what those buttons currently allow.
 */
#include "utils/key_shortcuts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

#include "utils/theme.h"
#include "utils/widgets.h"

namespace key_shortcuts {

bool keysMayAct() {
    // Any open modal dialog blocks every key, so a shortcut can never act on the screen underneath
    // it.
    if (QApplication::activeModalWidget())
        return false;
    QWidget* focus = QApplication::focusWidget();
    return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
             || qobject_cast<QAbstractSpinBox*>(focus));
}

bool clickFirstAvailable(QWidget* root, const QStringList& objectNames) {
    for (const QString& name : objectNames) {
        // Names are tried in the order given, and within one name in findChildren order, so the
        // order of the list sets the priority.
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>(name)) {
            if (button->isVisible() && button->isEnabled()) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

namespace {

void showHelp(QWidget* screen, const QList<Binding>& bindings) {
    auto* dialog = new Dialog(screen, QStringLiteral("shortcutHelp"), QStringLiteral("Tastenkürzel"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const Binding& b : bindings) {
        if (b.keyText.isEmpty())
            continue;
        auto* key = new QLabel(b.keyText, dialog);
        key->setFont(theme::font(11, QFont::Bold));
        key->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
        grid->addWidget(key, row, 0);
        grid->addWidget(new QLabel(b.description, dialog), row, 1);
        ++row;
    }
    dialog->content()->addLayout(grid);
    dialog->addButton(QStringLiteral("Schließen"), Button::Style::Filled, theme::kPrimary, [] {});
    dialog->open();
}

void bind(QWidget* screen, const QKeySequence& key, std::function<void()> action) {
    auto* shortcut = new QShortcut(key, screen);
    // WindowShortcut fires while any widget of the screen's window has the focus; the isVisible
    // check below keeps hidden screens of the same window from reacting.
    shortcut->setContext(Qt::WindowShortcut);
    // No auto-repeat: holding a key down triggers its action only once.
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, screen, [screen, action] {
        if (screen->isVisible() && keysMayAct())
            action();
    });
}

} // namespace

void install(QWidget* screen, const QList<Binding>& bindings) {
    for (const Binding& b : bindings) {
        for (const QKeySequence& key : b.keys)
            bind(screen, key, b.action);
    }
    // The bindings are captured by value, so the help dialog still lists them after the caller's
    // list is gone.
    bind(screen, QKeySequence(Qt::Key_Question), [screen, bindings] { showHelp(screen, bindings); });
}

} // namespace key_shortcuts
