// A registry file the size of a whole hive's export: reading it, writing one value into it and
// writing it out again, for a number of keys that doubles. Time that grows with the keys (ratio
// to the smallest file's time per key near 1) is linear; the baseline is the time it takes to
// copy the file's text once.
#include "app/RegFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string hive(int keys) {
    std::string text = "Windows Registry Editor Version 5.00\r\n";
    for (int i = 0; i < keys; ++i) {
        text += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product " + std::to_string(i) +
                "]\r\n\"Name\"=\"value " + std::to_string(i) + "\"\r\n\"Count\"=dword:0000002a\r\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const int most = argc > 1 ? std::atoi(argv[1]) : 200000;
    std::printf("%9s %10s %10s %10s %10s %12s\n", "keys", "MB", "read s", "write s", "copy s",
                "us/key");
    double firstPerKey = 0;
    for (int keys = most / 16 > 0 ? most / 16 : 1; keys <= most; keys *= 2) {
        const std::string text = hive(keys);
        auto t0 = std::chrono::steady_clock::now();
        const std::string copy = text;
        const double copied = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        vindora::app::RegFile file = vindora::app::RegFile::parse(text, "bench.reg");
        const double read = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        file.setString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrex98", "CisloExekutora", "092");
        const std::string out = file.serialize();
        const double written = seconds(t0);
        const double perKey = (read + written) / keys * 1e6;
        if (firstPerKey == 0)
            firstPerKey = perKey;
        std::printf("%9d %10.1f %10.3f %10.3f %10.4f %12.2f  ratio %.2f%s\n", keys,
                    static_cast<double>(text.size()) / 1e6, read, written, copied, perKey,
                    perKey / firstPerKey, out.size() > copy.size() ? "" : " (short output)");
    }
    return 0;
}
