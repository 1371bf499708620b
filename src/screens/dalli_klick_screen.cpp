/*
 * Provides the catalog list and the catalog editor for the picture quiz, both reading from and
 * writing through the app's DalliKlickService. Each screen listens to the service's changed signal
 * and rebuilds its widgets from the service's catalog list. Edits therefore change a catalog and
 * hand it to the service instead of patching widgets. The editor keeps only a catalog id and looks
 * the catalog up again on every action, so each action stops when the catalog has been deleted
 * meanwhile. File imports run as coroutines that hand the reading work to importOnScreen and add
 * the result only when it reports success. loadDalliKlickIntoGame hands a catalog that has images
 * to the game and returns to the root screen.
 */
#include "screens/dalli_klick_screen.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "platform/app_config.h"
#include "platform/clock.h"
#include "providers/game_provider.h"
#include "screens/import_progress.h"
#include "screens/page_frame.h"
#include "screens/questions_screen.h"
#include "services/dalli_klick_exchange.h"
#include "services/dalli_klick_service.h"
#include "services/media_files.h"
#include "utils/file_dialogs.h"
#include "utils/theme.h"
#include "utils/widgets.h"

using namespace catalog_ui;

namespace {

const QString kImageSearch = QStringLiteral("\ue43f");
const QString kAddPhoto = QStringLiteral("\ue439");

// A dialog with one text field; `done` gets the trimmed text, or nothing when cancelled.
void textDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& initial,
                const QString& hint, const QString& confirm, std::function<void(std::optional<QString>)> done) {
    auto* dialog = new Dialog(parent, objectName, title);
    auto* field = new QLineEdit(initial, dialog);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint.isEmpty() ? title : hint);
    field->setMinimumWidth(320);
    dialog->content()->addWidget(field);
    // done is held in a shared pointer so both button callbacks share one function. Cancel passes
    // nothing; confirm passes the trimmed text, which may be empty, so callers check for that.
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    dialog->addButton(QStringLiteral("Abbrechen"), Button::Style::Text, theme::kPrimary, [shared] { (*shared)(std::nullopt); });
    Button* ok = dialog->addButton(confirm, Button::Style::Filled, theme::kPrimary,
                                   [shared, field] { (*shared)(field->text().trimmed()); });
    // Pressing Return in the field acts like the confirm button.
    QObject::connect(field, &QLineEdit::returnPressed, ok, &QPushButton::click);
    dialog->open();
    field->setFocus();
}

QLabel* greyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #757575;"));
    return label;
}

// A picture cropped into a square, or the placeholder when it cannot be read.
QWidget* thumbnail(const QString& path, int size, QWidget* parent) {
    // When imageFromPath gives no widget, the placeholder takes its place at the same fixed size.
    QWidget* picture = imageFromPath(path, true, size, size, parent);
    if (!picture)
        picture = _imagePlaceholder(size, size, parent);
    picture->setFixedSize(size, size);
    return picture;
}

} // namespace

// A null catalog or one without images is ignored. The success bar goes on widget 0, the root
// screen, because popToRoot has just closed the screen the user was on.
void loadDalliKlickIntoGame(KlingoraApp& app, const DalliKlickCatalogPtr& catalog) {
    if (!catalog || catalog->images.isEmpty())
        return;
    app.game().loadDalliKlickCatalog(catalog);
    app.navigator().popToRoot();
    MessageBar::success(app.navigator().widget(0), app.clock(),
                        QStringLiteral("\"") + catalog->name + QStringLiteral("\" geladen — Spiel starten!"), 3000);
}

// ---- DalliKlickCatalogScreen ------------------------------------------------------------------------

DalliKlickCatalogScreen::DalliKlickCatalogScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("dalliKlickCatalogScreen"));
    frame.bar->setTitle(QStringLiteral("Bilderquiz — Dalli Klick"));
    // The library button is added only when the navigator knows that route.
    if (_app.navigator().hasRoute(QStringLiteral("/dalli-library"))) {
        auto* library = new Button(QStringLiteral("Online-Bibliothek"), theme::icon::book, Button::Style::Text, Qt::white, frame.bar);
        library->setObjectName(QStringLiteral("openLibrary"));
        connect(library, &QPushButton::clicked, this, [this] { _app.navigator().pushNamed(QStringLiteral("/dalli-library")); });
        frame.bar->addAction(library);
    }

    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 12, 16, 4);
    _search = new QLineEdit(searchRow);
    _search->setObjectName(QStringLiteral("searchField"));
    _search->setPlaceholderText(QStringLiteral("Katalog suchen..."));
    _search->setAccessibleName(QStringLiteral("Katalog suchen"));
    _search->setClearButtonEnabled(true);
    searchLayout->addWidget(new IconLabel(theme::icon::search, 20, theme::kGrey, searchRow));
    searchLayout->addWidget(_search, 1);
    connect(_search, &QLineEdit::textChanged, this, &DalliKlickCatalogScreen::_refresh);
    frame.column->addWidget(searchRow);

    _body = new QStackedWidget(this);
    QWidget* empty = emptyState(_body, kImageSearch, QString(), QString());
    empty->setObjectName(QStringLiteral("dalliEmptyState"));
    // The title label is taken as the second direct QLabel child of the empty state. Its text,
    // left empty here, is set by _refresh.
    const QList<QLabel*> emptyLabels = empty->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    _emptyTitle = emptyLabels.value(1);
    _emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    // The extra grey line under the title is shown only when no search text is entered.
    _emptyText = greyLabel(QString(), empty);
    _emptyText->setObjectName(QStringLiteral("emptyText"));
    empty->layout()->addWidget(_emptyText);
    empty->layout()->setAlignment(_emptyText, Qt::AlignCenter);
    _body->addWidget(empty);
    // The stack holds the empty state at index 0 and the scrolling card list at index 1; _refresh
    // switches between them.
    const auto [scroll, list] = scrollColumn(_body, QStringLiteral("dalliCatalogCards"));
    _list = list;
    _list->setContentsMargins(16, 8, 16, 90);
    _list->setSpacing(8);
    _body->addWidget(scroll);
    frame.column->addWidget(_body, 1);

    auto* fabs = new FloatingButtons(this);
    auto* import = fab(QStringLiteral("Importieren"), theme::icon::upload, Qt::white, theme::kPrimary, fabs);
    import->setObjectName(QStringLiteral("importCatalog"));
    connect(import, &QPushButton::clicked, this, &DalliKlickCatalogScreen::_importCatalogFile);
    auto* create = fab(QStringLiteral("Neuer Katalog"), theme::icon::add, theme::kPrimary, Qt::white, fabs);
    create->setObjectName(QStringLiteral("newCatalog"));
    connect(create, &QPushButton::clicked, this, &DalliKlickCatalogScreen::createCatalog);
    fabs->add(import);
    fabs->add(create);

    // Every change in the service rebuilds the whole list, keeping the current search text.
    connect(&_app.dalliKlick(), &DalliKlickService::changed, this, &DalliKlickCatalogScreen::_refresh);
    _refresh();
}

void DalliKlickCatalogScreen::_refresh() {
    // Old cards are deleted later because a rebuild can be triggered from within one of their own
    // handlers, such as a delete confirmed from a card.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Matching is a case-insensitive substring test. For example, "tiere" matches "Haustiere"; an
    // empty field shows every catalog.
    const QString needle = _search->text().toLower();
    int shown = 0;
    for (const DalliKlickCatalogPtr& c : std::as_const(_app.dalliKlick().catalogs)) {
        if (!needle.isEmpty() && !c->name.toLower().contains(needle))
            continue;
        _list->addWidget(_card(c, _list->parentWidget()));
        ++shown;
    }
    _list->addStretch(1);
    // Index 0 shows whenever no card is listed. The title says "Keine Ergebnisse" if a search is
    // typed and "Noch keine Bildkataloge" otherwise.
    const bool searching = !_search->text().isEmpty();
    _emptyTitle->setText(searching ? QStringLiteral("Keine Ergebnisse") : QStringLiteral("Noch keine Bildkataloge"));
    _emptyText->setText(QStringLiteral("Erstelle einen Katalog mit Bildern zum Erraten"));
    _emptyText->setVisible(!searching);
    _body->setCurrentIndex(shown == 0 ? 0 : 1);
}

QWidget* DalliKlickCatalogScreen::_card(const DalliKlickCatalogPtr& c, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("dalliCatalogCard"));
    card->setClickable(true);
    card->setMinimumHeight(68);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(12);
    // The play button appears only for catalogs with at least one image, matching the check in
    // loadDalliKlickIntoGame.
    const int n = int(c->images.size());
    row->addWidget(numberBadge(n, card));
    auto* texts = new QVBoxLayout;
    auto* name = new ElidedLabel(card);
    name->setObjectName(QStringLiteral("catalogName"));
    name->setFullText(c->name);
    name->setFont(theme::font(12.5, QFont::Bold));
    texts->addWidget(name);
    texts->addWidget(greyLabel(QString::number(n) + QStringLiteral(" Bilder"), card));
    row->addLayout(texts, 1);
    // Delete and open work from the catalog's id captured by value, so the editor and the service
    // look the catalog up again when they run.
    const QString id = c->id;
    if (n > 0) {
        auto* play = new IconButton(theme::icon::play, 26, theme::kAccent, QStringLiteral("Ins Spiel laden"), card);
        play->setObjectName(QStringLiteral("playCatalog"));
        connect(play, &QPushButton::clicked, this, [this, c] { loadDalliKlickIntoGame(_app, c); });
        row->addWidget(play);
    }
    auto* remove = new IconButton(theme::icon::trash, 22, theme::kFailure, QStringLiteral("Löschen"), card);
    remove->setObjectName(QStringLiteral("deleteCatalog"));
    const QString catalogName = c->name;
    connect(remove, &QPushButton::clicked, this, [this, id, catalogName] {
        // The confirmation can finish after this screen is gone, so the delete runs only while the
        // QPointer still holds it.
        QPointer<DalliKlickCatalogScreen> self(this);
        confirmDialog(this, QStringLiteral("deleteDalliCatalogDialog"), QStringLiteral("Katalog löschen?"),
                      QStringLiteral("\"") + catalogName + QStringLiteral("\" wirklich löschen?"), QStringLiteral("Abbrechen"),
                      QStringLiteral("Löschen"), [self, id] {
                          if (self)
                              self->_app.dalliKlick().deleteCatalog(id);
                      });
    });
    row->addWidget(remove);
    row->addWidget(new IconLabel(theme::icon::chevronRight, 22, theme::kGrey, card));
    // A click anywhere else on the card opens the editor for this catalog's id.
    connect(card, &Card::clicked, this, [this, id] { _app.navigator().push(new DalliKlickEditorScreen(_app, id)); });
    return card;
}

void DalliKlickCatalogScreen::createCatalog() {
    // A cancelled dialog or an empty name creates nothing. The new catalog gets an id from the
    // service and the current time as its creation time.
    QPointer<DalliKlickCatalogScreen> self(this);
    textDialog(this, QStringLiteral("newDalliCatalogDialog"), QStringLiteral("Neuer Bildkatalog"), QString(),
               QStringLiteral("Katalog-Name"), QStringLiteral("Erstellen"), [self](std::optional<QString> name) {
                   if (!self || !name || name->isEmpty())
                       return;
                   KlingoraApp& app = self->_app;
                   auto catalog = std::make_shared<DalliKlickCatalog>(app.dalliKlick().newId(), *name, app.clock().now());
                   app.dalliKlick().addCatalog(catalog);
                   // The editor is opened only if this screen is still shown, so a screen hidden
                   // meanwhile does not push on top of another one.
                   if (self && self->isVisible())
                       app.navigator().push(new DalliKlickEditorScreen(app, catalog->id));
               });
}

void DalliKlickCatalogScreen::_importCatalogFile() {
    // The file dialog yields nothing when cancelled, and then nothing is imported.
    const std::optional<QString> path =
        _app.files().openFile(this, QStringLiteral("Bilderquiz importieren"), {QStringLiteral("json")});
    if (!path)
        return;
    // The coroutine gets its values as parameters rather than captures, because parameters are
    // copied into the coroutine frame. The lambda object itself is gone once this function
    // returns.
    [](QPointer<DalliKlickCatalogScreen> self, QPointer<KlingoraApp> app, QString path) -> QCoro::Task<> {
        // Time, folder and id are read before the await and passed by value into work, which uses
        // no app object itself.
        const QDateTime now = app->clock().now();
        const QString documents = app->config().documentsDir;
        dalli_klick_exchange::ImportOptions options;
        options.id = app->dalliKlick().newId();
        // The slot is shared between work, which fills it, and the code after the await, which
        // reads it.
        auto catalog = std::make_shared<DalliKlickCatalogPtr>();
        // Named before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
        const std::function<void(media::ImportProgress&)> work = [catalog, path, documents, now, options](media::ImportProgress& progress) {
                                                       *catalog = dalli_klick_exchange::importAsCatalog(
                                                           media::readFile(path), documents, now, options, &progress);
                                                   };
        const QString title = QStringLiteral("Bilder werden importiert");
        const bool imported = co_await importOnScreen(self, app, title, work);
        // When importOnScreen reports false, no catalog is added and no message is shown.
        if (!imported)
            co_return;
        app->dalliKlick().addCatalog(*catalog);
        // The success message is built from the imported catalog itself.
        MessageBar::success(self, app->clock(), dalli_klick_exchange::importedCatalogMessage(**catalog));
    }(this, &_app, *path);
}

// ---- DalliKlickEditorScreen -----------------------------------------------------------------------------

DalliKlickEditorScreen::DalliKlickEditorScreen(KlingoraApp& app, QString catalogId, QWidget* parent)
    : QWidget(parent), _app(app), _id(std::move(catalogId)) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("dalliKlickEditorScreen"));
    const EditableTitle editable = editableTitle(frame.bar);
    _title = editable.label;
    connect(editable.button, &QPushButton::clicked, this, &DalliKlickEditorScreen::_rename);
    auto* import = new IconButton(theme::icon::upload, 22, Qt::white, QStringLiteral("Importieren"), frame.bar);
    import->setObjectName(QStringLiteral("importJson"));
    connect(import, &QPushButton::clicked, this, &DalliKlickEditorScreen::_importJson);
    auto* exportButton = new IconButton(theme::icon::download, 22, Qt::white, QStringLiteral("Exportieren"), frame.bar);
    exportButton->setObjectName(QStringLiteral("exportJson"));
    connect(exportButton, &QPushButton::clicked, this, &DalliKlickEditorScreen::_exportJson);
    // _refresh shows the play button only while the catalog has images.
    _playButton = new IconButton(theme::icon::play, 26, theme::kAccent, QStringLiteral("Ins Spiel laden"), frame.bar);
    _playButton->setObjectName(QStringLiteral("playCatalog"));
    connect(_playButton, &QPushButton::clicked, this, [this] { loadDalliKlickIntoGame(_app, catalog()); });
    frame.bar->addAction(import);
    frame.bar->addAction(exportButton);
    frame.bar->addAction(_playButton);

    // Index 0 is the empty state and index 1 the image list; _refresh picks one from the image
    // count.
    _body = new QStackedWidget(this);
    _body->addWidget(emptyState(_body, kAddPhoto, QStringLiteral("Noch keine Bilder"),
                                QStringLiteral("Tippe auf \"Bild hinzufügen\"")));
    _body->widget(0)->setObjectName(QStringLiteral("imagesEmptyState"));
    // A drop in the list calls moveImage with the old and new positions. _rebuilding is true while
    // _refresh clears and refills the list.
    _images = reorderableList(_body, QStringLiteral("imageList"), _rebuilding,
                              [this](int from, int to) { moveImage(from, to); });
    _body->addWidget(_images);
    frame.column->addWidget(_body, 1);

    auto* fabs = new FloatingButtons(this);
    auto* add = fab(QStringLiteral("Bild hinzufügen"), kAddPhoto, theme::kPrimary, Qt::white, fabs);
    add->setObjectName(QStringLiteral("addImage"));
    connect(add, &QPushButton::clicked, this, &DalliKlickEditorScreen::addImage);
    fabs->add(add);

    connect(&_app.dalliKlick(), &DalliKlickService::changed, this, &DalliKlickEditorScreen::_refresh);
    _refresh();
}

// A linear search by id, giving null once the catalog is no longer in the service.
DalliKlickCatalogPtr DalliKlickEditorScreen::catalog() const {
    for (const DalliKlickCatalogPtr& c : std::as_const(_app.dalliKlick().catalogs)) {
        if (c->id == _id)
            return c;
    }
    return nullptr;
}

// Every edit changes the catalog object in place and then passes it here to be stored.
void DalliKlickEditorScreen::_save(const DalliKlickCatalogPtr& c) { _app.dalliKlick().updateCatalog(c); }

void DalliKlickEditorScreen::_refresh() {
    const DalliKlickCatalogPtr c = catalog();
    // If the catalog has gone, the screen shows an empty title, hides play and switches to the
    // empty state.
    if (!c) {
        _title->setFullText(QString());
        _playButton->hide();
        _body->setCurrentIndex(0);
        return;
    }
    _title->setFullText(c->name);
    _playButton->setVisible(!c->images.isEmpty());
    _body->setCurrentIndex(c->images.isEmpty() ? 0 : 1);
    _rebuilding = true;
    _images->clear();
    for (int i = 0; i < c->images.size(); ++i) {
        const DalliKlickImage& image = c->images[i];
        // The item carries the image's id in its user data.
        auto* item = new QListWidgetItem(_images);
        item->setData(Qt::UserRole, image.id);
        auto* card = new Card(_images->viewport());
        card->setObjectName(QStringLiteral("imageRow"));
        // The card's graphics effect is removed, and a thin grey border marks the row instead.
        card->setGraphicsEffect(nullptr);
        card->setBorder(QColor(0xFFE0E0E0), 1);
        card->setClickable(true);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(10, 8, 8, 8);
        row->setSpacing(12);
        row->addWidget(thumbnail(image.imagePath, 56, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* answer = new ElidedLabel(card);
        answer->setObjectName(QStringLiteral("imageAnswer"));
        answer->setFullText(image.answer);
        answer->setFont(theme::font(12, QFont::DemiBold));
        texts->addWidget(answer);
        if (image.hint) {
            auto* hint = new ElidedLabel(card);
            hint->setObjectName(QStringLiteral("imageHint"));
            hint->setFullText(QStringLiteral("💡 ") + *image.hint);
            hint->setStyleSheet(QStringLiteral("color: #757575;"));
            texts->addWidget(hint);
        }
        row->addLayout(texts, 1);
        auto* remove = new IconButton(theme::icon::trash, 20, theme::kFailure, QStringLiteral("Bild löschen"), card);
        remove->setObjectName(QStringLiteral("deleteImage"));
        // Deletion goes by the row index captured at build time. An index no longer inside the
        // current list is ignored.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            const DalliKlickCatalogPtr c = catalog();
            if (!c || i >= c->images.size())
                return;
            c->images.removeAt(i);
            _save(c);
        });
        row->addWidget(remove);
        // Clicking the row opens the edit dialog for the image at this index.
        connect(card, &Card::clicked, this, [this, i] { _editImage(i); });
        item->setSizeHint(QSize(0, 76));
        _images->setItemWidget(item, card);
    }
    _rebuilding = false;
}

void DalliKlickEditorScreen::moveImage(int from, int to) {
    const DalliKlickCatalogPtr c = catalog();
    if (!c || from < 0 || from >= c->images.size())
        return;
    // The drop position counts the dragged row, which is taken out first. For A,B,C,D, from 0 to 3
    // gives target 2 and B,C,A,D; from 3 to 0 gives target 0 and D,A,B,C. The clamp keeps the
    // target within 0 to size-1.
    const int target = std::clamp(from < to ? to - 1 : to, 0, int(c->images.size()) - 1);
    const DalliKlickImage image = c->images.takeAt(from);
    c->images.insert(target, image);
    _save(c);
}

void DalliKlickEditorScreen::_rename() {
    const DalliKlickCatalogPtr c = catalog();
    if (!c)
        return;
    QPointer<DalliKlickEditorScreen> self(this);
    textDialog(this, QStringLiteral("renameDalliDialog"), QStringLiteral("Katalog umbenennen"), c->name, QString(),
               QStringLiteral("Speichern"), [self](std::optional<QString> name) {
                   if (!self || !name || name->isEmpty())
                       return;
                   if (const DalliKlickCatalogPtr c = self->catalog()) {
                       c->name = *name;
                       self->_save(c);
                   }
               });
}

void DalliKlickEditorScreen::addImage() {
    const std::optional<QString> path =
        _app.files().openFile(this, QStringLiteral("Bild hinzufügen"), FileDialogs::imageExtensions());
    // The catalog is looked up after the file dialog returns. Nothing happens if it was deleted or
    // this screen is no longer visible.
    const DalliKlickCatalogPtr c = catalog();
    if (!path || !c || !isVisible())
        return;
    // Ids are made from the time; one already in the catalog moves on a millisecond, so that
    // each row keeps an id of its own.
    qint64 ms = _app.clock().now().toMSecsSinceEpoch();
    // For example, if the time is 1000 and images "1000" and "1001" exist, the new image gets id
    // "1002".
    auto taken = [&c](qint64 candidate) {
        return std::any_of(c->images.cbegin(), c->images.cend(),
                           [candidate](const DalliKlickImage& i) { return i.id == QString::number(candidate); });
    };
    while (taken(ms))
        ++ms;
    // The new image is not stored yet. It is added only when the dialog is confirmed with an
    // answer.
    _editImage(-1, DalliKlickImage(QString::number(ms), *path, QString()));
}

// With a fresh image the index is unused and the image is appended. Without one, the index must
// name an existing image.
void DalliKlickEditorScreen::_editImage(int index, std::optional<DalliKlickImage> fresh) {
    const DalliKlickCatalogPtr c = catalog();
    const bool isNew = fresh.has_value();
    if (!c || (!isNew && (index < 0 || index >= c->images.size())))
        return;
    // The dialog works on a copy, so cancelling leaves the catalog untouched.
    const DalliKlickImage image = isNew ? *fresh : c->images[index];
    auto* dialog = new Dialog(this, QStringLiteral("imageDialog"),
                              isNew ? QStringLiteral("Bild hinzufügen") : QStringLiteral("Bild bearbeiten"));
    QWidget* preview = imageFromPath(image.imagePath, false, 120, 0, dialog);
    // An unreadable picture shows a 160 × 120 placeholder in the preview.
    if (!preview)
        preview = _imagePlaceholder(160, 120, dialog);
    dialog->content()->addWidget(preview, 0, Qt::AlignCenter);
    auto field = [dialog](const QString& label, const QString& text, const QString& name) {
        auto* caption = new QLabel(label, dialog);
        caption->setStyleSheet(QStringLiteral("color: #616161;"));
        auto* edit = new QLineEdit(text, dialog);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        edit->setMinimumWidth(340);
        dialog->content()->addWidget(caption);
        dialog->content()->addWidget(edit);
        return edit;
    };
    QLineEdit* answer = field(QStringLiteral("Antwort (was ist zu erraten?)"), image.answer, QStringLiteral("answerField"));
    QLineEdit* hint = field(QStringLiteral("Tipp (optional)"), image.hint.value_or(QString()), QStringLiteral("hintField"));
    QPointer<DalliKlickEditorScreen> self(this);
    const QString id = c->id;
    // Cancel does nothing, so a fresh image is simply dropped.
    dialog->addButton(QStringLiteral("Abbrechen"), Button::Style::Text, theme::kPrimary, [] {});
    dialog->addButton(isNew ? QStringLiteral("Hinzufügen") : QStringLiteral("Speichern"), Button::Style::Filled, theme::kPrimary,
                      [self, answer, hint, image, index, isNew] {
                          const QString a = answer->text().trimmed();
                          const QString h = hint->text().trimmed();
                          // An empty answer saves nothing.
                          if (!self || a.isEmpty())
                              return;
                          const DalliKlickCatalogPtr c = self->catalog();
                          if (!c)
                              return;
                          DalliKlickImage changed = image;
                          changed.answer = a;
                          // An empty hint is stored as no hint, so the list row shows no hint
                          // line.
                          changed.hint = h.isEmpty() ? std::nullopt : std::optional<QString>(h);
                          if (isNew) {
                              c->images.append(changed);
                          } else if (index < c->images.size()) {
                              c->images[index] = changed;
                          }
                          self->_save(c);
                      });
    dialog->open();
    answer->setFocus();
}

void DalliKlickEditorScreen::_importJson() {
    if (!catalog())
        return;
    const std::optional<QString> path =
        _app.files().openFile(this, QStringLiteral("Bilderquiz importieren"), {QStringLiteral("json")});
    // The catalog is checked both before and after the file dialog, since it can be deleted while
    // the dialog is open.
    const DalliKlickCatalogPtr c = catalog();
    if (!path || !c)
        return;
    [](QPointer<DalliKlickEditorScreen> self, QPointer<KlingoraApp> app, QString path) -> QCoro::Task<> {
        const QDateTime now = app->clock().now();
        const QString documents = app->config().documentsDir;
        // The shared list is filled by work and read after the await.
        auto images = std::make_shared<QList<DalliKlickImage>>();
        // Named before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
        const std::function<void(media::ImportProgress&)> work = [images, path, documents, now](media::ImportProgress& progress) {
                                                       *images = dalli_klick_exchange::importImages(media::readFile(path),
                                                                                                    documents, now, &progress);
                                                   };
        const QString title = QStringLiteral("Bilder werden importiert");
        const bool imported = co_await importOnScreen(self, app, title, work);
        if (!imported)
            co_return;
        // After the await the catalog is looked up again. Imported images are appended after the
        // existing ones.
        const DalliKlickCatalogPtr c = self->catalog();
        if (!c)
            co_return;
        c->images.append(*images);
        self->_save(c);
        MessageBar::success(self, app->clock(), dalli_klick_exchange::importedImagesMessage(int(images->size())));
    }(this, &_app, *path);
}

void DalliKlickEditorScreen::_exportJson() {
    const DalliKlickCatalogPtr c = catalog();
    if (!c)
        return;
    try {
        // The document and the file name are made before the save dialog opens. An error there, or
        // in writing, reaches the catch and is shown as a failure bar.
        const QByteArray bytes = dalli_klick_exchange::exportDocument(*c);
        const QString suggested = dalli_klick_exchange::fileName(c->name);
        const std::optional<QString> path = _app.files().saveFile(this, QStringLiteral("Bilderquiz exportieren"), suggested);
        if (!path)
            return;
        writeFile(*path, bytes);
        // The message names the suggested file name, not the path the user chose.
        MessageBar::success(this, _app.clock(), QStringLiteral("Exportiert: ") + suggested);
    } catch (const std::exception& e) {
        MessageBar::failure(this, _app.clock(), QStringLiteral("Fehler: ") + QString::fromUtf8(e.what()));
    }
}
