/*
 * Builds the pages of a report, keeps them within a memory budget and saves or loads them as one
 * checksummed file. Items are added to the last page, which stays open; when the next page is
 * appended it is finished, and PageStore keeps it in memory or moves it to a temporary file. Items
 * refer to the report's fonts and shared texts by index, so those lists have to outlast the pages.
 * PageCodec gives a page the same bytes in the temporary file and in a saved report, and Reader
 * checks both on the way back.
 */
#include "reports/PreparedReport.h"

#include "data/Error.h"
#include "export/FileIo.h"
#include "reports/OutputFile.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace vindora::reports {

namespace {

// Positions are kept in hundredths of a millimetre in 16 bits: 12.34 mm becomes 1234. Values below
// 0 become 0, and those above 655.35 mm stop at 65535 instead of wrapping round to a small number.
std::uint16_t toHundredths(double mm) {
    const double v = std::round(mm * 100.0);
    return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
}

constexpr char kMagic[8] = {'V', 'N', 'D', 'R', 'R', 'P', 'T', '\x1A'};
// Version 2 adds the values of amount and date texts; version 1 files still open.
constexpr std::uint32_t kVersion = 2;
// The oldest version deserialize() accepts. PageCodec::read() has to go on understanding the page
// layout of all versions from here to kVersion.
constexpr std::uint32_t kFirstVersion = 1;
constexpr std::size_t kItemBytes = 18;
// Magic, version, payload size and payload sum: 8 + 4 + 8 + 8 = 28 bytes.
constexpr std::size_t kHeaderBytes = sizeof(kMagic) + 4 + 8 + 8;

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

// The second argument lets a sum continue over pieces: hashing "ab" and then "c" from that result
// gives the same as "abc". save() relies on this, as it never holds the whole payload.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = kFnvStart) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Appends values with the low byte first, whatever the machine's own order, so a file can be
// opened on another platform: the 16-bit 0x1234 becomes 34 12.
class Writer {
public:
    void u8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Stores the bits of the double, so the number read back is identical to the last digit.
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // The length goes first, so a text may contain any byte, zero included.
    void bytes(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        m_out.append(s);
    }
    // Gives access to the buffer itself: writePayload() hands it on and empties it between pieces.
    std::string& out() { return m_out; }

private:
    std::string m_out;
};

// Reads outside input: every count and offset is checked against what is left.
class Reader {
public:
    // Neither the data nor the file name is copied; both must outlive the reader.
    Reader(std::string_view data, const std::string& file) : m_data(data), m_file(file) {}

    [[noreturn]] void fail(const std::string& why) const {
        throw Error("Súbor \"" + m_file + "\" nie je platný uložený report: " + why + ".");
    }
    // m_pos does not pass the end, so the subtraction cannot wrap. Comparing with what is left,
    // instead of adding n to the position, also keeps a huge n from overflowing.
    void need(std::size_t n) const {
        if (n > m_data.size() - m_pos)
            fail("končí predčasne");
    }
    std::size_t left() const { return m_data.size() - m_pos; }
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(m_data[m_pos++]);
    }
    std::uint16_t u16() {
        // The low byte is read in a statement of its own, which fixes the order of the two reads.
        std::uint16_t v = u8();
        return static_cast<std::uint16_t>(v | (u8() << 8));
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t{u8()} << (8 * i);
        return v;
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t{u8()} << (8 * i);
        return v;
    }
    double f64(double lo, double hi, const char* what) {
        const double v = std::bit_cast<double>(u64());
        // NaN would slip through the two comparisons, so finiteness is tested first.
        if (!std::isfinite(v) || v < lo || v > hi)
            fail(std::string(what) + " je mimo rozsahu");
        return v;
    }
    std::string bytes() {
        const std::uint32_t n = u32();
        // Checked before the string is made, so a damaged length fails here and does not ask for
        // gigabytes.
        need(n);
        std::string s(m_data.substr(m_pos, n));
        m_pos += n;
        return s;
    }
    // A count of records of at least minBytes each that must fit in what is left.
    std::uint32_t count(std::size_t minBytes) {
        const std::uint32_t n = u32();
        if (minBytes > 0 && n > left() / minBytes)
            fail("počet prekračuje veľkosť súboru");
        return n;
    }
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
    const std::string& m_file;
};

} // namespace

// One page's record, the same in a saved report and in the temporary page file.
struct PageCodec {
    // The order and widths of the fields are the file format: read() takes them in the same
    // sequence, and a change on either side needs a new version.
    static void write(Writer& w, const Page& p) {
        w.u32(static_cast<std::uint32_t>(p.m_items.size()));
        for (const PageItem& it : p.m_items) {
            w.u16(it.x);
            w.u16(it.y);
            w.u16(it.w);
            w.u16(it.h);
            w.u8(static_cast<std::uint8_t>(it.kind));
            w.u8(it.font);
            w.u8(static_cast<std::uint8_t>(it.hAlign));
            w.u8(static_cast<std::uint8_t>(it.vAlign));
            w.u8(it.frame);
            w.u8(it.sharedText ? 1 : 0);
            w.u16(it.textLen);
            w.u32(it.text);
        }
        w.bytes(p.m_pool);
        w.u32(static_cast<std::uint32_t>(p.m_values.size()));
        for (const TextValue& v : p.m_values) {
            w.u32(v.item);
            w.u8(static_cast<std::uint8_t>(v.kind));
            w.f64(v.number);
        }
    }

    // Rebuilds a page and refuses anything that later code would index with or cast without
    // checking. nFonts and nShared are the sizes of the lists the page refers to, which is why a
    // report's lists are read before its pages.
    static Page read(Reader& r, std::uint32_t version, std::size_t nFonts, std::size_t nShared) {
        Page p;
        const std::uint32_t nItems = r.count(kItemBytes);
        p.m_items.reserve(nItems);
        for (std::uint32_t k = 0; k < nItems; ++k) {
            PageItem it;
            it.x = r.u16();
            it.y = r.u16();
            it.w = r.u16();
            it.h = r.u16();
            const std::uint8_t kind = r.u8();
            it.font = r.u8();
            const std::uint8_t ha = r.u8();
            const std::uint8_t va = r.u8();
            it.frame = r.u8();
            const std::uint8_t shared = r.u8();
            it.textLen = r.u16();
            it.text = r.u32();
            // Tested on the raw bytes, before they are cast to enumerations that have no such
            // values.
            if (kind > 1 || ha > 2 || va > 2 || it.frame > FrameAll || shared > 1)
                r.fail("príkaz kreslenia je poškodený");
            it.kind = static_cast<PageItem::Kind>(kind);
            it.hAlign = static_cast<HAlign>(ha);
            it.vAlign = static_cast<VAlign>(va);
            it.sharedText = shared != 0;
            if (it.kind == PageItem::Kind::Text) {
                if (it.font >= nFonts)
                    r.fail("text uvádza chýbajúce písmo");
                if (it.sharedText && it.text >= nShared)
                    r.fail("text odkazuje na chýbajúci text");
            }
            p.m_items.push_back(it);
        }
        p.m_pool = r.bytes();
        // Waits until the pool is read, as the items come before it in the record. The sum is
        // taken in 64 bits because offset plus length could wrap in 32.
        for (const PageItem& it : p.m_items)
            if (it.kind == PageItem::Kind::Text && !it.sharedText &&
                std::uint64_t{it.text} + it.textLen > p.m_pool.size())
                r.fail("text leží mimo svojej strany");
        // A version 1 page ends with its pool, so it simply has no values.
        if (version >= 2) {
            // A value takes 13 bytes: the item number in 4, the kind in 1 and the number in 8.
            const std::uint32_t nValues = r.count(13);
            p.m_values.reserve(nValues);
            for (std::uint32_t k = 0; k < nValues; ++k) {
                TextValue v;
                v.item = r.u32();
                const std::uint8_t kind = r.u8();
                v.number = r.f64(-1e300, 1e300, "hodnota textu");
                // The item must exist and be a text, and item numbers must rise strictly, because
                // Page::value() finds them by binary search.
                if (kind < 1 || kind > 2 || v.item >= p.m_items.size() ||
                    p.m_items[v.item].kind != PageItem::Kind::Text ||
                    (!p.m_values.empty() && p.m_values.back().item >= v.item))
                    r.fail("hodnota textu je poškodená");
                v.kind = static_cast<TextValue::Kind>(kind);
                p.m_values.push_back(v);
            }
        }
        return p;
    }
};

// The pages of a report: those in memory, and those written to a temporary file, each found
// there by its offset. Pages in the file never change; a few read back are kept for the next
// look.
class PageStore {
public:
    struct Slot {
        std::unique_ptr<Page> resident; // null: the page is in the file
        std::uint64_t offset = 0;
        std::uint32_t bytes = 0;
        // Remembered here so that exactly the amount once added is taken off again, even if the
        // page has changed size since. 0 for a page that is open or in the file.
        std::size_t counted = 0; // bytes of a finished page counted against the budget
        bool finished = false;
    };

    std::vector<Slot> entries;
    std::size_t budget = PreparedReport::kDefaultMemoryBudget;
    // The sum of counted over the slots. Pages still being written to are not part of it.
    std::size_t residentBytes = 0;

    // Empty until a page has gone to the file.
    std::string filePath() const {
        return m_file ? m_file->fileName().toStdString() : std::string();
    }

    std::size_t cacheBytes() const {
        std::size_t n = 0;
        for (const Cached& c : m_cache)
            n += c.page.memoryBytes();
        return n;
    }

    // A finished page stays in memory within the budget; beyond it, it goes to the file. Where
    // the file cannot be made or written, pages stay in memory as they always did.
    void finish(Slot& slot) {
        // Calling it again for a finished page, or for one already in the file, changes nothing.
        if (slot.finished || !slot.resident)
            return;
        slot.finished = true;
        const std::size_t bytes = slot.resident->memoryBytes();
        // With a budget of 100 and 90 in use, a page of 20 goes to the file, while a later page of
        // 8 still fits. If the file fails, the page is counted and kept, even beyond the budget.
        if (residentBytes + bytes > budget && spill(slot))
            return;
        slot.counted = bytes;
        residentBytes += bytes;
    }

    // The page back in memory, for writing to it.
    Page& unfinish(Slot& slot, const PreparedReport& report) {
        if (!slot.resident)
            slot.resident = std::make_unique<Page>(readBack(slot, report));
        residentBytes -= slot.counted;
        slot.counted = 0;
        slot.finished = false;
        return *slot.resident;
    }

    // For a slot about to be removed: takes its bytes off the count. A record in the file stays
    // where it is.
    void forget(const Slot& slot) { residentBytes -= slot.counted; }

    // A page in memory is returned directly, others through a cache of four used in turn. A
    // reference to a cached page is therefore overwritten by the fourth further page read from the
    // file; copy what is needed longer. The cache changes although the method is const, so reading
    // one report from several threads needs a lock.
    const Page& get(const Slot& slot, const PreparedReport& report) const {
        if (slot.resident)
            return *slot.resident;
        for (const Cached& c : m_cache)
            if (c.valid && c.offset == slot.offset)
                return c.page;
        Cached& c = m_cache[m_nextCached];
        m_nextCached = (m_nextCached + 1) % m_cache.size();
        // Cleared before reading: if readBack() throws, the entry must not be taken for a good
        // page.
        c.valid = false;
        c.page = readBack(slot, report);
        c.offset = slot.offset;
        c.valid = true;
        return c.page;
    }

private:
    struct Cached {
        bool valid = false;
        std::uint64_t offset = 0;
        Page page;
    };

    // Moves a page to the end of the file and frees its memory. On failure it returns false with
    // the page still in memory.
    bool spill(Slot& slot) {
        // After one failure no further page is written, but those already in the file are still
        // read from it.
        if (m_fileFailed)
            return false;
        if (!m_file) {
            m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                      QStringLiteral("/vindora-report-XXXXXX"));
            if (!m_file->open()) {
                m_file.reset();
                m_fileFailed = true;
                return false;
            }
        }
        Writer w;
        PageCodec::write(w, *slot.resident);
        const std::string& bytes = w.out();
        // Seeks first, since reading pages back moves the position. The size limit is that of
        // Slot::bytes, which has 32 bits.
        if (bytes.size() > UINT32_MAX || !m_file->seek(static_cast<qint64>(m_end)) ||
            m_file->write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
            m_fileFailed = true;
            return false;
        }
        slot.offset = m_end;
        slot.bytes = static_cast<std::uint32_t>(bytes.size());
        // Moved on only after a complete write, so m_end marks the end of good records and offsets
        // are not used twice.
        m_end += bytes.size();
        // The last step: until here the page in memory is the only complete copy.
        slot.resident.reset();
        return true;
    }

    // Goes through the same checks as a saved report. The report's fonts and shared texts must
    // still include those known when the page was written; they only grow while the store exists,
    // and clear() replaces the store along with them.
    Page readBack(const Slot& slot, const PreparedReport& report) const {
        const std::string name = filePath();
        m_buffer.resize(slot.bytes);
        if (!m_file->seek(static_cast<qint64>(slot.offset)) ||
            m_file->read(m_buffer.data(), slot.bytes) != static_cast<qint64>(slot.bytes))
            throw Error("Dočasný súbor reportu \"" + name +
                        "\" sa nepodarilo prečítať: " + m_file->errorString().toStdString() + ".");
        Reader r(m_buffer, name);
        // The current version is right whatever file the report came from, because spill() writes
        // the pages anew.
        Page p = PageCodec::read(r, kVersion, report.fonts().size(), report.sharedTexts().size());
        if (!r.atEnd())
            r.fail("za koncom strany má ďalšie údaje");
        return p;
    }

    std::unique_ptr<QTemporaryFile> m_file;
    bool m_fileFailed = false;
    std::uint64_t m_end = 0;
    mutable std::array<Cached, 4> m_cache;
    mutable std::size_t m_nextCached = 0;
    // Reused between reads to save an allocation per page; the page read from it holds copies.
    mutable std::string m_buffer;
};

// Returns a view and no copy: into the report's list for a shared text, otherwise into this page's
// pool. It lasts as long as that storage, which for a cached page is not long. A line gives an
// empty text.
std::string_view Page::text(const PreparedReport& report, const PageItem& item) const {
    if (item.kind != PageItem::Kind::Text)
        return {};
    if (item.sharedText)
        return report.sharedTexts().at(item.text);
    return std::string_view(m_pool).substr(item.text, item.textLen);
}

// Relies on m_values being sorted by item. Most callers can expect null here as a normal answer:
// it means the text carries no number or date.
const TextValue* Page::value(std::size_t index) const {
    const auto it =
        std::lower_bound(m_values.begin(), m_values.end(), index,
                         [](const TextValue& v, std::size_t i) { return std::size_t{v.item} < i; });
    return it != m_values.end() && it->item == index ? &*it : nullptr;
}

// Counts capacity and not size, as that is what the page really occupies; finishLastPage() shrinks
// the page first for this reason.
std::size_t Page::memoryBytes() const {
    return sizeof(Page) + m_items.capacity() * sizeof(PageItem) + m_pool.capacity() +
           m_values.capacity() * sizeof(TextValue);
}

PreparedReport::PreparedReport() : m_pages(std::make_unique<PageStore>()) {}

PreparedReport::~PreparedReport() = default;
PreparedReport::PreparedReport(PreparedReport&& other) noexcept = default;
PreparedReport& PreparedReport::operator=(PreparedReport&& other) noexcept = default;

// The copy gets a store, and if needed a temporary file, of its own. Fonts and shared texts are
// copied before the pages, since reading a page back checks its indexes against them.
PreparedReport::PreparedReport(const PreparedReport& other)
    : m_name(other.m_name), m_pageWidth(other.m_pageWidth), m_pageHeight(other.m_pageHeight),
      m_margins(other.m_margins), m_fonts(other.m_fonts), m_shared(other.m_shared),
      m_pages(std::make_unique<PageStore>()) {
    // Set before the pages are appended, so the copy spills under the same budget as it grows. A
    // report that was moved from has no store; it copies as one without pages.
    m_pages->budget = other.m_pages ? other.m_pages->budget : kDefaultMemoryBudget;
    for (int i = 0; i < other.pageCount(); ++i)
        appendPage(other.page(i));
}

PreparedReport& PreparedReport::operator=(const PreparedReport& other) {
    if (this != &other) {
        // The copy is made in full before anything is replaced, so an error while reading pages
        // leaves this report as it was.
        PreparedReport copy(other);
        *this = std::move(copy);
    }
    return *this;
}

int PreparedReport::pageCount() const {
    return m_pages ? static_cast<int>(m_pages->entries.size()) : 0;
}

// The reference may point into the store's small cache, so it is meant for use at once and not for
// keeping across many other pages.
const Page& PreparedReport::page(int index) const {
    if (index < 0 || index >= pageCount())
        throw std::out_of_range("page index out of range");
    return m_pages->get(m_pages->entries[static_cast<std::size_t>(index)], *this);
}

// Applies to pages finished from now on; those already in memory stay there.
void PreparedReport::setMemoryBudget(std::size_t bytes) {
    m_pages->budget = bytes;
}

std::string PreparedReport::pageFilePath() const {
    return m_pages ? m_pages->filePath() : std::string();
}

// The page that items are added to. It makes the first page if there is none and reopens a
// finished one, so adding still works after compactLastPage(). The reference ends with the next
// appendPage(), which may move the page to the file.
Page& PreparedReport::lastPage() {
    if (m_pages->entries.empty())
        addPage();
    return m_pages->unfinish(m_pages->entries.back(), *this);
}

void PreparedReport::finishLastPage() {
    if (m_pages->entries.empty())
        return;
    PageStore::Slot& last = m_pages->entries.back();
    // Nothing to do for a page already finished; shrinking it again would not change what was
    // counted.
    if (!last.resident || last.finished)
        return;
    // A finished page keeps no spare capacity: built reports hold many pages.
    last.resident->m_items.shrink_to_fit();
    last.resident->m_pool.shrink_to_fit();
    last.resident->m_values.shrink_to_fit();
    m_pages->finish(last);
}

// Finishes the previous page before adding the new one, which stays open as the last. The page is
// taken by value, so a copy of a page from another report's cache is complete before either store
// is touched.
void PreparedReport::appendPage(Page page) {
    finishLastPage();
    PageStore::Slot slot;
    slot.resident = std::make_unique<Page>(std::move(page));
    m_pages->entries.push_back(std::move(slot));
}

void PreparedReport::setPageSize(double widthMm, double heightMm) {
    m_pageWidth = widthMm;
    m_pageHeight = heightMm;
}

int PreparedReport::addPage() {
    appendPage(Page{});
    return pageCount() - 1;
}

void PreparedReport::compactLastPage() {
    finishLastPage();
}

void PreparedReport::insertPage(int index) {
    // Positions out of range are moved to the nearest end: 99 in a report of three pages inserts
    // at 3, after the last.
    index = std::clamp(index, 0, pageCount());
    PageStore::Slot slot;
    slot.resident = std::make_unique<Page>();
    m_pages->entries.insert(m_pages->entries.begin() + index, std::move(slot));
}

void PreparedReport::removePage(int index) {
    if (index < 0 || index >= pageCount())
        return;
    const auto at = m_pages->entries.begin() + index;
    // Before the erase, while the slot still knows how many bytes it was counted with.
    m_pages->forget(*at);
    m_pages->entries.erase(at);
}

// Returns the place of an equal font or adds it. Places do not change afterwards, so the items
// that store them stay valid.
std::uint8_t PreparedReport::fontIndex(const FontFace& f) {
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == f)
            return static_cast<std::uint8_t>(i);
    // Items hold the place in 8 bits, and deserializePayload() refuses more than 255 fonts, so a
    // report that could be built can also be loaded.
    if (m_fonts.size() >= 255)
        throw Error("too many fonts in one report");
    m_fonts.push_back(f);
    return static_cast<std::uint8_t>(m_fonts.size() - 1);
}

std::uint32_t PreparedReport::sharedTextIndex(std::string_view text) {
    // Few fixed labels: a linear search is cheaper than a map per report.
    for (std::size_t i = 0; i < m_shared.size(); ++i)
        if (m_shared[i] == text)
            return static_cast<std::uint32_t>(i);
    m_shared.emplace_back(text);
    return static_cast<std::uint32_t>(m_shared.size() - 1);
}

// Adds a text to the last page. Coordinates are in millimetres and rounded by toHundredths(). A
// shared text is stored once for the report and referred to by index, which pays for labels
// repeated on many pages; any other text goes into the page's own pool.
void PreparedReport::addText(double x, double y, double w, double h, const FontFace& font,
                             HAlign ha, VAlign va, std::uint8_t frame, std::string_view text,
                             bool shared) {
    Page& p = lastPage();
    PageItem it;
    it.kind = PageItem::Kind::Text;
    it.x = toHundredths(x);
    it.y = toHundredths(y);
    it.w = toHundredths(w);
    it.h = toHundredths(h);
    it.font = fontIndex(font);
    it.hAlign = ha;
    it.vAlign = va;
    it.frame = frame;
    // The length is kept in 16 bits; a longer text is cut so that the length stored matches the
    // bytes in the pool.
    if (text.size() > 65535)
        text = text.substr(0, 65535);
    if (shared) {
        it.sharedText = true;
        // The length is not stored, because Page::text() returns the whole shared string.
        it.text = sharedTextIndex(text);
    } else {
        // The offset must be taken before the text is appended: with 10 bytes in the pool, "abc"
        // gets offset 10 and length 3.
        it.text = static_cast<std::uint32_t>(p.m_pool.size());
        it.textLen = static_cast<std::uint16_t>(text.size());
        p.m_pool.append(text);
    }
    p.m_items.push_back(it);
}

// Attaches a number to the text added last, so it belongs directly after its addText().
void PreparedReport::setLastTextValue(TextValue::Kind kind, double number) {
    // The page count is tested before lastPage(), which would add a page to an empty report.
    // Infinities and NaN are dropped, since the reader refuses them.
    if (pageCount() == 0 || !std::isfinite(number))
        return;
    Page& p = lastPage();
    // A value on a line would make the saved page unreadable: PageCodec::read() accepts values on
    // texts alone.
    if (p.m_items.empty() || p.m_items.back().kind != PageItem::Kind::Text)
        return;
    p.m_values.push_back({static_cast<std::uint32_t>(p.m_items.size() - 1), kind, number});
}

void PreparedReport::addLine(double x, double y, double w, double h) {
    Page& p = lastPage();
    PageItem it;
    it.kind = PageItem::Kind::Line;
    it.x = toHundredths(x);
    it.y = toHundredths(y);
    it.w = toHundredths(w);
    it.h = toHundredths(h);
    p.m_items.push_back(it);
}

// Removes pages, fonts and shared texts together, as the pages hold indexes into the other two. A
// new store also lets go of the temporary file. The name, page size, margins and memory budget
// remain.
void PreparedReport::clear() {
    const std::size_t budget = m_pages ? m_pages->budget : kDefaultMemoryBudget;
    m_pages = std::make_unique<PageStore>();
    m_pages->budget = budget;
    m_fonts.clear();
    m_shared.clear();
}

// Returns copies, so the texts stay good when the page leaves the cache.
std::vector<std::string> PreparedReport::pageTexts(int index) const {
    std::vector<std::string> out;
    const Page& p = page(index);
    for (const PageItem& it : p.items())
        if (it.kind == PageItem::Kind::Text)
            out.emplace_back(p.text(*this, it));
    return out;
}

// Pages in the file count only through the copies held in the cache, so the result shows what
// spilling saves.
std::size_t PreparedReport::memoryBytes() const {
    std::size_t n = sizeof(*this) + sizeof(PageStore) +
                    m_pages->entries.capacity() * sizeof(PageStore::Slot) + m_pages->cacheBytes();
    for (const PageStore::Slot& slot : m_pages->entries)
        if (slot.resident)
            n += slot.resident->memoryBytes();
    for (const std::string& s : m_shared)
        n += sizeof(std::string) + s.capacity();
    return n;
}

// Compares what the reports show. Whether a page is in memory or in the file does not matter, nor
// does the memory budget.
bool PreparedReport::operator==(const PreparedReport& o) const {
    if (m_name != o.m_name || m_pageWidth != o.m_pageWidth || m_pageHeight != o.m_pageHeight ||
        m_margins != o.m_margins || pageCount() != o.pageCount())
        return false;
    for (int i = 0; i < pageCount(); ++i) {
        const Page& a = page(i);
        const Page& b = o.page(i);
        if (a.items().size() != b.items().size() || a.m_values != b.m_values)
            return false;
        for (std::size_t k = 0; k < a.items().size(); ++k) {
            const PageItem& x = a.items()[k];
            const PageItem& y = b.items()[k];
            if (x.kind != y.kind || x.x != y.x || x.y != y.y || x.w != y.w || x.h != y.h ||
                x.hAlign != y.hAlign || x.vAlign != y.vAlign || x.frame != y.frame)
                return false;
            // Fonts and texts are compared by content, because two equal reports may have
            // collected them in a different order and so have different indexes.
            if (x.kind == PageItem::Kind::Text &&
                (m_fonts[x.font] != o.m_fonts[y.font] || a.text(*this, x) != b.text(o, y)))
                return false;
        }
    }
    return true;
}

// Passes the payload to sink in order. It has to give the same bytes each time for an unchanged
// report, since save() runs it twice. Fonts and shared texts come before the pages because the
// reader needs their counts to check a page.
void PreparedReport::writePayload(const std::function<void(std::string_view)>& sink) const {
    // In pieces, so that a report of many pages is never held whole in memory.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    Writer w;
    w.bytes(m_name);
    w.f64(m_pageWidth);
    w.f64(m_pageHeight);
    w.f64(m_margins.left);
    w.f64(m_margins.top);
    w.f64(m_margins.right);
    w.f64(m_margins.bottom);
    w.u32(static_cast<std::uint32_t>(m_fonts.size()));
    for (const FontFace& f : m_fonts) {
        w.u8(static_cast<std::uint8_t>(f.family));
        w.u8(f.pixelSize);
        w.u8(f.bold ? 1 : 0);
    }
    w.u32(static_cast<std::uint32_t>(m_shared.size()));
    for (const std::string& s : m_shared)
        w.bytes(s);
    w.u32(static_cast<std::uint32_t>(pageCount()));
    for (int i = 0; i < pageCount(); ++i) {
        PageCodec::write(w, page(i));
        // Tested between pages, so a page is not split and a piece may be larger than kPiece.
        if (w.out().size() >= kPiece) {
            sink(w.out());
            w.out().clear();
        }
    }
    // The rest, which may be empty if the last page has just filled a piece; a sink has to accept
    // that.
    sink(w.out());
}

namespace {

// Has the fixed length kHeaderBytes, on which deserialize() relies to find the payload.
std::string fileHeader(std::uint64_t payloadBytes, std::uint64_t payloadSum) {
    Writer h;
    h.out().append(kMagic, sizeof(kMagic));
    h.u32(kVersion);
    h.u64(payloadBytes);
    h.u64(payloadSum);
    return std::move(h.out());
}

} // namespace

// Gives the same bytes as save(), but holds the payload whole in memory.
std::string PreparedReport::serialize() const {
    std::string payload;
    writePayload([&](std::string_view piece) { payload.append(piece); });
    return fileHeader(payload.size(), fnv1a(payload)) + payload;
}

// Checks from the outside in: magic, version, size and sum, and only then the contents. fileName
// serves the error messages; nothing is opened here.
PreparedReport PreparedReport::deserialize(std::string_view bytes, const std::string& fileName) {
    Reader head(bytes, fileName);
    // Comes before the length test so that a short file of another kind is reported as foreign and
    // not as cut off.
    if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
        head.fail("nie je to súbor reportu tohto programu");
    if (bytes.size() < kHeaderBytes)
        head.fail("končí predčasne");
    for (std::size_t i = 0; i < sizeof(kMagic); ++i)
        head.u8();
    const std::uint32_t version = head.u32();
    if (version < kFirstVersion || version > kVersion)
        head.fail("zapísala ho iná verzia programu");
    const std::uint64_t size = head.u64();
    const std::uint64_t sum = head.u64();
    // The length was tested above, so the subtraction cannot wrap. The sizes must match exactly;
    // which way they differ decides between the messages for missing and for extra data.
    if (size != bytes.size() - kHeaderBytes)
        head.fail(size > bytes.size() - kHeaderBytes ? "končí predčasne"
                                                     : "za koncom má ďalšie údaje");
    const std::string_view payload = bytes.substr(kHeaderBytes);
    if (fnv1a(payload) != sum)
        head.fail("jeho obsah je poškodený");
    return deserializePayload(payload, fileName, version);
}

// Reads in the order of writePayload(). A matching sum shows that the bytes are as written, not
// that they make sense, so ranges and indexes are still checked.
PreparedReport PreparedReport::deserializePayload(std::string_view payload,
                                                  const std::string& fileName,
                                                  std::uint32_t version) {
    Reader r(payload, fileName);
    PreparedReport rep;
    rep.m_name = r.bytes();
    rep.m_pageWidth = r.f64(1, 10000, "šírka strany");
    rep.m_pageHeight = r.f64(1, 10000, "výška strany");
    rep.m_margins.left = r.f64(0, 1000, "okraj");
    rep.m_margins.top = r.f64(0, 1000, "okraj");
    rep.m_margins.right = r.f64(0, 1000, "okraj");
    rep.m_margins.bottom = r.f64(0, 1000, "okraj");
    // Three bytes per font: family, pixel size and weight flag.
    const std::uint32_t nFonts = r.count(3);
    if (nFonts > 255)
        r.fail("uvádza príliš veľa písiem");
    for (std::uint32_t i = 0; i < nFonts; ++i) {
        FontFace f;
        const std::uint8_t fam = r.u8();
        if (fam > static_cast<std::uint8_t>(FontFamily::Arial))
            r.fail("uvádza neznáme písmo");
        f.family = static_cast<FontFamily>(fam);
        f.pixelSize = r.u8();
        f.bold = r.u8() != 0;
        rep.m_fonts.push_back(f);
    }
    // A text takes at least the 4 bytes of its length, so this bounds the reserve below.
    const std::uint32_t nShared = r.count(4);
    rep.m_shared.reserve(nShared);
    for (std::uint32_t i = 0; i < nShared; ++i)
        rep.m_shared.push_back(r.bytes());
    // An empty page takes at least 8 bytes, the item count and the pool length; version 2 adds the
    // count of values.
    const std::uint32_t nPages = r.count(8);
    for (std::uint32_t pi = 0; pi < nPages; ++pi)
        rep.appendPage(PageCodec::read(r, version, nFonts, nShared));
    if (!r.atEnd())
        r.fail("za koncom má ďalšie údaje");
    return rep;
}

void PreparedReport::save(const std::string& file) const {
    // The header states the payload's size and sum: one pass counts, the next writes.
    std::uint64_t bytes = 0, sum = kFnvStart;
    // Runs before the output is opened, so a page that cannot be read back from the temporary file
    // stops the save at this point.
    writePayload([&](std::string_view piece) {
        bytes += piece.size();
        // Starts from kFnvStart and carries on over the pieces, which gives the same sum that
        // deserialize() takes over the whole payload.
        sum = fnv1a(piece, sum);
    });
    OutputFile out(file);
    QIODevice& device = out.device();
    const std::string header = fileHeader(bytes, sum);
    device.write(header.data(), static_cast<qint64>(header.size()));
    writePayload([&](std::string_view piece) {
        device.write(piece.data(), static_cast<qint64>(piece.size()));
    });
    // Comes last, after the complete payload; an exception on the way skips it.
    out.commit();
}

PreparedReport PreparedReport::load(const std::string& file) {
    // Cleared so that an error left by an earlier call is not reported as the cause; if the open
    // sets none, ENOENT stands in.
    errno = 0;
    std::FILE* in = cee::openFile(std::filesystem::path(file), "rb");
    if (!in)
        throw Error("Súbor \"" + file + "\" sa nepodarilo otvoriť: " +
                    cee::describeSystemError(errno ? errno : ENOENT) + ".");
    // Closes the file on all ways out, including the exceptions below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, &std::fclose);
    // Larger than any report a case database yields; refuse before reading it all.
    constexpr std::size_t kMaxBytes = std::size_t{1} << 31;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        bytes.append(buffer, n);
        // Checked after each block, so at most one buffer beyond the 2 GiB limit is read.
        if (bytes.size() > kMaxBytes)
            throw Error("Súbor \"" + file + "\" nie je platný uložený report: je príliš veľký.");
        // A short read means either the end of the file or an error, and ferror() tells which.
        // Without that test a failing disk would look like a file that is cut off.
        if (n < sizeof buffer) {
            if (std::ferror(in))
                throw Error("Súbor \"" + file + "\" sa nepodarilo prečítať: " +
                            cee::describeSystemError(errno ? errno : EIO) + ".");
            break;
        }
    }
    const std::string_view data = bytes;
    return deserialize(data, file);
}

} // namespace vindora::reports
