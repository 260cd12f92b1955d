// The birth-number derivation and the court wildcard match: any birth number gives a birth date
// that is valid only when it is a real day not after the run's, identity lines that are each one
// element, and the wildcard match agrees with a plain matcher of the same rules.
#include "courts/Courts.h"
#include "export/DebtorIdentity.h"
#include "export/ExportDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vindora;

namespace {

// "%" is any run of characters; the empty text matches nothing.
bool plainMatch(std::string_view text, std::string_view pattern) {
    if (text.empty())
        return false;
    // match[j]: the text read so far matches the pattern's first j characters
    std::vector<char> match(pattern.size() + 1, 0);
    match[0] = 1;
    for (std::size_t j = 1; j <= pattern.size() && pattern[j - 1] == '%'; ++j)
        match[j] = 1;
    for (char c : text) {
        std::vector<char> next(pattern.size() + 1, 0);
        for (std::size_t j = 1; j <= pattern.size(); ++j) {
            if (pattern[j - 1] == '%')
                next[j] = next[j - 1] || match[j];
            else
                next[j] = match[j - 1] && pattern[j - 1] == c;
        }
        match.swap(next);
    }
    return match[pattern.size()] != 0;
}

bool oneElement(const std::string& line) {
    if (line.size() < 4 || line.front() != '<' || line.back() != '>')
        return false;
    const auto close = line.find('>');
    if (line.ends_with(" />"))
        return close == line.size() - 1;
    const auto open = line.rfind("</");
    return open != std::string::npos && open > close && line.find('<', close) == open &&
           line.find('>', close + 1) == line.size() - 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nl = input.find('\n');
    const std::string_view first = input.substr(0, nl);
    const std::string_view second = nl == std::string_view::npos ? "" : input.substr(nl + 1);

    if (first.size() <= 256 && second.size() <= 256 &&
        courts::wildcardMatch(first, second) != plainMatch(first, second))
        std::abort();
    if (courts::dajidsudu(first) > courts::courtList().size())
        std::abort();

    const cee::CalendarDay runDay{2026, 3, 15};
    cee::RunFields fields;
    cee::odvodDatumNarodenia(std::string(first), fields);
    if (cee::isValidBirthDate(fields.birthDateText, runDay)) {
        const auto a = fields.birthDateText.find('.');
        const auto b = fields.birthDateText.find('.', a + 1);
        const cee::CalendarDay born{std::atoi(fields.birthDateText.c_str() + b + 1),
                                    std::atoi(fields.birthDateText.c_str() + a + 1),
                                    std::atoi(fields.birthDateText.c_str())};
        if (born > runDay || born.month < 1 || born.month > 12 || born.day < 1 || born.day > 31)
            std::abort();
    }

    // A line break in a value stays in its element's text (XML allows it), so the check of one
    // element a line reads values without one.
    std::string flat(second);
    for (char& c : flat)
        if (c == '\r' || c == '\n')
            c = ' ';
    cee::DebtorData debtor;
    debtor.name = flat;
    debtor.birthNumber = std::string(first);
    debtor.identificationNumber = flat;
    debtor.street = std::string(first);
    debtor.town = flat;
    cee::ExportDocument doc;
    cee::appendIdentity(doc, debtor, fields, runDay);
    for (const std::string& line : doc.lines())
        if (!oneElement(line))
            std::abort();
    return 0;
}
