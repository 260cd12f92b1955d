#pragma once

#include "data/ExportLog.h"

#include <string>

namespace vindora::data {
class TDM;
}

namespace vindora::courts {

// "< Aktualizuj <": rewrites the issuing court staryS to novySud in every case, archived ones
// included, through the OpravAdresy query, and logs "Zámena bola vykonaná..." whatever the
// number of cases changed. A database error propagates and nothing is logged.
void opravSud(data::TDM& dm, const std::string& novySud, const std::string& staryS, ExportLog& log);

} // namespace vindora::courts
