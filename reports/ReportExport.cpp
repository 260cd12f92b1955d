#include "reports/ReportExport.h"

#include "data/Error.h"
#include "data/RegionalSettings.h"
#include "reports/Layouts.h"
#include "reports/OutputFile.h"
#include "reports/PageRenderer.h"
#include "reports/ReportFonts.h"

#include <QFontMetricsF>
#include <QPageSize>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#ifndef _WIN32
#include <locale.h>
#endif
#include <map>
#include <optional>
#include <tuple>

namespace vindora::reports {

namespace {

// One handler serves the whole process. As a local static it is built on first use, whatever the
// start-up order of other globals.
ProgressScope::Handler& progressHandler() {
    static ProgressScope::Handler handler;
    return handler;
}

} // namespace

// The old handler is moved out before the new one goes in, and the destructor puts it back. Scopes
// can therefore nest, provided they end in reverse order.
ProgressScope::ProgressScope(Handler handler) : m_previous(std::move(progressHandler())) {
    progressHandler() = std::move(handler);
}

ProgressScope::~ProgressScope() {
    progressHandler() = std::move(m_previous);
}

void reportProgress(int done, int total) {
    if (progressHandler())
        progressHandler()(done, total);
}

void exportPdf(const PreparedReport& report, const std::string& file, int firstPage, int lastPage) {
    ensureReportFonts();
    OutputFile out(file);
    const int last =
        lastPage < 0 ? report.pageCount() - 1 : std::min(lastPage, report.pageCount() - 1);
    {
        // Page sizes as whole points, as printers and viewers state them.
        const QSizeF points =
            QPageSize(QSizeF(report.pageWidthMm(), report.pageHeightMm()), QPageSize::Millimeter)
                .sizePoints();
        PdfWriter pdf(out.device(), points, QString::fromStdString(reportCaption(report)));
        PageLayoutCache layouts;
        for (int i = std::max(0, firstPage); i <= last; ++i) {
            writePdfPage(pdf, report, i, layouts);
            reportProgress(i + 1, last + 1);
        }
        // A document has at least one page, if blank.
        if (std::max(0, firstPage) > last) {
            pdf.beginPage();
            pdf.endPage();
        }
        pdf.finish();
    }
    out.commit();
}

namespace {

// Copies, not pointers into the page: a sheet gathers the cells of many pages, and a page read
// back from the page file lives only until a few others have been read.
struct Cell {
    double x, y, w, h; // mm, y counted from the sheet's top
    PageItem item;
    std::string text;
    std::optional<TextValue> value; // none: the cell holds the text
};

// A literal run of an Excel number format.
std::string quotedLiteral(const std::string& s) {
    std::string out = "\"";
    for (const char c : s)
        out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

// The regional currency format as an Excel number format: Excel shows the amount as the page
// does (symbol, its place, negative form, decimals) with the viewer's separators.
std::string excelCurrencyFormat(const data::RegionalSettings& rs) {
    const int digits = std::clamp(rs.currencyDigits, 0, 4);
    // The comma and point are format codes rather than the characters shown. Two digits with
    // grouping give #,##0.00, and no digits leave out the point.
    std::string num = rs.thousandSeparator.empty() ? "0" : "#,##0";
    if (digits > 0)
        num += "." + std::string(static_cast<std::size_t>(digits), '0');
    const std::string& c = rs.currencySymbol;
    const auto q = quotedLiteral;
    std::string positive;
    // The codes are those of the Windows currency settings. The default branch takes 3 and any
    // value out of range: amount, space, symbol.
    switch (rs.currencyFormat) {
    case 0:
        positive = q(c) + num;
        break;
    case 1:
        positive = num + q(c);
        break;
    case 2:
        positive = q(c + " ") + num;
        break;
    default:
        positive = num + q(" " + c);
        break;
    }
    std::string negative;
    // Codes 0 to 14 have their own case; any other value puts amount and symbol in brackets, with
    // the symbol last.
    switch (rs.negativeCurrencyFormat) {
    case 0:
        negative = q("(" + c) + num + q(")");
        break;
    case 1:
        negative = q("-" + c) + num;
        break;
    case 2:
        negative = q(c + "-") + num;
        break;
    case 3:
        negative = q(c) + num + q("-");
        break;
    case 4:
        negative = q("(") + num + q(c + ")");
        break;
    case 5:
        negative = q("-") + num + q(c);
        break;
    case 6:
        negative = num + q("-" + c);
        break;
    case 7:
        negative = num + q(c + "-");
        break;
    case 8:
        negative = q("-") + num + q(" " + c);
        break;
    case 9:
        negative = q("-" + c + " ") + num;
        break;
    case 10:
        negative = num + q(" " + c + "-");
        break;
    case 11:
        negative = q(c + " ") + num + q("-");
        break;
    case 12:
        negative = q(c + " -") + num;
        break;
    case 13:
        negative = num + q("- " + c);
        break;
    case 14:
        negative = q("(" + c + " ") + num + q(")");
        break;
    default:
        negative = q("(") + num + q(" " + c + ")");
        break;
    }
    // Excel uses the first section for positive amounts and zero, the second for negative ones. It
    // shows no minus of its own in the second, which is why the sign or brackets are literals
    // there. With the symbol EUR, two digits, grouping, currencyFormat 3 and
    // negativeCurrencyFormat 8, the result is #,##0.00" EUR";"-"#,##0.00" EUR".
    return positive + ";" + negative;
}

// A Windows date or time picture (d dd M MM yy yyyy H HH h hh m mm s ss tt, '...' literals)
// as an Excel number format.
std::string excelDateFormat(const std::string& picture) {
    // Literal text is gathered here until the next field or the end, so neighbouring quoted and
    // plain pieces come out as one quoted run.
    std::string out, literal;
    auto flush = [&] {
        if (!literal.empty())
            out += quotedLiteral(literal);
        literal.clear();
    };
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            // Without a closing quote, the rest of the picture counts as literal.
            const auto end = picture.find('\'', i + 1);
            literal +=
                picture.substr(i + 1, (end == std::string::npos ? picture.size() : end) - i - 1);
            i = end == std::string::npos ? picture.size() : end + 1;
            continue;
        }
        std::size_t j = i;
        // A run of one repeated character is handled as a unit, and its length picks the field's
        // form. Thus dd.MM.yyyy becomes dd"."mm"."yyyy.
        while (j < picture.size() && picture[j] == c)
            ++j;
        const std::size_t n = j - i;
        std::string field;
        switch (c) {
        case 'd':
            field = std::string(std::min<std::size_t>(n, 4), 'd');
            break;
        case 'M':
            // Excel writes months and minutes with the same letter and tells them apart by a
            // neighbouring hour or second field.
            field = std::string(std::min<std::size_t>(n, 4), 'm');
            break;
        case 'y':
            field = n <= 2 ? "yy" : "yyyy";
            break;
        case 'H':
        case 'h':
            // Both cases give the same field, since in Excel the presence of AM/PM decides between
            // 12 and 24 hours.
            field = n >= 2 ? "hh" : "h";
            break;
        case 'm':
            field = n >= 2 ? "mm" : "m";
            break;
        case 's':
            field = n >= 2 ? "ss" : "s";
            break;
        case 't':
            field = "AM/PM";
            break;
        // Leaves the field empty, so a run of g adds nothing to the format.
        case 'g':
            break;
        default:
            literal.append(picture, i, n);
            break;
        }
        if (!field.empty()) {
            flush();
            out += field;
        }
        i = j;
    }
    flush();
    return out;
}

// The Excel serial of an OLE date, or -1 where Excel has none: Excel counts a 29 February
// 1900 that never was, so the two agree from 1 March 1900 on.
double excelSerial(double oleDate) {
    // Day 61 is 1 March 1900, counted from 30 December 1899. On -1, write() falls back to the text
    // of the page.
    return oleDate >= 61 ? oleDate : -1;
}

// Rounded to whole seconds, so floating-point noise does not count as a time: a fraction of
// 0.999999 gives 86400 seconds and is taken as midnight.
bool hasTimeOfDay(double oleDate) {
    const double frac = std::fabs(oleDate - std::trunc(oleDate));
    const auto secs = std::llround(frac * 86400.0);
    return secs != 0 && secs != 86400;
}

// Owns the libxlsxwriter workbook, which workbook_close() both writes and frees. close() clears
// the pointer so that the destructor does not free it again; the destructor does the closing when
// an exception skips close(). Call close() at most once, and only when get() is not null.
class Workbook {
public:
    explicit Workbook(const std::string& path) : m_wb(workbook_new(path.c_str())) {}
    ~Workbook() {
        if (m_wb)
            workbook_close(m_wb);
    }
    lxw_workbook* get() const { return m_wb; }
    lxw_error close() {
        lxw_error e = workbook_close(m_wb);
        m_wb = nullptr;
        return e;
    }

private:
    lxw_workbook* m_wb;
};

// Excel's column width unit: the width of a digit of the default font (Calibri 11: 7 pixels),
// with 5 pixels of padding per column.
constexpr double kDigitPx = 7, kColumnPaddingPx = 5;
constexpr double kMinColumnChars = 1, kMaxColumnChars = 60;
double columnPx(double chars) {
    return std::trunc(chars * kDigitPx + kColumnPaddingPx);
}
double charsForPx(double px) {
    return (px - kColumnPaddingPx) / kDigitPx;
}

class SheetWriter {
public:
    SheetWriter(lxw_workbook* wb, const PreparedReport& rep) : m_wb(wb), m_rep(rep) {}

    // numberFormat: 0 text, 1 currency, 2 date, 3 date and time.
    lxw_format* format(const PageItem& it, int numberFormat) {
        // Everything that changes the look of a cell has to be part of this key, or two different
        // looks would share a format. The regional settings are not in it, so they have to stay
        // the same during an export.
        const auto key =
            std::make_tuple(it.font, static_cast<int>(it.hAlign), static_cast<int>(it.vAlign),
                            static_cast<int>(it.frame), numberFormat);
        auto f = m_formats.find(key);
        if (f != m_formats.end())
            return f->second;
        lxw_format* fmt = workbook_add_format(m_wb);
        const FontFace& fs = m_rep.fonts()[it.font];
        format_set_font_name(fmt, layoutFontName(fs.family));
        // Pixels at 96 dpi to points: 12 px are 9 pt.
        format_set_font_size(fmt, fs.pixelSize * 0.75);
        if (fs.bold)
            format_set_bold(fmt);
        format_set_align(fmt, it.hAlign == HAlign::Left     ? LXW_ALIGN_LEFT
                              : it.hAlign == HAlign::Center ? LXW_ALIGN_CENTER
                                                            : LXW_ALIGN_RIGHT);
        format_set_align(fmt, it.vAlign == VAlign::Top      ? LXW_ALIGN_VERTICAL_TOP
                              : it.vAlign == VAlign::Center ? LXW_ALIGN_VERTICAL_CENTER
                                                            : LXW_ALIGN_VERTICAL_BOTTOM);
        if (it.frame & FrameLeft)
            format_set_left(fmt, LXW_BORDER_THIN);
        if (it.frame & FrameTop)
            format_set_top(fmt, LXW_BORDER_THIN);
        if (it.frame & FrameRight)
            format_set_right(fmt, LXW_BORDER_THIN);
        if (it.frame & FrameBottom)
            format_set_bottom(fmt, LXW_BORDER_THIN);
        const data::RegionalSettings& rs = data::RegionalSettings::current();
        if (numberFormat == 1)
            format_set_num_format(fmt, excelCurrencyFormat(rs).c_str());
        else if (numberFormat >= 2)
            format_set_num_format(
                fmt, excelDateFormat(rs.shortDateFormat +
                                     (numberFormat == 3 ? " " + rs.longTimeFormat : std::string()))
                         .c_str());
        m_formats.emplace(key, fmt);
        return fmt;
    }

    // The width a text needs in its font, in pixels (the longest of its lines).
    double textPx(const PageItem& it, const std::string& text) {
        auto m = m_metrics.find(it.font);
        if (m == m_metrics.end())
            m = m_metrics.emplace(it.font, QFontMetricsF(reportFont(m_rep.fonts()[it.font]))).first;
        double widest = 0;
        for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n')))
            widest = std::max(widest, m->second.horizontalAdvance(line));
        return widest;
    }

    // pageTops: where each page after the first starts, in mm from the sheet's top; the sheet
    // prints a page break there.
    void write(const std::string& name, std::vector<Cell>& cells,
               const std::vector<double>& pageTops = {}) {
        lxw_worksheet* ws = workbook_add_worksheet(m_wb, name.c_str());
        if (!ws)
            throw Error("hárok " + name + " sa nedá pridať");
        // The grid: one column per distinct left edge, one row per distinct top edge.
        auto key = [](double mm) { return std::lround(mm * 10); };
        std::vector<long> xs, ys;
        double right = 0, bottom = 0;
        for (const Cell& c : cells) {
            xs.push_back(key(c.x));
            ys.push_back(key(c.y));
            right = std::max(right, c.x + c.w);
            bottom = std::max(bottom, c.y + c.h);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        for (std::size_t i = 0; i < ys.size(); ++i) {
            const double next = i + 1 < ys.size() ? ys[i + 1] / 10.0 : bottom;
            worksheet_set_row(ws, static_cast<lxw_row_t>(i),
                              std::max(1.0, (next - ys[i] / 10.0) * 72.0 / 25.4), nullptr);
        }
        struct Slot {
            std::string text;
            const PageItem* item = nullptr;
            const TextValue* value = nullptr;
        };
        std::map<std::pair<std::size_t, std::size_t>, Slot> grid;
        for (const Cell& c : cells) {
            const auto col = static_cast<std::size_t>(
                std::lower_bound(xs.begin(), xs.end(), key(c.x)) - xs.begin());
            const auto row = static_cast<std::size_t>(
                std::lower_bound(ys.begin(), ys.end(), key(c.y)) - ys.begin());
            Slot& slot = grid[{row, col}];
            if (!slot.item) {
                slot = {c.text, &c.item, c.value ? &*c.value : nullptr};
            } else if (!c.text.empty()) {
                // Two texts in one cell: the cell holds both as text.
                slot.text += slot.text.empty() ? c.text : "\n" + c.text;
                slot.value = nullptr;
            }
        }
        std::vector<double> pageMm; // each column's width on the page
        for (std::size_t i = 0; i < xs.size(); ++i)
            pageMm.push_back((i + 1 < xs.size() ? xs[i + 1] / 10.0 : right) - xs[i] / 10.0);
        setColumnWidths(ws, grid, pageMm);
        for (const auto& [pos, v] : grid) {
            const auto row = static_cast<lxw_row_t>(pos.first);
            const auto col = static_cast<lxw_col_t>(pos.second);
            lxw_error e = LXW_NO_ERROR;
            const double serial = v.value && v.value->kind == TextValue::Kind::Date
                                      ? excelSerial(v.value->number)
                                      : 0;
            if (v.value && v.value->kind == TextValue::Kind::Currency) {
                e = worksheet_write_number(ws, row, col, v.value->number, format(*v.item, 1));
            } else if (v.value && serial >= 0) {
                e = worksheet_write_number(ws, row, col, serial,
                                           format(*v.item, hasTimeOfDay(serial) ? 3 : 2));
            } else {
                e = worksheet_write_string(ws, row, col, v.text.c_str(), format(*v.item, 0));
            }
            if (e != LXW_NO_ERROR)
                throw Error(std::string("bunka sa nedá zapísať (") + lxw_strerror(e) + ")");
        }
        setUpPrinting(
            ws, xs.size(), ys.size(),
            [&](double mm) {
                return static_cast<lxw_row_t>(std::lower_bound(ys.begin(), ys.end(), key(mm)) -
                                              ys.begin());
            },
            pageTops);
    }

private:
    // Each column as wide as its texts need, where the next text of their row would cut them
    // (the text's own column widens, so that a list's column holds its names). A text with
    // nothing to its right runs on over the empty cells, which share what it needs up to its
    // width on the page, each by its own width on the page. At most kMaxColumnChars each.
    template <class Grid>
    void setColumnWidths(lxw_worksheet* ws, const Grid& grid, const std::vector<double>& pageMm) {
        const std::size_t columns = pageMm.size();
        m_widths.assign(columns, kMinColumnChars);
        struct Need {
            std::size_t from, to; // the columns the text may use, to exclusive
            double px;
        };
        std::vector<Need> needs;
        for (auto it = grid.begin(); it != grid.end(); ++it) {
            if (it->second.text.empty())
                continue;
            const auto next = std::next(it);
            const bool sameRow = next != grid.end() && next->first.first == it->first.first;
            double px = textPx(*it->second.item, it->second.text) + kColumnPaddingPx;
            if (!sameRow)
                px = std::min(px, it->second.item->wMm() * 96 / 25.4);
            needs.push_back({it->first.second, sameRow ? next->first.second : columns, px});
        }
        // Narrow spans first, so that a wide span sees the columns it spans at their width.
        std::stable_sort(needs.begin(), needs.end(), [](const Need& a, const Need& b) {
            return a.to - a.from < b.to - b.from;
        });
        for (const Need& n : needs) {
            double have = 0;
            for (std::size_t c = n.from; c < n.to; ++c)
                have += columnPx(m_widths[c]);
            if (have >= n.px)
                continue;
            if (n.to < columns) {
                m_widths[n.from] = std::min(
                    kMaxColumnChars, charsForPx(columnPx(m_widths[n.from]) + n.px - have) + 0.5);
                continue;
            }
            double share = 0;
            for (std::size_t c = n.from; c < n.to; ++c)
                share += std::max(0.0, pageMm[c]);
            for (std::size_t c = n.from; c < n.to; ++c) {
                const double part =
                    share > 0 ? std::max(0.0, pageMm[c]) / share : 1.0 / double(n.to - n.from);
                m_widths[c] =
                    std::min(kMaxColumnChars,
                             charsForPx(columnPx(m_widths[c]) + (n.px - have) * part) + 0.5);
            }
        }
        for (std::size_t i = 0; i < columns; ++i)
            worksheet_set_column(ws, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                                 std::round(m_widths[i] * 100) / 100, nullptr);
    }

    // Printed as the report: its paper, orientation and margins, the print area of its columns
    // and rows, scaled down to the paper's width where the columns are wider, and a page break
    // where each of its pages begins.
    template <class RowOf>
    void setUpPrinting(lxw_worksheet* ws, std::size_t columns, std::size_t rows, RowOf rowOf,
                       const std::vector<double>& pageTops) {
        const double w = m_rep.pageWidthMm(), h = m_rep.pageHeightMm();
        const QPageSize paper(QSizeF(w, h), QPageSize::Millimeter, QString(),
                              QPageSize::FuzzyOrientationMatch);
        if (paper.id() == QPageSize::A4)
            worksheet_set_paper(ws, 9);
        else if (paper.id() == QPageSize::Letter)
            worksheet_set_paper(ws, 1);
        if (w > h)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        const Margins& m = m_rep.margins();
        worksheet_set_margins(ws, m.left / 25.4, m.right / 25.4, m.top / 25.4, m.bottom / 25.4);
        if (columns == 0 || rows == 0)
            return;
        worksheet_print_area(ws, 0, 0, static_cast<lxw_row_t>(rows - 1),
                             static_cast<lxw_col_t>(columns - 1));
        double px = 0;
        for (double c : m_widths)
            px += columnPx(c);
        const double printableMm = w - m.left - m.right;
        const double scale = printableMm / (px * 25.4 / 96);
        if (scale < 1)
            worksheet_set_print_scale(
                ws, static_cast<uint16_t>(std::max(10.0, std::floor(scale * 100))));
        std::vector<lxw_row_t> breaks;
        for (double top : pageTops)
            if (breaks.size() < LXW_BREAKS_MAX && rowOf(top) > 0 && rowOf(top) < rows)
                breaks.push_back(rowOf(top));
        if (!breaks.empty()) {
            breaks.push_back(0);
            worksheet_set_h_pagebreaks(ws, breaks.data());
        }
    }

    std::vector<double> m_widths; // of the sheet being written, in Excel's units
    std::map<std::uint8_t, QFontMetricsF> m_metrics;

private:
    lxw_workbook* m_wb;
    const PreparedReport& m_rep;
    std::map<std::tuple<int, int, int, int, int>, lxw_format*> m_formats;
};

// libxlsxwriter prints its numbers (widths, heights, font sizes) with the C library, so a
// decimal comma of the process locale would corrupt the workbook's XML: while it writes, this
// thread uses the C locale's numbers.
class CNumericLocale {
public:
    // Only the numeric category is replaced; the rest is copied from the global locale.
    // newlocale() takes over the copy when it succeeds, so only its result is freed later.
    CNumericLocale() {
#ifndef _WIN32
        m_c = ::newlocale(LC_NUMERIC_MASK, "C", ::duplocale(LC_GLOBAL_LOCALE));
        // If no locale could be made, the thread keeps its own and the destructor has nothing to
        // undo.
        if (m_c)
            m_previous = ::uselocale(m_c);
#endif
    }
    ~CNumericLocale() {
#ifndef _WIN32
        // Switched back first, since a locale still in use by the thread must not be freed.
        if (m_c) {
            ::uselocale(m_previous);
            ::freelocale(m_c);
        }
#endif
    }
    // A copy would restore and free the same locale a second time.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
#ifndef _WIN32
    locale_t m_c = nullptr;
    locale_t m_previous = nullptr;
#endif
};

} // namespace

void exportXlsx(const PreparedReport& report, const std::string& file, XlsxSheets sheets) {
    OutputFile target(file);
    try {
        const CNumericLocale cNumbers;
        Workbook wb(target.temporaryPath());
        if (!wb.get())
            target.failWithSystemError(errno ? errno : EACCES);
        // The document's title as the report's caption, as a PDF of it has.
        std::string title = reportCaption(report);
        lxw_doc_properties properties{};
        properties.title = title.data();
        workbook_set_properties(wb.get(), &properties);
        SheetWriter writer(wb.get(), report);
        std::vector<Cell> cells;
        std::vector<double> pageTops;
        constexpr std::size_t kMaxRowsPerSheet = 1000000; // Excel's limit is 1,048,576
        int sheetNo = 0;
        auto flush = [&](const std::string& name) {
            writer.write(name, cells, pageTops);
            cells.clear();
            pageTops.clear();
        };
        double yOffset = 0;
        std::size_t rowsInSheet = 0;
        for (int i = 0; i < report.pageCount(); ++i) {
            const Page& p = report.page(i);
            for (std::size_t k = 0; k < p.items().size(); ++k) {
                const PageItem& it = p.items()[k];
                if (it.kind != PageItem::Kind::Text)
                    continue;
                const TextValue* value = p.value(k);
                cells.push_back({it.xMm(), yOffset + it.yMm(), it.wMm(), it.hMm(), it,
                                 std::string(p.text(report, it)),
                                 value ? std::optional<TextValue>(*value) : std::nullopt});
            }
            if (sheets == XlsxSheets::PerPage) {
                flush("Strana " + std::to_string(i + 1));
            } else {
                yOffset += report.pageHeightMm();
                pageTops.push_back(yOffset);
                rowsInSheet += p.items().size();
                if (rowsInSheet > kMaxRowsPerSheet) {
                    flush(sheetNo == 0 ? "Report" : "Report " + std::to_string(sheetNo + 1));
                    ++sheetNo;
                    yOffset = 0;
                    rowsInSheet = 0;
                }
            }
            reportProgress(i + 1, report.pageCount());
        }
        if (sheets == XlsxSheets::Single && (!cells.empty() || sheetNo == 0))
            flush(sheetNo == 0 ? "Report" : "Report " + std::to_string(sheetNo + 1));
        if (report.pageCount() == 0 && sheets == XlsxSheets::PerPage)
            flush("Strana 1");
        errno = 0;
        const lxw_error e = wb.close();
        if (e != LXW_NO_ERROR) {
            // The library writes the file itself: the system's reason is the last one it met.
            if (errno)
                target.failWithSystemError(errno);
            target.fail(std::string("zošit sa nedá dokončiť (") + lxw_strerror(e) + ")");
        }
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        target.fail(e.what());
    }
    target.commit();
}

namespace {

// There are 1440 twips to an inch: 210 mm give 11906.
long twips(double mm) {
    return std::lround(mm * 1440.0 / 25.4);
}

// Goes through the text by UTF-16 units. Backslash and braces are RTF syntax and need an escape;
// control characters other than newline and tab are dropped.
void appendRtfText(std::string& out, const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\line ";
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c < 0x20) {
            continue;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
        }
    }
}

} // namespace

std::string rtfDocument(const PreparedReport& report) {
    const Margins& m = report.margins();
    std::string out = "{\\rtf1\\ansi\\ansicpg1250\\deff0\\uc1\n{\\fonttbl";
    for (FontFamily f : {FontFamily::Tahoma, FontFamily::Verdana, FontFamily::Arial})
        out += "{\\f" + std::to_string(static_cast<int>(f)) + "\\fswiss\\fcharset238 " +
               layoutFontName(f) + ";}";
    out += "}\n{\\info{\\title ";
    appendRtfText(out, QString::fromStdString(reportCaption(report)));
    out += "}}\n\\paperw" + std::to_string(twips(report.pageWidthMm())) + "\\paperh" +
           std::to_string(twips(report.pageHeightMm())) + "\\margl" +
           std::to_string(twips(m.left)) + "\\margr" + std::to_string(twips(m.right)) + "\\margt" +
           std::to_string(twips(m.top)) + "\\margb" + std::to_string(twips(m.bottom)) +
           (report.pageWidthMm() > report.pageHeightMm() ? "\\landscape" : "") + "\n";
    for (int i = 0; i < report.pageCount(); ++i) {
        const Page& p = report.page(i);
        for (const PageItem& it : p.items()) {
            const long x = twips(m.left + it.xMm()), y = twips(m.top + it.yMm());
            std::string frame = "\\pard\\plain\\pvpg\\phpg\\posx" + std::to_string(x) + "\\posy" +
                                std::to_string(y) + "\\absw" +
                                std::to_string(std::max(1L, twips(it.wMm())));
            if (it.kind == PageItem::Kind::Line) {
                out += "{" + frame + "\\absh-" + std::to_string(std::max(20L, twips(it.hMm()))) +
                       "\\brdrt\\brdrs\\brdrw10\\fs2 \\par}\n";
                continue;
            }
            frame += "\\absh-" + std::to_string(std::max(1L, twips(it.hMm())));
            if (it.frame & FrameTop)
                frame += "\\brdrt\\brdrs\\brdrw10";
            if (it.frame & FrameLeft)
                frame += "\\brdrl\\brdrs\\brdrw10";
            if (it.frame & FrameBottom)
                frame += "\\brdrb\\brdrs\\brdrw10";
            if (it.frame & FrameRight)
                frame += "\\brdrr\\brdrs\\brdrw10";
            frame += it.hAlign == HAlign::Left     ? "\\ql"
                     : it.hAlign == HAlign::Center ? "\\qc"
                                                   : "\\qr";
            const FontFace& fs = report.fonts()[it.font];
            // Half-points: a character height of n px at 96 dpi is 0.75 n points.
            frame += "\\f" + std::to_string(static_cast<int>(fs.family)) + "\\fs" +
                     std::to_string(std::lround(fs.pixelSize * 1.5)) + (fs.bold ? "\\b" : "") + " ";
            out += "{" + frame;
            const std::string_view sv = p.text(report, it);
            appendRtfText(out, QString::fromUtf8(sv.data(), static_cast<qsizetype>(sv.size())));
            out += "\\par}\n";
        }
        // Each page's frames are followed by a paragraph of that page, ended before the page
        // break: Writer anchors a positioned frame to the paragraph after it, and with the
        // break in the same paragraph as the next page's frames (or no paragraph after the last
        // page's) it put them on the page before, over that page's frames.
        out += "\\pard\\plain\\fs2\\par\n";
        if (i + 1 < report.pageCount())
            out += "\\page\n";
        reportProgress(i + 1, report.pageCount());
    }
    out += "}\n";
    return out;
}

void exportRtf(const PreparedReport& report, const std::string& file) {
    // Built in full before the output file is opened, so an error while building leaves the target
    // alone.
    const std::string doc = rtfDocument(report);
    OutputFile out(file);
    out.device().write(doc.data(), static_cast<qint64>(doc.size()));
    out.commit();
}

} // namespace vindora::reports
