#pragma once

#include "models/game_result.h"

class KlingoraApp;
class QWidget;

// Saves one game as a PDF where the game master chooses ("PDF speichern"), written
// atomically; the outcome is told on `sheet` while it is still open.
void exportGamePdf(KlingoraApp& app, QWidget* sheet, const GameResult& game);
