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

// A filter, sort or SQL text that the Jet SQL reader cannot understand.
class SqlSyntaxError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace vindora
