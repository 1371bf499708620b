/*
 * Fetches the online catalog index for one mode (questions or picture reveal), filters it by the
 * search text, and downloads a chosen entry into the matching store. Loading, error, empty and
 * list are pages of one stacked widget, and _refresh picks one from _loading, _error and the
 * filtered entries. Every state change calls _refresh, which rebuilds the cards from scratch.
 * _loadIndex and _download are coroutines that check a QPointer after each wait, because the
 * screen may be gone by then, and _loadIndex also drops answers that a newer load has overtaken.
 * Imports run on a worker thread and come back as a value or an error text.
 */
#include "screens/catalog_library_screen.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "platform/app_config.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "screens/page_frame.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "utils/spinner.h"
#include "utils/theme.h"
#include "utils/widgets.h"

using namespace std::chrono_literals;

namespace {

// The index request gets 10 s. A catalog download gets 30 s, since its body can be large.
constexpr auto kIndexTimeout = 10s;
constexpr auto kDownloadTimeout = 30s;
const QString kListNumbered = QStringLiteral("\ue242");
const QString kLanguage = QStringLiteral("\ue894");

// These values are used as indices into _body, so their order must match the order of the
// addWidget calls in the constructor.
enum Page { Loading, Error, Empty, List };

// Matches the three German difficulty words exactly. Any other value, including an empty one, is
// grey.
QColor difficultyColour(const QString& difficulty) {
    if (difficulty == QLatin1String("Leicht"))
        return theme::kSuccess;
    if (difficulty == QLatin1String("Mittel"))
        return theme::kWarning;
    if (difficulty == QLatin1String("Schwer"))
        return theme::kFailure;
    return theme::kGrey;
}

QLabel* difficultyBadge(const QString& difficulty, QWidget* parent) {
    auto* badge = new QLabel(difficulty, parent);
    badge->setObjectName(QStringLiteral("difficultyBadge"));
    badge->setFont(theme::font(10, QFont::Bold));
    const QColor c = difficultyColour(difficulty);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 1px 7px; }")
                             .arg(theme::css(c), theme::css(theme::withAlpha(c, 0.12)), theme::css(theme::withAlpha(c, 0.40))));
    return badge;
}

// A small icon with a grey text beside it (count, language).
QWidget* metaItem(const QString& glyph, const QString& text, const QString& objectName, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(new IconLabel(glyph, 14, theme::kGrey, box));
    auto* label = new QLabel(text, box);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setStyleSheet(QStringLiteral("color: #757575;"));
    label->setFont(theme::font(9.5));
    row->addWidget(label);
    return box;
}

// fill receives both the column and the box, so the widgets it creates get the box as parent, and
// the column centres them.
QWidget* centred(QWidget* parent, const std::function<void(QVBoxLayout*, QWidget*)>& fill) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(10);
    fill(column, box);
    return box;
}

} // namespace

CatalogLibraryScreen::CatalogLibraryScreen(KlingoraApp& app, CatalogLibraryMode mode, QWidget* parent)
    : QWidget(parent), _app(app), _mode(mode) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("catalogLibraryScreen"));
    frame.bar->setTitle(QStringLiteral("Online-Bibliothek"));
    auto* reload = new IconButton(theme::icon::refresh, 24, Qt::white, QStringLiteral("Neu laden"), frame.bar);
    reload->setObjectName(QStringLiteral("libraryReload"));
    // Reload starts a new fetch. An older fetch still in flight is ignored when it returns,
    // through the generation check.
    connect(reload, &QPushButton::clicked, this, [this] { _loadIndex(); });
    frame.bar->addAction(reload);

    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 12, 16, 4);
    _search = new QLineEdit(searchRow);
    _search->setObjectName(QStringLiteral("librarySearch"));
    _search->setPlaceholderText(QStringLiteral("Suchen..."));
    _search->setClearButtonEnabled(true);
    _search->setAccessibleName(QStringLiteral("Suchen"));
    searchLayout->addWidget(new IconLabel(theme::icon::search, 20, theme::kGrey, searchRow));
    searchLayout->addWidget(_search, 1);
    // Every keystroke refilters the entries and rebuilds the card list.
    connect(_search, &QLineEdit::textChanged, this, &CatalogLibraryScreen::_refresh);
    frame.column->addWidget(searchRow);

    _body = new QStackedWidget(this);
    // Page 0 (Loading): a spinner.
    _body->addWidget(centred(_body, [](QVBoxLayout* c, QWidget* box) {
        auto* spinner = new Spinner(36, theme::kPrimary, 3, box);
        spinner->setObjectName(QStringLiteral("libraryLoading"));
        c->addWidget(spinner, 0, Qt::AlignCenter);
    }));
    // Page 1 (Error). Its retry button runs the same fetch as the reload action.
    _body->addWidget(centred(_body, [this](QVBoxLayout* c, QWidget* box) {
        box->setObjectName(QStringLiteral("libraryError"));
        c->addWidget(new IconLabel(theme::icon::wifiOff, 56, theme::kLightGrey, box), 0, Qt::AlignCenter);
        auto* title = new QLabel(QStringLiteral("Keine Verbindung"), box);
        title->setFont(theme::font(15, QFont::Bold));
        title->setStyleSheet(QStringLiteral("color: #616161;"));
        c->addWidget(title, 0, Qt::AlignCenter);
        auto* retry = new Button(QStringLiteral("Nochmal versuchen"), QString(), Button::Style::Text, theme::kPrimary, box);
        retry->setObjectName(QStringLiteral("libraryRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { _loadIndex(); });
        c->addWidget(retry, 0, Qt::AlignCenter);
    }));
    // Page 2 (Empty). _refresh sets its text to say either that nothing exists or that nothing
    // matched the search.
    _empty = new QLabel(_body);
    _empty->setObjectName(QStringLiteral("libraryEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    _body->addWidget(_empty);
    // Page 3 (List): a scrolling column into which _refresh puts group headers and cards.
    const auto [scroll, list] = scrollColumn(_body, QStringLiteral("libraryCards"));
    scroll->setObjectName(QStringLiteral("libraryList"));
    _list = list;
    _list->setContentsMargins(16, 4, 16, 16);
    _list->setSpacing(8);
    _body->addWidget(scroll);
    frame.column->addWidget(_body, 1);

    // _loading starts true, so the spinner page shows until this first answer arrives.
    _loadIndex();
}

QCoro::Task<> CatalogLibraryScreen::_loadIndex() {
    // Each call takes a new number, and only the answer of the latest call is applied. Example:
    // reload is pressed twice, so the calls take 1 and 2; when call 1 answers after call 2
    // started, 1 differs from 2 and its result is dropped.
    const int generation = ++_indexGeneration;
    _loading = true;
    _error.reset();
    _refresh();
    // After the co_await the screen may already be deleted. self is checked before touching any
    // member.
    QPointer<CatalogLibraryScreen> self(this);
    HttpClient& http = _app.http();
    const QUrl url = catalog_library::indexUrl(QUrl(_app.config().catalogServer));
    // The mode is copied before the first wait, so parsing the answer does not read through this.
    const CatalogLibraryMode mode = _mode;
    QList<LibraryEntry> entries;
    std::optional<QString> error;
    try {
        const HttpResponse response = co_await http.get(url, kIndexTimeout);
        // A status other than 200 becomes an error carrying the code. Exceptions from get or
        // readIndex land in the same catch, and their text becomes the error.
        if (response.statusCode != 200)
            throw ContentError(QStringLiteral("Server Fehler ") + QString::number(response.statusCode));
        entries = catalog_library::readIndex(response.body.toUtf8(), mode);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // A newer load (refresh pressed again) or a closed screen makes this answer stale.
    if (!self || generation != _indexGeneration)
        co_return;
    // On failure _entries keeps the previous list while the error page is shown; only a successful
    // load replaces it.
    _loading = false;
    if (error) {
        _error = error;
        qInfo().noquote() << QStringLiteral("[Library] Index failed: ") + *error;
    } else {
        _entries = std::move(entries);
    }
    _refresh();
}

// Runs on every _refresh, so the shown list always follows the current search text.
QList<LibraryEntry> CatalogLibraryScreen::_filtered() const { return catalog_library::filter(_entries, _search->text()); }

namespace {

// What an import on a worker thread hands back: the result, or its error's text.
template <typename T>
struct Imported {
    // Value-initialised, so a failed import carries a default value (null for the pointer types
    // used here) next to its error text.
    T value{};
    QString error;
};

// Catches exceptions on the worker thread and returns their text instead, so they never escape
// through the future. A non-empty error marks a failure.
template <typename Work>
auto imported(Work&& work) -> Imported<decltype(work())> {
    try {
        return {work(), QString()};
    } catch (const std::exception& e) {
        return {{}, QString::fromUtf8(e.what())};
    }
}

} // namespace

QCoro::Task<> CatalogLibraryScreen::_download(LibraryEntry entry) {
    // A second click on an entry that is already downloading does nothing.
    if (_downloading.contains(entry.id))
        co_return;
    // Recorded before _refresh, so the rebuilt card shows a spinner in place of its download
    // button.
    _downloading.insert(entry.id);
    _refresh();
    QPointer<CatalogLibraryScreen> self(this);
    // The app and mode are copied because they are used after each wait. The import is finished
    // and stored even if the screen closes in the meantime.
    KlingoraApp& app = _app;
    const CatalogLibraryMode mode = _mode;
    QString message;
    bool ok = false;
    try {
        const QUrl url(entry.url);
        // The entry's URL must pass catalog_library::isDownloadable before any request is made.
        if (!catalog_library::isDownloadable(url))
            throw ContentError(QStringLiteral("Ungültige Download-Adresse: ") + entry.url);
        const HttpResponse response = co_await app.http().get(url, kDownloadTimeout);
        // Any status but 200 ends in the fixed download-failed text, not the status code.
        if (response.statusCode != 200)
            throw ContentError(QStringLiteral("Exception: ") + catalog_library::kDownloadFailed);
        const QString docs = app.config().documentsDir;
        const QDateTime now = app.clock().now();
        // Reading the file and writing its media run on a worker thread: a large catalog
        // never freezes the window (the entry's spinner shows that it is still at work).
        QByteArray body = response.body.toUtf8();
        const QString name = entry.name;
        if (mode == CatalogLibraryMode::questions) {
            // A provisional id; the catalog's own is taken when it is added, so downloads that
            // finish together never share one.
            const QString id = app.catalogs().newId();
            QFuture<Imported<QuestionCatalogPtr>> future = QtConcurrent::run([body = std::move(body), name, id, docs, now]() mutable {
                return imported([&] { return catalog_library::importQuestions(std::move(body), name, id, docs, now); });
            });
            Imported<QuestionCatalogPtr> result = co_await future;
            if (!result.error.isEmpty())
                throw ContentError(result.error);
            result.value->id = app.catalogs().newId();
            app.catalogs().addCatalog(std::move(result.value));
        } else {
            const QString id = app.dalliKlick().newId();
            QFuture<Imported<DalliKlickCatalogPtr>> future = QtConcurrent::run([body = std::move(body), name, id, docs, now]() mutable {
                return imported([&] { return catalog_library::importDalli(std::move(body), name, id, docs, now); });
            });
            Imported<DalliKlickCatalogPtr> result = co_await future;
            if (!result.error.isEmpty())
                throw ContentError(result.error);
            result.value->id = app.dalliKlick().newId();
            // The picture-reveal store's addCatalog is awaited, while the question store's
            // addCatalog above returns at once.
            co_await app.dalliKlick().addCatalog(std::move(result.value));
        }
        message = catalog_library::importedMessage(entry.name);
        ok = true;
    } catch (const std::exception& e) {
        message = QStringLiteral("Fehler: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return; // the catalog is stored; there is no screen left to tell
    // Removing the id turns the spinner back into a download button when the cards are rebuilt.
    _downloading.remove(entry.id);
    _refresh();
    if (ok)
        MessageBar::success(this, app.clock(), message);
    else
        MessageBar::failure(this, app.clock(), message);
    // Emitted for success and failure alike, after the message bar is shown.
    emit downloadFinished(entry.id);
}

void CatalogLibraryScreen::_refresh() {
    // The checks run in order: loading first, then error, then empty or list. _loadIndex clears
    // _error before it sets loading.
    if (_loading) {
        _body->setCurrentIndex(Loading);
        return;
    }
    if (_error) {
        _body->setCurrentIndex(Error);
        return;
    }
    const QList<LibraryEntry> shown = _filtered();
    // An empty result after filtering says either that the server has no catalogs or that nothing
    // matched the typed text.
    if (shown.isEmpty()) {
        const QString search = _search->text();
        _empty->setText(search.isEmpty() ? QStringLiteral("Keine Kataloge verfügbar")
                                         : QStringLiteral("Keine Treffer für \"") + search + u'"');
        _body->setCurrentIndex(Empty);
        return;
    }
    // Old headers and cards are only scheduled for deletion. _download calls _refresh from the
    // clicked handler of a card's button, so that button may still be running when the list is
    // rebuilt.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QWidget* host = _list->parentWidget();
    // One header per category from catalog_library::group, followed by that category's cards, in
    // the order group returns them.
    for (const auto& [category, entries] : catalog_library::group(shown)) {
        auto* header = new QLabel(category, host);
        header->setObjectName(QStringLiteral("libraryGroupHeader"));
        QFont f = theme::font(9.5, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        header->setFont(f);
        header->setStyleSheet(QStringLiteral("color: #757575;"));
        header->setContentsMargins(4, 10, 0, 0);
        _list->addWidget(header);
        for (const LibraryEntry& entry : entries)
            _list->addWidget(_card(entry, host));
    }
    // The trailing stretch keeps a short list at the top of the scroll area.
    _list->addStretch(1);
    _body->setCurrentIndex(List);
}

QWidget* CatalogLibraryScreen::_card(const LibraryEntry& entry, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("libraryEntryCard"));
    // The entry id is kept on the card, so a card can be found by its entry.
    card->setProperty("entryId", entry.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(14);

    auto* square = new QLabel(card);
    square->setFixedSize(40, 40);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(theme::css(theme::withAlpha(theme::kPrimary, 0.08))));
    auto* squareLayout = new QVBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    // The mode picks the icon: a quiz icon for question catalogs, an image icon for picture
    // catalogs.
    squareLayout->addWidget(new IconLabel(_mode == CatalogLibraryMode::questions ? theme::icon::quiz : theme::icon::image, 22,
                                          theme::kPrimary, square),
                            0, Qt::AlignCenter);
    row->addWidget(square, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new ElidedLabel(card);
    name->setObjectName(QStringLiteral("libraryEntryName"));
    name->setFullText(entry.name);
    name->setFont(theme::font(12.5, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    texts->addWidget(name);
    if (!entry.description.isEmpty()) {
        auto* description = new ClampedLabel(entry.description, 2, card);
        description->setObjectName(QStringLiteral("libraryEntryDescription"));
        description->setStyleSheet(QStringLiteral("color: #757575;"));
        QPalette pal = description->palette();
        pal.setColor(QPalette::WindowText, QColor(0x757575));
        description->setPalette(pal);
        texts->addWidget(description);
    }
    auto* meta = new QHBoxLayout;
    meta->setSpacing(12);
    if (!entry.difficulty.isEmpty())
        meta->addWidget(difficultyBadge(entry.difficulty, card));
    // The entry count appears only when it is positive; the language is always shown, even when
    // empty.
    if (entry.questionCount > 0)
        meta->addWidget(metaItem(kListNumbered, QString::number(entry.questionCount) + QStringLiteral(" Einträge"),
                                 QStringLiteral("entryCount"), card));
    meta->addWidget(metaItem(kLanguage, entry.language, QStringLiteral("entryLanguage"), card));
    meta->addStretch(1);
    texts->addLayout(meta);
    row->addLayout(texts, 1);

    // The card is rebuilt on every _refresh, so this choice follows _downloading each time.
    if (_downloading.contains(entry.id)) {
        auto* spinner = new Spinner(22, theme::kPrimary, 2, card);
        spinner->setObjectName(QStringLiteral("downloadSpinner"));
        row->addWidget(spinner, 0, Qt::AlignVCenter);
    } else {
        auto* download = new IconButton(theme::icon::download, 24, theme::kPrimary, QStringLiteral("Herunterladen"), card);
        download->setObjectName(QStringLiteral("downloadButton"));
        // The entry is captured by value, and _download takes it by value too, so the coroutine
        // keeps its own copy across its waits.
        connect(download, &QPushButton::clicked, this, [this, entry] { _download(entry); });
        row->addWidget(download, 0, Qt::AlignVCenter);
    }
    return card;
}
