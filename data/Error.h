#pragma once

#include <stdexcept>
#include <string>

namespace vindora {

// Every failure of the program is one of these; the message names what failed.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The case database or its engine refused something (the message is the engine's or names the
// table, column or filter at fault).
class DatabaseError : public Error {
public:
    using Error::Error;
};

// Another program holds the case database locked (a write of its own under way); the message
// names the database and what the user can do.
class DatabaseLockedError : public DatabaseError {
public:
    explicit DatabaseLockedError(const std::string& databaseFile)
        : DatabaseError("Databázu spisov " + databaseFile +
                        " práve zamyká iný program. Zatvorte ho alebo počkajte, kým dokončí "
                        "zápis, a skúste to znova.") {}
    // The same error again, its message as it was.
    struct Message {
        std::string text;
    };
    explicit DatabaseLockedError(const Message& message) : DatabaseError(message.text) {}
};

// A filter, sort or SQL text that the Jet SQL reader cannot understand.
class SqlSyntaxError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace vindora
