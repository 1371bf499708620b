#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "models/question_catalog.h"

class AppBar;
class Button;
class ElidedLabel;
class KlingoraApp;
class QColor;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;
class QLabel;
class QPushButton;

// Pieces the question and image catalog screens share.
namespace catalog_ui {
// A navy round badge with a number (questions or pictures in a catalog).
QLabel* numberBadge(int number, QWidget* parent);
// Big grey icon, a heading and an optional line below.
QWidget* emptyState(QWidget* parent, const QString& glyph, const QString& title, const QString& text);
// A floating action button with a soft shadow.
Button* fab(const QString& text, const QString& glyph, const QColor& background, const QColor& foreground, QWidget* parent);
// Writes a whole file atomically; throws ContentError.
void writeFile(const QString& path, const QByteArray& bytes);
// The catalog's name with a small pencil as the app bar's title; a click renames.
struct EditableTitle {
    QPushButton* button;
    ElidedLabel* label;
};
EditableTitle editableTitle(AppBar* bar);
// A list whose rows are dragged to a new place; `moved(from, to)` gets the positions as the
// list reports them, unless `quiet` says the list is being rebuilt.
QListWidget* reorderableList(QWidget* parent, const QString& objectName, const bool& quiet,
                             std::function<void(int, int)> moved);
} // namespace catalog_ui

// "Katalog-Name": returns the entered text untrimmed, or nothing when cancelled.
void showNameDialog(QWidget* parent, const QString& initial, std::function<void(std::optional<QString>)> done);

// Hands a catalog to the game, says so and goes back to the lobby.
void loadCatalogIntoGame(KlingoraApp& app, const QuestionCatalog& catalog);

// A widget's floating action buttons, kept at its bottom-right corner.
class FloatingButtons : public QWidget {
    Q_OBJECT
public:
    explicit FloatingButtons(QWidget* host);
    void add(QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();
};

// The catalog overview ("/questions"): search, list, create, import, delete, load.
class QuestionsScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuestionsScreen(KlingoraApp& app, QWidget* parent = nullptr);

    void createCatalog();
    void importAsCatalog();
    QString searchText() const;

private:
    void _refresh();

    KlingoraApp& _app;
    QStackedWidget* _body;
    QLineEdit* _search;
    QStackedWidget* _results;
    QVBoxLayout* _list;
};

// One catalog: rename, import/export, load, and its questions (edit, delete, reorder).
class CatalogDetailScreen : public QWidget {
    Q_OBJECT
public:
    CatalogDetailScreen(KlingoraApp& app, QString catalogId, QWidget* parent = nullptr);

    QuestionCatalogPtr catalog() const;
    // Drag from position `from` to the gap before position `to` (positions before the move).
    void moveQuestion(int from, int to);
    void exportJson();
    void importJson();
    void openEditor(std::optional<int> index);

private:
    void _refresh();
    void _rename();

    KlingoraApp& _app;
    QString _id;
    QStackedWidget* _body;
    class ElidedLabel* _title;
    QWidget* _titleButton;
    class IconButton* _playButton;
    QList<QWidget*> _catalogActions; // everything that acts on the catalog
    QListWidget* _questions;
    bool _rebuilding = false;
};
