#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vindora::cee {

// The subject ids of the export: `last` is the last id handed out (0 at program start, raised
// by one per subject written and never reset, so ids continue from one run to the next);
// `firstOfCause` is its value when the current cause's subjects began.
struct SubjectIds {
    std::int32_t last = 0;
    std::int32_t firstOfCause = 0;
};

// dajidsudu depends on the text alone, and an office has few distinct court texts: remembering
// them spares the 109 pattern tests for nearly every case of a large export.
class CourtIdMemo {
public:
    std::uint16_t idOf(std::string_view courtText);

private:
    // Looked up by a view of the row's text, without a string made for it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, std::uint16_t, TextHash, std::equal_to<>> m_known;
};

// The moment the export stamps on its log line and its <generated> date, read once per run.
using Clock = std::function<std::time_t()>;

// What the export keeps from one run to the next while the program runs; the program's state
// owns one.
struct ExportState {
    SubjectIds subjects;
    CourtIdMemo courtIds;
    Clock clock = [] { return std::time(nullptr); };
};

} // namespace vindora::cee
