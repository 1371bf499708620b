#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "models/dalli_klick_catalog.h"

class ElidedLabel;
class IconButton;
class KlingoraApp;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;

// Hands an image catalog to the game, says so and goes back to the lobby.
void loadDalliKlickIntoGame(KlingoraApp& app, const DalliKlickCatalogPtr& catalog);

// "Bilderquiz — Dalli Klick": every image catalog, with search, create, import, delete and
// load into the game.
class DalliKlickCatalogScreen : public QWidget {
    Q_OBJECT
public:
    explicit DalliKlickCatalogScreen(KlingoraApp& app, QWidget* parent = nullptr);

    void createCatalog();
    void _importCatalogFile();

private:
    void _refresh();
    QWidget* _card(const DalliKlickCatalogPtr& catalog, QWidget* parent);

    KlingoraApp& _app;
    QLineEdit* _search = nullptr;
    QStackedWidget* _body = nullptr;
    QVBoxLayout* _list = nullptr;
    class QLabel* _emptyTitle = nullptr;
    class QLabel* _emptyText = nullptr;
};

// One image catalog: its pictures with answers and hints, their order, its name, export and
// import of the exchange file, and loading into the game.
class DalliKlickEditorScreen : public QWidget {
    Q_OBJECT
public:
    DalliKlickEditorScreen(KlingoraApp& app, QString catalogId, QWidget* parent = nullptr);

    DalliKlickCatalogPtr catalog() const;
    // A row dropped from position `from` onto position `to` as the list reports them.
    void moveImage(int from, int to);
    void addImage();
    void _editImage(int index, std::optional<DalliKlickImage> fresh = std::nullopt);
    void _importJson();
    void _exportJson();

private:
    void _refresh();
    void _rename();
    void _save(const DalliKlickCatalogPtr& catalog);

    KlingoraApp& _app;
    QString _id;
    ElidedLabel* _title = nullptr;
    IconButton* _playButton = nullptr;
    QStackedWidget* _body = nullptr;
    QListWidget* _images = nullptr;
    bool _rebuilding = false;
};
