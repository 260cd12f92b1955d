/*
 * Turns the text of the kRowsVariable environment variable into a row source kind and refuses text
 * it does not know.
 */
#include "data/RowSource.h"

#include "data/Error.h"

#include <cstdlib>

namespace vindora::data {

std::optional<RowSource::Kind> rowSourceNamed(std::string_view value) {
    if (value.empty())
        return RowSource::Kind::Cached;
    if (value == "plain")
        return RowSource::Kind::Plain;
    return std::nullopt;
}

RowSource::Kind rowSourceOfEnvironment() {
    const char* value = std::getenv(kRowsVariable);
    const std::optional<RowSource::Kind> kind = rowSourceNamed(value ? value : "");
    // An unset variable counts as empty and gives Cached, so value is not null here.
    if (!kind)
        throw DatabaseError(std::string(kRowsVariable) + "=" + value +
                            " is no row source: set it to plain, or leave it empty");
    return *kind;
}

} // namespace vindora::data
