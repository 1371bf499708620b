#pragma once

class AppBar;
class KlingoraApp;
class QString;
class QVBoxLayout;
class QWidget;

// The frame every pushed page shares: the grey page colour, a column without margins and an
// app bar whose back arrow closes the page. Returns the column; the bar is its first item.
struct PageFrame {
    QVBoxLayout* column;
    AppBar* bar;
};
PageFrame pageFrame(KlingoraApp& app, QWidget* page, const QString& objectName);
