#pragma once

class KlingoraApp;
class QWidget;

// "Spielmodus wählen": question catalogs or the picture-reveal game. A target whose screen
// does not exist in this build is shown disabled.
void openGameModeDialog(KlingoraApp& app, QWidget* parent);
