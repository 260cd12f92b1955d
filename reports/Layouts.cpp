/*
 * Describes the three reports as fixed layouts: bands of text boxes placed by left, top, width and
 * height, with the dataset that each data band reads. A private builder fills each ReportLayout,
 * and a public accessor builds it on first use and then keeps returning the same object. The
 * layouts hold no data and filter nothing; they name datasets and columns as text, which must
 * match the names the report datasets carry. The layout's own name later leads reportCaption back
 * to its caption.
 */
#include "reports/Layouts.h"

namespace vindora::reports {

namespace {

FontFace tahoma(bool bold = false) {
    return {FontFamily::Tahoma, 11, bold};
}
// The cast is needed because braces do not allow an int to narrow to the 8-bit pixel size; sizes
// above 255 would wrap around.
FontFace arial(int px, bool bold = false) {
    return {FontFamily::Arial, static_cast<std::uint8_t>(px), bold};
}

// Works on a copy and sets all three properties, so an omitted argument resets the text to top
// alignment or no frame rather than keeping what it had.
TextObject aligned(TextObject t, HAlign h, VAlign v = VAlign::Top, std::uint8_t frame = FrameNone) {
    t.hAlign = h;
    t.vAlign = v;
    t.frame = frame;
    return t;
}

// One master band per case, with three detail bands for its interest, accessories and debtors.
ReportLayout makeCEE() {
    ReportLayout r;
    r.name = "frxReportCEE";
    r.caption = "Export údajov do centrálnej evidencie Exekúcií ČR";

    Band title;
    title.height = 5;
    title.texts.push_back(fixedText(0, 0, 96, 5, {FontFamily::Verdana, 15, true},
                                    "Export údajov do centrálnej evidencie Exekúcií ČR"));
    title.texts.push_back(
        aligned(exprText(165, 0, 25, 5, {FontFamily::Verdana, 16, true}, "[Date]"), HAlign::Right));
    // The band is copied here, so texts added to the local afterwards would not reach the layout.
    r.title = title;

    // A reference, unlike the title: changes go straight into the layout.
    MasterBand& c = r.master;
    c.dataSet = kFrxDBRegister;
    c.height = 25;
    c.keepTogether = true;
    c.skipWithoutDetails = true;
    c.lines.push_back({0, 0, 190, 0});
    const char* reg = kFrxDBRegister;
    // Rows are 4 high and start at 1, 5, 9, 13, 17 and 21, so the last ends at 25, the band's
    // height. Labels stand at 0 and 72, their values at 36 and 110. A further row needs a greater
    // height too.
    c.texts = {
        fixedText(0, 1, 35, 4, tahoma(true), "Ex číslo:"),
        dataText(36, 1, 35, 4, tahoma(true), reg, "Číslo"),
        fixedText(72, 1, 35, 4, tahoma(), "Správce spisu (Zodpovedný):"),
        dataText(110, 1, 35, 4, tahoma(), reg, "Zodpovedny"),
        fixedText(0, 5, 35, 4, tahoma(), "Usnesení ze dne:"),
        dataText(36, 5, 35, 4, tahoma(), reg, "Poverenie zo dňa"),
        fixedText(72, 5, 35, 4, tahoma(), "Usnesení vydal:"),
        dataText(110, 5, 79, 4, tahoma(), reg, "Poverenie vydal"),
        fixedText(0, 9, 35, 4, tahoma(), "Datum právni moci usn.:"),
        dataText(36, 9, 35, 4, tahoma(), reg, "PravMocUsneseni"),
        fixedText(72, 9, 35, 4, tahoma(), "Datum ukončení:"),
        dataText(110, 9, 35, 4, tahoma(), reg, "Dátum ukončenia"),
        fixedText(0, 13, 35, 4, tahoma(), "Stav spisu:"),
        dataText(36, 13, 152, 4, tahoma(), reg, "Evidencia a štatistika"),
        fixedText(0, 17, 35, 4, tahoma(), "Poznámka:"),
        dataText(36, 17, 152, 4, tahoma(), reg, "Headline"),
        exprText(0, 21, 112, 4, tahoma(), "Jistina: [frxDBRegister.\"Predmet konania\" #n%2,2m]"),
    };

    Band costs;
    costs.dataSet = kFrxDBUroky;
    costs.height = 4;
    // The dataset name is written out inside the expression, so changing kFrxDBUroky alone would
    // not reach it. Promile chooses the sign after the rate, and a Do equal to 0 prints a word in
    // place of the end date: a rate shown as 8 with Promile false and Do 0 begins "8 %" and ends
    // "do zaplacení".
    costs.texts.push_back(exprText(
        0, 0, 190, 4, tahoma(),
        "[<frxDBUroky.\"Úroková miera\">] [iif(<frxDBUroky.\"Promile\">=true,'‰','%') ] "
        "[frxDBUroky.\"Text\"] z [frxDBUroky.\"Úročená suma\" #n%2,2m] od [frxDBUroky.\"Od\"] "
        "do [iif(<frxDBUroky.\"Do\">=0,'zaplacení',<frxDBUroky.\"Do\">)]"));

    Band accessories;
    accessories.dataSet = kFrxDBPrisl;
    accessories.height = 4;
    accessories.texts.push_back(
        exprText(0, 0, 113, 4, tahoma(),
                 "[frxDBPrisl.\"Názov Príslušenstva\"] [frxDBPrisl.\"Hodnota\" #n%2,2m]"));

    Band debtors;
    debtors.dataSet = kFrxDBPovinni;
    debtors.height = 8;
    // Two rows of 4 fill the height of 8. The labels are literal text, so they print even when a
    // column is empty.
    debtors.texts.push_back(exprText(0, 0, 190, 4, tahoma(true),
                                     "[frxDBPovinni.\"Názov subjektu\"] r.č.: "
                                     "[frxDBPovinni.\"Rodné číslo\"] IČO: [frxDBPovinni.\"IČO\"]"));
    debtors.texts.push_back(exprText(0, 4, 190, 4, tahoma(),
                                     "Adresa: [frxDBPovinni.\"Ulica\"], [frxDBPovinni.\"PSČ\"] "
                                     "[frxDBPovinni.\"Mesto\"]"));

    // Copies the finished bands, in this order; later changes to the locals would be lost.
    c.details = {costs, accessories, debtors};
    return r;
}

// A table with one framed row per case and no detail bands.
ReportLayout makeShort() {
    ReportLayout r;
    r.name = "frxReportShort";
    r.caption = "Prehľad spisov k exportu";

    Band title;
    title.height = 6;
    title.texts.push_back(fixedText(1, 0, 44, 5, arial(13, true), "Prehľad spisov k exportu"));
    r.title = title;

    struct Col {
        double left, width;
        const char* caption;
        HAlign headerAlign;
    };
    // Each column begins where the previous one ends: 1 + 13 = 14, 14 + 45 = 59, and so on up to
    // 174 + 15 = 189. The master band repeats these positions by hand, so a changed width must be
    // carried into both, and into every column to its right.
    const Col cols[] = {{1, 13, "Ex", HAlign::Center},         {14, 45, "Povinný", HAlign::Center},
                        {59, 25, "Istina", HAlign::Center},    {84, 45, "Stav", HAlign::Center},
                        {129, 45, "Poznámka", HAlign::Center}, {174, 15, "Správca", HAlign::Left}};
    Band header;
    // The captions start at 1 and are 5 high, so their frames end at the band's bottom edge and
    // meet those of a row printed directly below, which start at 0.
    header.height = 6;
    for (const Col& col : cols)
        header.texts.push_back(aligned(fixedText(col.left, 1, col.width, 5, arial(13), col.caption),
                                       col.headerAlign, VAlign::Top, FrameAll));
    r.columnHeader = header;

    MasterBand& m = r.master;
    m.dataSet = kFrxDBRegister;
    m.height = 5;
    const char* reg = kFrxDBRegister;
    // The debtor cell is an expression because it reads frxDBPovinni, while the band itself runs
    // over frxDBRegister. No band here goes through a case's debtors, so the cell holds a single
    // name.
    m.texts = {
        aligned(dataText(1, 0, 13, 5, arial(11, true), reg, "Číslo"), HAlign::Left, VAlign::Top,
                FrameAll),
        aligned(exprText(14, 0, 45, 5, arial(9), "[frxDBPovinni.\"Názov subjektu\"]"), HAlign::Left,
                VAlign::Center, FrameAll),
        aligned(dataText(59, 0, 25, 5, arial(9), reg, "Predmet konania"), HAlign::Right,
                VAlign::Center, FrameAll),
        aligned(dataText(84, 0, 45, 5, arial(9), reg, "Evidencia a štatistika"), HAlign::Left,
                VAlign::Center, FrameAll),
        aligned(dataText(129, 0, 45, 5, arial(9), reg, "Headline"), HAlign::Left, VAlign::Center,
                FrameAll),
        aligned(dataText(174, 0, 15, 5, arial(9), reg, "Zodpovedny"), HAlign::Left, VAlign::Center,
                FrameAll),
    };
    return r;
}

// A plain list over one dataset. The long text in the title only tells the reader what makes a
// case suspicious; changing it does not change which rows appear.
ReportLayout makeZleSubjekty() {
    ReportLayout r;
    r.name = "frxZleSubjekty";
    r.caption = "Prehľad spisov, kde je podozrenie na chybne zadaného povinného";

    Band title;
    title.height = 17;
    title.texts.push_back(fixedText(2, 1, 138, 5, arial(16, true),
                                    "Prehľad spisov, kde je podozrenie na chybne zadaného "
                                    "povinného"));
    title.texts.push_back(fixedText(
        2, 6, 169, 9, arial(13),
        "sú to spisy, kde v názve subjektu je reťazec \"zast\" inde ako na začiatku. Tiež "
        "kontroluje spisy, kde je \"divne\" zadané rodné číslo, resp dátum narodenia povinného."));
    r.title = title;

    Band header;
    header.height = 6;
    // Columns meet at 122 and 145, and the master band below repeats the same lefts and widths, so
    // headings and values line up only while both agree.
    header.texts = {fixedText(1, 1, 121, 5, arial(13, true), "Názov subjektu"),
                    fixedText(122, 1, 23, 5, arial(13, true), "Rodné číslo"),
                    fixedText(145, 1, 21, 5, arial(13, true), "Ex")};
    r.pageHeader = header;

    MasterBand& m = r.master;
    m.dataSet = kFrxDBDataset1;
    m.height = 6;
    const char* ds = kFrxDBDataset1;
    m.texts = {dataText(1, 1, 121, 5, arial(13), ds, "Názov subjektu"),
               dataText(122, 1, 23, 5, arial(13), ds, "Rodné číslo"),
               dataText(145, 1, 21, 5, arial(13), ds, "Ex číslo")};
    return r;
}

} // namespace

// The static local is built once, on the first call, even with several threads, and lives until
// the program ends, so callers may keep the reference. The two accessors below work alike.
const ReportLayout& frxReportCEE() {
    static const ReportLayout r = makeCEE();
    return r;
}

const ReportLayout& frxReportShort() {
    static const ReportLayout r = makeShort();
    return r;
}

const ReportLayout& frxZleSubjekty() {
    static const ReportLayout r = makeZleSubjekty();
    return r;
}

// Compares the report's name with each layout's, building those not yet used: "frxReportShort"
// gives "Prehľad spisov k exportu". Renaming a layout would make reports saved under the old name
// fall through to the last line and show that name as their caption.
std::string reportCaption(const PreparedReport& report) {
    for (const ReportLayout* l : {&frxReportCEE(), &frxReportShort(), &frxZleSubjekty()})
        if (l->name == report.name())
            return l->caption;
    return report.name();
}

} // namespace vindora::reports
