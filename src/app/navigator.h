#pragma once

#include <functional>

#include <QHash>
#include <QStackedWidget>

// The window's page stack: the shell at the bottom, named routes and pushed pages on top.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;
    explicit Navigator(QWidget* parent = nullptr);

    void setRoot(QWidget* root);
    void addRoute(const QString& name, Factory factory);
    bool hasRoute(const QString& name) const { return _routes.contains(name); }
    // Opens a named route; false when no screen is registered under that name.
    bool pushNamed(const QString& name);
    void push(QWidget* page);
    // Closes the top page (never the root).
    void pop();
    void popToRoot();
    QWidget* top() const;

signals:
    void pageChanged();

private:
    QHash<QString, Factory> _routes;
};
