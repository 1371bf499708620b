/*
 * Runs text commands against the live widgets: on Unix a socket notifier on standard input calls
 * _readLine, run splits the line into a command word and its argument, and the answer is printed
 * to stdout after "control: ". Widgets are found by object name or answer text among visible
 * children of visible top-level windows and are clicked with synthetic mouse events. The file
 * command queues paths in ScriptedFileDialogs, whose next open or save call consumes them first.
 * state gathers engine, room, page and dialog status into one compact JSON object.
 */
#include "app/remote_control.h"

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QWidget>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "app/web_buzzer_host.h"
#include "providers/game_provider.h"
#include "screens/audience_window.h"
#include "screens/dalli_klick_game_screen.h"
#include "screens/ota_screen.h"
#include "screens/question_panel.h"
#include "screens/update_banner.h"
#include "services/audio_service.h"
#include "services/buzzer_communication_service.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "utils/widgets.h"

namespace {

// Returns the first match in top-level order, then findChildren order, which searches recursively;
// the top-level widget itself is never tested, and a child counts as visible only when all its
// ancestors are shown. Null when nothing matches.
template <typename T, typename Match>
T* findVisible(Match&& match) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (T* w : top->findChildren<T*>()) {
            if (w->isVisible() && match(w))
                return w;
        }
    }
    return nullptr;
}

// A real press and release in the middle of the widget, through its own mouse handling.
void clickCentre(QWidget* w) {
    // The centre is in the widget's own coordinates; the global position is derived from it so
    // both event positions agree.
    const QPointF centre = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // Release carries NoButton in the buttons mask because no button is held after it; both events
    // are delivered synchronously, so click handlers have run before "ok" is returned.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QString screenName(AppScreen s) {
    switch (s) {
    case AppScreen::home:
        return QStringLiteral("home");
    case AppScreen::game:
        return QStringLiteral("game");
    case AppScreen::results:
        return QStringLiteral("results");
    }
    // Reached only for a value outside the listed cases, giving an empty name.
    return {};
}

QString answerStateName(BuzzerAnswerState s) {
    switch (s) {
    case BuzzerAnswerState::none:
        return QStringLiteral("none");
    case BuzzerAnswerState::pressed:
        return QStringLiteral("pressed");
    case BuzzerAnswerState::correct:
        return QStringLiteral("correct");
    case BuzzerAnswerState::wrong:
        return QStringLiteral("wrong");
    }
    return {};
}

} // namespace

std::optional<QString> ScriptedFileDialogs::openFile(QWidget* parent, const QString& title, const QStringList& extensions) {
    // Queued paths are shared by open and save and taken first-in, first-out: a queued path
    // answers whichever dialog comes next, and only an empty queue shows the real dialog.
    if (!pending.isEmpty())
        return pending.takeFirst();
    return _real.openFile(parent, title, extensions);
}

std::optional<QString> ScriptedFileDialogs::saveFile(QWidget* parent, const QString& title, const QString& suggestedName) {
    if (!pending.isEmpty())
        return pending.takeFirst();
    return _real.saveFile(parent, title, suggestedName);
}

RemoteControl::RemoteControl(KlingoraApp& app, ScriptedFileDialogs* files, QObject* parent)
    : QObject(parent), _app(app), _files(files) {
#if defined(Q_OS_UNIX)
    // Only on Unix; elsewhere _input stays null, nothing is read, and run can still be called
    // directly.
    _input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_input, &QSocketNotifier::activated, this, &RemoteControl::_readLine);
#endif
}

void RemoteControl::_readLine() {
    char buffer[1024];
    // Each fgets call reads at most 1023 bytes plus the terminator; on end of input or a read
    // error, reading stops for good.
    if (!std::fgets(buffer, sizeof(buffer), stdin)) {
        _input->setEnabled(false); // the other side is gone; the program goes on
        return;
    }
    // trimmed drops the trailing newline and surrounding spaces before parsing.
    const QString answer = run(QString::fromUtf8(buffer).trimmed());
    std::printf("control: %s\n", answer.toUtf8().constData());
    std::fflush(stdout);
}

QString RemoteControl::run(const QString& line) {
    // The command is the text before the first space and the argument is everything after it,
    // inner spaces kept: "type nameField Anna Berg" gives command "type" and argument "nameField
    // Anna Berg". A line without a space gives an empty argument, and an empty line ends in "error
    // unknown command".
    const QString command = line.section(u' ', 0, 0);
    const QString argument = line.section(u' ', 1);
    if (command == QLatin1String("click"))
        return _click(argument);
    if (command == QLatin1String("open"))
        return _app.navigator().pushNamed(argument) ? QStringLiteral("ok") : QStringLiteral("error no route ") + argument;
    if (command == QLatin1String("type"))
        return _type(argument);
    if (command == QLatin1String("file")) {
        if (!_files)
            return QStringLiteral("error no scripted dialogs");
        _files->pending << argument;
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("tap"))
        return _tap(argument);
    if (command == QLatin1String("state"))
        return _state();
    if (command == QLatin1String("quit")) {
        // Queued, so the "ok" answer is printed before the event loop handles the quit.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command ") + command;
}

QString RemoteControl::_click(const QString& name) {
    // Cards are tried only when no visible button has the name; a visible but disabled button
    // gives an error and does not fall back to a card.
    auto* button = findVisible<QAbstractButton>([&](QAbstractButton* b) { return b->objectName() == name; });
    if (!button) {
        // A card that opens something when clicked (a catalog in the overview).
        if (auto* card = findVisible<Card>([&](Card* c) { return c->objectName() == name; })) {
            clickCentre(card);
            return QStringLiteral("ok");
        }
        return QStringLiteral("error no visible button ") + name;
    }
    // A click on a disabled button would be ignored, so the command reports it rather than
    // answering "ok".
    if (!button->isEnabled())
        return QStringLiteral("error disabled ") + name;
    clickCentre(button);
    return QStringLiteral("ok");
}

QString RemoteControl::_type(const QString& argument) {
    // With "type nameField Anna Berg" the field is nameField and its new text is "Anna Berg".
    const QString name = argument.section(u' ', 0, 0);
    auto* field = findVisible<QLineEdit>([&](QLineEdit* f) { return f->objectName() == name; });
    if (!field)
        return QStringLiteral("error no visible field ") + name;
    // setText emits textChanged but not textEdited, so only code listening to textChanged sees the
    // change.
    field->setText(argument.section(u' ', 1));
    return QStringLiteral("ok");
}

QString RemoteControl::_tap(const QString& text) {
    // Matched on the exact answer text; with duplicates, the first visible tile wins.
    auto* tile = findVisible<AnswerTile>([&](AnswerTile* t) { return t->answerText() == text; });
    if (!tile)
        return QStringLiteral("error no answer ") + text;
    clickCentre(tile);
    return QStringLiteral("ok");
}

QString RemoteControl::_state() {
    // Asking for state creates the game provider if it does not exist yet.
    GameProvider& game = _app.game();
    QJsonObject state{
        {QStringLiteral("screen"), screenName(game.screen)},
        {QStringLiteral("answerState"), answerStateName(game.answerState)},
        {QStringLiteral("activeTeam"), game.activeBuzzer ? game.activeBuzzer->name : QString()},
        {QStringLiteral("question"), game.currentIndex},
        {QStringLiteral("buzzers"), int(_app.buzzerLink().buzzers.size())},
        {QStringLiteral("results"), int(game.questionResults.size())},
        {QStringLiteral("history"), int(game.history.size())},
        {QStringLiteral("music"), _app.audio().isMusicPlaying || _app.audio().isSnippetPlaying},
        {QStringLiteral("armed"), _app.buzzerLink().gameStarted},
        {QStringLiteral("page"), _app.navigator().top() ? _app.navigator().top()->objectName() : QString()},
        {QStringLiteral("catalogs"), int(_app.catalogs().catalogs.size())},
        {QStringLiteral("dalliCatalogs"), int(_app.dalliKlick().catalogs.size())},
    };
    // The phone buzzers: where they join, the PIN and how many are in.
    if (WebBuzzerServer* phones = _app.webBuzzers().server()) {
        state.insert(QStringLiteral("phones"), QJsonObject{{QStringLiteral("url"), phones->pageUrl().toString()},
                                                           {QStringLiteral("pin"), phones->pin()},
                                                           {QStringLiteral("count"), phones->phoneCount()}});
    }
    // The audience window: which picture the room sees, and its main lines.
    AudienceWindow* room = _app.audienceIfCreated();
    // The audience fields stay empty strings until the window exists and is shown.
    const bool roomOpen = room && room->isVisible();
    // Indexed by the stage's integer value, so the names must follow the order of the stage enum.
    static const char* const kStages[] = {"idle", "lobby", "quiz", "reveal", "results"};
    state.insert(QStringLiteral("audience"), roomOpen ? QString::fromLatin1(kStages[int(room->stage())]) : QString());
    state.insert(QStringLiteral("audienceText"), roomOpen ? room->summary() : QString());
    QLabel* message = MessageBar::current(_app.window());
    state.insert(QStringLiteral("message"), message && message->isVisible() ? message->text() : QString());
    auto* banner = _app.window()->findChild<UpdateBanner*>();
    // The update field carries a version only when a banner exists, has update info and has not
    // been dismissed.
    state.insert(QStringLiteral("update"), banner && banner->info() && !banner->isDismissed() ? banner->info()->version : QString());
    // Added only while the top page is the picture-reveal game; "covered" counts the tile entries
    // that are true.
    if (auto* reveal = qobject_cast<DalliKlickGameScreen*>(_app.navigator().top())) {
        const DalliKlickGame& g = reveal->game();
        state.insert(QStringLiteral("reveal"),
                     QJsonObject{{QStringLiteral("picture"), g._currentIndex},
                                 {QStringLiteral("covered"), int(std::count(g._tiles.cbegin(), g._tiles.cend(), true))},
                                 {QStringLiteral("pressed"), g._pressedName},
                                 {QStringLiteral("resolved"), g._resolved}});
    }
    // Empty unless the top page is the OTA screen; a success or error step wins over reachability.
    auto* ota = qobject_cast<OtaScreen*>(_app.navigator().top());
    state.insert(QStringLiteral("ota"), !ota                                ? QString()
                                        : ota->step() == _OtaStep::success ? QStringLiteral("success")
                                        : ota->step() == _OtaStep::error   ? QStringLiteral("error")
                                        : ota->isReachable()               ? QStringLiteral("reachable")
                                                                           : QStringLiteral("unreachable"));
    // Compact JSON keeps the whole state on the single answer line the protocol expects.
    return QStringLiteral("ok ") + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}
