#include "export/CauseWriter.h"

#include "courts/Courts.h"
#include "data/ExportLog.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "data/Utf8.h"
#include "export/Amount.h"

#include <charconv>
#include <string>
#include <string_view>

namespace vindora::cee {

std::uint16_t CourtIdMemo::idOf(const std::string& courtText) {
    if (const auto it = m_known.find(courtText); it != m_known.end()) {
        return it->second;
    }
    if (m_known.size() > 10000) {
        m_known.clear();
    }
    return m_known.emplace(courtText, courts::dajidsudu(courtText)).first->second;
}

namespace {

bool contains(const std::string& text, std::string_view fragment) {
    return text.find(fragment) != std::string::npos;
}

// The field's text into out, which keeps its buffer: a text column's value is copied as it is
// stored, anything else as asString() renders it.
void readText(const data::Field& field, std::string& out) {
    const data::FieldType type = field.dataType();
    std::string_view stored;
    if ((type == data::FieldType::Text || type == data::FieldType::Memo) &&
        !field.dataset().eof() && field.dataset().currentText(field, stored)) {
        out.assign(stored);
        return;
    }
    out = field.asString();
}

// <subject id="n">, made without a temporary string.
void appendSubjectStart(ExportDocument& doc, std::int32_t id) {
    constexpr std::string_view kStart = "<subject id=\"";
    char line[kStart.size() + 16];
    kStart.copy(line, kStart.size());
    char* end = std::to_chars(line + kStart.size(), line + sizeof line - 2, id).ptr;
    *end++ = '"';
    *end++ = '>';
    doc.append(std::string_view(line, static_cast<std::size_t>(end - line)));
}

void appendReferences(ExportDocument& doc, const SubjectIds& ids) {
    doc.append("<subjects>");
    for (std::int32_t id = ids.firstOfCause + 1; id <= ids.last; ++id) {
        doc.appendElement("ref_id", std::to_string(id));
    }
    doc.append("</subjects>");
}

// What every document block of a cause repeats; the court id is the same for each block, since
// it depends on the case's court text alone.
struct DocumentFields {
    std::string courtId;
    std::string courtNumber;
    std::string issued;
};

void appendDocument(ExportDocument& doc, const DocumentFields& fields, const SubjectIds& ids,
                    std::string_view startLine) {
    doc.append(startLine);
    doc.appendElement("court_id", fields.courtId);
    doc.appendElement("court_number", fields.courtNumber);
    doc.appendElement("issued", fields.issued);
    appendReferences(doc, ids);
    doc.append("</document>");
}

} // namespace

void generujXML(data::TDM& dm, ExportDocument& doc, ExportLog& log, RunFields& fields,
                ExportState& state, const CalendarDay& runDay) {
    const std::string number = dm.Registerslo->asString();
    const std::string court = dm.RegisterPoverenievydal->asString();
    const std::uint16_t courtId = state.courtIds.idOf(court);
    if (courtId == 0) {
        log.appendLine("Nemozem exportovat, Problem vo vydavatelovi uznesenia: " + logValue(court) +
                       ". Ex:" + logValue(number));
    }
    if (dm.Povinny.recordCount() == 0) {
        log.appendLine("Nemozem exportovat, Ziaden povinny k exportu: " + logValue(court) +
                       ". Ex:" + logValue(number));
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
        doc.appendElement("non_monetary_description", data::leftChars(description, 100));
        globalDescription = "nepeněžité plnění:" + data::leftChars(description, 82);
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
    SubjectIds& ids = state.subjects;
    ids.firstOfCause = ids.last;
    DebtorData debtor; // its buffers serve every debtor of the cause
    while (!dm.Povinny.eof()) {
        ++ids.last;
        appendSubjectStart(doc, ids.last);
        readText(*dm.PovinnyNzovsubjektu, debtor.name);
        if (dm.AdresaPovRodnslo->isNull()) {
            debtor.birthNumber.reset();
        } else {
            readText(*dm.AdresaPovRodnslo, debtor.birthNumber.emplace());
        }
        readText(*dm.AdresaPovIO, debtor.identificationNumber);
        readText(*dm.AdresaPovUlica, debtor.street);
        readText(*dm.AdresaPovPS, debtor.postcode);
        readText(*dm.AdresaPovMesto, debtor.town);
        appendIdentity(doc, debtor, fields, runDay);
        doc.append("</subject>");
        dm.Povinny.next();
    }
    doc.append("</subjects>");

    const std::string status = dm.RegisterEvidenciaatatistika->asString();
    const DocumentFields documentFields{std::to_string(courtId), dm.RegisterEr->asString(),
                                        dm.RegisterPovereniezoda->asString()};
    doc.append("<documents>");
    appendDocument(doc, documentFields, ids, "<document type=\"1401\">");
    if (contains(status, "exekutorem") && contains(status, "dklad")) {
        appendDocument(doc, documentFields, ids, "<document type=\"1404\">");
    }
    if (contains(status, "exekutorem") && contains(status, "astav")) {
        appendDocument(doc, documentFields, ids, "<document type=\"1405\">");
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
            log.appendLine("V spise " + logValue(number) + " nie je spôsob ukončenia...");
        }
        doc.append("<completion reason=\"" + reason + "\">");
        appendReferences(doc, ids);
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
