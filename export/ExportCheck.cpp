#include "export/ExportCheck.h"

#include "courts/Courts.h"
#include "export/AtomicFile.h"
#include "export/DebtorIdentity.h"
#include "export/Windows1250.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vindora::cee {

namespace {

struct SchemaDeleter {
    void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
struct ValidDeleter {
    void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
};
struct ParserDeleter {
    void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};
struct PlugDeleter {
    void operator()(xmlSchemaSAXPlugStruct* p) const { xmlSchemaSAXUnplug(p); }
};
struct ReaderDeleter {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

void ignoreGenericError(void*, const char*, ...) {}

// libxml2 reports some errors of the input (its encoding, a document cut short) through its
// global handlers rather than the reader's: for the walk they come to the walk too, and none
// reaches standard error.
class GlobalErrorsTo {
public:
    GlobalErrorsTo(void* context, xmlStructuredErrorFunc handler) {
        xmlSetStructuredErrorFunc(context, handler);
        xmlSetGenericErrorFunc(nullptr, &ignoreGenericError);
    }
    ~GlobalErrorsTo() {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
    GlobalErrorsTo(const GlobalErrorsTo&) = delete;
    GlobalErrorsTo& operator=(const GlobalErrorsTo&) = delete;
};

// The schema is the program's own: one that does not parse is a fault of the build.
xmlSchema* schema() {
    static const std::unique_ptr<xmlSchema, SchemaDeleter> parsed = [] {
        xmlInitParser();
        const std::string_view text = ceedataSchema();
        xmlSchemaParserCtxt* context =
            xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
        xmlSchema* s = context ? xmlSchemaParse(context) : nullptr;
        xmlSchemaFreeParserCtxt(context);
        if (!s) {
            throw Error("the CEEDATA 2.03 schema of the program does not parse");
        }
        return std::unique_ptr<xmlSchema, SchemaDeleter>(s);
    }();
    return parsed.get();
}

// A finding at a line, not yet told which case it belongs to.
struct Finding {
    int line = 0;
    int cause = -1; // its index among the causes, -1 for the envelope
    std::string text;
};

struct Cause {
    int firstLine = 0;
    int lastLine = 0;
    std::string code;
};

std::string trimmed(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A birth number since 1954 has ten digits and is divisible by 11, but for the numbers whose
// first nine digits leave 10, which end in 0.
bool isValidBirthNumber(std::string_view digits) {
    std::uint64_t first9 = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        first9 = first9 * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    const unsigned last = static_cast<unsigned>(digits[9] - '0');
    const unsigned rest = static_cast<unsigned>(first9 % 11);
    return (rest == 10 && last == 0) || (rest * 10 + last) % 11 == 0;
}

// The check digit of an IČO of eight digits (fewer are padded with zeros in front): weights 8
// to 2 on the first seven, and 11 minus the sum's remainder, 1 for remainder 0 and 0 for 1.
char icoCheckDigit(std::string_view eight) {
    int sum = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        sum += (eight[i] - '0') * static_cast<int>(8 - i);
    }
    return static_cast<char>('0' + (11 - sum % 11) % 10);
}

// "#0.00" beyond Jet's currency range: more than 922,337,203,685,477.58 either way.
bool amountOutOfRange(std::string_view text) {
    if (text.size() < 3) {
        return false;
    }
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    std::string_view whole = text.substr(0, end);
    while (whole.size() > 1 && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    const std::string_view fraction = text.substr(text.size() - 2);
    constexpr std::string_view kMost = "922337203685477";
    if (whole.size() != kMost.size()) {
        return whole.size() > kMost.size();
    }
    return whole > kMost || (whole == kMost && fraction > "58");
}

bool readIsoDay(std::string_view s, CalendarDay& day) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !allDigits(s.substr(0, 4)) ||
        !allDigits(s.substr(5, 2)) || !allDigits(s.substr(8, 2))) {
        return false;
    }
    day.year = std::stoi(std::string(s.substr(0, 4)));
    day.month = std::stoi(std::string(s.substr(5, 2)));
    day.day = std::stoi(std::string(s.substr(8, 2)));
    return true;
}

class Walk {
public:
    explicit Walk(bool firstOnly) : m_firstOnly(firstOnly) {}

    static void onError(void* self, xmlError* e) {
        auto& walk = *static_cast<Walk*>(self);
        if (!e || e->level == XML_ERR_WARNING || (walk.m_firstOnly && !walk.m_findings.empty())) {
            return;
        }
        const bool schema = e->domain == XML_FROM_SCHEMASV;
        std::string message = trimmed(e->message);
        int line = e->line;
        if (walk.m_wholeLine) {
            line = walk.m_wholeLine(line);
            // The one message that names a line of its own: where the element began.
            const std::string named = " line " + std::to_string(e->int1) + " ";
            const auto at = message.find(named);
            if (e->code == XML_ERR_TAG_NAME_MISMATCH && at != std::string::npos) {
                message.replace(at, named.size(),
                                " line " + std::to_string(walk.m_wholeLine(e->int1)) + " ");
            }
        }
        walk.m_findings.push_back({line, -1,
                                   std::string(schema ? "nezodpovedá schéme CEEDATA 2.03: "
                                                      : "nie je správne utvorené XML: ") +
                                       message});
    }

    // For a part of a document read alone: the line of the whole document that a line of the
    // part stands for.
    void linesOfWhole(std::function<int(int)> wholeLine) { m_wholeLine = std::move(wholeLine); }

    // Reads the whole file through the schema; the values the schema cannot judge are judged
    // on the way.
    void run(const std::filesystem::path& file) {
        xmlSchemaValidCtxt* valid = xmlSchemaNewValidCtxt(schema());
        const std::unique_ptr<xmlSchemaValidCtxt, ValidDeleter> validOwner(valid);
        // No network, no external entities, no DTD: the file is data, never a fetch.
        const std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
            xmlReaderForFile(file.string().c_str(), nullptr, XML_PARSE_NONET));
        if (!reader || !valid) {
            throw FileError("súbor " + file.string() + " nemožno prečítať");
        }
        const GlobalErrorsTo global(this, &Walk::onError);
        xmlTextReaderSetStructuredErrorHandler(reader.get(), &Walk::onError, this);
        xmlSchemaSetValidStructuredErrors(valid, &Walk::onError, this);
        if (xmlTextReaderSchemaValidateCtxt(reader.get(), valid, 0) != 0) {
            throw Error("the CEEDATA 2.03 schema cannot be applied");
        }
        xmlTextReader* r = reader.get();
        int status = 0;
        while ((status = xmlTextReaderRead(r)) == 1) {
            const int type = xmlTextReaderNodeType(r);
            const int line = xmlGetLineNo(xmlTextReaderCurrentNode(r));
            if (type == XML_READER_TYPE_ELEMENT) {
                const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstName(r));
                m_path.resize(static_cast<std::size_t>(std::max(0, xmlTextReaderDepth(r))));
                m_path.emplace_back(name ? name : "");
                m_text.clear();
                if (m_path.size() == 3 && m_path[2] == "cause") {
                    if (!m_causes.empty()) {
                        m_causes.back().lastLine = line - 1;
                    }
                    m_causes.push_back({line, 0, {}});
                }
                if (xmlTextReaderIsEmptyElement(r)) {
                    leaf(line);
                    m_path.pop_back();
                }
            } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                       type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
                const auto* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(r));
                m_text += value ? value : "";
            } else if (type == XML_READER_TYPE_END_ELEMENT && !m_path.empty()) {
                leaf(line);
                // An end tag's node has the line of its start tag: the parser stands at the end.
                if (m_path.size() == 3 && m_path[2] == "cause" && !m_causes.empty()) {
                    m_causes.back().lastLine = xmlTextReaderGetParserLineNumber(r);
                }
                m_path.pop_back();
                m_text.clear();
            }
        }
        if (status < 0) {
            if (m_findings.empty()) {
                m_findings.push_back({0, -1, "nie je správne utvorené XML"});
            }
            // A cause the reading stopped in reaches to the end of the file.
            if (!m_causes.empty() && m_causes.back().lastLine == 0) {
                m_causes.back().lastLine = std::numeric_limits<int>::max();
            }
        }
    }

    // A finding of the cause being read.
    void add(int line, std::string text) {
        m_findings.push_back({line, static_cast<int>(m_causes.size()) - 1, std::move(text)});
    }
    // A finding that its line places.
    void note(int line, std::string text) { m_findings.push_back({line, -1, std::move(text)}); }
    // File order; a finding that names no line (libxml2 gives none for a byte its decoder
    // refuses) after the others, and each text once.
    void sortByLine() {
        const auto key = [](const Finding& f) {
            return f.line > 0 ? f.line : std::numeric_limits<int>::max();
        };
        std::stable_sort(m_findings.begin(), m_findings.end(),
                         [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
        const auto same = [](const Finding& a, const Finding& b) {
            return a.line == b.line && a.text == b.text;
        };
        m_findings.erase(std::unique(m_findings.begin(), m_findings.end(), same), m_findings.end());
    }

    // The findings in file order, each line naming its case.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (Finding& f : m_findings) {
            if (f.cause < 0) {
                for (std::size_t c = 0; c < m_causes.size(); ++c) {
                    if (f.line >= m_causes[c].firstLine && f.line <= m_causes[c].lastLine) {
                        f.cause = static_cast<int>(c);
                    }
                }
            }
            const std::string where =
                f.cause >= 0 && !m_causes[static_cast<std::size_t>(f.cause)].code.empty()
                    ? m_causes[static_cast<std::size_t>(f.cause)].code
                    : std::string("Obálka");
            out.push_back(where + ": " +
                          (f.line > 0 ? "riadok " + std::to_string(f.line) + ": " : "") + f.text);
        }
        return out;
    }

    const Finding* firstFinding() const {
        return m_findings.empty() ? nullptr : &m_findings.front();
    }

    std::optional<std::string> first() const {
        if (m_findings.empty()) {
            return std::nullopt;
        }
        const Finding& f = m_findings.front();
        return (f.line > 0 ? "riadok " + std::to_string(f.line) + ": " : std::string()) + f.text;
    }

private:
    bool at(std::initializer_list<std::string_view> tail) const {
        if (m_path.size() < tail.size()) {
            return false;
        }
        return std::equal(tail.begin(), tail.end(), m_path.end() - static_cast<long>(tail.size()));
    }

    // An element that holds only text has ended: its value is judged here.
    void leaf(int line) {
        const std::string& v = m_text;
        if (m_path.size() == 2 && at({"CEEDATA", "generated"})) {
            m_fileDayKnown = readIsoDay(v, m_fileDay);
        } else if (m_path.size() == 4 && at({"cause", "code"}) && !m_causes.empty()) {
            m_causes.back().code = v;
        } else if (at({"subject", "personal_id_number"})) {
            if (v.size() == 10 && allDigits(v) && !isValidBirthNumber(v)) {
                add(line,
                    "rodné číslo " + v + " nemá platnú kontrolnú číslicu (nie je deliteľné 11)");
            }
        } else if (at({"subject", "identification_number"})) {
            checkIco(line, v);
        } else if (at({"subject", "birth_date"})) {
            if (!v.empty() && !isValidBirthDate(v, {9999, 12, 31})) {
                add(line, "dátum narodenia " + v + " nie je platný dátum");
            } else if (!v.empty() && m_fileDayKnown && !isValidBirthDate(v, m_fileDay)) {
                add(line, "dátum narodenia " + v + " je po dátume súboru");
            }
        } else if (at({"document", "court_id"})) {
            if (allDigits(v) && v.size() <= 5 &&
                std::stoi(v) > static_cast<int>(courts::courtList().size())) {
                add(line, "súd s číslom " + v + " nie je v zozname súdov");
            }
        } else if (at({"obligations", "one_time_price"})) {
            if (!v.empty() && amountOutOfRange(v)) {
                add(line, "suma " + v + " je mimo rozsahu meny");
            }
        }
    }

    void checkIco(int line, const std::string& v) {
        if (v.empty()) {
            return;
        }
        if (!allDigits(v) || v.size() > 8) {
            add(line, "IČO " + v + " nie je číslo s najviac ôsmimi číslicami");
            return;
        }
        const std::string eight = std::string(8 - v.size(), '0') + v;
        const char digit = icoCheckDigit(eight);
        if (eight[7] != digit) {
            add(line, "IČO " + v + " nemá platnú kontrolnú číslicu (má byť " + digit + ")");
        }
    }

    bool m_firstOnly;
    std::function<int(int)> m_wholeLine;
    std::vector<Finding> m_findings;
    std::vector<Cause> m_causes;
    std::vector<std::string> m_path;
    std::string m_text;
    CalendarDay m_fileDay;
    bool m_fileDayKnown = false;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The declaration's encoding and the bytes themselves; the file is read in pieces.
// What is wrong with the encoding the XML declaration at the head names, when it does not name
// Windows-1250 at an "encoding=" before `within`; nullopt when it does.
std::optional<std::string> encodingProblem(std::string_view head, std::size_t within) {
    const auto at = head.find("encoding=");
    std::string declared;
    if (head.starts_with("<?xml") && at != std::string_view::npos && at < within &&
        at + 10 < head.size()) {
        const char quote = head[at + 9];
        const auto end = head.find(quote, at + 10);
        if (end != std::string_view::npos) {
            declared = std::string(head.substr(at + 10, end - at - 10));
        }
    }
    std::string folded = declared;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (folded == "windows-1250") {
        return std::nullopt;
    }
    return declared.empty() ? std::string("deklarácia XML neuvádza kódovanie Windows-1250")
                            : "deklarované kódovanie " + declared + " nie je Windows-1250";
}

void checkEncoding(const std::filesystem::path& file, Walk& walk) {
    const std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.string().c_str(), "rb"));
    if (!f) {
        throw FileError("súbor " + file.string() + " nemožno prečítať: " + std::strerror(errno),
                        std::strerror(errno));
    }
    std::string head;
    char buffer[1 << 16];
    int line = 1;
    int lastReported = 0;
    bool first = true;
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        if (first) {
            head.assign(buffer, std::min<std::size_t>(n, 200));
            first = false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(buffer[i]);
            if (b == '\n') {
                ++line;
            } else if (!definedInWindows1250(b) && line != lastReported) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", b);
                walk.note(line, std::string("bajt ") + hex + " nie je znakom Windows-1250");
                lastReported = line;
            }
        }
    }
    if (std::ferror(f.get())) {
        throw FileError("súbor " + file.string() + " nemožno prečítať");
    }
    if (head.starts_with("\xEF\xBB\xBF")) {
        walk.note(1, "súbor začína značkou poradia bajtov UTF-8");
    }
    if (auto problem = encodingProblem(head, head.size())) {
        walk.note(1, std::move(*problem));
    }
}

} // namespace

std::optional<std::string> firstSchemaError(const std::filesystem::path& file) {
    // libxml2's own streaming validation: twice as fast as a walk through its reader, and the
    // export run needs the first error alone.
    Walk walk(true);
    const std::unique_ptr<xmlSchemaValidCtxt, ValidDeleter> valid(xmlSchemaNewValidCtxt(schema()));
    if (!valid) {
        throw Error("the CEEDATA 2.03 schema cannot be applied");
    }
    const GlobalErrorsTo global(&walk, &Walk::onError);
    xmlSchemaSetValidStructuredErrors(valid.get(), &Walk::onError, &walk);
    const int status = xmlSchemaValidateFile(valid.get(), file.string().c_str(), XML_PARSE_NONET);
    // libxml2 says -1 for a document that is not well-formed as well as for a file it cannot
    // open: only the one it found nothing in was not read.
    if (status < 0 && !walk.first()) {
        throw FileError("súbor " + file.string() + " nemožno prečítať");
    }
    if (status > 0 && !walk.first()) {
        walk.note(0, "nie je správne utvorené XML");
    }
    return walk.first();
}

namespace {

int lineOfParser(void* parser, const char** file, unsigned long* line) {
    const auto* p = static_cast<xmlParserCtxt*>(parser);
    if (file)
        *file = nullptr;
    if (line)
        *line = p->input ? static_cast<unsigned long>(p->input->line) : 0;
    return 0;
}

std::size_t linesIn(std::string_view bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Windows-1250 to UTF-8 by a table, for the parser, which is then told to take the bytes as
// UTF-8: a third less work than its own conversion through iconv, and a byte without a character
// is found at its line.
class ToUtf8 {
public:
    ToUtf8() {
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const std::string utf8 = fromWindows1250(std::string(1, static_cast<char>(b)));
            Code& code = m_high[b - 0x80];
            code.size = static_cast<unsigned char>(std::min<std::size_t>(utf8.size(), 3));
            std::memcpy(code.bytes, utf8.data(), code.size);
        }
    }

    // Appends bytes converted to out, which has room for 3 bytes per byte; counts the lines
    // started on the way. Stops at a byte without a character: its offset, or npos.
    std::size_t convert(std::string_view bytes, char*& out, std::size_t& lines) const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80) {
                *out++ = static_cast<char>(b);
                lines += b == '\n';
            } else if (!definedInWindows1250(b)) {
                return i;
            } else {
                const Code& code = m_high[b - 0x80];
                std::memcpy(out, code.bytes, 3);
                out += code.size;
            }
        }
        return std::string_view::npos;
    }

private:
    struct Code {
        char bytes[3] = {};
        unsigned char size = 0;
    };
    Code m_high[128];
};

const ToUtf8& toUtf8() {
    static const ToUtf8 table;
    return table;
}

// The end tags that close a head: the causes of a range are read between the two.
constexpr std::string_view kClosing = "</executor>\r\n</CEEDATA>\r\n";

// A range of the document's causes: bytes of the file, or pieces held in memory (the last).
struct Range {
    std::size_t index = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<std::string_view> pieces;
    std::size_t linesBefore = 0; // the document's lines before the range
    std::size_t lines = 0;       // the range's own lines
    bool last = false;           // ends the document: no end tags after it
};

struct RangeError {
    int line = 0; // in the whole document; 0 for none known
    std::string text;
};

// One range after the head, through libxml2's streaming validation.
class RangeCheck {
public:
    RangeCheck(std::string_view head, std::size_t headLines, int fd, const Range& range)
        : m_head(head), m_headLines(headLines), m_fd(fd), m_range(range) {
        m_walk.linesOfWhole([this](int line) { return wholeLine(line); });
    }
    RangeCheck(const RangeCheck&) = delete;
    RangeCheck& operator=(const RangeCheck&) = delete;

    std::optional<RangeError> run() {
        // libxml2's error handlers are the thread's own: set here, where the parse runs.
        const GlobalErrorsTo global(&m_walk, &Walk::onError);
        const std::unique_ptr<xmlSchemaValidCtxt, ValidDeleter> valid(
            xmlSchemaNewValidCtxt(schema()));
        if (!valid) {
            return RangeError{0, "the CEEDATA 2.03 schema cannot be applied"};
        }
        xmlSchemaSetValidStructuredErrors(valid.get(), &Walk::onError, &m_walk);
        xmlSAXHandler* sax = nullptr;
        void* user = nullptr;
        const std::unique_ptr<xmlSchemaSAXPlugStruct, PlugDeleter> plug(
            xmlSchemaSAXPlug(valid.get(), &sax, &user));
        if (!plug) {
            return RangeError{0, "the CEEDATA 2.03 schema cannot be applied"};
        }
        bool wellFormed = false;
        {
            const std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(
                xmlCreatePushParserCtxt(sax, user, nullptr, 0, nullptr));
            m_parser = parser.get();
            if (parser) {
                // The bytes come converted; the declaration's encoding is checked apart.
                xmlCtxtUseOptions(m_parser, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
                xmlSchemaValidateSetLocator(valid.get(), &lineOfParser, m_parser);
                wellFormed = push(m_head) && pushRange() && (m_range.last || push(kClosing));
                wellFormed = xmlParseChunk(m_parser, nullptr, 0, 1) == 0 && wellFormed &&
                             m_parser->wellFormed;
            }
            m_parser = nullptr;
        }
        const bool validRange = wellFormed && !m_byteError && xmlSchemaIsValid(valid.get()) == 1;
        if (m_byteError) {
            return m_byteError;
        }
        if (const Finding* f = m_walk.firstFinding()) {
            return RangeError{f->line, f->text};
        }
        if (!validRange) {
            return RangeError{0, "nie je správne utvorené XML"};
        }
        return std::nullopt;
    }

private:
    // The line of the whole document that a line of head + range + end tags stands for; the
    // end tags after a range that is not the last stand at the next range's first line.
    int wholeLine(int line) const {
        if (line <= 0 || static_cast<std::size_t>(line) <= m_headLines) {
            return line;
        }
        std::size_t inRange = static_cast<std::size_t>(line) - m_headLines;
        if (!m_range.last) {
            inRange = std::min(inRange, m_range.lines + 1);
        }
        const std::size_t whole = m_range.linesBefore + inRange;
        return static_cast<int>(std::min<std::size_t>(whole, std::numeric_limits<int>::max()));
    }

    bool pushRange() {
        if (!m_range.pieces.empty() || m_range.from == m_range.to) {
            for (const std::string_view piece : m_range.pieces) {
                if (!push(piece)) {
                    return false;
                }
            }
            return true;
        }
        char buffer[kSlice];
        for (std::size_t at = m_range.from; at < m_range.to;) {
            const std::size_t want = std::min(kSlice, m_range.to - at);
            const ssize_t n = ::pread(m_fd, buffer, want, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                m_byteError = RangeError{0, std::string("exportný súbor nemožno prečítať späť: ") +
                                                (n < 0 ? std::strerror(errno) : "je kratší")};
                return false;
            }
            if (!push(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                return false;
            }
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Converts and parses bytes in slices: the parser keeps a copy of what it is given until it
    // has read it. False at the first error.
    bool push(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
            const std::string_view slice = bytes.substr(at, kSlice);
            char* out = m_utf8;
            const std::size_t bad = toUtf8().convert(slice, out, m_lines);
            if (bad != std::string_view::npos) {
                // What comes before the byte is read first: an earlier error is the first.
                const bool before =
                    xmlParseChunk(m_parser, m_utf8, static_cast<int>(out - m_utf8), 0) == 0;
                if (before && !m_walk.firstFinding()) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "0x%02X",
                                  static_cast<unsigned char>(slice[bad]));
                    m_byteError =
                        RangeError{wholeLine(static_cast<int>(std::min<std::size_t>(
                                       m_lines + 1, std::numeric_limits<int>::max()))),
                                   std::string("bajt ") + hex + " nie je znakom Windows-1250"};
                }
                return false;
            }
            if (xmlParseChunk(m_parser, m_utf8, static_cast<int>(out - m_utf8), 0) != 0) {
                return false;
            }
        }
        return true;
    }

    static constexpr std::size_t kSlice = 16 * 1024;

    std::string_view m_head;
    std::size_t m_headLines;
    int m_fd;
    const Range& m_range;
    Walk m_walk{true};
    xmlParserCtxt* m_parser = nullptr;
    std::size_t m_lines = 0; // lines started in what was pushed so far
    std::optional<RangeError> m_byteError;
    char m_utf8[3 * kSlice];
};

} // namespace

struct SchemaCheck::Impl {
    // Two beside the run keep ahead of it; more would only take cores from the machine.
    static constexpr unsigned kReaders = 2;

    std::string head;
    std::size_t headLines = 0;
    std::optional<std::string> headError;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Range> queue;
    bool closed = false; // nothing more comes
    int fd = -1;
    std::size_t fileEnd = 0;  // the document's bytes ranged so far
    std::size_t linesEnd = 0; // and their lines
    std::size_t ranges = 0;
    std::optional<RangeError> error;
    std::size_t errorRange = std::numeric_limits<std::size_t>::max();
    std::vector<std::thread> readers;

    void queueRange(Range range) {
        range.index = ranges++;
        queue.push_back(std::move(range));
        changed.notify_one();
    }

    void read() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !queue.empty() || closed; });
            if (queue.empty()) {
                return;
            }
            const Range range = std::move(queue.front());
            queue.pop_front();
            // A range after one that failed cannot hold the first error.
            if (range.index > errorRange) {
                continue;
            }
            const int file = fd;
            lock.unlock();
            std::optional<RangeError> found = RangeCheck(head, headLines, file, range).run();
            lock.lock();
            if (found && range.index < errorRange) {
                errorRange = range.index;
                error = std::move(found);
            }
        }
    }

    // The declaration names the encoding the bytes are read in.
    void checkDeclaration() {
        if (auto problem = encodingProblem(head, head.find('\n'))) {
            headError = "riadok 1: " + std::move(*problem);
        }
    }
};

SchemaCheck::SchemaCheck(std::string head) : m(std::make_unique<Impl>()) {
    schema(); // parsed once, here, before any thread reads through it
    toUtf8();
    m->head = std::move(head);
    m->headLines = linesIn(m->head);
    m->fileEnd = m->head.size();
    m->linesEnd = m->headLines;
    m->checkDeclaration();
    for (unsigned i = 0; i < Impl::kReaders; ++i) {
        m->readers.emplace_back([this] { m->read(); });
    }
}

SchemaCheck::~SchemaCheck() {
    {
        std::lock_guard lock(m->mutex);
        m->closed = true;
        // Nothing is waited for any more: the ranges not begun are left.
        m->queue.clear();
    }
    m->changed.notify_all();
    for (std::thread& reader : m->readers) {
        reader.join();
    }
}

void SchemaCheck::inFile(std::FILE* file, std::size_t through, std::size_t lines) {
    std::lock_guard lock(m->mutex);
    if (m->closed || through <= m->fileEnd) {
        return;
    }
    m->fd = fileno(file);
    Range range;
    range.from = m->fileEnd;
    range.to = through;
    range.linesBefore = m->linesEnd;
    range.lines = lines - m->linesEnd;
    m->fileEnd = through;
    m->linesEnd = lines;
    m->queueRange(std::move(range));
}

void SchemaCheck::rest(std::size_t from, std::vector<std::string_view> pieces) {
    std::lock_guard lock(m->mutex);
    if (m->closed) {
        return;
    }
    if (from > m->fileEnd) {
        // Bytes that were never handed over: the document cannot be said to match.
        m->error = RangeError{0, "časť dokumentu nebola prečítaná"};
        m->errorRange = 0;
        pieces.clear();
    }
    // What the head and the file ranges hold already is not read again.
    for (std::size_t skip = m->fileEnd - std::min(from, m->fileEnd); skip > 0 && !pieces.empty();) {
        const std::size_t n = std::min(skip, pieces.front().size());
        pieces.front().remove_prefix(n);
        skip -= n;
        if (pieces.front().empty()) {
            pieces.erase(pieces.begin());
        }
    }
    std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
    Range range;
    range.pieces = std::move(pieces);
    range.linesBefore = m->linesEnd;
    range.last = true;
    m->queueRange(std::move(range));
    m->closed = true;
    m->changed.notify_all();
}

std::optional<std::string> SchemaCheck::finish() {
    {
        std::lock_guard lock(m->mutex);
        if (!m->closed) {
            // Without its last bytes the document has no end: it does not match.
            m->error = RangeError{0, "dokument nemá koniec"};
            m->errorRange = 0;
            m->closed = true;
        }
    }
    m->changed.notify_all();
    for (std::thread& reader : m->readers) {
        reader.join();
    }
    m->readers.clear();
    if (m->headError) {
        return m->headError;
    }
    if (!m->error) {
        return std::nullopt;
    }
    const RangeError& e = *m->error;
    return (e.line > 0 ? "riadok " + std::to_string(e.line) + ": " : std::string()) + e.text;
}

std::vector<std::string> checkExportFile(const std::filesystem::path& file) {
    Walk walk(false);
    checkEncoding(file, walk);
    walk.run(file);
    walk.sortByLine();
    return walk.lines();
}

} // namespace vindora::cee
