/*
 * Keeps pages as a stack inside the QStackedWidget: the root sits at index 0, pushed pages are
 * appended and shown, and pop deletes only the top page. Named routes map to factories that build
 * a fresh page on each pushNamed.
 */
#include "app/navigator.h"

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("navigator")); }

void Navigator::setRoot(QWidget* root) {
    // Inserting at 0 keeps the root beneath any pages already pushed.
    insertWidget(0, root);
    setCurrentIndex(count() - 1);
}

void Navigator::addRoute(const QString& name, Factory factory) { _routes.insert(name, std::move(factory)); }

bool Navigator::pushNamed(const QString& name) {
    const auto it = _routes.constFind(name);
    if (it == _routes.cend())
        return false;
    push((*it)());
    return true;
}

void Navigator::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
    emit pageChanged();
}

void Navigator::pop() {
    if (count() <= 1)
        return;
    QWidget* page = widget(count() - 1);
    removeWidget(page);
    page->hide();
    page->deleteLater();
    setCurrentIndex(count() - 1);
    emit pageChanged();
}

void Navigator::popToRoot() {
    while (count() > 1)
        pop();
}

QWidget* Navigator::top() const { return currentWidget(); }
