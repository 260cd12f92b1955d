#pragma once

#include "app/StartupHost.h"
#include "data/Error.h"

#include <string>

namespace vindora::data {
class TDM;
}

namespace vindora::app {

// Start-up could not open the case database: the caller shows
// "Nemôžem otvoriť databázu!!! Buď DAO nie je nainštalované alebo je databázový súbor poškodený!!!"
// and ends the program. what() is that text; reason() the engine's (for standard error).
class DatabaseOpenError : public Error {
public:
    DatabaseOpenError(std::string reason);
    const std::string& reason() const { return m_reason; }

private:
    std::string m_reason;
};

// Program-wide counters: set by start-up, the new-case counter lowered by the export run.
struct Counters {
    int newCases = 0;
    int completions = 0;
};
Counters& counters();

// The start-up of the first showing of the main window, steps 1 to 13 in order. Throws
// DatabaseOpenError when the database cannot be opened, any other Error where start-up stops.
void runStartup(data::TDM& dm, StartupHost& host);

// Edit1Exit: writes the whole text as "CisloExekutora" under the root start-up chose.
void saveBailiffNumber(const std::string& text);

// The whole text of the export log to "Vindora.log" in the current folder: Windows-1250,
// lines separated by CR LF, replacing an earlier file. Throws Error when it cannot be written.
void saveLogFile(const std::string& utf8Text);

} // namespace vindora::app
