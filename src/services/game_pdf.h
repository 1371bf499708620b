#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QString>

#include "models/game_result.h"

// The printable document of one finished game: standings and every judged question on A4
// pages with a header (logo, date) and a footer (web address, "Seite n / N"), all text in
// the standard font Helvetica.
namespace game_pdf {

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    QString vendorWebsite; // printed in the footer
    QByteArray logoPng;    // empty or unreadable: the header shows "Pultara" as text
};

// The title's rule: every UTF-16 code unit above U+00FF goes, then the ends are trimmed.
QString pdfSafe(const QString& text);
// Helvetica's standard encoding (WinAnsi): German umlauts and ß as they are, every
// character the font cannot show as one "?".
QByteArray winAnsi(const QString& text);
// "Buzzer_yyyyMMdd_HHmm.pdf"
QString fileName(const GameResult& game);

// The whole document; throws PdfError when it cannot be laid out or rendered.
QByteArray render(const GameResult& game, const Options& options);

} // namespace game_pdf
