#pragma once

// The case selections: filter texts on the case table (Register), in Jet's filter syntax and in
// the spelling the office's program has always used. Start-up counts with the first two, the
// report buttons select with them, and the export run walks the third.
namespace vindora::data {

// New cases: not yet announced, not archived, with the date the order became final.
inline constexpr const char* kNewCasesFilter = "(((Register.CEENAR)=False) AND "
                                               "((Register.Archivované)=False) AND (Not "
                                               "(Register.PravMocUsneseni) Is Null))";

// Finished cases: announced, with a completion date, completion not yet announced. Both
// compare the sent flags with False: a flag that was never set reads False.
inline constexpr const char* kFinishedCasesFilter =
    " (Register.CEENAR = true) and (Register.CEEUK=False) AND (not ([Dátum ukončenia] is null))";

// The export run's selection: either of the two kinds, each case once.
inline constexpr const char* kExportSelection =
    "(((Register.CEENAR)=False) AND ((Register.Archivované)=False) AND (Not "
    "(Register.PravMocUsneseni) Is Null)) or ((Register.CEENAR)=true and (not "
    "register.[Dátum ukončenia] is null) and (register.ceeuk=false) )";

} // namespace vindora::data
