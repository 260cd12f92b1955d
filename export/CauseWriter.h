#pragma once

#include "data/ExportLog.h"
#include "export/DebtorIdentity.h"
#include "export/ExportDocument.h"

#include <cstdint>

namespace vindora::data {
class TDM;
}

namespace vindora::cee {

// The last subject id handed out: 0 at program start, raised by one per subject written and
// never reset, so ids continue from one export run to the next.
std::int32_t& subjectCounter();
// The subject counter's value when the current cause's subjects began.
std::int32_t& firstSubjectId();

// Appends the cause element of the current case of dm.Register (nothing when it has no
// debtor), logs its findings, and for a completed case sets and posts CEEUK. Failures of the
// data layer propagate; the lines appended so far stay in the document. runDay is the day of
// the export run: no birth date after it is sent.
void generujXML(data::TDM& dm, ExportDocument& doc, ExportLog& log, RunFields& fields,
                const CalendarDay& runDay);

} // namespace vindora::cee
