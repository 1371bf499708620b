/*
 * Builds the game-mode picker, a dialog with one tile per game mode, where each tile leads to a
 * navigator route. modeTile draws a tile from a glyph square, a bold title, a grey subtitle and a
 * chevron. openGameModeDialog renames each tile after its route and enables it only when the
 * navigator has that route. A click closes the dialog and then pushes the route. A text button
 * with an empty action is added as the cancel choice.
 */
#include "screens/game_mode_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "utils/theme.h"
#include "utils/widgets.h"

namespace {

// The object name set here is only a fallback, because addTile replaces it with one built from the
// route.
QPushButton* modeTile(QWidget* parent, const QString& glyph, const QString& title, const QString& subtitle) {
    auto* tile = new QPushButton(parent);
    tile->setObjectName(title);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(76);
    tile->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; border: 1px solid #E0E0E0; border-radius: 12px; text-align: left; }"
        "QPushButton:hover { border-color: #2B3A8A; background: #F7F8FC; }"
        "QPushButton:disabled { background: #FAFAFA; }"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    auto* square = new QLabel(glyph, tile);
    square->setFont(theme::iconFont(26));
    square->setAlignment(Qt::AlignCenter);
    square->setFixedSize(48, 48);
    // The glyph square lets mouse events through, so a press or hover anywhere on the tile reaches
    // the QPushButton.
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    square->setStyleSheet(QStringLiteral("background: rgba(43,58,138,24); color: #2B3A8A; border-radius: 10px;"));
    row->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, tile);
    titleLabel->setFont(theme::font(12, QFont::Bold));
    titleLabel->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    auto* subLabel = new QLabel(subtitle, tile);
    subLabel->setStyleSheet(QStringLiteral("color: #757575;"));
    // Both labels let mouse events through for the same reason, so the button's :hover style shows
    // across the whole tile.
    for (QLabel* l : {titleLabel, subLabel})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    texts->addWidget(subLabel);
    row->addLayout(texts, 1);
    row->addWidget(new IconLabel(theme::icon::chevronRight, 22, theme::kGrey, tile));
    return tile;
}

} // namespace

void openGameModeDialog(KlingoraApp& app, QWidget* parent) {
    auto* dialog = new Dialog(parent, QStringLiteral("gameModeDialog"), QStringLiteral("Spielmodus wählen"));
    dialog->setMinimumWidth(460);
    Navigator* navigator = &app.navigator();
    // Captures by reference, which is fine because it only runs during this function. The click
    // handler inside captures by value because it runs after the function has returned.
    auto addTile = [&](const QString& glyph, const QString& title, const QString& subtitle, const QString& route) {
        QPushButton* tile = modeTile(dialog, glyph, title, subtitle);
        // Gives each tile a name built from its route, for example "modeTile_/dalli", so two tiles
        // never share a name.
        tile->setObjectName(QStringLiteral("modeTile_") + route);
        const bool available = navigator->hasRoute(route);
        tile->setEnabled(available);
        if (!available) {
            // Plainly not clickable: faded, no hand cursor.
            tile->setCursor(Qt::ArrowCursor);
            auto* fade = new QGraphicsOpacityEffect(tile);
            fade->setOpacity(0.4);
            tile->setGraphicsEffect(fade);
        }
        dialog->content()->addWidget(tile);
        // dialog, navigator and route are copied into the handler. The dialog is closed before the
        // route is pushed.
        QObject::connect(tile, &QPushButton::clicked, dialog, [dialog, navigator, route] {
            dialog->close();
            navigator->pushNamed(route);
        });
    };
    addTile(theme::icon::quiz, QStringLiteral("Fragenkataloge"), QStringLiteral("Klassisches Quiz mit Antwortmöglichkeiten"),
            QStringLiteral("/questions"));
    addTile(theme::icon::image, QStringLiteral("Bilderquiz — Dalli Klick"), QStringLiteral("Bild wird schrittweise aufgedeckt"),
            QStringLiteral("/dalli"));
    dialog->addButton(QStringLiteral("Abbrechen"), Button::Style::Text, theme::kPrimary, {});
    dialog->open();
}
