#include "app/remote_control.h"

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QWidget>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "providers/game_provider.h"
#include "screens/question_panel.h"
#include "services/audio_service.h"
#include "services/buzzer_communication_service.h"

namespace {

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
    const QPointF centre = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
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

RemoteControl::RemoteControl(KlingoraApp& app, QObject* parent) : QObject(parent), _app(app) {
#if defined(Q_OS_UNIX)
    _input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_input, &QSocketNotifier::activated, this, &RemoteControl::_readLine);
#endif
}

void RemoteControl::_readLine() {
    char buffer[1024];
    if (!std::fgets(buffer, sizeof(buffer), stdin)) {
        _input->setEnabled(false); // the other side is gone; the program goes on
        return;
    }
    const QString answer = run(QString::fromUtf8(buffer).trimmed());
    std::printf("control: %s\n", answer.toUtf8().constData());
    std::fflush(stdout);
}

QString RemoteControl::run(const QString& line) {
    const QString command = line.section(u' ', 0, 0);
    const QString argument = line.section(u' ', 1);
    if (command == QLatin1String("click"))
        return _click(argument);
    if (command == QLatin1String("tap"))
        return _tap(argument);
    if (command == QLatin1String("state"))
        return _state();
    if (command == QLatin1String("quit")) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command ") + command;
}

QString RemoteControl::_click(const QString& name) {
    auto* button = findVisible<QAbstractButton>([&](QAbstractButton* b) { return b->objectName() == name; });
    if (!button)
        return QStringLiteral("error no visible button ") + name;
    if (!button->isEnabled())
        return QStringLiteral("error disabled ") + name;
    clickCentre(button);
    return QStringLiteral("ok");
}

QString RemoteControl::_tap(const QString& text) {
    auto* tile = findVisible<AnswerTile>([&](AnswerTile* t) { return t->answerText() == text; });
    if (!tile)
        return QStringLiteral("error no answer ") + text;
    clickCentre(tile);
    return QStringLiteral("ok");
}

QString RemoteControl::_state() {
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
    };
    return QStringLiteral("ok ") + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}
