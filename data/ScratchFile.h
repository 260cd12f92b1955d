#pragma once

#include <cstdio>

namespace vindora::data {

// A file for rows the program sets aside while it runs, opened for reading and writing in binary
// and gone when it is closed or the program ends: in TMPDIR when it is set, else /tmp (on
// Windows the user's temporary folder, where std::tmpfile would ask for the root of the drive
// and so for administrator rights). Null when none can be made.
std::FILE* openScratchFile();

} // namespace vindora::data
