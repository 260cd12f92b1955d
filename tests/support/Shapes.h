#pragma once

#include "data/Catalog.h"

#include <string>
#include <utility>
#include <vector>

namespace vindora::data {
class Database;
} // namespace vindora::data

// Case databases of the shapes at which the caches change their way, generated small, and the
// thresholds set small enough that such a database crosses each of them: the differential tests
// run every shape at every setting and ask for the same rows, export file, log and marks.
namespace vindora::test {

struct Shape {
    std::string name;
    int cases = 36;
    bool nullMarks = false;    // CEENAR and CEEUK may hold NULL (columns of another program)
    bool addedMarks = false;   // no mark columns: start-up adds them (Database::addMarkColumns)
    bool emptyDetails = false; // no costs, no accessories, no non-money obligations
    bool longTexts = false;    // headlines and descriptions of some kilobytes
    bool oneName = false;      // many debtors of one name, in cases far apart
    bool shuffled = false;     // order numbers apart from the order the cases were entered in
    bool odd = false;          // zero dates, dates as text
};

// Each shape alone, and all of them at once.
std::vector<Shape> shapes();

// A new case database file of the shape (deterministic for a seed), without indexes.
void createShapeDb(const std::string& path, const Shape& shape, unsigned seed = 1);

// The program's thresholds, and settings that cross each of them on a database of a few dozen
// cases: rows kept in a file in chunks of a few rows, walks in windows of a few cases with a key
// in one window or two, tables not cached whole, no page cache kept for the marks.
std::vector<std::pair<std::string, data::Catalog::Thresholds>> thresholdSettings();

} // namespace vindora::test
