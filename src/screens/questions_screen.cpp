/*
 * Builds the two question catalog screens: an overview that lists, searches, creates, imports,
 * deletes and loads catalogs, and a detail screen that renames, imports, exports and plays one
 * catalog and edits, deletes and reorders its questions. Neither screen keeps its own copy of the
 * data. Each connects CatalogService::changed to its _refresh, which tears down and rebuilds every
 * row from the service's catalogs. Edits change a catalog through the shared pointer the service
 * holds and then hand it to addCatalog, updateCatalog or deleteCatalog. The detail screen stores
 * only a catalog id and looks the catalog up again for each action, so a catalog deleted meanwhile
 * ends in a no-op or an error message. Dialog callbacks and import coroutines hold the screen
 * through QPointer and check it before touching it.
 */
#include "screens/questions_screen.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "platform/clock.h"
#include "providers/game_provider.h"
#include "screens/import_progress.h"
#include "screens/page_frame.h"
#include "screens/question_editor.h"
#include "services/catalog_service.h"
#include "services/question_exchange.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

// Tint of the trash icons on both catalog rows and question rows.
const QColor kRed(0xFFF44336);
const QColor kOrange(0xFFFF9800);

} // namespace

namespace catalog_ui {
// The fixed 36×36 size and an 18px radius, half the width, make the label a circle. The inline
// stylesheet sets the colours whatever the surrounding theme is.
QLabel* numberBadge(int number, QWidget* parent) {
    auto* badge = new QLabel(QString::number(number), parent);
    badge->setObjectName(QStringLiteral("numberBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(36, 36);
    badge->setFont(theme::font(11, QFont::Bold));
    badge->setStyleSheet(QStringLiteral("background: #2B3A8A; color: white; border-radius: 18px;"));
    return badge;
}

// The text line is added only when text is non-empty, so the detail screen passes an empty QString
// to get a heading-only state. The layout is a QVBoxLayout, which callers may cast to append more
// rows below.
QWidget* emptyState(QWidget* parent, const QString& glyph, const QString& title, const QString& text) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(10);
    column->addWidget(new IconLabel(glyph, 64, theme::kLightGrey, box), 0, Qt::AlignCenter);
    auto* heading = new QLabel(title, box);
    heading->setFont(theme::font(15, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    column->addWidget(heading, 0, Qt::AlignCenter);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, box);
        label->setStyleSheet(QStringLiteral("color: #757575;"));
        column->addWidget(label, 0, Qt::AlignCenter);
    }
    return box;
}

// A white background selects the Outlined style tinted with foreground. Any other background
// selects Filled tinted with background, and foreground is then unused. For example, (white,
// kPrimary) gives an outlined primary button and (kPrimary, white) a filled one. The shadow is
// parented to the button, so it goes away with it.
Button* fab(const QString& text, const QString& glyph, const QColor& background, const QColor& foreground, QWidget* parent) {
    const bool light = background == QColor(Qt::white);
    auto* button = new Button(text, glyph, light ? Button::Style::Outlined : Button::Style::Filled,
                              light ? foreground : background, parent);
    button->setPadding(12, 18);
    auto* shadow = new QGraphicsDropShadowEffect(button);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    button->setGraphicsEffect(shadow);
    return button;
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed open, a short
// write or a failed commit leaves any existing file as it was. The checks short-circuit, and
// errorString describes the step that failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ContentError(QStringLiteral("Datei kann nicht geschrieben werden: ") + path + QStringLiteral(" (")
                           + file.errorString() + QStringLiteral(")"));
}

// The button holds a row with the elided label and a pencil icon and replaces the bar's plain
// title. The caller connects clicked and keeps the label to set the name later.
EditableTitle editableTitle(AppBar* bar) {
    auto* titleButton = new LayoutButton(bar);
    titleButton->setObjectName(QStringLiteral("renameCatalog"));
    titleButton->setCursor(Qt::PointingHandCursor);
    titleButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    auto* titleRow = new QHBoxLayout(titleButton);
    titleRow->setContentsMargins(4, 0, 4, 0);
    auto* title = new ElidedLabel(titleButton);
    title->setObjectName(QStringLiteral("catalogTitle"));
    title->setFont(theme::font(15, QFont::Medium));
    title->setStyleSheet(QStringLiteral("color: white;"));
    titleRow->addWidget(title);
    titleRow->addWidget(new IconLabel(theme::icon::edit, 16, theme::withAlpha(Qt::white, 0.8), titleButton));
    bar->setTitleWidget(titleButton);
    return {titleButton, title};
}

// quiet is captured by reference, so the bool must outlive the list. The detail screen passes its
// own member, which is destroyed together with the list's owner. InternalMove lets Qt move the row
// itself; moved then receives the old row and the destination row as Qt reports them, before the
// removal is taken into account.
QListWidget* reorderableList(QWidget* parent, const QString& objectName, const bool& quiet,
                             std::function<void(int, int)> moved) {
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSpacing(4);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; padding: 8px 12px 90px 12px; }"
                                       "QListWidget::item { background: transparent; }"
                                       "QListWidget::item:selected { background: transparent; }"));
    // The list is the context object, so the connection ends when the list is destroyed.
    QObject::connect(list->model(), &QAbstractItemModel::rowsMoved, list,
                     [&quiet, moved = std::move(moved)](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                         if (!quiet)
                             moved(start, row);
                     });
    return list;
}

} // namespace catalog_ui

using namespace catalog_ui;

// ---- shared pieces ----------------------------------------------------------------------------------

void showNameDialog(QWidget* parent, const QString& initial, std::function<void(std::optional<QString>)> done) {
    // Cancel reports nullopt and OK reports the field's text untrimmed, so callers must trim and
    // reject blank names themselves.
    auto* dialog = new Dialog(parent, QStringLiteral("nameDialog"), QStringLiteral("Katalog-Name"));
    auto* field = new QLineEdit(initial, dialog);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(QStringLiteral("z.B. Geografie, Geschichte..."));
    field->setMinimumWidth(320);
    dialog->content()->addWidget(field);
    // Held in a shared_ptr so the two button lambdas call the one moved-in callback without
    // copying it.
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    dialog->addButton(QStringLiteral("Abbrechen"), Button::Style::Text, theme::kPrimary, [shared] { (*shared)(std::nullopt); });
    dialog->addButton(QStringLiteral("OK"), Button::Style::Filled, theme::kPrimary, [shared, field] { (*shared)(field->text()); });
    // Return looks for a child push button whose objectName is "OK" and clicks it when one is
    // found, so Enter runs the same path as the OK button.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] {
        if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OK")))
            ok->click();
    });
    // The function returns right after opening; the answer arrives only through done. Focus is set
    // after opening so the field takes the keyboard at once.
    dialog->open();
    field->setFocus();
}

// An empty catalog is ignored silently; the play buttons for empty catalogs are disabled anyway.
void loadCatalogIntoGame(KlingoraApp& app, const QuestionCatalog& catalog) {
    if (catalog.questions.isEmpty())
        return;
    app.game().loadQuestions(catalog.questions, catalog.name);
    // The message goes to navigator widget 0, the root, because popToRoot has just removed the
    // screen that asked for the load.
    app.navigator().popToRoot();
    MessageBar::success(app.navigator().widget(0), app.clock(),
                        QStringLiteral("\"") + catalog.name + QStringLiteral("\" geladen — ")
                            + QString::number(catalog.questions.size()) + QStringLiteral(" Fragen"),
                        2000);
}

// The widget is a child of host but stays outside host's layout. The event filter on host moves it
// back to the bottom-right corner whenever host is resized or shown.
FloatingButtons::FloatingButtons(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("floatingButtons"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    host->installEventFilter(this);
    raise();
}

void FloatingButtons::add(QPushButton* button) {
    layout()->addWidget(button);
    _place();
}

// Returns false so that host still handles its own resize and show events.
bool FloatingButtons::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        _place();
    return false;
}

// adjustSize first makes the widget fit its buttons, then it is placed 12px inside the corner. A
// host of 800×600 with a 300×60 row gives move(488, 528). raise keeps it above siblings created
// after it.
void FloatingButtons::_place() {
    adjustSize();
    move(parentWidget()->width() - width() - 12, parentWidget()->height() - height() - 12);
    raise();
}

// ---- QuestionsScreen ----------------------------------------------------------------------------------

QuestionsScreen::QuestionsScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("questionsScreen"));
    QVBoxLayout* column = frame.column;
    AppBar* bar = frame.bar;
    bar->setTitle(QStringLiteral("Fragenkataloge"));
    // The library action appears only when the navigator knows the route.
    if (_app.navigator().hasRoute(QStringLiteral("/library"))) {
        auto* library = new Button(QStringLiteral("Online-Bibliothek"), theme::icon::book, Button::Style::Text, Qt::white, bar);
        library->setObjectName(QStringLiteral("openLibrary"));
        connect(library, &QPushButton::clicked, this, [this] { _app.navigator().pushNamed(QStringLiteral("/library")); });
        bar->addAction(library);
    }

    // Page 0 is the empty state and page 1 is the searchable list; _refresh picks between them.
    _body = new QStackedWidget(this);
    auto* empty = emptyState(_body, theme::icon::quiz, QStringLiteral("Noch keine Fragenkataloge"),
                             QStringLiteral("Erstelle einen Katalog oder importiere eine JSON-Datei"));
    empty->setObjectName(QStringLiteral("catalogsEmptyState"));
    auto* emptyButtons = new QHBoxLayout;
    auto* create = new Button(QStringLiteral("Neuer Katalog"), theme::icon::add, Button::Style::Filled, theme::kPrimary, empty);
    create->setObjectName(QStringLiteral("emptyNewCatalog"));
    connect(create, &QPushButton::clicked, this, &QuestionsScreen::createCatalog);
    auto* import = new Button(QStringLiteral("JSON importieren"), theme::icon::upload, Button::Style::Outlined, theme::kPrimary, empty);
    import->setObjectName(QStringLiteral("emptyImport"));
    connect(import, &QPushButton::clicked, this, &QuestionsScreen::importAsCatalog);
    create->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    import->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    emptyButtons->addStretch();
    emptyButtons->addWidget(create);
    emptyButtons->addWidget(import);
    emptyButtons->addStretch();
    // emptyState builds a QVBoxLayout, so the cast never yields null here.
    qobject_cast<QVBoxLayout*>(empty->layout())->addSpacing(8);
    qobject_cast<QVBoxLayout*>(empty->layout())->addLayout(emptyButtons);
    _body->addWidget(empty);

    auto* listPage = new QWidget(_body);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(16, 12, 16, 0);
    auto* searchRow = new QWidget(listPage);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    _search = new QLineEdit(searchRow);
    _search->setObjectName(QStringLiteral("searchField"));
    _search->setPlaceholderText(QStringLiteral("Katalog suchen..."));
    _search->setClearButtonEnabled(true);
    searchLayout->addWidget(new IconLabel(theme::icon::search, 20, theme::kGrey, searchRow));
    searchLayout->addWidget(_search, 1);
    // Each keystroke rebuilds the whole card list with the new filter.
    connect(_search, &QLineEdit::textChanged, this, &QuestionsScreen::_refresh);
    listColumn->addWidget(searchRow);
    // Page 0 holds the scrolling cards and page 1 the "no matches" label.
    _results = new QStackedWidget(listPage);
    auto* scroll = new QScrollArea(_results);
    scroll->setWidgetResizable(true);
    auto* cards = new QWidget(scroll);
    _list = new QVBoxLayout(cards);
    // The 90px bottom margin lets the last card scroll clear of the floating buttons.
    _list->setContentsMargins(2, 8, 2, 90);
    _list->setSpacing(8);
    scroll->setWidget(cards);
    _results->addWidget(scroll);
    auto* none = new QLabel(QStringLiteral("Keine Kataloge gefunden"), _results);
    none->setObjectName(QStringLiteral("noMatches"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    _results->addWidget(none);
    listColumn->addWidget(_results, 1);
    _body->addWidget(listPage);
    column->addWidget(_body, 1);

    // Buttons are added in the order AI, import, new, so "Neuer Katalog" sits rightmost at the
    // corner.
    auto* fabs = new FloatingButtons(this);
    if (_app.navigator().hasRoute(QStringLiteral("/ai"))) {
        auto* aiFab = fab(QStringLiteral("KI-Assistent"), QStringLiteral("\ue65f"), theme::kAccent, Qt::white, fabs);
        aiFab->setObjectName(QStringLiteral("aiAssistant"));
        connect(aiFab, &QPushButton::clicked, this, [this] { _app.navigator().pushNamed(QStringLiteral("/ai")); });
        fabs->add(aiFab);
    }
    auto* importFab = fab(QStringLiteral("Importieren"), theme::icon::upload, Qt::white, theme::kPrimary, fabs);
    importFab->setObjectName(QStringLiteral("importCatalog"));
    connect(importFab, &QPushButton::clicked, this, &QuestionsScreen::importAsCatalog);
    auto* newFab = fab(QStringLiteral("Neuer Katalog"), theme::icon::add, theme::kPrimary, Qt::white, fabs);
    newFab->setObjectName(QStringLiteral("newCatalog"));
    connect(newFab, &QPushButton::clicked, this, &QuestionsScreen::createCatalog);
    fabs->add(importFab);
    fabs->add(newFab);

    // Any change in the store, including ones made on other screens, rebuilds this list.
    connect(&_app.catalogs(), &CatalogService::changed, this, &QuestionsScreen::_refresh);
    _refresh();
}

QString QuestionsScreen::searchText() const { return _search->text(); }

void QuestionsScreen::_refresh() {
    CatalogService& store = _app.catalogs();
    // The page depends on the total number of catalogs, not on matches. A search that matches
    // nothing stays on the list page and shows the noMatches label instead.
    _body->setCurrentIndex(store.catalogs.isEmpty() ? 0 : 1);
    // Every item is taken out, including the stretch added by the previous pass. Widgets go
    // through deleteLater rather than delete, since a rebuild can start while a card's own button
    // is still handling its click.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Both sides are lowercased for a case-insensitive substring match; an empty needle keeps
    // every catalog.
    const QString needle = _search->text().toLower();
    int shown = 0;
    for (const QuestionCatalogPtr& catalog : std::as_const(store.catalogs)) {
        if (!needle.isEmpty() && !catalog->name.toLower().contains(needle))
            continue;
        ++shown;
        auto* card = new Card(_list->parentWidget());
        card->setObjectName(QStringLiteral("catalogCard"));
        card->setMinimumHeight(68);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 8, 10, 8);
        row->setSpacing(12);
        // n is the catalog's question count. It feeds both the badge and the singular or plural
        // label: 0 gives "Noch keine Fragen", 1 gives "1 Frage" and 7 gives "7 Fragen".
        const int n = static_cast<int>(catalog->questions.size());
        row->addWidget(numberBadge(n, card));
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(catalog->name, card);
        name->setObjectName(QStringLiteral("catalogName"));
        name->setFont(theme::font(12.5, QFont::Bold));
        auto* count = new QLabel(n == 0 ? QStringLiteral("Noch keine Fragen")
                                        : QString::number(n) + (n == 1 ? QStringLiteral(" Frage") : QStringLiteral(" Fragen")),
                                 card);
        count->setObjectName(QStringLiteral("catalogCount"));
        count->setStyleSheet(QStringLiteral("color: #757575;"));
        texts->addWidget(name);
        texts->addWidget(count);
        row->addLayout(texts, 1);
        auto* play = new IconButton(theme::icon::play, 26, theme::kAccent, QStringLiteral("In Spiel laden"), card);
        play->setObjectName(QStringLiteral("playCatalog"));
        // An empty catalog cannot be played; the glyph is also greyed so the row shows it.
        play->setEnabled(n > 0);
        if (n == 0)
            play->setGlyph(theme::icon::play, theme::kLightGrey);
        // The card click keeps only the id, so the detail screen looks the catalog up itself. Play
        // and delete capture the shared pointer instead.
        const QString id = catalog->id;
        connect(play, &QPushButton::clicked, this, [this, catalog] { loadCatalogIntoGame(_app, *catalog); });
        auto* remove = new IconButton(theme::icon::trash, 22, kRed, QString(), card);
        remove->setObjectName(QStringLiteral("deleteCatalog"));
        // The confirmation callback captures the store and the id but not this, so it does not
        // touch the screen after the rebuild that deleteCatalog may start.
        connect(remove, &QPushButton::clicked, this, [this, catalog] {
            CatalogService* store = &_app.catalogs();
            const QString id = catalog->id;
            confirmDialog(this, QStringLiteral("confirmDeleteCatalog"), QStringLiteral("\"") + catalog->name + QStringLiteral("\" löschen?"),
                          QStringLiteral("Alle Fragen werden gelöscht."), QStringLiteral("Abbrechen"), QStringLiteral("Löschen"),
                          [store, id] { store->deleteCatalog(id); });
        });
        row->addWidget(play);
        row->addWidget(remove);
        row->addWidget(new IconLabel(theme::icon::chevronRight, 22, theme::kLightGrey, card));
        card->setClickable(true);
        // The detail screen is created by id and pushed on the navigator.
        connect(card, &Card::clicked, this, [this, id] { _app.navigator().push(new CatalogDetailScreen(_app, id)); });
        _list->addWidget(card);
    }
    // The trailing stretch keeps the cards packed at the top when they do not fill the scroll
    // area.
    _list->addStretch();
    _results->setCurrentIndex(shown == 0 ? 1 : 0);
}

void QuestionsScreen::createCatalog() {
    // The name dialog answers later, so the callback checks through QPointer whether the screen
    // still exists.
    QPointer<QuestionsScreen> self(this);
    showNameDialog(this, QString(), [self](std::optional<QString> text) {
        // Cancel, an empty name or a whitespace-only name does nothing; otherwise the trimmed name
        // is used.
        if (!self || !text || text->trimmed().isEmpty())
            return;
        KlingoraApp& app = self->_app;
        auto catalog = std::make_shared<QuestionCatalog>(idFromTime(app.clock().now()), text->trimmed(), app.clock().now());
        // The lambda is invoked at once as a coroutine. Its state comes in as parameters because
        // parameters are copied into the coroutine frame, while captures would die with the
        // temporary lambda. After addCatalog completes, the detail screen is opened only if the
        // overview still exists.
        [](KlingoraApp* app, QuestionCatalogPtr catalog, QPointer<QuestionsScreen> self) -> QCoro::Task<> {
            co_await app->catalogs().addCatalog(catalog);
            if (self)
                app->navigator().push(new CatalogDetailScreen(*app, catalog->id));
        }(&app, catalog, self);
    });
}

void QuestionsScreen::importAsCatalog() {
    // openFile yields nullopt when the user cancels the file dialog.
    const std::optional<QString> path = _app.files().openFile(this, QStringLiteral("JSON importieren"), {QStringLiteral("json")});
    if (!path)
        return;
    // As in createCatalog, all state is passed as by-value parameters so it lives in the coroutine
    // frame across the await.
    [](QPointer<QuestionsScreen> self, QPointer<KlingoraApp> app, QString path) -> QCoro::Task<> {
        // Shared between the work function and the coroutine: work fills it while importOnScreen
        // runs, and the code after the await reads it.
        auto result = std::make_shared<question_exchange::ImportResult>();
        const QString documents = app->config().documentsDir;
        // Named before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
        const std::function<void(media::ImportProgress&)> work = [result, path, documents](media::ImportProgress& progress) {
                                                       *result = question_exchange::importFile(path, documents, &progress);
                                                   };
        const QString title = QStringLiteral("Fragen werden importiert");
        // A false result from importOnScreen ends the import with nothing added.
        const bool imported = co_await importOnScreen(self, app, title, work);
        if (!imported)
            co_return;
        // If the overview is no longer showing, for example because the user navigated away during
        // the import, no name dialog is opened.
        if (!self->isVisible())
            co_return;
        // The questions are copied into a shared_ptr so the dialog callback holds them until the
        // user answers.
        auto questions = std::make_shared<QList<Question>>(result->questions);
        // The dialog suggests a name derived from the file name; the user may change it before the
        // catalog is created.
        showNameDialog(self, question_exchange::catalogNameFromFileName(QFileInfo(path).fileName()),
                       [self, questions](std::optional<QString> text) {
                           if (!self || !text || text->trimmed().isEmpty())
                               return;
                           KlingoraApp& app = self->_app;
                           const QString name = text->trimmed();
                           auto catalog = std::make_shared<QuestionCatalog>(idFromTime(app.clock().now()), name,
                                                                            app.clock().now(), *questions);
                           app.catalogs().addCatalog(catalog);
                           MessageBar::success(self, app.clock(),
                                               question_exchange::importedAsCatalogMessage(int(questions->size()), name));
                       });
    }(this, &_app, *path);
}

// ---- CatalogDetailScreen ----------------------------------------------------------------------------

CatalogDetailScreen::CatalogDetailScreen(KlingoraApp& app, QString catalogId, QWidget* parent)
    : QWidget(parent), _app(app), _id(std::move(catalogId)) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("catalogDetailScreen"));
    QVBoxLayout* column = frame.column;
    AppBar* bar = frame.bar;
    // The editable title is the rename control; its button is also among the actions hidden once
    // the catalog is gone.
    const EditableTitle editable = editableTitle(bar);
    QPushButton* titleButton = editable.button;
    _title = editable.label;
    connect(titleButton, &QPushButton::clicked, this, &CatalogDetailScreen::_rename);
    _titleButton = titleButton;
    auto* import = new IconButton(theme::icon::upload, 22, Qt::white, QStringLiteral("JSON importieren"), bar);
    import->setObjectName(QStringLiteral("importJson"));
    connect(import, &QPushButton::clicked, this, &CatalogDetailScreen::importJson);
    auto* exportButton = new IconButton(theme::icon::download, 22, Qt::white, QStringLiteral("JSON exportieren"), bar);
    exportButton->setObjectName(QStringLiteral("exportJson"));
    connect(exportButton, &QPushButton::clicked, this, &CatalogDetailScreen::exportJson);
    auto* play = new IconButton(theme::icon::play, 26, theme::kAccent, QStringLiteral("In Spiel laden"), bar);
    play->setObjectName(QStringLiteral("playCatalog"));
    connect(play, &QPushButton::clicked, this, [this] {
        if (const QuestionCatalogPtr c = catalog())
            loadCatalogIntoGame(_app, *c);
    });
    _playButton = play;
    // Every widget that acts on the catalog is listed so _refresh can hide all of them together;
    // the floating buttons are appended below.
    _catalogActions = {titleButton, import, exportButton, play};
    bar->addAction(import);
    bar->addAction(exportButton);
    bar->addAction(play);

    // Page 0 says the catalog is missing, page 1 is the empty state and page 2 is the question
    // list.
    _body = new QStackedWidget(this);
    auto* missing = new QLabel(QStringLiteral("Katalog nicht gefunden"), _body);
    missing->setObjectName(QStringLiteral("catalogMissing"));
    missing->setAlignment(Qt::AlignCenter);
    _body->addWidget(missing);
    auto* empty = emptyState(_body, theme::icon::quiz, QStringLiteral("Noch keine Fragen in diesem Katalog"), QString());
    empty->setObjectName(QStringLiteral("questionsEmptyState"));
    _body->addWidget(empty);
    // _rebuilding is passed by reference, so row moves that happen while _refresh clears and
    // refills the list do not reach moveQuestion.
    _questions = reorderableList(_body, QStringLiteral("questionList"), _rebuilding,
                                 [this](int from, int to) { moveQuestion(from, to); });
    _body->addWidget(_questions);
    column->addWidget(_body, 1);

    auto* fabs = new FloatingButtons(this);
    auto* add = fab(QStringLiteral("Neue Frage"), theme::icon::add, theme::kPrimary, Qt::white, fabs);
    add->setObjectName(QStringLiteral("newQuestion"));
    // nullopt opens the editor for a new question, which is appended on save.
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    fabs->add(add);
    _catalogActions << fabs;

    connect(&_app.catalogs(), &CatalogService::changed, this, &CatalogDetailScreen::_refresh);
    _refresh();
}

// Linear search by id on each call, returning nullptr once the catalog is gone. The pointer is the
// store's own object, so changes made through it are visible to the store before updateCatalog is
// called.
QuestionCatalogPtr CatalogDetailScreen::catalog() const {
    for (const QuestionCatalogPtr& c : std::as_const(_app.catalogs().catalogs)) {
        if (c->id == _id)
            return c;
    }
    return nullptr;
}

void CatalogDetailScreen::_refresh() {
    const QuestionCatalogPtr c = catalog();
    // A catalog deleted meanwhile offers nothing to do but going back.
    for (QWidget* action : std::as_const(_catalogActions))
        action->setVisible(c != nullptr);
    // With no catalog the title is blanked, page 0 is shown and play is disabled; the question
    // list keeps its old rows but is not shown.
    if (!c) {
        _title->setFullText(QString());
        _body->setCurrentIndex(0);
        _playButton->setEnabled(false);
        return;
    }
    _title->setFullText(c->name);
    _playButton->setEnabled(!c->questions.isEmpty());
    // The play glyph is dimmed when there are no questions, matching the disabled button.
    _playButton->setGlyph(theme::icon::play, c->questions.isEmpty() ? theme::withAlpha(Qt::white, 0.4) : theme::kAccent);
    _body->setCurrentIndex(c->questions.isEmpty() ? 1 : 2);

    // Set before clear() and reset after the loop, so nothing the list emits during the rebuild is
    // treated as a user's drag.
    _rebuilding = true;
    _questions->clear();
    for (int i = 0; i < c->questions.size(); ++i) {
        const Question& q = c->questions[i];
        auto* item = new QListWidgetItem(_questions);
        // Each card is set on its item as an item widget. The row's badge shows i + 1, so
        // numbering follows the current order after every reorder.
        auto* card = new Card(_questions->viewport());
        card->setObjectName(QStringLiteral("questionCard"));
        // Removes any graphics effect so the card is flat and relies only on its 1px border.
        card->setGraphicsEffect(nullptr);
        card->setBorder(QColor(0xFFE0E0E0), 1);
        card->setClickable(true);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(12);
        row->addWidget(numberBadge(i + 1, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* text = new QLabel(card);
        text->setObjectName(QStringLiteral("questionText"));
        text->setWordWrap(true);
        text->setFont(theme::font(11.5, QFont::DemiBold));
        text->setText(q.questionText);
        // Capped at two lines plus 2px; longer question text is cut off in the row.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(text);
        auto* meta = new QHBoxLayout;
        meta->setSpacing(6);
        const int answers = static_cast<int>(q.answers.size());
        // The number of answers marked correct drives the subtitle colour and the MC badge.
        const int correct = static_cast<int>(std::count_if(q.answers.begin(), q.answers.end(), [](const Answer& a) { return a.isCorrect; }));
        auto* subtitle = new QLabel(QString::number(answers) + QStringLiteral(" Antworten · ") + QString::number(correct)
                                        + QStringLiteral(" richtig"),
                                    card);
        subtitle->setObjectName(QStringLiteral("questionSubtitle"));
        // Orange flags a question with no correct answer; otherwise the subtitle is grey.
        subtitle->setStyleSheet(correct == 0 ? QStringLiteral("color: #FF9800;") : QStringLiteral("color: #9E9E9E;"));
        meta->addWidget(subtitle);
        // An "MC" badge marks questions with more than one correct answer.
        if (correct > 1) {
            auto* mc = new QLabel(QStringLiteral("MC"), card);
            mc->setObjectName(QStringLiteral("mcBadge"));
            mc->setFont(theme::font(8, QFont::Bold));
            mc->setStyleSheet(QStringLiteral("color: #F57C00; background: #FFF3E0; border-radius: 4px; padding: 1px 5px;"));
            meta->addWidget(mc);
        }
        // Small icons appear only when the optional image path, explanation or audio path is set
        // and non-blank.
        if (q.imagePath && !q.imagePath->isEmpty())
            meta->addWidget(new IconLabel(theme::icon::image, 14, theme::kGrey, card));
        if (q.explanation && !q.explanation->trimmed().isEmpty())
            meta->addWidget(new IconLabel(theme::icon::lightbulb, 14, QColor(0xFFFFB300), card));
        if (q.audioPath && !q.audioPath->isEmpty())
            meta->addWidget(new IconLabel(theme::icon::musicNote, 14, QColor(0xFF7B1FA2), card));
        meta->addStretch();
        texts->addLayout(meta);
        row->addLayout(texts, 1);
        auto* remove = new IconButton(theme::icon::trash, 20, kRed, QString(), card);
        remove->setObjectName(QStringLiteral("deleteQuestion"));
        // The lambda holds the row index, not the question. It looks up the current catalog and
        // checks the index again before removing, then hands the catalog to updateCatalog. There
        // is no confirmation step.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            const QuestionCatalogPtr c = catalog();
            if (!c || i >= c->questions.size())
                return;
            c->questions.removeAt(i);
            _app.catalogs().updateCatalog(c);
        });
        row->addWidget(remove);
        connect(card, &Card::clicked, this, [this, i] { openEditor(i); });
        // The width of 0 leaves the width to the list; each row is 74px high.
        item->setSizeHint(QSize(0, 74));
        _questions->setItemWidget(item, card);
    }
    _rebuilding = false;
}

void CatalogDetailScreen::moveQuestion(int from, int to) {
    const QuestionCatalogPtr c = catalog();
    if (!c || from < 0 || from >= c->questions.size())
        return;
    // After takeAt every later question shifts down by one, which the target below takes into
    // account.
    const Question q = c->questions.takeAt(from);
    // Moving down, the destination counts the removed row, so one is subtracted. Moving up, it is
    // used as is. With five questions, dragging row 1 to the gap before row 4 takes it out and
    // inserts it at 3, just before the old fourth question; dragging row 3 to 0 inserts it at 0.
    // The clamp keeps the target within 0 to the new size, so a drop past the end appends.
    const int target = std::clamp(from < to ? to - 1 : to, 0, int(c->questions.size()));
    c->questions.insert(target, q);
    _app.catalogs().updateCatalog(c);
}

void CatalogDetailScreen::_rename() {
    const QuestionCatalogPtr c = catalog();
    if (!c)
        return;
    QPointer<CatalogDetailScreen> self(this);
    showNameDialog(this, c->name, [self](std::optional<QString> text) {
        if (!self || !text || text->trimmed().isEmpty())
            return;
        // The catalog is looked up again because it may have been deleted while the dialog was
        // open.
        if (const QuestionCatalogPtr c = self->catalog()) {
            c->name = text->trimmed();
            self->_app.catalogs().updateCatalog(c);
        }
    });
}

void CatalogDetailScreen::exportJson() {
    const QuestionCatalogPtr c = catalog();
    // Missing or empty catalogs export nothing, and the button gives no message.
    if (!c || c->questions.isEmpty())
        return;
    try {
        // The document is built before the save dialog opens, so an exception from building it is
        // reported without asking for a path.
        const QByteArray bytes = question_exchange::exportDocument(c->questions);
        const QString suggested = question_exchange::suggestedFileName(c->name);
        const std::optional<QString> path = _app.files().saveFile(this, QStringLiteral("Fragen exportieren"), suggested);
        if (!path)
            return;
        writeFile(*path, bytes);
        MessageBar::success(this, _app.clock(), QStringLiteral("Exportiert: ") + suggested, 3000);
    } catch (const std::exception& e) {
        MessageBar::failure(this, _app.clock(), QStringLiteral("Fehler: ") + QString::fromUtf8(e.what()));
    }
}

void CatalogDetailScreen::importJson() {
    // A catalog deleted meanwhile gets nothing: no media files written for it either.
    auto missing = [this] {
        if (catalog())
            return false;
        MessageBar::failure(this, _app.clock(), QStringLiteral("Fehler: Katalog nicht gefunden"));
        return true;
    };
    // The catalog is checked before the file dialog and again after it closes, because it may be
    // deleted while the dialog is open.
    if (missing())
        return;
    const std::optional<QString> path = _app.files().openFile(this, QStringLiteral("JSON importieren"), {QStringLiteral("json")});
    if (!path || missing())
        return;
    [](QPointer<CatalogDetailScreen> self, QPointer<KlingoraApp> app, QString path) -> QCoro::Task<> {
        auto result = std::make_shared<question_exchange::ImportResult>();
        const QString documents = app->config().documentsDir;
        // Named before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
        const std::function<void(media::ImportProgress&)> work = [result, path, documents](media::ImportProgress& progress) {
                                                       *result = question_exchange::importFile(path, documents, &progress);
                                                   };
        const QString title = QStringLiteral("Fragen werden importiert");
        const bool imported = co_await importOnScreen(self, app, title, work);
        if (!imported)
            co_return;
        // The catalog is looked up again after the await, since it may have been deleted during
        // the import.
        const QuestionCatalogPtr c = self->catalog();
        if (!c) {
            MessageBar::failure(self, app->clock(), QStringLiteral("Fehler: Katalog nicht gefunden"));
            co_return;
        }
        // The imported questions replace the catalog's whole list; they are not appended.
        c->questions = result->questions;
        app->catalogs().updateCatalog(c);
        MessageBar::success(self, app->clock(), result->summary());
    }(this, &_app, *path);
}

void CatalogDetailScreen::openEditor(std::optional<int> index) {
    const QuestionCatalogPtr c = catalog();
    if (!c)
        return;
    std::optional<Question> existing;
    // existing is set only for an index inside the current list; otherwise the editor starts
    // empty.
    if (index && *index >= 0 && *index < c->questions.size())
        existing = c->questions[*index];
    QPointer<CatalogDetailScreen> self(this);
    // The editor answers later, so the callback looks the catalog up again and checks the index
    // against the list as it is then. If the list has shrunk, for example editing index 3 after
    // deletions leave two questions, the result is appended instead of overwriting.
    QuestionEditorSheet::open(_app, this, existing, [self, index](std::optional<Question> result) {
        if (!self || !result)
            return;
        const QuestionCatalogPtr c = self->catalog();
        if (!c)
            return;
        if (index && *index >= 0 && *index < c->questions.size())
            c->questions[*index] = *result;
        else
            c->questions.append(*result);
        self->_app.catalogs().updateCatalog(c);
    });
}
