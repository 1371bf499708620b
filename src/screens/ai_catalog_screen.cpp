/*
 * Builds a two-page screen that turns a topic into a question catalog. The form page holds the
 * topic, count and difficulty chips and a multiple-choice switch; the preview page lists the
 * generated questions with their right answers marked. _generate turns request() into a prompt,
 * awaits the API, reads the questions from its reply and moves the state to preview or error.
 * Every state change goes through _setState, which refreshes the visible page and emits
 * stateChanged. _save stores the previewed questions as a new catalog, leaves the screen and
 * reports on the screen now on top.
 */
#include "screens/ai_catalog_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "platform/clock.h"
#include "screens/page_frame.h"
#include "services/catalog_service.h"
#include "utils/spinner.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

const QString kSparkle = QStringLiteral("\ue65f");
const QString kSave = QStringLiteral("\ue161");
const QColor kErrorText{0xFFD32F2F};
const QColor kErrorBackground{0xFFFFEBEE};
const QColor kRightAnswer{0xFF388E3C};
const QColor kOtherAnswer{0xFF616161};

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(11.5, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    return label;
}

// A row of choice chips of which exactly one is chosen.
QButtonGroup* chipRow(const QStringList& choices, const QString& chosen, const QString& groupName, QVBoxLayout* column,
                      QWidget* parent) {
    // The group is parented to the page, so it lives as long as its chips; being exclusive,
    // checking one chip unchecks the others.
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const QString& choice : choices) {
        auto* chip = new Chip(choice, parent);
        // Each chip's object name is the group name and its text joined by an underscore, e.g.
        // "count_10", so a chip can be found by name.
        chip->setObjectName(groupName + u'_' + choice);
        chip->setChecked(choice == chosen);
        group->addButton(chip);
        row->addWidget(chip);
    }
    // The stretch packs the chips to the left of the row.
    row->addStretch(1);
    column->addLayout(row);
    return group;
}

QLineEdit* textField(const QString& objectName, const QString& hint, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(40);
    return field;
}

} // namespace

AiCatalogScreen::AiCatalogScreen(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    const PageFrame frame = pageFrame(app, this, QStringLiteral("aiCatalogScreen"));
    frame.bar->setTitle(QStringLiteral("KI-Assistent"));
    // Page 0 is the form and page 1 the preview; _refresh switches between them by these indices,
    // so the order of the addWidget calls matters.
    _pages = new QStackedWidget(this);
    _pages->addWidget(_buildForm());
    _pages->addWidget(_buildPreview());
    frame.column->addWidget(_pages, 1);
    // Sets the starting visibility for the idle state: the loading box and the error box are
    // hidden and the generate button is shown.
    _refresh();
}

QWidget* AiCatalogScreen::_buildForm() {
    // The form widgets are parented to the scroll area's inner widget, so the whole form scrolls
    // as one.
    const auto [scroll, column] = scrollColumn(_pages, QStringLiteral("aiForm"));
    QWidget* page = scroll->widget();
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);

    column->addWidget(fieldLabel(QStringLiteral("Thema"), page));
    _topic = textField(QStringLiteral("aiTopic"), QStringLiteral("z.B. Österreichische Geschichte"), page);
    _topic->setAccessibleName(QStringLiteral("Thema"));
    column->addWidget(_topic);
    column->addSpacing(8);

    column->addWidget(fieldLabel(QStringLiteral("Anzahl Fragen:"), page));
    // request() converts the checked chip's text with toInt, so these chip texts must be plain
    // integers; "10" starts checked.
    _counts = chipRow({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20")},
                      QStringLiteral("10"), QStringLiteral("count"), column, page);
    column->addSpacing(4);
    column->addWidget(fieldLabel(QStringLiteral("Schwierigkeit:"), page));
    _difficulties = chipRow({QStringLiteral("Leicht"), QStringLiteral("Mittel"), QStringLiteral("Schwer")},
                            QStringLiteral("Mittel"), QStringLiteral("difficulty"), column, page);
    column->addSpacing(4);

    auto* switchRow = new QHBoxLayout;
    auto* switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    auto* switchTitle = new QLabel(QStringLiteral("Multiple Choice einschließen"), page);
    switchTitle->setFont(theme::font(12));
    auto* switchSubtitle = new QLabel(QStringLiteral("Mehrere richtige Antworten möglich"), page);
    switchSubtitle->setStyleSheet(QStringLiteral("color: #757575;"));
    switchTexts->addWidget(switchTitle);
    switchTexts->addWidget(switchSubtitle);
    switchRow->addLayout(switchTexts, 1);
    _multipleChoice = new Switch(page);
    _multipleChoice->setObjectName(QStringLiteral("aiMultipleChoice"));
    _multipleChoice->setAccessibleName(switchTitle->text());
    _multipleChoice->setChecked(true);
    switchRow->addWidget(_multipleChoice);
    column->addLayout(switchRow);
    column->addSpacing(12);

    // The loading box and the error box both sit on the form page; _refresh shows each only in its
    // own state.
    _loadingBox = new QWidget(page);
    _loadingBox->setObjectName(QStringLiteral("aiLoading"));
    auto* loadingColumn = new QVBoxLayout(_loadingBox);
    loadingColumn->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(new Spinner(36, theme::kPrimary, 3, _loadingBox), 0, Qt::AlignCenter);
    auto* loadingText = new QLabel(QStringLiteral("KI generiert Fragen..."), _loadingBox);
    loadingText->setStyleSheet(QStringLiteral("color: #757575;"));
    loadingColumn->addWidget(loadingText, 0, Qt::AlignCenter);
    column->addWidget(_loadingBox);

    _errorBox = new QLabel(page);
    _errorBox->setObjectName(QStringLiteral("aiError"));
    _errorBox->setWordWrap(true);
    _errorBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // %1 is used for both the text colour and the border, and %2 for the background.
    _errorBox->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 8px;"
                                            " padding: 10px 12px; }")
                                 .arg(theme::css(kErrorText), theme::css(kErrorBackground)));
    column->addWidget(_errorBox);

    _generateButton = new Button(QStringLiteral("Fragen generieren"), kSparkle, Button::Style::Filled, theme::kAccent, page);
    _generateButton->setObjectName(QStringLiteral("aiGenerate"));
    _generateButton->setPadding(14, 16);
    // The task that _generate returns is not kept; the coroutine runs on its own after the click.
    connect(_generateButton, &QPushButton::clicked, this, [this] { _generate(); });
    column->addWidget(_generateButton);
    column->addStretch(1);
    return scroll;
}

QWidget* AiCatalogScreen::_buildPreview() {
    auto* page = new QWidget(_pages);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    column->addWidget(fieldLabel(QStringLiteral("Katalog-Name"), page));
    _name = textField(QStringLiteral("aiName"), QString(), page);
    _name->setAccessibleName(QStringLiteral("Katalog-Name"));
    column->addWidget(_name);

    const auto [scroll, list] = scrollColumn(page, QStringLiteral("aiPreviewCards"));
    scroll->setObjectName(QStringLiteral("aiPreviewList"));
    _previewList = list;
    _previewList->setContentsMargins(2, 4, 2, 4);
    _previewList->setSpacing(8);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* again = new Button(QStringLiteral("Neu generieren"), theme::icon::refresh, Button::Style::Outlined, theme::kPrimary, page);
    again->setObjectName(QStringLiteral("aiRegenerate"));
    // Drops the preview and returns to idle, which shows the form again; the topic and the name
    // stay filled in.
    connect(again, &QPushButton::clicked, this, [this] {
        _preview.clear();
        _setState(_AiState::idle);
    });
    auto* save = new Button(QStringLiteral("Speichern"), kSave, Button::Style::Filled, theme::kPrimary, page);
    save->setObjectName(QStringLiteral("aiSave"));
    connect(save, &QPushButton::clicked, this, &AiCatalogScreen::_save);
    buttons->addWidget(again, 1);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);
    return page;
}

// Reads the form as it is now, e.g. the chip "15" gives a count of 15 and the chip "Schwer" gives
// that text as the difficulty.
GenerationRequest AiCatalogScreen::request() const {
    GenerationRequest r;
    r.topic = _topic->text();
    r.count = _counts->checkedButton()->text().toInt();
    r.difficulty = _difficulties->checkedButton()->text();
    r.multipleChoice = _multipleChoice->isChecked();
    return r;
}

QCoro::Task<> AiCatalogScreen::_generate() {
    // A second click while a request is still running does nothing, so only one generation is ever
    // in flight.
    if (_state == _AiState::loading)
        co_return;
    // A topic that is empty or only whitespace shows a message bar and leaves the state unchanged.
    if (_topic->text().trimmed().isEmpty()) {
        MessageBar::show(this, _app.clock(), QStringLiteral("Bitte ein Thema eingeben"), QColor(0xFF323232), 4000);
        co_return;
    }
    // Both are cleared before loading starts, so an old error or an old preview cannot show again
    // after this request.
    _errorText.clear();
    _preview.clear();
    _setState(_AiState::loading);
    // The screen may be destroyed while the request is awaited; the QPointer becomes null then,
    // and the code after the await checks it before touching any member.
    QPointer<AiCatalogScreen> self(this);
    ApiService& api = _app.api();
    const QString prompt = buildPrompt(request());
    QList<Question> questions;
    std::optional<QString> error;
    // An exception from the request or from reading its result ends up in `error`, and both lead
    // to the same error state carrying the exception text.
    try {
        const QString result = co_await api.generate(prompt);
        questions = readGeneratedQuestions(result);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (error) {
        _errorText = *error;
        _setState(_AiState::error);
        co_return;
    }
    // The name is filled with the trimmed topic only when it is empty, so a name typed during an
    // earlier generation is kept.
    if (_name->text().isEmpty())
        _name->setText(_topic->text().trimmed());
    _preview = std::move(questions);
    _setState(_AiState::preview);
}

void AiCatalogScreen::_save() {
    // A name that is empty or only whitespace falls back to the trimmed topic.
    const QString name = _name->text().trimmed().isEmpty() ? _topic->text().trimmed() : _name->text().trimmed();
    CatalogService& store = _app.catalogs();
    auto catalog = std::make_shared<QuestionCatalog>(store.newId(), name, _app.clock().now(), _preview);
    store.addCatalog(catalog);
    // The message is built before the pop, e.g. "Geschichte" gespeichert (10 Fragen).
    const QString message = QStringLiteral("\"") + name + QStringLiteral("\" gespeichert (") + QString::number(_preview.size())
                            + QStringLiteral(" Fragen)");
    // _app is copied into a local so that nothing after the pop reads a member of this screen.
    KlingoraApp& app = _app;
    app.navigator().pop();
    // The success message goes to whichever screen is on top after the pop; nothing is shown when
    // no screen is left.
    if (QWidget* overview = app.navigator().top())
        MessageBar::success(overview, app.clock(), message);
}

void AiCatalogScreen::_setState(_AiState state) {
    _state = state;
    _refresh();
    emit stateChanged();
}

// Only the preview state shows page 1. The loading state hides the generate button, so it cannot
// be pressed again, and the error text is set in every state; outside an error it is usually
// empty.
void AiCatalogScreen::_refresh() {
    const bool preview = _state == _AiState::preview;
    _pages->setCurrentIndex(preview ? 1 : 0);
    _loadingBox->setVisible(_state == _AiState::loading);
    _generateButton->setVisible(_state != _AiState::loading);
    _errorBox->setVisible(_state == _AiState::error);
    _errorBox->setText(_errorText);
    // The preview cards are rebuilt every time _refresh runs in the preview state.
    if (preview)
        _fillPreview();
}

void AiCatalogScreen::_fillPreview() {
    // takeAt(0) until it returns null empties the layout, including the stretch left by the last
    // fill. Widgets go through deleteLater, so they are destroyed in the event loop rather than
    // here.
    while (QLayoutItem* item = _previewList->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The cards are parented to the widget that holds the list's layout, the scroll area's inner
    // widget.
    QWidget* host = _previewList->parentWidget();
    for (qsizetype i = 0; i < _preview.size(); ++i) {
        const Question& q = _preview[i];
        auto* card = new Card(host);
        card->setObjectName(QStringLiteral("aiPreviewCard"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(6);
        // Numbering starts at one, so the first card reads "1. " followed by the question.
        auto* title = new QLabel(QString::number(i + 1) + QStringLiteral(". ") + q.questionText, card);
        title->setObjectName(QStringLiteral("aiPreviewQuestion"));
        title->setWordWrap(true);
        title->setFont(theme::font(12, QFont::Bold));
        column->addWidget(title);
        for (const Answer& answer : q.answers) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            // A correct answer gets the green text and a checked circle; every other answer gets
            // grey text and an empty circle.
            const QColor colour = answer.isCorrect ? kRightAnswer : kOtherAnswer;
            row->addWidget(new IconLabel(answer.isCorrect ? theme::icon::checkCircle : theme::icon::emptyCircle, 18,
                                         answer.isCorrect ? kRightAnswer : theme::kGrey, card));
            auto* text = new QLabel(answer.text, card);
            text->setObjectName(answer.isCorrect ? QStringLiteral("aiRightAnswer") : QStringLiteral("aiOtherAnswer"));
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(colour)));
            row->addWidget(text, 1);
            column->addLayout(row);
        }
        _previewList->addWidget(card);
    }
    // The closing stretch keeps the cards packed at the top when they do not fill the list.
    _previewList->addStretch(1);
}
