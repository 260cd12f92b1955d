/*
 * Streams a PDF 1.4 document to a device as its pages are drawn, holding in memory only the
 * current page's operators and what the fonts need. Drawing calls append operators to a page
 * buffer, and ending the page compresses that buffer and writes it out. Text is written as glyph
 * numbers, and each face records which glyphs it showed and for which characters. Font subsets
 * therefore wait for the closing step, which also writes the shared resources, the page tree and
 * the cross-reference table. That table relies on a running byte count, so output has to pass
 * through one write function. Callers begin a page, draw, end it, repeat, and finish once.
 */
#include "reports/PdfWriter.h"

#include "data/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include <zlib.h>

namespace vindora::reports {

namespace {

// Reads a big-endian value as font tables store it. A read outside the table gives 0, so a missing
// or truncated table behaves as if filled with zeros, and callers use that instead of checking
// each offset.
std::uint16_t u16(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 2 > b.size())
        return 0;
    return std::uint16_t(std::uint8_t(b[at]) << 8 | std::uint8_t(b[at + 1]));
}

// Each half is checked on its own: with only two bytes left, the high half is read and the low
// half is 0.
std::uint32_t u32(const QByteArray& b, qsizetype at) {
    return std::uint32_t(u16(b, at)) << 16 | u16(b, at + 2);
}

// Writes the low 16 bits, high byte first; higher bits are dropped.
void putU16(std::string& out, std::uint32_t v) {
    out += char(v >> 8 & 0xff);
    out += char(v & 0xff);
}

void putU32(std::string& out, std::uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xffff);
}

// Overwrites four bytes in place for fields known only after the rest is built. There is no bounds
// check: the string must already reach to at + 4.
void setU32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (24 - 8 * i) & 0xff);
}

// Sums big-endian 32-bit words modulo 2^32. Bytes missing from the last word count as zero, so a
// table gives the same sum before and after its zero padding to a multiple of four.
std::uint32_t tableChecksum(std::string_view data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < data.size() ? std::uint8_t(data[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// A number as PDF writes it: at most three decimals, no exponent, no trailing zeros.
void appendNumber(std::string& out, double v) {
    // Rounding to whole thousandths first leaves only integer work: 12.3456 becomes 12346 and
    // prints as 12.346, and -0.0004 becomes 0 and prints without a sign.
    const double milli = std::round(v * 1000);
    // Written as a negated comparison so that NaN also lands here, as infinities do. The limit
    // keeps the cast to long long in range.
    if (!(std::abs(milli) < 1e15)) {
        out += '0';
        return;
    }
    auto n = static_cast<long long>(milli);
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n / 1000);
    out.append(buf, end);
    // For 12.5 the remainder is 500, the digits are ".500", and cutting the zeros leaves ".5". The
    // cutting loop needs no lower bound, because a nonzero remainder has a nonzero digit to stop
    // at.
    int fraction = int(n % 1000);
    if (fraction == 0)
        return;
    char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10),
                      char('0' + fraction % 10)};
    int length = 4;
    while (digits[length - 1] == '0')
        --length;
    out.append(digits, std::size_t(length));
}

// Operands and their operator as a content stream holds them: "10 20 m".
void appendOperation(std::string& out, std::initializer_list<double> operands,
                     std::string_view op) {
    // Each operand brings its own following space; the operator text brings whatever must follow
    // it, such as a newline or an opened array as in "Td[<".
    for (const double v : operands) {
        appendNumber(out, v);
        out += ' ';
    }
    out += op;
}

// Four digits hold 16 bits, so a larger value loses its high part; characters above U+FFFF have to
// be split into surrogates by the caller.
void appendHex4(std::string& out, std::uint32_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char hex[4] = {kDigits[v >> 12 & 0xf], kDigits[v >> 8 & 0xf], kDigits[v >> 4 & 0xf],
                         kDigits[v & 0xf]};
    out.append(hex, 4);
}

// A text as a PDF text string: UTF-16BE with its byte order mark, in hexadecimal.
std::string textString(const QString& s) {
    // QString already holds UTF-16 units, so a surrogate pair comes out as two groups of four
    // digits. "Ž" gives <FEFF017D>.
    std::string out = "<FEFF";
    for (const QChar c : s)
        appendHex4(out, c.unicode());
    return out + ">";
}

// A PDF name: anything outside the plain printable set as #xx.
std::string pdfName(const QString& s) {
    std::string out;
    // Works on UTF-8 bytes, so a space becomes #20 and "á" becomes #C3#A1. The range test also
    // keeps a zero byte away from strchr, which would match it against the terminator.
    for (const char c : s.toUtf8()) {
        const auto u = std::uint8_t(c);
        if (u > 0x20 && u < 0x7f && !std::strchr("#()<>[]{}/%", c)) {
            out += c;
        } else {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out += '#';
            out += kDigits[u >> 4];
            out += kDigits[u & 0xf];
        }
    }
    return out;
}

// One face as the document embeds it, with what its pages used.
struct Face {
    // The face at the first size it was met in. Other sizes share this entry, since widths and
    // outlines are taken relative to the em.
    QRawFont font;
    std::string resource;  // "F0"...
    bool outlines = false; // no TrueType outlines: glyphs are drawn as filled paths
    // The small tables the embedding reads more than once, read from the face once.
    QByteArray head, post;
    int unitsPerEm = 1000;
    std::vector<double> widths; // thousandths of the font size, as /W states them
    // Indexed by glyph number, like widths and chars. Set while pages are drawn and read when the
    // subset, its widths and its character map are written.
    std::vector<bool> used;
    // The first character each glyph was drawn for, or 0 if none was given; it lets a reader turn
    // glyphs back into text.
    std::vector<char32_t> chars;

    // A glyph past the table has width 0, which is also the case for a face drawn as outlines,
    // whose widths stay empty.
    double width(quint32 glyph) const { return glyph < widths.size() ? widths[glyph] : 0; }
};

// Returns false if the face cannot be embedded as TrueType; its glyphs are then filled as paths.
// The size checks cover the fixed offsets read from head, hhea and maxp, and subsetProgram()
// relies on the one for head when it patches bytes there.
bool loadFace(Face& face) {
    face.head = face.font.fontTable("head");
    face.post = face.font.fontTable("post");
    const QByteArray hhea = face.font.fontTable("hhea");
    const QByteArray maxp = face.font.fontTable("maxp");
    const QByteArray hmtx = face.font.fontTable("hmtx");
    // Outlines of TrueType: maxp in its version 1.0 (PostScript outlines have 0.5) and the glyphs'
    // index, which stands beside their outlines (the smaller table of the two).
    if (face.head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 ||
        u32(maxp, 0) != 0x00010000u || face.font.fontTable("loca").isEmpty())
        return false;
    // The lower bound keeps later divisions by the em size away from zero.
    face.unitsPerEm = std::max<int>(16, u16(face.head, 18));
    const int glyphs = u16(maxp, 4);
    // hmtx states an advance for the first so many glyphs only; later glyphs repeat the last one,
    // as in fixed-pitch faces. The clamp keeps metrics - 1 a valid index.
    const int metrics = std::clamp<int>(u16(hhea, 34), 1, std::max(1, glyphs));
    face.widths.resize(std::size_t(std::max(1, glyphs)));
    for (int g = 0; g < int(face.widths.size()); ++g) {
        const std::uint16_t advance = u16(hmtx, 4 * std::min(g, metrics - 1));
        // Rounded to the three decimals that appendNumber() writes, so drawGlyphs() follows the
        // pen with the very widths the viewer reads. An advance of 1229 in an em of 2048 gives
        // 600.098.
        face.widths[std::size_t(g)] = std::round(advance * 1000.0 / face.unitsPerEm * 1000) / 1000;
    }
    face.used.assign(face.widths.size(), false);
    face.chars.assign(face.widths.size(), 0);
    return true;
}

// The glyphs a composite glyph is built of.
void addComponents(const QByteArray& glyf, std::uint32_t from, std::uint32_t to,
                   std::vector<quint32>& pending) {
    // A glyph starts with a ten-byte header whose first field is the contour count; a negative
    // count marks a composite. Empty and simple glyphs have no parts to add.
    if (to < from + 10 || std::int16_t(u16(glyf, from)) >= 0)
        return;
    std::uint32_t at = from + 10;
    while (at + 4 <= to) {
        const std::uint16_t flags = u16(glyf, at);
        pending.push_back(u16(glyf, at + 2));
        // The flags tell how long the record is: placement arguments of two words or two bytes,
        // then an optional scale of one, two or four 16-bit values. Flags 0x0021 mean word
        // arguments, no scale and another record 8 bytes further on.
        at += 4 + ((flags & 0x0001) ? 4 : 2);
        if (flags & 0x0008)
            at += 2;
        else if (flags & 0x0040)
            at += 4;
        else if (flags & 0x0080)
            at += 8;
        if (!(flags & 0x0020))
            break;
    }
}

// The face as a TrueType program holding the outlines of the used glyphs only. Glyph numbers
// stay as they are (the others are left empty), so the page text needs no renumbering.
std::string subsetProgram(const Face& face) {
    const QRawFont& f = face.font;
    const QByteArray& head = face.head;
    const QByteArray loca = f.fontTable("loca");
    const QByteArray glyf = f.fontTable("glyf");
    const bool longOffsets = u16(head, 50) != 0;
    const std::size_t count = face.used.size();
    auto range = [&](std::size_t g, std::uint32_t& from, std::uint32_t& to) {
        // Short loca entries hold half the byte offset, hence the doubling. A glyph's data ends
        // where the next one starts.
        from = longOffsets ? u32(loca, qsizetype(4 * g)) : 2u * u16(loca, qsizetype(2 * g));
        to = longOffsets ? u32(loca, qsizetype(4 * g + 4)) : 2u * u16(loca, qsizetype(2 * g + 2));
        // Clamping the end to the table and then the start to the end gives an empty range for
        // damaged offsets instead of a read past glyf or a negative length.
        to = std::min<std::uint32_t>(to, std::uint32_t(glyf.size()));
        from = std::min(from, to);
    };
    std::vector<bool> keep(count, false);
    // Glyph 0 is kept even if no page used it, as it is the face's glyph for missing characters.
    std::vector<quint32> pending{0};
    for (std::size_t g = 0; g < count; ++g)
        if (face.used[g])
            pending.push_back(quint32(g));
    // Parts of a composite may be composites themselves, so they go through the same list. The
    // keep test ends the walk when glyphs share parts or refer to each other in a circle.
    while (!pending.empty()) {
        const quint32 g = pending.back();
        pending.pop_back();
        if (g >= count || keep[g])
            continue;
        keep[g] = true;
        std::uint32_t from, to;
        range(g, from, to);
        addComponents(glyf, from, to, pending);
    }
    std::string newGlyf, newLoca;
    for (std::size_t g = 0; g < count; ++g) {
        // The offset is noted before deciding whether to copy. A dropped glyph adds no data, so
        // its entry equals the next one, which is how loca states an empty glyph.
        putU32(newLoca, std::uint32_t(newGlyf.size()));
        if (!keep[g])
            continue;
        std::uint32_t from, to;
        range(g, from, to);
        newGlyf.append(glyf.constData() + from, to - from);
        newGlyf.resize((newGlyf.size() + 3) & ~std::size_t(3), '\0');
    }
    // loca has one entry more than there are glyphs, to give the last glyph its end.
    putU32(newLoca, std::uint32_t(newGlyf.size()));
    std::string newHead(head.constData(), std::size_t(head.size()));
    // The field must be zero both for head's own checksum and for the sum over the whole program,
    // so it is cleared here and filled in as the last step.
    setU32(newHead, 8, 0); // checkSumAdjustment, set below
    newHead[50] = 0;
    newHead[51] = 1; // long loca offsets

    // The map also does the sorting: the table directory must be in ascending tag order, with
    // "OS/2" before "cvt ". Both loops over it below walk the same order, which keeps the offsets
    // true.
    std::map<std::string, std::string> tables{
        {"head", newHead}, {"loca", newLoca}, {"glyf", newGlyf}};
    for (const char* tag : {"cvt ", "fpgm", "prep", "hhea", "hmtx", "maxp", "OS/2", "name"}) {
        const QByteArray t = f.fontTable(tag);
        if (!t.isEmpty())
            tables.emplace(tag, std::string(t.constData(), std::size_t(t.size())));
    }
    std::string post;
    putU32(post, 0x00030000); // format 3: no glyph names
    post.append(28, '\0');
    const QByteArray& oldPost = face.post;
    if (oldPost.size() >= 32)
        post.replace(4, 28, oldPost.constData() + 4, 28); // italic angle, underline, pitch
    tables.emplace("post", post);

    // The directory header carries search hints derived from the table count. For 12 tables the
    // largest power of two is 8, so the fields are 128, 3 and 192 - 128 = 64.
    const auto n = std::uint16_t(tables.size());
    std::uint16_t power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    std::string out;
    putU32(out, 0x00010000);
    putU16(out, n);
    putU16(out, power * 16u);
    putU16(out, log2);
    putU16(out, n * 16u - power * 16u);
    // Table data starts after the 12-byte header and one 16-byte record per table.
    std::size_t offset = 12 + 16 * std::size_t(n);
    std::size_t headAt = 0;
    for (const auto& [tag, data] : tables) {
        out += tag;
        putU32(out, tableChecksum(data));
        putU32(out, std::uint32_t(offset));
        putU32(out, std::uint32_t(data.size()));
        if (tag == "head")
            headAt = offset;
        // Offsets advance by the padded size while the record states the unpadded one; the loop
        // that writes the data must pad the same way.
        offset += (data.size() + 3) & ~std::size_t(3);
    }
    for (const auto& [tag, data] : tables) {
        out += data;
        out.resize((out.size() + 3) & ~std::size_t(3), '\0');
    }
    // Makes the sum over the finished program come to 0xB1B0AFBA, as TrueType asks. It has to come
    // after every other byte is in place.
    setU32(out, headAt + 8, 0xB1B0AFBAu - tableChecksum(out));
    return out;
}

// The PostScript name of the face, as its name table gives it.
QString postScriptName(const QRawFont& font) {
    const QByteArray name = font.fontTable("name");
    // With no name table both reads give 0, the loop does not run and the fallback name is used.
    const int count = u16(name, 2);
    const int strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 6 + 12 * qsizetype(i);
        const int platform = u16(name, rec), id = u16(name, rec + 6);
        const int length = u16(name, rec + 8), offset = u16(name, rec + 10);
        // Name id 6 is the PostScript name. Records whose text would reach past the table are
        // passed over, which makes the unchecked Latin-1 read below stay inside it.
        if (id != 6 || strings + offset + length > name.size())
            continue;
        QString s;
        if (platform == 3 || platform == 0) {
            for (int k = 0; k + 1 < length; k += 2)
                s += QChar(u16(name, strings + offset + k));
        } else if (platform == 1) {
            s = QString::fromLatin1(name.constData() + strings + offset, length);
        }
        if (!s.isEmpty())
            return s;
    }
    // Spaces are taken out, so "Times New Roman" in "Bold" becomes "TimesNewRoman-Bold".
    QString fallback = font.familyName() + QLatin1Char('-') + font.styleName();
    fallback.remove(QLatin1Char(' '));
    return fallback;
}

} // namespace

struct PdfWriter::Impl {
    // Held by reference: the device must outlive the writer.
    QIODevice& out;
    QSizeF pagePoints;
    QString title;
    // Bytes written since the header, counted here rather than asked of the device. Object offsets
    // in the cross-reference table come from it.
    qint64 written = 0;
    std::vector<qint64> offsets{0}; // by object number; object 0 is the free list's head
    std::vector<int> pages;
    std::string page;
    std::vector<Face> faces;
    QHash<QString, int> faceByKey;
    // Fonts already matched to a face, one entry per size met, so that the key is built only for a
    // font not seen before.
    std::vector<std::pair<QRawFont, int>> faceBySize;
    int clipDepth = 0;
    z_stream zip{};
    bool deflating = false;
    std::string packed; // a page's compressed bytes, kept for the next page

    static constexpr int kPagesObject = 1, kResourcesObject = 2;

    Impl(QIODevice& device, const QSizeF& size, const QString& t)
        : out(device), pagePoints(size), title(t) {
        // Reserves the page tree and the resources under fixed numbers. Every page refers to both,
        // yet their content is known only in finish().
        offsets.resize(3, 0);
    }
    ~Impl() {
        if (deflating)
            deflateEnd(&zip);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The one way out to the device. Bytes written past it would shift the offsets of all later
    // objects.
    void write(std::string_view s) {
        out.write(s.data(), qint64(s.size()));
        written += qint64(s.size());
    }
    // Hands out a number without writing anything, so objects can refer to others that come later.
    // Each number must still be given to beginObject() before the cross-reference table is
    // written, as that table lists them all as in use.
    int newObject() {
        offsets.push_back(0);
        return int(offsets.size()) - 1;
    }
    // Records where the object starts, so it must come directly before the object's body, and one
    // object must end before the next begins.
    void beginObject(int id) {
        offsets[std::size_t(id)] = written;
        write(std::to_string(id));
        write(" 0 obj\n");
    }
    void writeStream(int id, std::string_view dictionary, const std::string& data) {
        // One deflate state for the whole document: setting one up per page costs more than
        // packing a page at the fastest level, which packs these repetitive pages nearly as
        // tight as the default level at a third of its cost.
        if (!deflating) {
            if (deflateInit(&zip, Z_BEST_SPEED) != Z_OK)
                throw Error("PDF: kompresia sa nedá začať");
            deflating = true;
        } else {
            deflateReset(&zip);
        }
        // deflateBound() gives room for the worst case, so one call with Z_FINISH completes the
        // stream and any other result is an error. Compressing comes before beginObject(), so a
        // failure leaves no half-written object and /Length is known up front.
        packed.resize(deflateBound(&zip, uLong(data.size())));
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zip.avail_in = uInt(data.size());
        zip.next_out = reinterpret_cast<Bytef*>(packed.data());
        zip.avail_out = uInt(packed.size());
        if (deflate(&zip, Z_FINISH) != Z_STREAM_END)
            throw Error("PDF: stránku sa nepodarilo skomprimovať");
        const std::size_t size = packed.size() - zip.avail_out;
        beginObject(id);
        write("<<");
        write(dictionary);
        write("/Filter /FlateDecode /Length ");
        write(std::to_string(size));
        write(">>\nstream\n");
        write(std::string_view(packed.data(), size));
        write("\nendstream\nendobj\n");
    }
    // PDF measures upwards from the bottom edge, callers downwards from the top: on a page 842
    // points high, 100 from the top is 742.
    double y(double fromTop) const { return pagePoints.height() - fromTop; }

    // Finds or adds the face. The reference points into a vector, so it holds only until a call
    // that adds another face.
    Face& face(const QRawFont& font) {
        // Glyph runs of one face and size share their font engine, so a handful of compares
        // finds the face; a new size of a known face is recognised by its names.
        for (const auto& [known, index] : faceBySize)
            if (known == font)
                return faces[std::size_t(index)];
        // The pixel size is left out of the key on purpose: all sizes of a face share one embedded
        // subset.
        const QString key = font.familyName() + QLatin1Char('/') + font.styleName() +
                            QLatin1Char('/') + QString::number(font.weight()) + QLatin1Char('/') +
                            QString::number(int(font.style()));
        auto found = faceByKey.constFind(key);
        int index = found == faceByKey.constEnd() ? -1 : *found;
        if (index < 0) {
            Face f;
            f.font = font;
            f.resource = "F" + std::to_string(faces.size());
            f.outlines = !loadFace(f);
            index = int(faces.size());
            faceByKey.insert(key, index);
            faces.push_back(std::move(f));
        }
        faceBySize.emplace_back(font, index);
        return faces[std::size_t(index)];
    }

    void drawOutlines(const GlyphRunText& run, const QPointF& origin, double scale) {
        for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
            const QPainterPath path = run.font.pathForGlyph(run.glyphs[i]);
            const QPointF at = origin + run.positions[i] * scale;
            for (int e = 0; e < path.elementCount(); ++e) {
                const QPainterPath::Element el = path.elementAt(e);
                // Glyph paths are in the run's pixel units with y downwards; they are scaled,
                // moved to the glyph's place and flipped by the page's y().
                auto x = [&](const QPainterPath::Element& p) { return at.x() + p.x * scale; };
                auto y = [&](const QPainterPath::Element& p) {
                    return this->y(at.y() + p.y * scale);
                };
                if (el.isMoveTo()) {
                    appendOperation(page, {x(el), y(el)}, "m\n");
                } else if (el.isLineTo()) {
                    appendOperation(page, {x(el), y(el)}, "l\n");
                } else if (el.isCurveTo() && e + 2 < path.elementCount()) {
                    // Qt stores a cubic curve as three elements: the first control point, the
                    // second, then the end point. The index skips the two that were read ahead.
                    const QPainterPath::Element c2 = path.elementAt(e + 1);
                    const QPainterPath::Element end = path.elementAt(e + 2);
                    appendOperation(page, {x(el), y(el), x(c2), y(c2), x(end), y(end)}, "c\n");
                    e += 2;
                }
            }
            // Each glyph is filled by itself; a blank one such as a space has no elements and gets
            // no fill operator.
            if (path.elementCount() > 0)
                page += "f\n";
        }
    }

    void writeFace(const Face& f, int fontObject) {
        // All four numbers are taken first because the font, its descendant and the descriptor
        // point forward to objects written after them.
        const int cidFont = newObject(), descriptor = newObject(), program = newObject(),
                  toUnicode = newObject();
        // The subset's tag: six letters from the glyphs it holds, the same for the same text.
        std::uint32_t hash = 2166136261u;
        for (std::size_t g = 0; g < f.used.size(); ++g)
            if (f.used[g])
                hash = (hash ^ std::uint32_t(g)) * 16777619u;
        std::string tag;
        // Takes base-26 digits, lowest first, as letters: a hash of 27 would give "BBAAAA".
        for (int i = 0; i < 6; ++i, hash /= 26)
            tag += char('A' + hash % 26);
        // A subset is named with its tag ("ABCDEF+Tahoma"), so that readers do not take it
        // for the whole face.
        const std::string name = tag + "+" + pdfName(postScriptName(f.font));

        // Identity-H makes each character code a two-byte glyph number. That fits what
        // drawGlyphs() writes and works because the subset keeps the face's numbering.
        std::string s = "<</Type /Font /Subtype /Type0 /BaseFont /" + name +
                        "/Encoding/Identity-H/DescendantFonts[" + std::to_string(cidFont) +
                        " 0 R]/ToUnicode " + std::to_string(toUnicode) + " 0 R>>\nendobj\n";
        beginObject(fontObject);
        write(s);

        s = "<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
            std::to_string(descriptor) + " 0 R/CIDToGIDMap/Identity/DW 0/W[";
        // Neighbouring used glyphs share one bracket after their first number: glyphs 5, 6 and 9
        // give 5[w w ]9[w ]. Glyphs kept only as parts of composites are not listed, as no text
        // shows them.
        for (std::size_t g = 0; g < f.used.size();) {
            if (!f.used[g]) {
                ++g;
                continue;
            }
            s += std::to_string(g) + "[";
            for (; g < f.used.size() && f.used[g]; ++g) {
                appendNumber(s, f.width(quint32(g)));
                s += ' ';
            }
            s += "]";
        }
        s += "]>>\nendobj\n";
        beginObject(cidFont);
        write(s);

        // Ascent and descent as the layout measures lines, at the face's own unit size.
        QRawFont design = f.font;
        // At a pixel size equal to the em, ascent and descent come in font units, and k turns
        // those into thousandths: 1536 in an em of 2048 gives 750.
        design.setPixelSize(f.unitsPerEm);
        const double k = 1000.0 / f.unitsPerEm;
        const QByteArray& head = f.head;
        auto scaled = [&](const QByteArray& t, qsizetype at) {
            std::string v;
            appendNumber(v, std::int16_t(u16(t, at)) * k);
            return v;
        };
        std::string ascent, descent;
        appendNumber(ascent, design.ascent() * k);
        // Qt gives the descent as a distance below the baseline; PDF wants it as a negative
        // height.
        appendNumber(descent, -design.descent() * k);
        const QByteArray& post = f.post;
        s = "<</Type /FontDescriptor /FontName /" + name + "/Flags 4/FontBBox[" + scaled(head, 36) +
            " " + scaled(head, 38) + " " + scaled(head, 40) + " " + scaled(head, 42) +
            "]/ItalicAngle ";
        // The angle is a signed 16.16 fixed-point number, so 0xFFF40000 is -12 degrees. Without a
        // post table it reads as 0.
        appendNumber(s, std::int32_t(u32(post, 4)) / 65536.0);
        s += "/Ascent " + ascent + "/Descent " + descent + "/CapHeight " + ascent +
             "/StemV 80/FontFile2 " + std::to_string(program) + " 0 R>>\nendobj\n";
        beginObject(descriptor);
        write(s);

        writeStream(program, "", subsetProgram(f));

        std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                           "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                           "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                           "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
        std::vector<std::size_t> mapped;
        for (std::size_t g = 0; g < f.used.size(); ++g)
            if (f.used[g] && f.chars[g] != 0)
                mapped.push_back(g);
        // A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100,
        // 100 and 50.
        for (std::size_t i = 0; i < mapped.size(); i += 100) {
            const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
            cmap += std::to_string(n) + " beginbfchar\n";
            for (std::size_t j = i; j < i + n; ++j) {
                cmap += '<';
                appendHex4(cmap, std::uint32_t(mapped[j]));
                cmap += "><";
                const char32_t c = f.chars[mapped[j]];
                // The map's targets are UTF-16, so a character above U+FFFF takes two units:
                // U+1F600 becomes D83D DE00.
                if (c >= 0x10000) {
                    appendHex4(cmap, 0xD800 + ((c - 0x10000) >> 10));
                    appendHex4(cmap, 0xDC00 + ((c - 0x10000) & 0x3ff));
                } else {
                    appendHex4(cmap, c);
                }
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
        writeStream(toUnicode, "", cmap);
    }
};

PdfWriter::PdfWriter(QIODevice& out, const QSizeF& pagePoints, const QString& title)
    : m_impl(std::make_unique<Impl>(out, pagePoints, title)) {
    // The binary comment tells transfer programs the file is not text.
    m_impl->write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
}

// Does not complete the document: without finish() the output has no fonts, page tree or
// cross-reference table.
PdfWriter::~PdfWriter() = default;

void PdfWriter::beginPage() {
    m_impl->page.clear();
    m_impl->clipDepth = 0;
    // Lines are squared off past their ends as the pen draws them.
    m_impl->page += "2 J\n";
}

void PdfWriter::endPage() {
    Impl& d = *m_impl;
    // Closes clips the caller left open, so that every q in the page has its Q.
    while (d.clipDepth > 0)
        popClip();
    const int contents = d.newObject();
    d.writeStream(contents, "", d.page);
    const int pageObject = d.newObject();
    d.beginObject(pageObject);
    std::string s =
        "<</Type /Page /Parent " + std::to_string(Impl::kPagesObject) + " 0 R/MediaBox[0 0 ";
    appendNumber(s, d.pagePoints.width());
    s += ' ';
    appendNumber(s, d.pagePoints.height());
    s += "]/Resources " + std::to_string(Impl::kResourcesObject) + " 0 R/Contents " +
         std::to_string(contents) + " 0 R>>\nendobj\n";
    d.write(s);
    d.pages.push_back(pageObject);
    d.page.clear();
}

// Takes points from the page's top-left corner. The width is stated for each line, since a
// popClip() in between brings back the earlier one.
void PdfWriter::drawLine(const QPointF& from, const QPointF& to, double width) {
    std::string& p = m_impl->page;
    appendOperation(p, {width}, "w ");
    appendOperation(p, {from.x(), m_impl->y(from.y())}, "m ");
    appendOperation(p, {to.x(), m_impl->y(to.y())}, "l S\n");
}

void PdfWriter::pushClip(const QRectF& rect) {
    std::string& p = m_impl->page;
    p += "q ";
    // re wants the lower left corner, which is the rectangle's bottom edge after the flip: top 100
    // and height 50 on an 842-point page give y 692. Clips nest, each narrowing the one outside
    // it.
    appendOperation(p, {rect.left(), m_impl->y(rect.bottom()), rect.width(), rect.height()},
                    "re W n\n");
    ++m_impl->clipDepth;
}

// A pop without a matching push is ignored, as a stray Q would unbalance the page's saved states.
void PdfWriter::popClip() {
    if (m_impl->clipDepth == 0)
        return;
    m_impl->page += "Q\n";
    --m_impl->clipDepth;
}

// Origin is in points from the page's top left; the run's positions are in its own units and scale
// turns them into points.
void PdfWriter::drawGlyphs(const GlyphRunText& run, const QPointF& origin, double scale) {
    if (run.glyphs.isEmpty())
        return;
    Impl& d = *m_impl;
    Face& f = d.face(run.font);
    if (f.outlines) {
        d.drawOutlines(run, origin, scale);
        return;
    }
    const double size = run.font.pixelSize() * scale;
    if (size <= 0)
        return;
    std::string& p = d.page;
    p += "BT/";
    p += f.resource;
    p += ' ';
    appendOperation(p, {size}, "Tf ");
    // Td moves from where the last Td set the line, not from the pen.
    QPointF line = origin + run.positions[0] * scale;
    appendOperation(p, {line.x(), d.y(line.y())}, "Td[<");
    // Where the viewer's pen stands after each glyph, by the widths the font states; a gap
    // larger than a twentieth of a point (under two hundredths of a millimetre) to where the
    // layout put the next glyph moves the pen there, so the text stays where the layout set it
    // without a move per glyph (the layout rounds each advance to a 64th of a pixel).
    double pen = line.x();
    for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
        const quint32 g = run.glyphs[i];
        if (i > 0) {
            const QPointF at = origin + run.positions[i] * scale;
            if (std::abs(at.y() - line.y()) > 0.001) {
                // Not on the line's baseline: a new line from this glyph on.
                p += ">]TJ ";
                // The vertical move is flipped: a glyph further down the page gives a negative
                // one.
                appendOperation(p, {at.x() - line.x(), line.y() - at.y()}, "Td[<");
                line = at;
                pen = at.x();
            } else if (const double gap = at.x() - pen; std::abs(gap) > 0.05) {
                // Numbers in a TJ array are thousandths of the font size and move the pen back, so
                // a gap of 0.6 at size 12 is written as -50. The pen then advances by the rounded
                // value, not the gap, so rounding does not add up along the line.
                const double adjust = std::round(-gap / size * 1000 * 100) / 100;
                p += '>';
                appendNumber(p, adjust);
                p += '<';
                pen -= adjust / 1000 * size;
            }
        }
        appendHex4(p, g);
        if (g < f.used.size()) {
            // Marks the glyph for the subset and its width list; a glyph drawn without this mark
            // would show nothing in the viewer.
            f.used[g] = true;
            // The first character recorded stays, even if the glyph later stands for another;
            // chars may be shorter than the glyph list.
            if (f.chars[g] == 0 && std::size_t(i) < run.chars.size())
                f.chars[g] = run.chars[std::size_t(i)];
        }
        pen += f.width(g) / 1000 * size;
    }
    p += ">]TJ ET\n";
}

// Call once, after the last endPage(): the subsets are built from the glyphs that all pages used.
void PdfWriter::finish() {
    Impl& d = *m_impl;
    std::vector<int> fontObjects;
    // Keeps this list parallel to the faces. Faces drawn as outlines get 0 and are left out of
    // both the font objects and the resources.
    for (std::size_t i = 0; i < d.faces.size(); ++i)
        fontObjects.push_back(d.faces[i].outlines ? 0 : d.newObject());
    for (std::size_t i = 0; i < d.faces.size(); ++i)
        if (!d.faces[i].outlines)
            d.writeFace(d.faces[i], fontObjects[i]);

    std::string s = "<</Font<<";
    for (std::size_t i = 0; i < d.faces.size(); ++i)
        if (!d.faces[i].outlines)
            s += "/" + d.faces[i].resource + " " + std::to_string(fontObjects[i]) + " 0 R";
    s += ">>/ProcSet[/PDF/Text]>>\nendobj\n";
    d.beginObject(Impl::kResourcesObject);
    d.write(s);

    d.beginObject(Impl::kPagesObject);
    d.write("<</Type /Pages /Count " + std::to_string(d.pages.size()) + "/Kids[");
    s.clear();
    for (const int page : d.pages) {
        s += std::to_string(page);
        s += " 0 R ";
        // Written out in pieces of about 4 KB, so a long report does not build its whole page list
        // in memory.
        if (s.size() > 4096) {
            d.write(s);
            s.clear();
        }
    }
    d.write(s + "]>>\nendobj\n");

    const int info = d.newObject();
    d.beginObject(info);
    const QDateTime now = QDateTime::currentDateTime();
    // Minutes east of UTC. The sign is written separately and the parts taken from the absolute
    // value: 330 gives +05'30' and -90 gives -01'30'.
    const int offset = now.offsetFromUtc() / 60;
    const QString date = now.toString(QStringLiteral("yyyyMMddHHmmss")) +
                         (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                         QStringLiteral("%1'%2'")
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    d.write("<</Title" + textString(d.title) + "/Creator" + textString(QStringLiteral("Vindora")) +
            "/Producer" + textString(QStringLiteral("Vindora")) +
            "/CreationDate(D:" + date.toStdString() + ")>>\nendobj\n");
    const int catalog = d.newObject();
    d.beginObject(catalog);
    d.write("<</Type /Catalog /Pages " + std::to_string(Impl::kPagesObject) + " 0 R>>\nendobj\n");

    // Taken after the last object, as startxref has to point at the table itself.
    const qint64 xref = d.written;
    s = "xref\n0 " + std::to_string(d.offsets.size()) + "\n0000000000 65535 f \n";
    for (std::size_t id = 1; id < d.offsets.size(); ++id) {
        char line[24];
        // Each entry must be exactly 20 bytes, the space before the newline included, because
        // readers reach an entry by multiplying its object number.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n",
                      static_cast<long long>(d.offsets[id]));
        s += line;
        if (s.size() > 4096) {
            d.write(s);
            s.clear();
        }
    }
    d.write(s);
    // Size counts object 0 too, so it is one more than the highest object number.
    d.write("trailer\n<</Size " + std::to_string(d.offsets.size()) + "/Root " +
            std::to_string(catalog) + " 0 R/Info " + std::to_string(info) + " 0 R>>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n");
}

} // namespace vindora::reports
