/*
 * Replaces one issuing court's name with another through a parameter query; both names must be
 * bound before execSql runs.
 */
#include "courts/Unit4.h"

#include "data/Unit2.h"

namespace vindora::courts {

void opravSud(data::TDM& dm, const std::string& novySud, const std::string& staryS,
              ExportLog& log) {
    dm.OpravAdresy.paramByName("[NovySud]").setAsString(novySud);
    dm.OpravAdresy.paramByName("[Stary Sud]").setAsString(staryS);
    dm.OpravAdresy.execSql();
    log.appendLine("Zámena bola vykonaná...");
}

} // namespace vindora::courts
