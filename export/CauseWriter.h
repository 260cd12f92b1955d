#pragma once

#include "data/ExportLog.h"
#include "export/DebtorIdentity.h"
#include "export/ExportDocument.h"
#include "export/ExportState.h"

namespace vindora::data {
class TDM;
}

namespace vindora::cee {

// Appends the cause element of the current case of dm.Register (nothing when it has no
// debtor), logs its findings, and for a completed case sets and posts CEEUK. Its subjects take
// the next ids of state.subjects. Failures of the data layer propagate; the lines appended so
// far stay in the document. runDay is the day of the export run: no birth date after it is
// sent.
void generujXML(data::TDM& dm, ExportDocument& doc, ExportLog& log, RunFields& fields,
                ExportState& state, const CalendarDay& runDay);

} // namespace vindora::cee
