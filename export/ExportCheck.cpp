#include "export/ExportCheck.h"

#include "courts/Courts.h"
#include "export/AtomicFile.h"
#include "export/DebtorIdentity.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vindora::cee {

namespace {

struct SchemaDeleter {
    void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
struct ValidDeleter {
    void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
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
        walk.m_findings.push_back({e->line, -1,
                                   std::string(schema ? "nezodpovedá schéme CEEDATA 2.03: "
                                                      : "nie je správne utvorené XML: ") +
                                       trimmed(e->message)});
    }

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
    std::vector<Finding> m_findings;
    std::vector<Cause> m_causes;
    std::vector<std::string> m_path;
    std::string m_text;
    CalendarDay m_fileDay;
    bool m_fileDayKnown = false;
};

// Windows-1250 leaves five bytes without a character.
bool undefinedIn1250(unsigned char b) {
    return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The declaration's encoding and the bytes themselves; the file is read in pieces.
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
            } else if (undefinedIn1250(b) && line != lastReported) {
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
    const auto at = head.find("encoding=");
    std::string declared;
    if (head.starts_with("<?xml") && at != std::string::npos && at + 10 < head.size()) {
        const char quote = head[at + 9];
        const auto end = head.find(quote, at + 10);
        if (end != std::string::npos) {
            declared = head.substr(at + 10, end - at - 10);
        }
    }
    std::string folded = declared;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (folded != "windows-1250") {
        walk.note(1, declared.empty()
                         ? "deklarácia XML neuvádza kódovanie Windows-1250"
                         : "deklarované kódovanie " + declared + " nie je Windows-1250");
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
    if (status < 0) {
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

} // namespace

struct SchemaCheck::Impl {
    static constexpr std::size_t kMostQueued = std::size_t{1} << 20;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    std::size_t queued = 0;
    bool done = false;
    std::optional<std::string> error;
    std::thread reader;

    // The next piece, or false at the end of the document.
    bool next(std::string& piece) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !queue.empty() || done; });
        if (queue.empty())
            return false;
        piece = std::move(queue.front());
        queue.pop_front();
        queued -= piece.size();
        changed.notify_all();
        return true;
    }

    void read() {
        // libxml2's error handlers are the thread's own: set here, where the parse runs.
        Walk walk(true);
        const GlobalErrorsTo global(&walk, &Walk::onError);
        const std::unique_ptr<xmlSchemaValidCtxt, ValidDeleter> valid(
            xmlSchemaNewValidCtxt(schema()));
        std::string piece;
        if (!valid) {
            walk.note(0, "the CEEDATA 2.03 schema cannot be applied");
        } else {
            xmlSchemaSetValidStructuredErrors(valid.get(), &Walk::onError, &walk);
            xmlSAXHandler* sax = nullptr;
            void* user = nullptr;
            xmlSchemaSAXPlugStruct* plug = xmlSchemaSAXPlug(valid.get(), &sax, &user);
            xmlParserCtxt* parser = nullptr;
            std::string pending;
            bool wellFormed = plug != nullptr;
            while (wellFormed && next(piece)) {
                // The first four bytes go with the parser's making: it reads the encoding from
                // them.
                if (!parser) {
                    pending += piece;
                    if (pending.size() < 4)
                        continue;
                    piece = std::exchange(pending, std::string());
                    parser = xmlCreatePushParserCtxt(sax, user, piece.data(), 4, nullptr);
                    wellFormed = parser != nullptr;
                    if (!parser)
                        break;
                    xmlCtxtUseOptions(parser, XML_PARSE_NONET);
                    // The schema's errors name the line the parser stands on.
                    xmlSchemaValidateSetLocator(valid.get(), &lineOfParser, parser);
                    piece.erase(0, 4);
                }
                // In slices: the parser keeps a copy of what it is given until it has read it.
                constexpr std::size_t kSlice = 64 * 1024;
                for (std::size_t at = 0; wellFormed && at < piece.size(); at += kSlice) {
                    const std::size_t n = std::min(kSlice, piece.size() - at);
                    wellFormed =
                        xmlParseChunk(parser, piece.data() + at, static_cast<int>(n), 0) == 0;
                }
            }
            if (parser) {
                wellFormed =
                    xmlParseChunk(parser, nullptr, 0, 1) == 0 && wellFormed && parser->wellFormed;
                xmlFreeParserCtxt(parser);
            } else {
                wellFormed = false;
            }
            const bool validDocument = wellFormed && xmlSchemaIsValid(valid.get()) == 1;
            if (plug)
                xmlSchemaSAXUnplug(plug);
            if (!validDocument && !walk.first())
                walk.note(0, "nie je správne utvorené XML");
        }
        while (next(piece)) {
            // what comes after the first error is not read
        }
        std::lock_guard lock(mutex);
        error = walk.first();
    }
};

SchemaCheck::SchemaCheck() : m(std::make_unique<Impl>()) {
    schema(); // parsed once, here, before any thread reads through it
    m->reader = std::thread([this] { m->read(); });
}

SchemaCheck::~SchemaCheck() {
    {
        std::lock_guard lock(m->mutex);
        m->done = true;
    }
    m->changed.notify_all();
    if (m->reader.joinable())
        m->reader.join();
}

void SchemaCheck::feed(std::string_view bytes) {
    if (bytes.empty())
        return;
    std::unique_lock lock(m->mutex);
    m->changed.wait(lock, [&] { return m->queued < Impl::kMostQueued; });
    m->queue.emplace_back(bytes);
    m->queued += bytes.size();
    m->changed.notify_all();
}

std::optional<std::string> SchemaCheck::finish() {
    {
        std::lock_guard lock(m->mutex);
        m->done = true;
    }
    m->changed.notify_all();
    if (m->reader.joinable())
        m->reader.join();
    return m->error;
}

std::vector<std::string> checkExportFile(const std::filesystem::path& file) {
    Walk walk(false);
    checkEncoding(file, walk);
    walk.run(file);
    walk.sortByLine();
    return walk.lines();
}

} // namespace vindora::cee
