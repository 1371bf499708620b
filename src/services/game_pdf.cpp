/*
 * Lays out one finished game as blocks of fixed height and renders them with libharu into an
 * in-memory A4 PDF. render first builds the blocks: the title lines and the date, then the
 * standings from addStandings and the question cards from addQuestions. Each block holds its
 * height and a lambda that draws it. render then assigns the blocks to pages, and only after that
 * creates the pages, so the footer can already print the total page count. Painter converts the
 * layout's top-down coordinates into PDF's bottom-up ones. Document owns the libharu handle and
 * turns the first error libharu reports into a PdfError at the next check(). All text passes
 * through winAnsi first, because both Helvetica fonts are loaded with WinAnsiEncoding.
 */
#include "services/game_pdf.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <hpdf.h>

namespace game_pdf {

namespace {

// A4 portrait in PDF points (595.28 × 841.89).
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 32;
// The header band matches what render draws: the 26 pt logo, a 4 pt gap, the 0.5 pt rule and 6 pt
// of space.
constexpr double kHeaderHeight = 26 + 4 + 0.5 + 6;
constexpr double kFooterHeight = 16;
// The content area is 531.28 pt wide and runs from y = 68.5 to y = 793.89, measured from the top;
// pagination fills this range.
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kContentTop = kMargin + kHeaderHeight;
constexpr double kContentBottom = kPageHeight - kMargin - kFooterHeight;

struct Rgb {
    double r, g, b;
};
// The top byte of the 0xAARRGGBB value is ignored; only the three colour channels are kept, each
// scaled to 0…1.
Rgb rgb(quint32 argb) { return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0}; }
Rgb grey(int v) { return {v / 255.0, v / 255.0, v / 255.0}; }
// Moves each channel the fraction f of the way towards white: with f = 0.82, a channel of 0
// becomes 0.82 and a channel of 0.5 becomes 0.91.
Rgb lighten(Rgb c, double f) {
    auto l = [f](double v) { return std::clamp(v + (1 - v) * f, 0.0, 1.0); };
    return {l(c.r), l(c.g), l(c.b)};
}
const Rgb kNavy = rgb(0xFF2B3A8A);
const Rgb kBlack{0, 0, 0};
const Rgb kWhite{1, 1, 1};

// Characters of Windows-1252 between 0x80 and 0x9F (the rest of 0xA0…0xFF is Latin-1).
char winAnsiHigh(char32_t c) {
    switch (c) {
    case U'€': return char(0x80);
    case U'‚': return char(0x82);
    case U'ƒ': return char(0x83);
    case U'„': return char(0x84);
    case U'…': return char(0x85);
    case U'†': return char(0x86);
    case U'‡': return char(0x87);
    case U'ˆ': return char(0x88);
    case U'‰': return char(0x89);
    case U'Š': return char(0x8A);
    case U'‹': return char(0x8B);
    case U'Œ': return char(0x8C);
    case U'Ž': return char(0x8E);
    case U'‘': return char(0x91);
    case U'’': return char(0x92);
    case U'“': return char(0x93);
    case U'”': return char(0x94);
    case U'•': return char(0x95);
    case U'–': return char(0x96);
    case U'—': return char(0x97);
    case U'˜': return char(0x98);
    case U'™': return char(0x99);
    case U'š': return char(0x9A);
    case U'›': return char(0x9B);
    case U'œ': return char(0x9C);
    case U'ž': return char(0x9E);
    case U'Ÿ': return char(0x9F);
    // 0 means there is no WinAnsi byte for the character; winAnsi then writes '?' instead.
    default: return 0;
    }
}

// One libharu document; its error handler only records (no jumps through C code), and every
// step checks what was recorded.
class Document {
public:
    // HPDF_New receives this as the error handler's user data, which is why Document cannot be
    // copied: the handler must keep finding the same object. Both fonts are looked up once and
    // shared by every page, and check() turns a failure of any of these calls into a PdfError.
    Document() : _doc(HPDF_New(&Document::_onError, this)) {
        if (!_doc)
            throw PdfError("PDF-Dokument kann nicht angelegt werden");
        HPDF_SetCompressionMode(_doc, HPDF_COMP_ALL);
        regular = HPDF_GetFont(_doc, "Helvetica", "WinAnsiEncoding");
        bold = HPDF_GetFont(_doc, "Helvetica-Bold", "WinAnsiEncoding");
        check();
    }
    // libharu frees the pages, fonts and images along with the document, including the logo handle
    // used in render.
    ~Document() { HPDF_Free(_doc); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    HPDF_Doc get() const { return _doc; }
    void check() const {
        if (_error)
            throw PdfError("PDF-Fehler 0x" + QString::number(_error, 16).toStdString());
    }
    // Clears both libharu's error state and the recorded code, so a tolerated failure (an
    // unreadable logo) does not make the next check() throw.
    void forgetError() {
        HPDF_ResetError(_doc);
        _error = 0;
    }

    HPDF_Font regular = nullptr;
    HPDF_Font bold = nullptr;

private:
    // Only the first code is kept, so check() reports the earliest failure since construction or
    // the last forgetError().
    static void _onError(HPDF_STATUS error, HPDF_STATUS, void* self) {
        auto* doc = static_cast<Document*>(self);
        if (!doc->_error)
            doc->_error = error;
    }
    HPDF_Doc _doc;
    HPDF_STATUS _error = 0;
};

// spacing is extra space after every character, in points; textWidth and Painter::text both apply
// it.
struct Style {
    bool bold = false;
    double size = 10;
    Rgb color = kBlack;
    double spacing = 0;
};

// libharu measures in thousandths of the font size, so a raw width of 500 at size 10 is 5 pt.
// Spacing is added once per byte, e.g. 1.5 × 8 = 12 pt more for "ENDSTAND".
double textWidth(const Document& doc, const QByteArray& text, const Style& s) {
    if (text.isEmpty())
        return 0;
    const HPDF_TextWidth w = HPDF_Font_TextWidth(s.bold ? doc.bold : doc.regular,
                                                 reinterpret_cast<const HPDF_BYTE*>(text.constData()),
                                                 static_cast<HPDF_UINT>(text.size()));
    return w.width * s.size / 1000.0 + s.spacing * text.size();
}

// Greedy line breaking at spaces; a word wider than a line is broken between characters.
QList<QByteArray> wrap(const Document& doc, const QByteArray& text, const Style& s, double width) {
    QList<QByteArray> lines;
    QByteArray line;
    // split(' ') yields an empty word for each extra space, so runs of spaces survive inside a
    // line.
    for (const QByteArray& word : text.split(' ')) {
        const QByteArray candidate = line.isEmpty() ? word : line + ' ' + word;
        // A word always goes onto an empty line, even when it is too wide; the loop below then
        // splits it.
        if (textWidth(doc, candidate, s) <= width || line.isEmpty()) {
            line = candidate;
        } else {
            lines << line;
            line = word;
        }
        // Splits an over-wide line at the longest prefix that fits, keeping at least one character
        // per piece so the loop ends. E.g. for a 12-character word of which 7 fit, a 7-character
        // line is emitted and 5 characters stay on the current line.
        while (textWidth(doc, line, s) > width && line.size() > 1) {
            qsizetype cut = line.size() - 1;
            while (cut > 1 && textWidth(doc, line.left(cut), s) > width)
                --cut;
            lines << line.left(cut);
            line = line.mid(cut);
        }
    }
    // The last line is always added, so an empty text gives one empty line rather than none.
    lines << line;
    return lines;
}

// Drops bytes from the end until the rest plus byte 0x85 (the WinAnsi ellipsis) fits; if even that
// fails, only the ellipsis is returned. Chopping single bytes is sound because winAnsi produces
// one byte per character.
QByteArray elide(const Document& doc, const QByteArray& text, const Style& s, double width) {
    if (textWidth(doc, text, s) <= width)
        return text;
    QByteArray cut = text;
    while (!cut.isEmpty() && textWidth(doc, cut + char(0x85), s) > width)
        cut.chop(1);
    return cut + char(0x85);
}

// Drawing in page coordinates measured from the top, as the layout thinks.
class Painter {
public:
    // Holds a reference to the Document, which must outlive it; every method converts y measured
    // from the top with kPageHeight − y.
    Painter(Document& doc, HPDF_Page page) : _doc(doc), _page(page) {}

    // Colour, font and character spacing are set on every call, so one draw never inherits what
    // the previous one left in the page state.
    void text(double x, double baselineFromTop, const QByteArray& text, const Style& s) {
        if (text.isEmpty())
            return;
        HPDF_Page_SetRGBFill(_page, s.color.r, s.color.g, s.color.b);
        HPDF_Page_BeginText(_page);
        HPDF_Page_SetFontAndSize(_page, s.bold ? _doc.bold : _doc.regular, s.size);
        HPDF_Page_SetCharSpace(_page, s.spacing);
        HPDF_Page_TextOut(_page, x, kPageHeight - baselineFromTop, text.constData());
        HPDF_Page_EndText(_page);
    }
    // Draws a rectangle with separate corner radii for the top and bottom, each clamped to half
    // the width and height; a radius of 0 gives square corners. The path starts on the bottom edge
    // and runs counter-clockwise with one curve per corner.
    void box(double x, double top, double w, double h, double radiusTop, double radiusBottom, Rgb fill,
             std::optional<Rgb> stroke = std::nullopt, double lineWidth = 1) {
        const double bottom = kPageHeight - top - h;
        const double t = kPageHeight - top;
        const double k = 0.5523; // Bezier handle of a quarter circle
        const double rt = std::min({radiusTop, w / 2, h / 2});
        const double rb = std::min({radiusBottom, w / 2, h / 2});
        HPDF_Page_SetRGBFill(_page, fill.r, fill.g, fill.b);
        if (stroke) {
            HPDF_Page_SetRGBStroke(_page, stroke->r, stroke->g, stroke->b);
            HPDF_Page_SetLineWidth(_page, lineWidth);
        }
        HPDF_Page_MoveTo(_page, x + rb, bottom);
        HPDF_Page_LineTo(_page, x + w - rb, bottom);
        HPDF_Page_CurveTo(_page, x + w - rb + rb * k, bottom, x + w, bottom + rb - rb * k, x + w, bottom + rb);
        HPDF_Page_LineTo(_page, x + w, t - rt);
        HPDF_Page_CurveTo(_page, x + w, t - rt + rt * k, x + w - rt + rt * k, t, x + w - rt, t);
        HPDF_Page_LineTo(_page, x + rt, t);
        HPDF_Page_CurveTo(_page, x + rt - rt * k, t, x, t - rt + rt * k, x, t - rt);
        HPDF_Page_LineTo(_page, x, bottom + rb);
        HPDF_Page_CurveTo(_page, x, bottom + rb - rb * k, x + rb - rb * k, bottom, x + rb, bottom);
        HPDF_Page_ClosePath(_page);
        if (stroke)
            HPDF_Page_FillStroke(_page);
        else
            HPDF_Page_Fill(_page);
    }
    void circle(double cx, double cyFromTop, double r, Rgb fill) {
        HPDF_Page_SetRGBFill(_page, fill.r, fill.g, fill.b);
        HPDF_Page_Circle(_page, cx, kPageHeight - cyFromTop, r);
        HPDF_Page_Fill(_page);
    }
    // A horizontal line at y from the top, stroked with its own width and colour.
    void rule(double x, double y, double w, double thickness, Rgb color) {
        HPDF_Page_SetRGBStroke(_page, color.r, color.g, color.b);
        HPDF_Page_SetLineWidth(_page, thickness);
        HPDF_Page_MoveTo(_page, x, kPageHeight - y);
        HPDF_Page_LineTo(_page, x + w, kPageHeight - y);
        HPDF_Page_Stroke(_page);
    }
    // top and h give the image's top edge, while PDF expects its bottom-left corner.
    void image(HPDF_Image image, double x, double top, double w, double h) {
        HPDF_Page_DrawImage(_page, image, x, kPageHeight - top - h, w, h);
    }
    double width(const QByteArray& text, const Style& s) const { return textWidth(_doc, text, s); }

private:
    Document& _doc;
    HPDF_Page _page;
};

// A piece of content of fixed height, drawn at a given top.
struct Block {
    // The space pagination reserves; draw may paint slightly beyond it (the standings boxes are
    // 0.5 pt taller) so that neighbouring boxes overlap.
    double height;
    // Called once during rendering with the top that pagination chose. The lambdas capture by
    // value because they run after the layout functions have returned.
    std::function<void(Painter&, double top)> draw;
    // Set on headings: pagination then requires room for this block and the next together, so a
    // heading never ends a page alone.
    bool keepWithNext = false;
};

// Builds one card: a heading block with rounded top corners, one 36 pt row per team in the given
// order ranked 1, 2, …, and a 14 pt closing block with rounded bottom corners. With no teams, only
// the heading and the closing part appear.
void addStandings(QList<Block>& blocks, const Document& doc, const QList<TeamResult>& teams) {
    const Rgb background = grey(0xF5);
    const Style headingStyle{true, 10, kNavy, 1.5};
    blocks.append({14 + 12 + 10,
                   [=](Painter& p, double top) {
                       // The box is 0.5 pt taller than its 36 pt block, so it overlaps the first
                       // row and the shared background leaves no gap.
                       p.box(kMargin, top, kContentWidth, 14 + 12 + 10 + 0.5, 8, 0, background);
                       p.text(kMargin + 14, top + 14 + 10, "ENDSTAND", headingStyle);
                   },
                   true});
    for (int i = 0; i < teams.size(); ++i) {
        const TeamResult team = teams[i];
        const Rgb color = rgb(team.color);
        const Style rankStyle{true, 10, kWhite};
        const Style nameStyle{true, 13, kBlack};
        const Style pointsStyle{true, 12, color};
        const QByteArray rank = QByteArray::number(i + 1) + '.';
        const QByteArray points = winAnsi(QString::number(team.points) + QStringLiteral(" Pkt"));
        // The chip is the points text plus 12 pt padding on each side (the text is drawn at chipX
        // + 12).
        const double chipWidth = textWidth(doc, points, pointsStyle) + 24;
        // The name gets what remains after the 14 pt left padding, the 28 pt rank circle, a 10 pt
        // gap, the chip, another 10 pt gap and the 14 pt right padding. E.g. a 40 pt points text
        // makes a 64 pt chip, leaving 531.28 − 76 − 64 = 391.28 pt for the name before it is
        // elided.
        const double nameWidth = kContentWidth - 28 - 28 - 10 - 10 - chipWidth;
        const QByteArray name = elide(doc, winAnsi(team.name), nameStyle, nameWidth);
        blocks.append({36, [=](Painter& p, double top) {
                           p.box(kMargin, top, kContentWidth, 36.5, 0, 0, background);
                           const double cy = top + 18;
                           p.circle(kMargin + 14 + 14, cy, 14, color);
                           // Centres the rank horizontally in the circle, whose centre is at
                           // kMargin + 28.
                           p.text(kMargin + 28 - p.width(rank, rankStyle) / 2, cy + 3.6, rank, rankStyle);
                           p.text(kMargin + 14 + 28 + 10, cy + 4.6, name, nameStyle);
                           const double chipX = kMargin + kContentWidth - 14 - chipWidth;
                           // The chip is 20 pt high and centred on the row; box clamps the radius
                           // of 12 to 10, so both ends are half circles.
                           p.box(chipX, cy - 10, chipWidth, 20, 12, 12, lighten(color, 0.82), color, 0.8);
                           p.text(chipX + 12, cy + 4.2, points, pointsStyle);
                       }});
    }
    blocks.append({14, [=](Painter& p, double top) { p.box(kMargin, top, kContentWidth, 14, 0, 8, background); }});
}

// Adds a heading kept with the first card, then one card per question in list order, numbered from
// 1. Each card's height is computed here from its wrapped question and whether a second row
// appears, because pagination needs the height before anything is drawn.
void addQuestions(QList<Block>& blocks, const Document& doc, const QList<QuestionResult>& results) {
    blocks.append({12 + 10,
                   [](Painter& p, double top) { p.text(kMargin, top + 10, "FRAGEN & ANTWORTEN", Style{true, 10, kNavy, 1.5}); },
                   true});
    for (int i = 0; i < results.size(); ++i) {
        const QuestionResult r = results[i];
        Rgb background = grey(0xF5), border = grey(0xE0), status = grey(0xE0);
        // Unanswered questions keep the grey defaults; answered ones are coloured by whether they
        // were correct.
        if (!r.unanswered && r.correct) {
            background = {0.9, 1.0, 0.9};
            border = rgb(0xFF81C784);
            status = rgb(0xFF388E3C);
        } else if (!r.unanswered) {
            background = {1.0, 0.9, 0.9};
            border = rgb(0xFFE57373);
            status = rgb(0xFFD32F2F);
        }
        const Style numberStyle{false, 10, grey(0x9E)};
        const Style questionStyle{true, 11, kBlack};
        const QByteArray number = QByteArray::number(i + 1) + ". ";
        const double numberWidth = textWidth(doc, number, numberStyle);
        const double textX = kMargin + 10 + numberWidth;
        // The question text loses the card's 10 pt padding on both sides, the number, the 14 pt
        // status circle and an 8 pt gap.
        const double textWidthAvailable = kContentWidth - 20 - numberWidth - 14 - 8;
        const QList<QByteArray> lines = wrap(doc, winAnsi(r.questionText), questionStyle, textWidthAvailable);
        const double lineHeight = 13.5;
        // At least 14 pt so the status circle fits even beside one line. E.g. three lines give
        // 40.5 pt; with the 16 pt second row the card is 10 + 40.5 + 16 + 10 = 76.5 pt, reserved
        // as 82.5 pt with the 6 pt gap below.
        const double firstRow = std::max(14.0, lines.size() * lineHeight);
        const bool teamLine = !r.unanswered && r.teamName.has_value();
        // The second row shows either "Nicht beantwortet" or the answering team; an answered
        // question without a team name gets none.
        const double secondRow = (r.unanswered || teamLine) ? 4 + 12 : 0;
        const double height = 10 + firstRow + secondRow + 10;

        const Rgb teamColor = r.teamColor ? rgb(*r.teamColor) : grey(0x75);
        const Style teamStyle{true, 10, teamColor};
        const Style separatorStyle{false, 10, grey(0x9E)};
        const Style answerStyle{false, 10, grey(0x75)};
        const QByteArray team = teamLine ? winAnsi(*r.teamName) : QByteArray();
        const double teamWidth = textWidth(doc, team, teamStyle);
        // Room for the answer after the 7 pt team dot, the 5 pt gap, the team name and the
        // separator. The answer is elided to at least 20 pt with its quotes included, so the
        // closing quote is the first thing cut.
        const double answerRoom = kContentWidth - 20 - numberWidth - 12 - teamWidth - textWidth(doc, "  \xb7  ", separatorStyle);
        const QByteArray answer =
            r.answerChosen ? elide(doc, '"' + winAnsi(*r.answerChosen) + '"', answerStyle, std::max(20.0, answerRoom)) : QByteArray();

        blocks.append({height + 6, [=](Painter& p, double top) {
                           p.box(kMargin, top, kContentWidth, height, 6, 6, background, border, 1);
                           const double firstBaseline = top + 10 + 10;
                           p.text(kMargin + 10, firstBaseline, number, numberStyle);
                           for (int l = 0; l < lines.size(); ++l)
                               p.text(textX, firstBaseline + l * lineHeight, lines[l], questionStyle);
                           // The status circle sits in the top-right corner, inside the 10 pt
                           // padding.
                           p.circle(kMargin + kContentWidth - 10 - 7, top + 10 + 7, 7, status);
                           // The second row's baseline is 4 pt below the first row plus 9 pt for
                           // its text.
                           const double secondBaseline = top + 10 + firstRow + 4 + 9;
                           if (r.unanswered) {
                               p.text(textX, secondBaseline, "Nicht beantwortet", Style{false, 9, grey(0x9E)});
                           } else if (teamLine) {
                               p.circle(textX + 3.5, secondBaseline - 3.5, 3.5, teamColor);
                               double x = textX + 7 + 5;
                               p.text(x, secondBaseline, team, teamStyle);
                               x += teamWidth;
                               // The chosen answer appears only inside the team line, after the
                               // name.
                               if (!answer.isEmpty()) {
                                   p.text(x, secondBaseline, "  \xb7  ", separatorStyle);
                                   x += p.width("  \xb7  ", separatorStyle);
                                   p.text(x, secondBaseline, answer, answerStyle);
                               }
                           }
                       }});
    }
}

} // namespace

QString pdfSafe(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    // Works on UTF-16 code units, so both halves of a character outside the BMP are dropped.
    // Characters above U+00FF that winAnsi could map, such as €, are dropped as well.
    for (QChar c : text) {
        if (c.unicode() <= 0xFF)
            kept.append(c);
    }
    return kept.trimmed();
}

QByteArray winAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // Iterates over code points, so a character outside the BMP becomes one '?', not two.
    for (char32_t c : text.toUcs4()) {
        // Line breaks and tabs become spaces and other control characters below 0x20 vanish. E.g.
        // "Größe\n✓" gives "Gr", 0xF6, 0xDF, "e ?". Code points 0x80–0x9F are not in winAnsiHigh
        // and become '?'.
        if (c == U'\n' || c == U'\r' || c == U'\t')
            out.append(' ');
        else if (c < 0x20)
            continue;
        else if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            out.append(static_cast<char>(c));
        else if (const char high = winAnsiHigh(c))
            out.append(high);
        else
            out.append('?'); // Helvetica cannot show it; the reader sees that something was there
    }
    return out;
}

QString fileName(const GameResult& game) {
    // Built from the time the game was played, so two games started in the same minute get the
    // same name.
    return QStringLiteral("Buzzer_") + game.playedAt.time.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".pdf");
}

QByteArray render(const GameResult& game, const Options& options) {
    Document doc;
    const QString dateText = game.playedAt.time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // An empty catalog name falls back to a fixed title.
    const QString title = pdfSafe(game.catalogName.isEmpty() ? QStringLiteral("Spielauswertung") : game.catalogName);

    // ---- layout ----
    QList<Block> blocks;
    const Style titleStyle{true, 22, kNavy};
    // Blocks with an empty draw only reserve space: 8 pt above the title here, and 24 pt between
    // standings and questions below.
    blocks.append({8, [](Painter&, double) {}});
    // Each title line is its own 26 pt block, so a long title may break across pages.
    for (const QByteArray& lineText : wrap(doc, winAnsi(title), titleStyle, kContentWidth))
        blocks.append({26, [=](Painter& p, double top) { p.text(kMargin, top + 20, lineText, titleStyle); }});
    const QByteArray date = winAnsi(dateText);
    blocks.append({4 + 12 + 20, [=](Painter& p, double top) { p.text(kMargin, top + 4 + 10, date, Style{false, 10, grey(0x75)}); }});
    addStandings(blocks, doc, game.teamsByPoints());
    blocks.append({24, [](Painter&, double) {}});
    if (!game.questionResults.isEmpty())
        addQuestions(blocks, doc, game.questionResults);

    // Pages: each block on the page where it fits whole; a heading stays with what follows.
    using Placed = QList<std::pair<const Block*, double>>;
    QList<Placed> pages{Placed()};
    double y = kContentTop;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        double needed = b.height;
        if (b.keepWithNext && i + 1 < blocks.size())
            needed += blocks[i + 1].height;
        // A new page starts only when the block (plus its follower, for headings) would cross
        // kContentBottom and the page already holds something, so a block taller than a page still
        // lands on a fresh page and runs past its bottom. E.g. at y = 770, a 22 pt heading with an
        // 82.5 pt card needs 104.5 pt; 874.5 > 793.89, so both move on.
        if (y + needed > kContentBottom && y > kContentTop) {
            pages.append(Placed());
            y = kContentTop;
        }
        // These pointers into blocks stay valid because blocks is not modified after layout.
        pages.last().append({&b, y});
        y += b.height;
    }
    // Measuring text during layout may have recorded a libharu error; it is raised here, before
    // any page exists.
    doc.check();

    // ---- rendering ----
    HPDF_Image logo = nullptr;
    if (!options.logoPng.isEmpty()) {
        logo = HPDF_LoadPngImageFromMem(doc.get(), reinterpret_cast<const HPDF_BYTE*>(options.logoPng.constData()),
                                        static_cast<HPDF_UINT>(options.logoPng.size()));
        if (!logo)
            doc.forgetError(); // the header shows the name instead
    }
    const QByteArray headerRight = winAnsi(QStringLiteral("Spielstatistik  ·  ") + dateText);
    const QByteArray website = winAnsi(options.vendorWebsite);
    // Final before any page is drawn because pagination is complete, which the footer's "Seite n /
    // N" needs.
    const int pageCount = static_cast<int>(pages.size());
    for (int n = 0; n < pageCount; ++n) {
        HPDF_Page page = HPDF_AddPage(doc.get());
        HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        doc.check();
        Painter p(doc, page);
        if (logo) {
            const double h = 26;
            // The height is fixed at the 26 pt of the header band and the width follows the aspect
            // ratio, capped at half the content width; max(1u, …) avoids dividing by zero. E.g. a
            // 400 × 100 logo is drawn at 104 × 26 pt.
            const double w = std::min(kContentWidth / 2, h * HPDF_Image_GetWidth(logo) / std::max(1u, HPDF_Image_GetHeight(logo)));
            p.image(logo, kMargin, kMargin, w, h);
        } else {
            p.text(kMargin, kMargin + 18, "Pultara", Style{true, 13, kNavy});
        }
        const Style small{false, 9, grey(0x75)};
        // Right-aligned: it starts at the right content edge minus its own width.
        p.text(kMargin + kContentWidth - p.width(headerRight, small), kMargin + 17, headerRight, small);
        // The rule lies at 62 pt; with its 0.5 pt and the 6 pt gap this leads to the content top
        // at 68.5.
        p.rule(kMargin, kMargin + 26 + 4, kContentWidth, 0.5, grey(0xE0));

        const Style footer{false, 8, grey(0xBD)};
        const QByteArray pageText = "Seite " + QByteArray::number(n + 1) + " / " + QByteArray::number(pageCount);
        // Two points above the bottom margin, inside the 16 pt footer band below kContentBottom.
        const double footerBaseline = kPageHeight - kMargin - 2;
        p.text(kMargin, footerBaseline, website, footer);
        p.text(kMargin + kContentWidth - p.width(pageText, footer), footerBaseline, pageText, footer);

        for (const auto& [block, top] : pages[n])
            block->draw(p, top);
        // Checked after each page, so a failure stops rendering at the page where it happened.
        doc.check();
    }

    // SaveToStream builds the whole PDF in libharu's memory stream; on failure, check() throws the
    // recorded error.
    if (HPDF_SaveToStream(doc.get()) != HPDF_OK)
        doc.check();
    // The buffer is sized from the stream; ReadFromStream writes the number of bytes it actually
    // copied back into size, and the array is cut to that length.
    QByteArray bytes(static_cast<qsizetype>(HPDF_GetStreamSize(doc.get())), Qt::Uninitialized);
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    HPDF_ReadFromStream(doc.get(), reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    doc.check();
    bytes.truncate(size);
    if (bytes.isEmpty())
        throw PdfError("PDF ist leer");
    return bytes;
}

} // namespace game_pdf
