#pragma once

#include "data/Value.h"

#include <string>

namespace vindora::data {

// The regional settings that texts follow: the user's locale on Windows, the process locale
// elsewhere (read after setlocale(LC_ALL, "")). Formats use Windows picture letters
// (d dd M MM yy yyyy, H HH h hh m mm s ss tt).
struct RegionalSettings {
    std::string shortDateFormat = "d.M.yyyy";
    std::string longTimeFormat = "H:mm:ss";
    std::string decimalSeparator = ",";
    std::string thousandSeparator = "\xC2\xA0"; // no-break space
    std::string currencySymbol = "K\xC4\x8D";   // Kč
    // Windows LOCALE_ICURRENCY / LOCALE_INEGCURR codes: where the symbol stands.
    int currencyFormat = 3;         // "1 234,50 Kč"
    int negativeCurrencyFormat = 8; // "-1 234,50 Kč"
    int currencyDigits = 2;

    // Read from the process locale (or the Windows user locale).
    static RegionalSettings fromSystem();
    // The settings in force: those of the innermost RegionalSettingsInForce alive, else the
    // system's.
    static const RegionalSettings& current();

    std::string formatDate(int year, int month, int day) const;
    std::string formatTime(int hour, int minute, int second) const;
    // Short date, and a blank and the long time only when the time of day is not midnight.
    std::string formatDateTime(double oleDate) const;
    // General number format ("1234,5"), no grouping.
    std::string formatFloat(double v) const;
    // The currency format with the given decimal separator (the locale's when empty).
    std::string formatCurrency(double v, const std::string& decimalSeparator = {}) const;
    std::string formatCurrency(Currency amount, const std::string& decimalSeparator = {}) const;
};

// Holds the settings that texts follow while it lives (the program's state holds one, a test
// may hold its own); the settings in force before it come back when it ends. Fields format
// their values deep in the data layer, so they read the settings in force rather than being
// handed them.
class RegionalSettingsInForce {
public:
    explicit RegionalSettingsInForce(const RegionalSettings& settings);
    ~RegionalSettingsInForce();
    RegionalSettingsInForce(const RegionalSettingsInForce&) = delete;
    RegionalSettingsInForce& operator=(const RegionalSettingsInForce&) = delete;

    const RegionalSettings& get() const { return m_settings; }

private:
    RegionalSettings m_settings;
    const RegionalSettingsInForce* m_previous;
};

} // namespace vindora::data
