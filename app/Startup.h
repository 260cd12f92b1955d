#pragma once

#include "app/StartupHost.h"
#include "data/Error.h"

#include <string>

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

class ProgramState;

// The start-up of the first showing of the main window: the registry key, the database, its
// repairs and added columns, the case tables, the two counters and the working folders, in that
// order, into state. Throws DatabaseOpenError when the database cannot be opened, any other
// Error where start-up stops.
void runStartup(ProgramState& state, StartupHost& host);

// Edit1Exit: writes the whole text as "CisloExekutora" under the root start-up chose.
void saveBailiffNumber(ProgramState& state, const std::string& text);

// The whole text of the export log to "Vindora.log" in the current folder: Windows-1250,
// lines separated by CR LF, replacing an earlier file. Throws Error when it cannot be written.
void saveLogFile(const std::string& utf8Text);

} // namespace vindora::app
