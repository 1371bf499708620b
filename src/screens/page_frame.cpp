/*
 * Builds the common page skeleton. pageFrame styles the page by its object name and lays out a
 * zero-margin column headed by an AppBar whose back button pops the navigator. scrollColumn puts a
 * transparent, resizable content widget into a frameless QScrollArea and returns its layout.
 */
#include "screens/page_frame.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/navigator.h"
#include "utils/theme.h"
#include "utils/widgets.h"

PageFrame pageFrame(KlingoraApp& app, QWidget* page, const QString& objectName) {
    page->setObjectName(objectName);
    // A plain QWidget paints a stylesheet background only with WA_StyledBackground; the #name
    // selector keeps that background from spreading to child widgets.
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#%1 { background: #F5F5F5; }").arg(objectName));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(page);
    auto* back = new IconButton(theme::icon::arrowBack, 22, Qt::white, QStringLiteral("Zurück"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    // app is captured by reference and must outlive the page; the page as context removes the
    // connection when the page is destroyed.
    QObject::connect(back, &QPushButton::clicked, page, [&app] { app.navigator().pop(); });
    bar->setLeading(back);
    column->addWidget(bar);
    return {column, bar};
}

ScrollColumn scrollColumn(QWidget* parent, const QString& contentName) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(contentName);
    content->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(contentName));
    auto* column = new QVBoxLayout(content);
    scroll->setWidget(content);
    return {scroll, column};
}
