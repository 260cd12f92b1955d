// The registry file reader: a file it reads, written out again, reads back to the same keys and
// values; so does one after a value is written into it, or the write is refused.
#include "app/RegFile.h"
#include "app/RegistryError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using vindora::app::RegFile;
using vindora::app::RegistryError;

namespace {

void checkRoundTrip(const RegFile& f) {
    const std::string written = f.serialize();
    RegFile again;
    try {
        again = RegFile::parse(written, "fuzz.reg");
    } catch (const RegistryError&) {
        std::abort(); // the program wrote a file it cannot read
    }
    if (!again.sameKeysAndValues(f) || again.serialize() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Up to the first NUL: the file; after it, "key\nname\ntext" of a value to write.
    const auto nul = input.find('\0');
    RegFile f;
    try {
        f = RegFile::parse(input.substr(0, nul), "fuzz.reg");
    } catch (const RegistryError&) {
        return 0;
    }
    checkRoundTrip(f);
    if (nul == std::string_view::npos)
        return 0;
    std::string_view rest = input.substr(nul + 1);
    const auto a = rest.find('\n');
    const std::string_view key = rest.substr(0, a);
    rest = a == std::string_view::npos ? std::string_view{} : rest.substr(a + 1);
    const auto b = rest.find('\n');
    const std::string_view name = rest.substr(0, b);
    const std::string_view text = b == std::string_view::npos ? "" : rest.substr(b + 1);
    const std::string before = f.serialize();
    try {
        f.setString(key, name, text);
    } catch (const RegistryError&) {
        if (f.serialize() != before)
            std::abort(); // a refused write changed the file
        return 0;
    }
    checkRoundTrip(f);
    const RegFile written = RegFile::parse(f.serialize(), "fuzz.reg");
    const RegFile::Value* v = written.findValue(key, name);
    if (!v || v->text != std::string(text))
        std::abort();
    return 0;
}
