#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::reports {

enum class FontFamily : std::uint8_t { Tahoma, Verdana, Arial };

// A font as the layouts give it: character height in pixels at 96 dpi.
struct FontFace {
    FontFamily family = FontFamily::Arial;
    std::uint8_t pixelSize = 13;
    bool bold = false;
    bool operator==(const FontFace&) const = default;
};

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Center, Bottom };

// Frame lines of a text box.
enum FrameLines : std::uint8_t {
    FrameNone = 0,
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15,
};

// One drawing command of a built page. Positions are hundredths of a millimetre from the
// top-left corner of the printable area (inside the margins), so a page costs a few bytes per
// box and no image.
struct PageItem {
    enum class Kind : std::uint8_t { Text, Line };
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
    Kind kind = Kind::Text;
    std::uint8_t font = 0; // index into PreparedReport::fonts()
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    std::uint8_t frame = FrameNone;
    bool sharedText = false;   // text is an index into the report's shared texts
    std::uint16_t textLen = 0; // bytes of UTF-8 in the page pool (unused for shared texts)
    std::uint32_t text = 0;    // offset into the page pool, or shared-text index

    double xMm() const { return x / 100.0; }
    double yMm() const { return y / 100.0; }
    double wMm() const { return w / 100.0; }
    double hMm() const { return h / 100.0; }
};

// The value behind a text box that shows nothing but one amount or one date, so that a
// workbook can hold it as a number rather than as the text the page shows.
struct TextValue {
    enum class Kind : std::uint8_t { Currency = 1, Date = 2 };
    std::uint32_t item = 0; // index of the text in its page's items
    Kind kind = Kind::Currency;
    double number = 0; // the amount, or the OLE date (days since 1899-12-30)
    bool operator==(const TextValue&) const = default;
};

class PreparedReport;

class Page {
public:
    const std::vector<PageItem>& items() const { return m_items; }
    std::string_view text(const PreparedReport& report, const PageItem& item) const;
    // The value of the item at index, or null when its text is only a text.
    const TextValue* value(std::size_t index) const;
    std::size_t memoryBytes() const;

private:
    friend class PreparedReport;
    friend struct PageCodec;
    std::vector<PageItem> m_items;
    std::string m_pool;
    std::vector<TextValue> m_values; // ordered by item
};

struct Margins {
    double left = 10, top = 10, right = 10, bottom = 10;
    bool operator==(const Margins&) const = default;
};

class PageStore;

// A built report: pages of drawing commands. Saved to and read from the program's own file
// format; a file that is damaged, truncated or of another kind is refused with an Error.
//
// Finished pages beyond a memory budget are kept in a temporary file (removed with the report)
// and read back on demand, so that a report of many thousand pages holds only a few in memory.
// A reference that page() returns stays valid until page() has read back a few other pages,
// or until the report changes.
class PreparedReport {
public:
    PreparedReport();
    ~PreparedReport();
    PreparedReport(const PreparedReport& other);
    PreparedReport& operator=(const PreparedReport& other);
    PreparedReport(PreparedReport&& other) noexcept;
    PreparedReport& operator=(PreparedReport&& other) noexcept;

    double pageWidthMm() const { return m_pageWidth; }
    double pageHeightMm() const { return m_pageHeight; }
    void setPageSize(double widthMm, double heightMm);
    const Margins& margins() const { return m_margins; }
    void setMargins(const Margins& m) { m_margins = m; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    int pageCount() const;
    const Page& page(int index) const;
    const std::vector<FontFace>& fonts() const { return m_fonts; }
    const std::vector<std::string>& sharedTexts() const { return m_shared; }

    // Building.
    int addPage();              // returns its index
    void insertPage(int index); // an empty page before index (== pageCount() appends)
    void removePage(int index);
    std::uint8_t fontIndex(const FontFace& f);
    std::uint32_t sharedTextIndex(std::string_view text);
    // Adds to the last page. Positions in millimetres inside the printable area.
    void addText(double x, double y, double w, double h, const FontFace& font, HAlign ha, VAlign va,
                 std::uint8_t frame, std::string_view text, bool shared);
    // The text just added shows exactly this amount or date.
    void setLastTextValue(TextValue::Kind kind, double number);
    void addLine(double x, double y, double w, double h);
    void compactLastPage();
    void clear();

    // All texts of a page, in drawing order.
    std::vector<std::string> pageTexts(int index) const;
    // Bytes the report holds in memory (pages in the temporary file count only their index).
    std::size_t memoryBytes() const;
    // Finished pages stay in memory while they take at most this many bytes; later ones go to
    // the temporary file. Applies to pages finished from now on.
    void setMemoryBudget(std::size_t bytes);
    static constexpr std::size_t kDefaultMemoryBudget = std::size_t{2} << 20;
    // The temporary file that holds finished pages; empty while every page is in memory.
    std::string pageFilePath() const;

    // The program's own format. save() replaces the file whole or leaves it untouched.
    std::string serialize() const;
    static PreparedReport deserialize(std::string_view bytes, const std::string& fileName);
    // The part of a file after its header and checksum, as the given version of the format
    // writes it.
    static PreparedReport deserializePayload(std::string_view payload, const std::string& fileName,
                                             std::uint32_t version);
    void save(const std::string& file) const;
    static PreparedReport load(const std::string& file);

    bool operator==(const PreparedReport& other) const;

private:
    void writePayload(const std::function<void(std::string_view)>& sink) const;
    Page& lastPage();
    void finishLastPage();
    void appendPage(Page page);

    std::string m_name;
    double m_pageWidth = 210, m_pageHeight = 297;
    Margins m_margins;
    std::vector<FontFace> m_fonts;
    std::vector<std::string> m_shared;
    std::unique_ptr<PageStore> m_pages;
};

} // namespace vindora::reports
