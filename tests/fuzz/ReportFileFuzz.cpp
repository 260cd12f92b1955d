// The saved-report reader: any bytes are read or refused with an Error, and a report it read,
// written out and read back, is equal to it and writes the same bytes.
#include "data/Error.h"
#include "reports/PreparedReport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using vindora::reports::PreparedReport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Whole files (whose checksum the fuzzer rarely gets right) and bare payloads.
    PreparedReport report;
    try {
        report = PreparedReport::deserialize(input, "fuzz.vrp");
    } catch (const vindora::Error&) {
        try {
            // the first byte picks the format's version (1 or 2)
            if (input.empty())
                return 0;
            report = PreparedReport::deserializePayload(
                input.substr(1), "fuzz.vrp", 1 + static_cast<std::uint8_t>(input[0]) % 2);
        } catch (const vindora::Error&) {
            return 0;
        }
    }
    const std::string written = report.serialize();
    PreparedReport again;
    try {
        again = PreparedReport::deserialize(written, "fuzz.vrp");
    } catch (const vindora::Error&) {
        std::abort(); // the program wrote a file it cannot read
    }
    if (!(again == report) || again.serialize() != written)
        std::abort();
    for (int i = 0; i < again.pageCount(); ++i)
        again.pageTexts(i);
    return 0;
}
