#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vindora::courts {

// One test of the court pattern table: a wildcard pattern and the court id it gives.
struct CourtTest {
    std::string_view pattern;
    std::uint16_t courtId;
};

// The register's 108 court names (UTF-8), in court-id order: courtList()[k - 1] has id k.
const std::array<std::string_view, 108>& courtList();

// The 109 tests in their fixed order; the Plzeň-jih test comes twice on purpose, so that it
// wins over the Plzeň-město and Plzeň-sever tests that precede its repetition.
const std::array<CourtTest, 109>& courtPatterns();

// "%" stands for any run of characters; literal runs compare exactly, character for
// character; without a trailing "%" the last run must end the text. A "%" in the text is an
// ordinary character, and the empty text matches nothing.
bool wildcardMatch(std::string_view text, std::string_view pattern);

// The court id of an issuing court's name: the id of the last matching test, 0 when none
// matches, and 0 when the name holds "Krajsk", "Vrchn" or "Nejvyšš" (any letter case) and the
// court of that id is not of the same rank.
std::uint16_t dajidsudu(std::string_view povereniVydal);

} // namespace vindora::courts
