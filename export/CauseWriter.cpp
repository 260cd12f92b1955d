#include "export/CauseWriter.h"

#include "courts/Courts.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "export/Amount.h"
#include "export/Utf8.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace vindora::cee {

std::int32_t& subjectCounter() {
    static std::int32_t counter = 0;
    return counter;
}

std::int32_t& firstSubjectId() {
    static std::int32_t first = 0;
    return first;
}

namespace {

bool contains(const std::string& text, std::string_view fragment) {
    return text.find(fragment) != std::string::npos;
}

void appendReferences(ExportDocument& doc) {
    doc.append("<subjects>");
    for (std::int32_t id = firstSubjectId() + 1; id <= subjectCounter(); ++id) {
        doc.appendElement("ref_id", std::to_string(id));
    }
    doc.append("</subjects>");
}

// dajidsudu depends on the text alone, and an office has few distinct court texts: remembering
// them spares the 109 pattern tests for nearly every case of a large export.
std::uint16_t courtIdOf(const std::string& text) {
    static std::unordered_map<std::string, std::uint16_t> known;
    if (const auto it = known.find(text); it != known.end()) {
        return it->second;
    }
    if (known.size() > 10000) {
        known.clear();
    }
    return known.emplace(text, courts::dajidsudu(text)).first->second;
}

// What every document block of a cause repeats; the court id is the same for each block, since
// it depends on the case's court text alone.
struct DocumentFields {
    std::string courtId;
    std::string courtNumber;
    std::string issued;
};

void appendDocument(ExportDocument& doc, const DocumentFields& fields, std::string_view type) {
    doc.append("<document type=\"" + std::string(type) + "\">");
    doc.appendElement("court_id", fields.courtId);
    doc.appendElement("court_number", fields.courtNumber);
    doc.appendElement("issued", fields.issued);
    appendReferences(doc);
    doc.append("</document>");
}

} // namespace

void generujXML(data::TDM& dm, ExportDocument& doc, ExportLog& log, RunFields& fields,
                const CalendarDay& runDay) {
    const std::string number = dm.Registerslo->asString();
    const std::string court = dm.RegisterPoverenievydal->asString();
    const std::uint16_t courtId = courtIdOf(court);
    if (courtId == 0) {
        log.appendLine("Nemozem exportovat, Problem vo vydavatelovi uznesenia: " + court +
                       ". Ex:" + number);
    }
    if (dm.Povinny.recordCount() == 0) {
        log.appendLine("Nemozem exportovat, Ziaden povinny k exportu: " + court + ". Ex:" + number);
        return;
    }

    doc.append("<cause>");
    doc.appendElement("code", "EX " + number);
    doc.append("<obligations>");
    const data::Currency amount = dm.RegisterPredmetkonania->asCurrency();
    std::string globalDescription;
    if (amount.tenThousandths == -10000) {
        const std::string description = dm.NepPlnPopis->asString();
        doc.append("<monetary_obligation>NO</monetary_obligation>");
        doc.append("<non_monetary_obligation>YES</non_monetary_obligation>");
        doc.appendElement("non_monetary_description", leftChars(description, 100));
        globalDescription = "nepeněžité plnění:" + leftChars(description, 82);
    } else {
        const std::string formatted =
            formatAmount(amount, data::RegionalSettings::current().decimalSeparator);
        doc.append("<monetary_obligation>YES</monetary_obligation>");
        doc.append("<non_monetary_obligation>NO</non_monetary_obligation>");
        if (amount.tenThousandths == 0) {
            doc.append("<one_time_price />");
        } else {
            doc.appendElement("one_time_price", formatted);
        }
        globalDescription = "peněžité plnění:" + formatted;
    }
    doc.appendElement("global_description", globalDescription);
    doc.append("</obligations>");

    doc.append("<subjects>");
    firstSubjectId() = subjectCounter();
    while (!dm.Povinny.eof()) {
        ++subjectCounter();
        doc.append("<subject id=\"" + std::to_string(subjectCounter()) + "\">");
        DebtorData debtor;
        debtor.name = dm.PovinnyNzovsubjektu->asString();
        if (!dm.AdresaPovRodnslo->isNull()) {
            debtor.birthNumber = dm.AdresaPovRodnslo->asString();
        }
        debtor.identificationNumber = dm.AdresaPovIO->asString();
        debtor.street = dm.AdresaPovUlica->asString();
        debtor.postcode = dm.AdresaPovPS->asString();
        debtor.town = dm.AdresaPovMesto->asString();
        appendIdentity(doc, debtor, fields, runDay);
        doc.append("</subject>");
        dm.Povinny.next();
    }
    doc.append("</subjects>");

    const std::string status = dm.RegisterEvidenciaatatistika->asString();
    const DocumentFields documentFields{std::to_string(courtId), dm.RegisterEr->asString(),
                                        dm.RegisterPovereniezoda->asString()};
    doc.append("<documents>");
    appendDocument(doc, documentFields, "1401");
    if (contains(status, "exekutorem") && contains(status, "dklad")) {
        appendDocument(doc, documentFields, "1404");
    }
    if (contains(status, "exekutorem") && contains(status, "astav")) {
        appendDocument(doc, documentFields, "1405");
    }
    doc.append("</documents>");

    const std::string completed = dm.RegisterDtumukonenia->asString();
    if (!completed.empty() && !dm.RegisterCEEUK->asBoolean()) {
        doc.append("<completions>");
        std::string reason;
        if (contains(status, "vymo")) {
            reason = "1303";
        } else if (contains(status, "vylou")) {
            reason = "1301";
        } else if (contains(status, "zast")) {
            reason = "1302";
        } else if (contains(status, "změn")) {
            reason = "1304";
        } else {
            reason = "1303";
            log.appendLine("V spise " + number + " nie je spôsob ukončenia...");
        }
        doc.append("<completion reason=\"" + reason + "\">");
        appendReferences(doc);
        doc.appendElement("closed", completed);
        doc.append("</completion>");
        doc.append("</completions>");
        dm.Register.edit();
        dm.RegisterCEEUK->setAsBoolean(true);
        dm.Register.post();
    }
    doc.append("</cause>");
}

} // namespace vindora::cee
