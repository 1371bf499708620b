#pragma once

class AppBar;
class KlingoraApp;
class QString;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame every pushed page shares: the grey page colour, a column without margins and an
// app bar whose back arrow closes the page. Returns the column; the bar is its first item.
struct PageFrame {
    QVBoxLayout* column;
    AppBar* bar;
};
PageFrame pageFrame(KlingoraApp& app, QWidget* page, const QString& objectName);

// A frameless scrolling area on the page's grey whose content is a column; returns both.
struct ScrollColumn {
    QScrollArea* scroll;
    QVBoxLayout* column;
};
ScrollColumn scrollColumn(QWidget* parent, const QString& contentName);
