// The files a built report is written to: PDF (text and fonts), Excel workbook, RTF.
#include "reports/Layouts.h"
#include "reports/PageRenderer.h"
#include "reports/PdfWriter.h"
#include "reports/ReportEngine.h"
#include "reports/ReportExport.h"
#include "reports/ReportFonts.h"
#include "tests/reports/Settings.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vindora::reports {
namespace {

using Row = MemoryReportSource::Row;
// Keeps the sample tables below readable. Cells of other kinds call ReportValue's own factories,
// so a cell written with this helper is a text, even when it looks like a number.
ReportValue t(const char* s) {
    return ReportValue::str(s);
}

// Returns the tool's standard output. Without exitCode a non-zero exit fails the test and shows
// the tool's error output; with it the caller judges the code itself. Failures are recorded with
// ADD_FAILURE, which does not stop the test, so the caller still goes on with whatever text came
// back.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    // The limit is in milliseconds, one minute. The wait also returns false when the program could
    // not be started, so a tool that is not installed is reported by this same message.
    if (!p.waitForFinished(60000))
        ADD_FAILURE() << program.toStdString() << " did not finish";
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    // No-break spaces (thousands) read as blanks, for comparing with plain literals.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xA0), QChar(' '));
}

// The interpreter's path comes from the build as a macro. It has to expand to a string literal,
// since QStringLiteral takes nothing else.
QString python() {
    return QStringLiteral(VINDORA_PYTHON3);
}
// The slash is joined to the directory by literal concatenation at compile time, so the macro must
// be a string literal and needs no slash at its end.
QString script(const char* name) {
    return QStringLiteral(VINDORA_REPORTS_TEST_DIR "/") + QLatin1String(name);
}

// One case with a cost line, an accessory and a debtor address, in every layout.
struct Sample {
    // Fills one source for each dataset name. The expected texts, dates and amounts in the tests
    // further down are derived from these values, so a change here has to be followed there.
    Sample() {
        // Dates are day numbers: 45000 is expected back as 15.3.2023 and 45030 as 14.4.2023,
        // thirty days later. The amount 1234.5 is expected on the page as "1 234,50 Kč".
        reg = std::make_unique<MemoryReportSource>(
            kFrxDBRegister,
            std::vector<Row>{{{"Číslo", t("120/24")},
                              {"Zodpovedny", t("Ďurčová")},
                              {"Poverenie zo dňa", ReportValue::date(45000)},
                              {"Poverenie vydal", t("Okresní soud v Českých Budějovicích")},
                              {"PravMocUsneseni", ReportValue::date(45030)},
                              {"Dátum ukončenia", ReportValue::null()},
                              {"Evidencia a štatistika", t("přihláška ěščřžýáíé ďťň ľĺŕô")},
                              {"Headline", t("fiktivní firma, flotila")},
                              {"Predmet konania", ReportValue::currency(1234.5)}}});
        // One interest line that the detailed report is to print as "8,5 ‰ úrok z prodlení z 10
        // 000,00 Kč od", with "do zaplacení" also expected in its text.
        uroky = std::make_unique<MemoryReportSource>(
            kFrxDBUroky, std::vector<Row>{{{"Úroková miera", ReportValue::num(8.5)},
                                           {"Promile", ReportValue::boolean(true)},
                                           {"Text", t("úrok z prodlení")},
                                           {"Úročená suma", ReportValue::currency(10000)},
                                           {"Od", ReportValue::date(45000)},
                                           {"Do", ReportValue::date(0)}}});
        prisl = std::make_unique<MemoryReportSource>(
            kFrxDBPrisl, std::vector<Row>{{{"Názov Príslušenstva", t("Náklady oprávněného")},
                                           {"Hodnota", ReportValue::currency(3000)}}});
        pov = std::make_unique<MemoryReportSource>(
            kFrxDBPovinni, std::vector<Row>{{{"Názov subjektu", t("Jiří Dvořák")},
                                             {"Rodné číslo", t("800101/1234")},
                                             {"IČO", t("")},
                                             {"Ulica", t("Třída Čs. armády 15")},
                                             {"PSČ", t("37001")},
                                             {"Mesto", t("České Budějovice")}}});
        // The birth number stands here without its slash, ten bare digits, so the workbook test
        // can show that a text looking like a number stays a text.
        zle = std::make_unique<MemoryReportSource>(
            kFrxDBDataset1, std::vector<Row>{{{"Názov subjektu", t("Petr Novák zast. Ťažký")},
                                              {"Rodné číslo", t("8001011234")},
                                              {"Ex číslo", t("55/23")}}});
    }
    // Declared ahead of the sources, so it is constructed before the constructor's body fills them
    // and destroyed after them. It stays in force for every build and for the exports made while
    // the sample lives.
    test::CzechSettings czech;
    // Runs the engine over one layout with all five sources at hand and returns the finished
    // report by value. It can be called repeatedly on one Sample, as the tests that loop over
    // layouts do, because the sources are kept between calls.
    PreparedReport build(const ReportLayout& l) {
        // The debtor source is shared by successive builds, so it is put on its first row before
        // the engine starts and again once it is done. Where one build leaves it cannot then
        // change the next one.
        pov->first();
        PreparedReport r;
        // The engine gets plain pointers, and the sources stay owned by the Sample. It writes its
        // pages into r, which is therefore declared before it.
        ReportEngine e(l, {reg.get(), uroky.get(), prisl.get(), pov.get(), zle.get()}, r);
        // A fixed date in place of the current one, set before buildAll, so that the PDF test can
        // look for "18.12.2026" on whatever day it runs.
        e.setBuildDate("18.12.2026");
        e.buildAll();
        pov->first();
        return r;
    }
    std::unique_ptr<MemoryReportSource> reg, uroky, prisl, pov, zle;
};

// Exports each layout and reads the file back with independent tools: pdftotext for the words,
// pdffonts for the faces and pdfinfo for the title.
TEST(OutputFiles, PdfHoldsTheTextsInTheMappedFontsEmbedded) {
    QTemporaryDir dir;
    Sample s;
    // The texts are looked for as substrings of the whole extracted text. The fonts are endings of
    // the embedded names, after the subset prefix is taken off.
    struct Case {
        const ReportLayout* layout;
        QStringList texts;
        QStringList fonts;
    } cases[] = {
        {&frxReportCEE(),
         {"Export údajov do centrálnej evidencie", "18.12.2026", "Ex číslo:", "120/24",
          "Jistina: 1 234,50 Kč", "8,5 ‰ úrok z prodlení z 10 000,00 Kč od", "do zaplacení",
          "Náklady oprávněného 3 000,00 Kč", "Jiří Dvořák r.č.: 800101/1234 IČO:",
          "Adresa: Třída Čs. armády 15, 37001 České Budějovice", "přihláška ěščřžýáíé ďťň ľĺŕô",
          // Read back as written: no "ﬁ" or "ﬂ" ligature in place of the letters.
          "fiktivní firma, flotila"},
         {"Tahoma", "DejaVuSansCondensed-Bold", "DejaVuSans-Bold"}},
        {&frxReportShort(),
         {"Prehľad spisov k exportu", "Povinný", "Správca", "Ďurčová", "1 234,50 Kč",
          "fiktivní firma"},
         {"LiberationSans-Bold", "LiberationSans"}},
        {&frxZleSubjekty(),
         {"Prehľad spisov, kde je podozrenie na chybne zadaného povinného", "Rodné číslo",
          "Petr Novák zast. Ťažký", "8001011234", "55/23"},
         {"LiberationSans-Bold", "LiberationSans"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout->name);
        const QString pdf = dir.filePath(QString::fromStdString(c.layout->name) + ".pdf");
        exportPdf(s.build(*c.layout), pdf.toStdString());
        // With -layout, texts that stand side by side on the page come out on one line, and "-"
        // sends the result to standard output. Amounts match plain literals because run turns
        // no-break spaces into blanks.
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        for (const QString& want : c.texts)
            EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
        // pdffonts prints a heading and a line of dashes first; mid(2) drops both and leaves one
        // line for each font.
        const QStringList lines = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
        QStringList names;
        for (const QString& line : lines) {
            // The type column can itself hold blanks, as in "CID TrueType", so columns are counted
            // from the end. The last two are the object number and generation, before them uni,
            // then sub at size - 4 and emb at size - 5.
            const QStringList cols = line.simplified().split(' ');
            // "ABCDEF+LiberationSans" gives "LiberationSans"; a name without a plus sign is kept
            // whole.
            names << cols[0].section('+', -1);
            EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << line.toStdString();
            // A subset, named as one: six capitals, "+", the face's name.
            EXPECT_EQ(cols[cols.size() - 4], "yes") << "not a subset: " << line.toStdString();
            EXPECT_TRUE(QRegularExpression("^[A-Z]{6}\\+").match(cols[0]).hasMatch())
                << line.toStdString();
        }
        // The document's title is what the user calls the report.
        EXPECT_TRUE(
            run("pdfinfo", {pdf})
                .contains(QRegularExpression(
                    "Title: +" +
                    QRegularExpression::escape(QString::fromStdString(c.layout->caption)) + "\n")))
            << run("pdfinfo", {pdf}).toStdString();
        // Matching the end of the name keeps the faces of a family apart: "LiberationSans" is not
        // satisfied by "LiberationSans-Bold", so a layout that lists both must embed both.
        for (const QString& want : c.fonts)
            EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                    [&](const QString& n) { return n.endsWith(want); }))
                << want.toStdString() << " not in " << names.join(' ').toStdString();
        // Never a look-alike that lacks ř, ě, ň, ť, ľ, and never a font left to chance.
        for (const QString& n : names)
            EXPECT_TRUE(n.contains("Tahoma") || n.startsWith("DejaVuSans") ||
                        n.startsWith("LiberationSans"))
                << n.toStdString();
    }
}

// The mean length of the dark runs of pixels across the rows between two heights of a grey
// image (binary PGM): the width of a letter's vertical strokes.
double meanStrokeWidth(const QByteArray& pgm, int fromRow, int toRow) {
    // The four header tokens are the format mark, the width, the height and the highest grey
    // value, parted by white space. The pixels that follow are read as one byte each.
    QList<QByteArray> head;
    int pos = 0;
    // Ends on short input too: once pos reaches the end, each turn appends an empty token. An
    // empty width then reads as 0, no pixel is visited and the result is 0.
    while (head.size() < 4) {
        while (pos < pgm.size() && QChar(pgm[pos]).isSpace())
            ++pos;
        const int start = pos;
        while (pos < pgm.size() && !QChar(pgm[pos]).isSpace())
            ++pos;
        head << pgm.mid(start, pos - start);
    }
    // Exactly one white-space byte parts the header from the pixels. Skipping more could swallow
    // leading pixels whose byte value happens to equal a blank.
    ++pos;
    const int w = head[1].toInt();
    long runs = 0, dark = 0;
    // fromRow is included and toRow is not. Neither is checked against the image's height, so the
    // caller must pass rows that lie within it.
    for (int y = fromRow; y < toRow; ++y) {
        bool in = false;
        for (int x = 0; x < w; ++x) {
            // Plain char may be signed, and then every byte from 128 up would be negative and
            // count as dark. The cast makes 0 to 127 dark and 128 to 255 light.
            const bool d = static_cast<unsigned char>(pgm[pos + y * w + x]) < 128;
            dark += d;
            // A run is counted at its first dark pixel only. A row of dark, dark, light, dark adds
            // 3 to dark and 2 to runs, a mean of 1.5. Each row starts anew, so a run never joins
            // across the image's edge.
            runs += d && !in;
            in = d;
        }
    }
    // A band without a dark pixel gives 0 rather than a division by zero, and the test comparing
    // the bands then fails on its numbers.
    return runs ? double(dark) / double(runs) : 0;
}

// Measures the ink instead of relying on the font's name. Both lines hold the same letters, so
// horizontal strokes and curves weigh on both means alike and the ratio shows the weight of the
// face.
TEST(OutputFiles, BoldTextIsDrawnWithVisiblyWiderStrokes) {
    // The detailed report's bold Tahoma beside its regular Tahoma, rendered from the PDF.
    QTemporaryDir dir;
    PreparedReport r;
    r.setMargins({10, 10, 10, 10});
    // The bold line goes to the top of the page area and the regular one 10 mm lower, each in a
    // box 5 mm high, which leaves a clear gap between the two measured bands.
    for (bool bold : {true, false})
        r.addText(0, bold ? 0 : 10, 100, 5, {FontFamily::Tahoma, 11, bold}, HAlign::Left,
                  VAlign::Top, FrameNone, "Ex číslo: lIlIl 120/24 Jiří Dvořák", false);
    const QString pdf = dir.filePath("bold.pdf");
    exportPdf(r, pdf.toStdString());
    // pdftoppm adds the ending itself: with -gray and -singlefile the prefix "page" becomes
    // page.pgm, without a page number. 600 dots an inch make a stroke several pixels wide, so that
    // the means can be told apart.
    run("pdftoppm", {"-r", "600", "-gray", "-singlefile", pdf, dir.filePath("page")});
    QFile f(dir.filePath("page.pgm"));
    // Stops the test here, since the measuring below needs the image.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pgm = f.readAll();
    const double pxPerMm = 600 / 25.4;
    // Turns a height within the margins into a pixel row by adding the 10 mm top margin. At about
    // 23.6 pixels a millimetre the bold band is rows 236 to 354 and the regular one rows 472 to
    // 590.
    auto rows = [&](double mm) { return int((10 + mm) * pxPerMm); };
    const double bold = meanStrokeWidth(pgm, rows(0), rows(5));
    const double regular = meanStrokeWidth(pgm, rows(10), rows(15));
    // Bold strokes must average more than 1.3 times the regular ones, so a difference that comes
    // from rounding or smoothing alone does not pass.
    EXPECT_GT(bold, 1.3 * regular) << "bold " << bold << " px, regular " << regular << " px";
    // And the bold face is a real one in the file, not the wine Tahoma's bold.
    const QString fonts = run("pdffonts", {pdf});
    EXPECT_TRUE(fonts.contains("DejaVuSansCondensed-Bold")) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains("TahomaBold")) << fonts.toStdString();
}

// Paints one page three times: without a cache, with an empty one that gets filled, and with the
// filled one. The images must be equal pixel for pixel, so what the cache hands back may not
// depend on an earlier box of the same text.
TEST(OutputFiles, PagesDrawTheSameThroughTheLayoutCacheAndTextIsCutAtTheBottomEdge) {
    PreparedReport r;
    // Without margins a box's millimetres are also the image's, which lets the row checks below
    // use the box positions directly.
    r.setMargins({0, 0, 0, 0});
    const FontFace bold{FontFamily::Tahoma, 15, true};
    const std::string text = "Ústí nad Labem, Šťastného 12 gjpqy";
    // The same text in boxes of other widths and heights wraps and cuts anew.
    r.addText(0, 0, 120, 6, bold, HAlign::Left, VAlign::Top, FrameNone, text, false);
    r.addText(0, 10, 30, 20, bold, HAlign::Right, VAlign::Center, FrameAll, text, false);
    r.addText(40, 10, 30, 6, bold, HAlign::Right, VAlign::Center, FrameNone, text, false);
    r.addText(80, 10, 30, 20, bold, HAlign::Center, VAlign::Bottom, FrameNone, text, false);
    // Lower than one line of its font: what falls below the edge is not drawn.
    constexpr double lowTop = 40, lowHeight = 2.5;
    r.addText(0, lowTop, 120, lowHeight, bold, HAlign::Left, VAlign::Top, FrameNone, text, false);
    constexpr double pxPerMm = 8;
    // Each call paints on a fresh white image of 1040 by 480 pixels, 130 by 60 mm at 8 pixels a
    // millimetre, so nothing is left over from the pass before.
    auto render = [&](PageLayoutCache* cache) {
        QImage img(int(130 * pxPerMm), int(60 * pxPerMm), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintPage(p, r, 0, pxPerMm, {}, cache);
        return img;
    };
    const QImage plain = render(nullptr);
    PageLayoutCache cache;
    EXPECT_TRUE(render(&cache) == plain);
    EXPECT_TRUE(render(&cache) == plain); // every box from the cache now

    // Counts the pixel rows between two heights that hold at least one dark pixel; the break
    // leaves a row at its first. It looks at the image painted without the cache, which the cached
    // ones were just compared with.
    auto darkRows = [&](double fromMm, double toMm) {
        int rows = 0;
        for (int y = int(fromMm * pxPerMm); y < int(toMm * pxPerMm); ++y)
            for (int x = 0; x < int(120 * pxPerMm); ++x)
                if (qGray(plain.pixel(x, y)) < 128) {
                    ++rows;
                    break;
                }
        return rows;
    };
    // Guards the next check: the low box, rows 320 to 339, must show some ink, or finding nothing
    // below it would prove nothing.
    EXPECT_GT(darkRows(lowTop, lowTop + lowHeight), 0);
    // Starts 0.2 mm under the edge, at row 341, so a pixel shared by the edge does not count, and
    // goes on to 48 mm, where the rest of an uncut line would show.
    EXPECT_EQ(darkRows(lowTop + lowHeight + 0.2, lowTop + 8), 0);
}

// The pixels darker than half of a grey image (binary PGM as pdftoppm writes it), or of an
// image painted on screen.
struct DarkMask {
    // The flags lie row by row, so pixel (x, y) is at y * width + x and dark holds width times
    // height entries.
    int width = 0, height = 0;
    std::vector<bool> dark;
    // Places outside the image count as light. That lets strays look around pixels at the border,
    // and the tests probe fixed positions, without checking the range first.
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && dark[std::size_t(y * width + x)];
    }
    // A grey of 127 is dark and 128 is light. Colours are reduced to grey first, so a painted RGB
    // image and a rendered grey one are judged by the same threshold. A null image gives an empty
    // mask.
    static DarkMask of(const QImage& img) {
        DarkMask m{img.width(), img.height(), {}};
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                m.dark.push_back(qGray(img.pixel(x, y)) < 128);
        return m;
    }
    // How many dark pixels of this mask have no dark pixel of the other within radius.
    long strays(const DarkMask& other, int radius, long* total) const {
        // Works in one direction only: ink that the other mask has and this one lacks goes
        // unnoticed, so a full comparison calls it both ways. total must point to a variable; it
        // receives the number of dark pixels in this mask.
        long misses = 0;
        *total = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!at(x, y))
                    continue;
                ++*total;
                bool near = false;
                // Searches a square around the pixel, 5 by 5 for a radius of 2, and both loops
                // stop at the first dark neighbour.
                for (int dy = -radius; dy <= radius && !near; ++dy)
                    for (int dx = -radius; dx <= radius && !near; ++dx)
                        near = other.at(x + dx, y + dy);
                misses += !near;
            }
        return misses;
    }
};

TEST(OutputFiles, PdfDrawsEveryBoxWhereTheScreenDrawsIt) {
    // Frames, a free line, every alignment, wrapped and cut texts, bold and regular faces: the
    // PDF as a viewer renders it against the same page painted at the same resolution.
    PreparedReport r;
    // The left margin of 12 mm and the top one of 15 mm differ, so margins mixed up or left out on
    // one side would shift the two pictures apart.
    r.setMargins({12, 15, 10, 10});
    const FontFace regular{FontFamily::Tahoma, 13, false}, bold{FontFamily::Tahoma, 15, true},
        arial{FontFamily::Arial, 11, false};
    const std::string text = "Ústí nad Labem, Šťastného 12 gjpqy";
    r.addText(0, 0, 120, 7, bold, HAlign::Left, VAlign::Top, FrameAll, text, false);
    r.addText(0, 10, 40, 20, regular, HAlign::Right, VAlign::Center, FrameLeft | FrameBottom, text,
              false);
    r.addText(50, 10, 40, 20, arial, HAlign::Center, VAlign::Bottom, FrameTop, text, false);
    r.addText(100, 10, 60, 4, bold, HAlign::Left, VAlign::Top, FrameRight, text, false); // cut
    r.addLine(0, 35, 150, 0);
    r.addText(0, 40, 150, 30, regular, HAlign::Left, VAlign::Top, FrameNone,
              "Jistina: 1 234,50 Kč 8,5 ‰ úrok z prodlení z 10 000,00 Kč od 15.3.2023 do "
              "zaplacení; náklady oprávněného a exekutora, přihláška ěščřžýáíé ďťň ľĺŕô",
              false);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("boxes.pdf");
    exportPdf(r, pdf.toStdString());
    constexpr int dpi = 200;
    run("pdftoppm",
        {"-r", QString::number(dpi), "-gray", "-singlefile", pdf, dir.filePath("page")});
    // Qt reads the PGM by itself. A file that is missing or unreadable gives a null image, which
    // the next line turns into a failure.
    const QImage printed(dir.filePath("page.pgm"));
    ASSERT_FALSE(printed.isNull());
    // Takes the size of the rendered page, so that both masks cover the same pixels and can be
    // compared place by place.
    QImage painted(printed.size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    {
        QPainter p(&painted);
        // The painter wants pixels per millimetre: 200 / 25.4, about 7.87, is the resolution
        // pdftoppm was given.
        paintPage(p, r, 0, dpi / 25.4);
    }
    const DarkMask a = DarkMask::of(printed), b = DarkMask::of(painted);
    long total = 0;
    // Two pixels at 200 dots an inch are about a quarter of a millimetre. That much is allowed for
    // the different smoothing and rounding of the two renderers.
    const long printedStrays = a.strays(b, 2, &total);
    // The page must hold plenty of ink, so that the one percent allowed below is a meaningful
    // share and a nearly blank page cannot pass.
    EXPECT_GT(total, 5000);
    EXPECT_LT(printedStrays, total / 100) << "of " << total << " dark pixels in the PDF";
    // The other direction: ink painted on screen that the PDF lacks. The call overwrites total
    // with the number of dark pixels on screen.
    const long paintedStrays = b.strays(a, 2, &total);
    EXPECT_LT(paintedStrays, total / 100) << "of " << total << " dark pixels on screen";
    // What falls below the cut box's edge is drawn in neither.
    const int below = int((15 + 10 + 4 + 0.3) * dpi / 25.4);
    for (int y = below; y < int((15 + 10 + 12) * dpi / 25.4); ++y)
        for (int x = int((12 + 101) * dpi / 25.4); x < int((12 + 159) * dpi / 25.4); ++x)
            ASSERT_FALSE(a.at(x, y)) << x << "," << y;
}

// Sets every box twice, once forced through the text layout and once in whichever way
// textBoxGlyphs picks, and demands the same result down to the glyph positions.
TEST(OutputFiles, TextsSetOnOneLineWithoutTheLayoutAreSetAsTheLayoutSetsThem) {
    // Kerning pairs, no-break and narrow no-break spaces (thousands), leading and trailing
    // blanks, signs, a text that wraps, a word wider than its box, a character the face lacks,
    // a combining mark, a tab: whichever way a box is set, the same glyphs at the same places.
    const char* texts[] = {"Ex číslo:",
                           "Jistina: 15\u00a0230,50 Kč",
                           "Jistina: 15\u202f230,50\u00a0Kč",
                           "  Ústí nad Labem  ",
                           "Kučera r.č.: 800101/1234 IČO:",
                           "AV To Wa Ty r. Yo LT",
                           "8,5 ‰ úrok z prodlení z 10 000,00 Kč od 15.3.2023 do zaplacení",
                           "Nadzvukovýlietadlovýhangárprestíhačky",
                           "fiktivní firma, flotila",
                           "Ωmega ⇒ 5",
                           "e\u0301",
                           "a\tb",
                           "ĎŤŇĽĹŔÔ ďťňľĺŕô ÁÄČÉĚÍÓŘŠÚŮÝŽ",
                           "0123456789 +-*/%()[]§€"};
    const FontFace fonts[] = {{FontFamily::Tahoma, 11, false},
                              {FontFamily::Tahoma, 15, true},
                              {FontFamily::Verdana, 13, false},
                              {FontFamily::Arial, 9, false},
                              {FontFamily::Arial, 11, true}};
    int setAlone = 0, cases = 0;
    // 14 texts, 5 fonts, 3 alignments and 6 widths make 1260 boxes. Widths such as 3141 and 3143
    // lie close together because centred and right-aligned texts then start at slightly different
    // places, where a rounding difference would show.
    for (const char* text : texts)
        for (const FontFace& font : fonts)
            for (const HAlign align : {HAlign::Left, HAlign::Center, HAlign::Right})
                for (const std::uint16_t width : {2500, 3137, 3141, 3143, 8000, 8003}) {
                    SCOPED_TRACE(std::string(text) + " " + layoutFontName(font.family) +
                                 std::to_string(font.pixelSize) + " w" + std::to_string(width) +
                                 " a" + std::to_string(int(align)));
                    PageItem box;
                    box.w = width;
                    box.h = 900;
                    box.hAlign = align;
                    // The last argument asks for the layout, which makes this result the
                    // reference; the call below leaves the choice to the function.
                    const TextBoxGlyphs laid = textBoxGlyphs(text, font, box, true);
                    const TextBoxGlyphs set = textBoxGlyphs(text, font, box);
                    ++cases;
                    // The lists of positions are implicitly shared, so equal data pointers mean
                    // both results hold the very same buffer. A single run counts as set alone
                    // when the font or the buffer differs. Texts of several runs are still
                    // compared below but not counted here.
                    setAlone +=
                        laid.runs.size() == 1 && set.runs.size() == 1 &&
                        !(laid.runs[0].font == set.runs[0].font &&
                          laid.runs[0].positions.constData() == set.runs[0].positions.constData());
                    EXPECT_EQ(set.height, laid.height);
                    EXPECT_EQ(set.inkTop, laid.inkTop);
                    EXPECT_EQ(set.inkBottom, laid.inkBottom);
                    // Stops here if the counts differ, because the loop below uses one index for
                    // both lists.
                    ASSERT_EQ(set.runs.size(), laid.runs.size());
                    for (std::size_t i = 0; i < set.runs.size(); ++i) {
                        EXPECT_TRUE(set.runs[i].font == laid.runs[i].font);
                        EXPECT_EQ(set.runs[i].glyphs, laid.runs[i].glyphs);
                        EXPECT_EQ(set.runs[i].positions, laid.runs[i].positions);
                        EXPECT_EQ(set.runs[i].chars, laid.runs[i].chars);
                    }
                }
    // Most of these are set without the layout.
    EXPECT_GT(setAlone, cases / 2);
}

// A one-page PDF of 200 by 100 points that shows one glyph run at origin, one point a pixel.
QString pdfOfOneRun(const QString& path, const GlyphRunText& glyphs, const QPointF& origin) {
    // Declared before the writer, so it is destroyed after it. Its destructor closes the file, so
    // the PDF is complete on disk once the function returns and a tool can read it.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    PdfWriter pdf(file, QSizeF(200, 100), QStringLiteral("run"));
    pdf.beginPage();
    // The glyph positions are relative to origin. The tests give origin from the page's top left
    // with y growing downwards, and the scale of 1.0 keeps font units of one pixel at one point.
    pdf.drawGlyphs(glyphs, origin, 1.0);
    pdf.endPage();
    pdf.finish();
    return path;
}

TEST(OutputFiles, PdfDrawsAFaceWithoutTrueTypeOutlinesAsShapes) {
    // A fallback face of PostScript outlines: no font to embed, the glyphs are filled shapes.
    const QRawFont face(
        QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"), 40);
    ASSERT_TRUE(face.isValid());
    // Confirms the precondition of the case: TrueType outlines live in the "glyf" table, and a
    // face without it has none to embed.
    ASSERT_TRUE(face.fontTable("glyf").isEmpty());
    GlyphRunText glyphs;
    glyphs.font = face;
    glyphs.glyphs = face.glyphIndexesForString(QStringLiteral("HIH"));
    // Holds the advances at first; the loop below turns them in place into the positions where the
    // glyphs start.
    glyphs.positions = face.advancesForGlyphIndexes(glyphs.glyphs);
    QPointF pen;
    // pen + at is worked out before at is overwritten, and exchange hands back the old pen.
    // Advances of 10, 4 and 10 thus become positions 0, 10 and 14, with the pen left at 24.
    for (QPointF& at : glyphs.positions)
        at = std::exchange(pen, pen + at);
    QTemporaryDir dir;
    const QString file = pdfOfOneRun(dir.filePath("shapes.pdf"), glyphs, QPointF(20, 60));
    // Just the two heading lines of pdffonts: the file lists no font at all.
    EXPECT_EQ(run("pdffonts", {file}).split('\n', Qt::SkipEmptyParts).size(), 2);
    // At 72 dots an inch one pixel is one point, so the coordinates given to drawGlyphs can be
    // used as pixels in the checks.
    run("pdftoppm", {"-r", "72", "-gray", "-singlefile", file, dir.filePath("p")});
    const DarkMask m = DarkMask::of(QImage(dir.filePath("p.pgm")));
    // The capitals stand on the baseline at y 60 and reach about 29 points up.
    int inked = 0;
    // The area from the letters' left edge at 20 up to column 99, between the expected top of the
    // capitals and the baseline. More than 300 dark pixels in it mean filled shapes, not stray
    // marks.
    for (int y = 32; y < 60; ++y)
        for (int x = 20; x < 100; ++x)
            inked += m.at(x, y);
    EXPECT_GT(inked, 300);
    // Two rows just outside the letters must stay empty across the whole page: 62 below the
    // baseline and 28 above the capitals. Shapes drawn upside down, too large or shifted up or
    // down would touch one of them.
    for (int x = 0; x < 200; ++x)
        EXPECT_FALSE(m.at(x, 62) || m.at(x, 28)) << x;
}

TEST(OutputFiles, PdfSetsTheGlyphsOfARunOnEachOfTheirBaselines) {
    // One run whose second half sits lower and further left: each word where its glyphs are.
    const QRawFont face(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"), 20);
    ASSERT_TRUE(face.isValid());
    GlyphRunText glyphs;
    glyphs.font = face;
    glyphs.glyphs = face.glyphIndexesForString(QStringLiteral("ABCD"));
    const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs.glyphs);
    // A and B stand on the first baseline; C starts at (-10, 40) and D follows it by C's own
    // advance. With the origin at (30, 30), AB begins at x 30 and CD at x 20 on a baseline 40
    // points lower.
    glyphs.positions = {QPointF(0, 0), QPointF(advances[0].x(), 0), QPointF(-10, 40),
                        QPointF(-10 + advances[2].x(), 40)};
    // The character behind each glyph, in the same order; the test finds the words again by these
    // letters.
    glyphs.chars = {U'A', U'B', U'C', U'D'};
    QTemporaryDir dir;
    const QString file = pdfOfOneRun(dir.filePath("lines.pdf"), glyphs, QPointF(30, 30));
    // <word xMin="..." yMin="..." xMax="..." yMax="...">AB</word>, points from the top.
    const QString boxes = run("pdftotext", {"-bbox", file, "-"});
    // Captures the left edge, the lower edge and the word. Both words have the same font and size,
    // so the distance between their lower edges equals that between their baselines.
    const QRegularExpression word(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" "
                       "yMax=\"([0-9.]+)\">([A-Z]+)<"));
    QMap<QString, QPointF> at;
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
        const auto found = m.next();
        at[found.captured(3)] = QPointF(found.captured(1).toDouble(), found.captured(2).toDouble());
    }
    // Both words must be there before the map is indexed: operator[] would insert a point at (0,
    // 0) for a missing one and the numbers below would mislead.
    ASSERT_TRUE(at.contains("AB") && at.contains("CD")) << boxes.toStdString();
    EXPECT_NEAR(at["AB"].x(), 30, 1.5);
    EXPECT_NEAR(at["CD"].x(), 20, 1.5);
    // Compares the two words with each other rather than with the page, so the font's depth below
    // the baseline cancels out.
    EXPECT_NEAR(at["CD"].y() - at["AB"].y(), 40, 1.5);
}

// Builds the same thirty pages once in memory and once in a page file, exports both in each sheet
// mode and compares the cells that come back.
TEST(OutputFiles, AWorkbookOfPagesInThePageFileHoldsTheSameCells) {
    // One sheet gathers many pages, more than the page file keeps read back at once.
    auto build = [](std::size_t budget) {
        PreparedReport r;
        // Set before the first page is added, so the budget holds for all of them. A budget of 0
        // sends the pages to the file.
        r.setMemoryBudget(budget);
        for (int p = 0; p < 30; ++p) {
            r.addPage();
            r.addText(0, 0, 30, 5, {FontFamily::Tahoma, 11, p % 2 == 0}, HAlign::Left, VAlign::Top,
                      FrameAll, "Ex " + std::to_string(p), false);
            r.addText(40, 0, 30, 5, {}, HAlign::Right, VAlign::Center, FrameNone,
                      std::to_string(p) + ",50", false);
            // Applies to the text added last, so it has to follow the amount directly. The value p
            // + 0.5 matches the shown text: page 29 shows "29,50" and holds 29.5.
            r.setLastTextValue(TextValue::Kind::Currency, p + 0.5);
        }
        return r;
    };
    const PreparedReport inMemory = build(PreparedReport::kDefaultMemoryBudget);
    const PreparedReport inFile = build(0);
    // Without a page file both reports would be held in memory and the comparison would prove
    // nothing.
    ASSERT_FALSE(inFile.pageFilePath().empty());
    QTemporaryDir dir;
    for (XlsxSheets mode : {XlsxSheets::PerPage, XlsxSheets::Single}) {
        const QString a = dir.filePath("a.xlsx"), b = dir.filePath("b.xlsx");
        exportXlsx(inMemory, a.toStdString(), mode);
        exportXlsx(inFile, b.toStdString(), mode);
        // Compares the cells as the script lists them, not the bytes of the files. The 29.5 of the
        // last page shows that the listing is not empty and reaches the end of the report.
        const QString cells = run(python(), {script("xlsx_cells.py"), a});
        EXPECT_TRUE(cells.contains("29.5")) << cells.toStdString();
        EXPECT_EQ(run(python(), {script("xlsx_cells.py"), b}), cells);
    }
}

// Gathers every font the three layouts use in their bands and checks that the machine has the
// mapped family, in the wanted weight, with all the letters.
TEST(OutputFiles, EveryLayoutFontIsTheMappedOneAndHasEveryCzechAndSlovakLetter) {
    const QString letters = QString::fromUtf8("áäčďéěíĺľňóôŕřšťúůýžÁÄČĎÉĚÍĹĽŇÓÔŔŘŠŤÚŮÝŽ‰§€");
    for (const ReportLayout* l : {&frxReportCEE(), &frxReportShort(), &frxZleSubjekty()}) {
        std::vector<FontFace> fonts;
        auto add = [&](const Band& b) {
            for (const TextObject& t : b.texts)
                fonts.push_back(t.font);
        };
        // These three bands may be absent from a layout, hence the test before each is used. The
        // master band and its details are added separately below.
        for (const auto& b : {l->title, l->pageHeader, l->columnHeader})
            if (b)
                add(*b);
        add(l->master);
        for (const Band& d : l->master.details)
            add(d);
        for (const FontFace& f : fonts) {
            const QFont font = reportFont(f);
            SCOPED_TRACE(l->name + " " + layoutFontName(f.family) + (f.bold ? " bold" : ""));
            // The font itself, not a substitute that fontconfig picked.
            EXPECT_EQ(QFontInfo(font).family(), reportFontFamily(f));
            EXPECT_EQ(QFontInfo(font).bold(), f.bold);
            const QFontMetrics fm(font);
            // Every character in the list fits one UTF-16 unit, so going through it by QChar sees
            // whole letters.
            for (const QChar c : letters)
                EXPECT_TRUE(fm.inFont(c)) << QString(c).toStdString();
        }
    }
}

// Checks where texts land in the grid, in both sheet modes, by comparing their columns and rows
// with each other rather than with fixed cell addresses.
TEST(OutputFiles, WorkbookHoldsTheTextsInColumnsAsOnThePage) {
    QTemporaryDir dir;
    Sample s;
    const PreparedReport rep = s.build(frxReportCEE());
    for (XlsxSheets mode : {XlsxSheets::PerPage, XlsxSheets::Single}) {
        const QString file = dir.filePath(mode == XlsxSheets::PerPage ? "p.xlsx" : "s.xlsx");
        exportXlsx(rep, file.toStdString(), mode);
        // The script's lines hold four fields parted by tabs: sheet, row, column and text. Lines
        // with another number of fields are left out of the map, and of two cells with the same
        // text the later one is kept.
        const QStringList cells = run(python(), {script("xlsx_dump.py"), file}).split('\n');
        QMap<QString, QStringList> at; // text -> sheet, row, column
        for (const QString& c : cells) {
            const QStringList f = c.split('\t');
            if (f.size() == 4)
                at[f[3].trimmed()] = f.mid(0, 3);
        }
        for (const char* want : {"Ex číslo:", "120/24", "Usnesení ze dne:", "Jistina: 1 234,50 Kč",
                                 "Jiří Dvořák r.č.: 800101/1234 IČO:"}) {
            EXPECT_TRUE(at.contains(QString::fromUtf8(want))) << want;
        }
        // Boxes with the same left edge share a column; a box further right is further right.
        EXPECT_EQ(at["Ex číslo:"][2], at["Usnesení ze dne:"][2]);
        // A date cell reads back as a date.
        ASSERT_TRUE(at.contains("2023-03-15 00:00:00"));
        EXPECT_EQ(at["120/24"][2], at["2023-03-15 00:00:00"][2]);
        // Compared as numbers, since as texts column "10" would come before "9".
        EXPECT_LT(at["Ex číslo:"][2].toInt(), at["120/24"][2].toInt());
        EXPECT_LT(at["Ex číslo:"][1].toInt(), at["Usnesení ze dne:"][1].toInt());
        // The sheet's name depends on the mode: numbered "Strana 1" for a sheet per page, "Report"
        // when all pages share one.
        EXPECT_EQ(at["Ex číslo:"][0], mode == XlsxSheets::PerPage ? "Strana 1" : "Report");
    }
}

// Checks the stored type, value and number format of cells rather than their look, for built
// layouts, for a report put together by hand and for one saved and loaded again.
TEST(OutputFiles, WorkbookHoldsAmountsAndDatesAsNumbersAndNumberLikeTextsAsText) {
    QTemporaryDir dir;
    Sample s;
    struct Want {
        const char* shown; // as the page shows it
        const char* type;  // openpyxl: n number, d date, s text
        const char* value;
        const char* format;
    };
    // Exports the report and looks up each wanted cell by its stored value. The shown text only
    // labels a failure and is not compared. A missing value ends this check but not the test, as
    // the ASSERT returns from the lambda alone.
    const auto check = [&](const PreparedReport& rep, std::initializer_list<Want> wants) {
        const QString file = dir.filePath("typed.xlsx");
        exportXlsx(rep, file.toStdString(), XlsxSheets::PerPage);
        QMap<QString, QStringList> byValue; // value -> type, number format
        for (const QString& line :
             run(python(), {script("xlsx_cells.py"), file}).split('\n', Qt::SkipEmptyParts)) {
            // Of the six fields, index 3 is the type, 4 the value and 5 the number format. The map
            // is keyed by value, so of equal values the last cell counts.
            const QStringList f = line.split('\t');
            if (f.size() == 6)
                byValue[f[4]] = {f[3], f[5]};
        }
        for (const Want& w : wants) {
            SCOPED_TRACE(w.shown);
            ASSERT_TRUE(byValue.contains(QString::fromUtf8(w.value)))
                << QStringList(byValue.keys()).join(" | ").toStdString();
            EXPECT_EQ(byValue[QString::fromUtf8(w.value)][0], w.type);
            EXPECT_EQ(byValue[QString::fromUtf8(w.value)][1], QString::fromUtf8(w.format));
        }
    };
    // The layouts: an amount and dates of data-bound texts; case and birth numbers stay text.
    check(s.build(frxReportShort()),
          {{"1 234,50 Kč", "n", "1234.5", "#,##0.00\" Kč\";\"-\"#,##0.00\" Kč\""},
           {"120/24", "s", "120/24", "General"}});
    // The dates of the sample, 45000 and 45030, must arrive as real date cells, while "120/24"
    // must not be taken for a date or a fraction.
    check(s.build(frxReportCEE()), {{"15.3.2023", "d", "2023-03-15T00:00:00", "d\".\"m\".\"yyyy"},
                                    {"14.4.2023", "d", "2023-04-14T00:00:00", "d\".\"m\".\"yyyy"},
                                    {"120/24", "s", "120/24", "General"}});
    check(s.build(frxZleSubjekty()),
          {{"8001011234", "s", "8001011234", "General"}, {"55/23", "s", "55/23", "General"}});
    // Negative amounts, a time of day, a date Excel cannot hold, a postcode.
    PreparedReport r;
    const FontFace f{FontFamily::Arial, 9, false};
    // A text given no value stands for one that only looks like a number, as the postcode below
    // does.
    auto add = [&](double y, const char* text,
                   std::optional<std::pair<TextValue::Kind, double>> v) {
        r.addText(0, y, 30, 5, f, HAlign::Right, VAlign::Top, FrameNone, text, false);
        if (v)
            r.setLastTextValue(v->first, v->second);
    };
    add(0, "-17,25 Kč", std::pair{TextValue::Kind::Currency, -17.25});
    // The fraction is the time of day: 0.5208333333 of 24 hours is 12.5 hours, so 12:30.
    add(10, "15.3.2023 12:30:00", std::pair{TextValue::Kind::Date, 45000.5208333333});
    // Day 11 is 10.1.1900 here. Excel counts a 29 February 1900 that never existed, so its numbers
    // before March 1900 are a day off, and the cell is expected as text.
    add(20, "10.1.1900", std::pair{TextValue::Kind::Date, 11.0});
    add(30, "37001", std::nullopt);
    check(r,
          {{"-17,25 Kč", "n", "-17.25", "#,##0.00\" Kč\";\"-\"#,##0.00\" Kč\""},
           {"15.3.2023 12:30", "d", "2023-03-15T12:30:00", "d\".\"m\".\"yyyy\" \"h\":\"mm\":\"ss"},
           {"10.1.1900", "s", "10.1.1900", "General"},
           {"37001", "s", "37001", "General"}});
    // A saved report keeps the values.
    const QString saved = dir.filePath("typed.vrp");
    // The loaded report must still export -17.25 as a number, which its shown text alone would not
    // give.
    r.save(saved.toStdString());
    check(PreparedReport::load(saved.toStdString()),
          {{"-17,25 Kč", "n", "-17.25", "#,##0.00\" Kč\";\"-\"#,##0.00\" Kč\""}});
}

// Checks the page setup of the workbook: column widths, print area, orientation, paper, scale and
// breaks, first for a narrow list and then for a report too wide for its page.
TEST(OutputFiles, WorkbookColumnsFitTheirTextsAndPrintAsTheReport) {
    QTemporaryDir dir;
    Sample s;
    // The script prints a sheet, a key and a value to a line, and the first two are joined into
    // the map's key, as in "Strana 1 widths". A key that is missing reads as an empty string and
    // so fails the comparison that uses it.
    auto facts = [&](const PreparedReport& rep, XlsxSheets mode) {
        const QString file = dir.filePath("print.xlsx");
        exportXlsx(rep, file.toStdString(), mode);
        QMap<QString, QString> f; // "sheet key" -> value
        for (const QString& line :
             run(python(), {script("xlsx_print.py"), file}).split('\n', Qt::SkipEmptyParts)) {
            const QStringList cols = line.split('\t');
            if (cols.size() == 3)
                f[cols[0] + " " + cols[1]] = cols[2];
        }
        return f;
    };
    // The suspicious-debtor list: the name column holds its names (it was under a character
    // wide), the print area is the list's four columns, on A4 upright at full size.
    QMap<QString, QString> f = facts(s.build(frxZleSubjekty()), XlsxSheets::PerPage);
    EXPECT_EQ(f["workbook title"], QString::fromStdString(frxZleSubjekty().caption));
    const QStringList widths = f["Strana 1 widths"].split(',');
    ASSERT_EQ(widths.size(), 4) << f["Strana 1 widths"].toStdString();
    // Excel's unit: a digit of Calibri 11, 7 pixels, and 5 pixels of padding.
    const double name = QFontMetricsF(reportFont({FontFamily::Arial, 13, false}))
                            .horizontalAdvance(QString::fromUtf8("Petr Novák zast. Ťažký"));
    // Turns the width back into pixels: 20 units would be 20 * 7 + 5 = 145. The column must hold
    // the whole name and may be at most 30 pixels wider.
    EXPECT_GE(widths[0].toDouble() * 7 + 5, name);
    EXPECT_LE(widths[0].toDouble() * 7 + 5, name + 30);
    for (const QString& w : widths)
        EXPECT_LE(w.toDouble(), 61); // 60, and the writer's padding of 0.71
    EXPECT_EQ(f["Strana 1 print area"], "$A$1:$D$4");
    EXPECT_EQ(f["Strana 1 orientation"], "portrait");
    // Excel's paper code for A4.
    EXPECT_EQ(f["Strana 1 paper"], "9");
    // On one page's width, at most a little smaller.
    EXPECT_TRUE(f["Strana 1 scale"] == "None" || f["Strana 1 scale"].toInt() >= 80)
        << f["Strana 1 scale"].toStdString();

    // Many pages on one sheet: a break where each page begins; a wide report scaled to fit.
    PreparedReport wide;
    // The report is put together by hand but carries a layout's name, and the workbook's title is
    // expected to be that layout's caption.
    wide.setName("frxReportShort");
    wide.setPageSize(297, 210);
    for (int p = 0; p < 4; ++p) {
        // A new report takes texts before any addPage, so a page is added from the second round
        // on, which makes four pages in all.
        if (p > 0)
            wide.addPage();
        // Eight boxes of 34 mm side by side take 272 mm, and each text is long, so columns widened
        // to fit them cannot go on the page at full size.
        for (int c = 0; c < 8; ++c)
            wide.addText(c * 34, 0, 34, 5, {FontFamily::Arial, 13, false}, HAlign::Left,
                         VAlign::Top, FrameNone,
                         "Okresní soud v Českých Budějovicích, pobočka " + std::to_string(c),
                         false);
        wide.addText(0, 10, 30, 5, {}, HAlign::Left, VAlign::Top, FrameNone, "riadok", false);
    }
    f = facts(wide, XlsxSheets::Single);
    EXPECT_EQ(f["workbook title"], "Prehľad spisov k exportu");
    EXPECT_EQ(f["Report orientation"], "landscape");
    // Each page gives two rows, the line of eight texts and "riadok", so four pages fill rows 1 to
    // 8 and the breaks come after rows 2, 4 and 6. Eight columns end at H.
    EXPECT_EQ(f["Report breaks"], "2,4,6");
    EXPECT_EQ(f["Report print area"], "$A$1:$H$8");
    EXPECT_LT(f["Report scale"].toInt(), 100);
    // 10 percent is the smallest print scale Excel accepts.
    EXPECT_GE(f["Report scale"].toInt(), 10);
}

// Leaves the judging of the format to a checker script, which also gives back the text it read
// from the file.
TEST(OutputFiles, RtfIsStrictlyWellFormedAndHoldsTheTexts) {
    QTemporaryDir dir;
    Sample s;
    for (const ReportLayout* l : {&frxReportCEE(), &frxReportShort(), &frxZleSubjekty()}) {
        SCOPED_TRACE(l->name);
        const QString file = dir.filePath("r.rtf");
        exportRtf(s.build(*l), file.toStdString());
        // Passing code keeps run from failing by itself, so the assertion below can show what the
        // checker printed to standard output as its message.
        int code = 0;
        const QString text = run(python(), {script("rtf_check.py"), file}, &code);
        ASSERT_EQ(code, 0) << text.toStdString();
        // The debtor list is searched for its subject's name, the other two layouts for the case
        // number.
        EXPECT_TRUE(text.contains(l == &frxZleSubjekty() ? "Petr Novák zast. Ťažký" : "120/24"));
        if (l == &frxReportCEE()) {
            EXPECT_TRUE(text.contains("8,5 ‰ úrok z prodlení z 10 000,00 Kč od"));
        }
    }
}

} // namespace
} // namespace vindora::reports
