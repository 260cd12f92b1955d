#include "export/CauseWriter.h"

#include "courts/Courts.h"
#include "data/ExportLog.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "data/Utf8.h"
#include "export/Amount.h"

#include <optional>
#include <string>
#include <string_view>

namespace vindora::cee {

std::uint16_t CourtIdMemo::idOf(std::string_view courtText) {
    if (const auto it = m_known.find(courtText); it != m_known.end()) {
        return it->second;
    }
    if (m_known.size() > 10000) {
        m_known.clear();
    }
    return m_known.emplace(std::string(courtText), courts::dajidsudu(courtText)).first->second;
}

namespace {

// The fixed starts of element texts that every case writes.
const ElementTextStart kCodeStart("EX ");
const ElementTextStart kMonetaryStart("peněžité plnění:");
const ElementTextStart kNonMonetaryStart("nepeněžité plnění:");

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

// The field's text into out, which keeps its buffer.
void readText(const data::Field& field, std::string& out) {
    std::string_view stored;
    if (field.storedText(stored)) {
        setText(out, stored);
        return;
    }
    out = field.asString();
}

// As readText, but a null value (or no row) leaves no text at all.
void readOptionalText(const data::Field& field, std::optional<std::string>& out) {
    std::string_view stored;
    if (field.storedText(stored)) {
        if (!out) {
            out.emplace();
        }
        setText(*out, stored);
    } else if (field.isNull()) {
        out.reset();
    } else {
        out = field.asString();
    }
}

void appendReferences(ExportDocument& doc, const SubjectIds& ids) {
    doc.appendMarkup("<subjects>");
    for (std::int32_t id = ids.firstOfCause + 1; id <= ids.last; ++id) {
        doc.appendNumberLine("<ref_id>", id, "</ref_id>");
    }
    doc.appendMarkup("</subjects>");
}

// What every document block of a cause repeats; the court id is the same for each block, since
// it depends on the case's court text alone.
struct DocumentFields {
    std::uint16_t courtId;
    std::string_view courtNumber;
    std::string_view issued;
};

// The completion's opening line for the case's status; nullopt when the status names no way
// the case ended.
std::optional<Markup> completionStart(std::string_view status) {
    if (contains(status, "vymo")) {
        return Markup("<completion reason=\"1303\">");
    }
    if (contains(status, "vylou")) {
        return Markup("<completion reason=\"1301\">");
    }
    if (contains(status, "zast")) {
        return Markup("<completion reason=\"1302\">");
    }
    if (contains(status, "změn")) {
        return Markup("<completion reason=\"1304\">");
    }
    return std::nullopt;
}

void appendDocument(ExportDocument& doc, const DocumentFields& fields, const SubjectIds& ids,
                    Markup startLine) {
    doc.appendMarkup(startLine);
    doc.appendNumberLine("<court_id>", fields.courtId, "</court_id>");
    doc.appendElement("court_number", fields.courtNumber);
    doc.appendElement("issued", fields.issued);
    appendReferences(doc, ids);
    doc.appendMarkup("</document>");
}

} // namespace

void generujXML(data::TDM& dm, ExportDocument& doc, ExportLog& log, RunFields& fields,
                ExportState& state, const CalendarDay& runDay) {
    // The case's texts are views into its row, which stays current until the mark is posted at
    // the end; a spare holds a value that is not a stored text.
    std::string numberSpare;
    std::string courtSpare;
    const std::string_view number = dm.Registerslo->textView(numberSpare);
    const std::string_view court = dm.RegisterPoverenievydal->textView(courtSpare);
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

    doc.appendMarkup("<cause>");
    doc.appendElement("code", kCodeStart, number);
    doc.appendMarkup("<obligations>");
    const data::Currency amount = dm.RegisterPredmetkonania->asCurrency();
    if (amount.tenThousandths == -10000) {
        std::string descriptionSpare;
        const std::string_view description = dm.NepPlnPopis->textView(descriptionSpare);
        doc.appendMarkup("<monetary_obligation>NO</monetary_obligation>");
        doc.appendMarkup("<non_monetary_obligation>YES</non_monetary_obligation>");
        doc.appendElement("non_monetary_description", data::leftCharsView(description, 100));
        doc.appendElement("global_description", kNonMonetaryStart,
                          data::leftCharsView(description, 82));
    } else {
        const std::string formatted =
            formatAmount(amount, data::RegionalSettings::current().decimalSeparator);
        doc.appendMarkup("<monetary_obligation>YES</monetary_obligation>");
        doc.appendMarkup("<non_monetary_obligation>NO</non_monetary_obligation>");
        if (amount.tenThousandths == 0) {
            doc.appendMarkup("<one_time_price />");
        } else {
            doc.appendElement("one_time_price", formatted);
        }
        doc.appendElement("global_description", kMonetaryStart, formatted);
    }
    doc.appendMarkup("</obligations>");

    doc.appendMarkup("<subjects>");
    SubjectIds& ids = state.subjects;
    ids.firstOfCause = ids.last;
    DebtorData& debtor = fields.debtor;
    while (!dm.Povinny.eof()) {
        ++ids.last;
        doc.appendNumberLine("<subject id=\"", ids.last, "\">");
        readText(*dm.PovinnyNzovsubjektu, debtor.name);
        readOptionalText(*dm.AdresaPovRodnslo, debtor.birthNumber);
        readText(*dm.AdresaPovIO, debtor.identificationNumber);
        readText(*dm.AdresaPovUlica, debtor.street);
        readText(*dm.AdresaPovPS, debtor.postcode);
        readText(*dm.AdresaPovMesto, debtor.town);
        appendIdentity(doc, debtor, fields, runDay);
        doc.appendMarkup("</subject>");
        dm.Povinny.next();
    }
    doc.appendMarkup("</subjects>");

    std::string statusSpare;
    std::string courtNumberSpare;
    std::string issuedSpare;
    const std::string_view status = dm.RegisterEvidenciaatatistika->textView(statusSpare);
    const DocumentFields documentFields{courtId, dm.RegisterEr->textView(courtNumberSpare),
                                        dm.RegisterPovereniezoda->textView(issuedSpare)};
    doc.appendMarkup("<documents>");
    appendDocument(doc, documentFields, ids, "<document type=\"1401\">");
    if (contains(status, "exekutorem") && contains(status, "dklad")) {
        appendDocument(doc, documentFields, ids, "<document type=\"1404\">");
    }
    if (contains(status, "exekutorem") && contains(status, "astav")) {
        appendDocument(doc, documentFields, ids, "<document type=\"1405\">");
    }
    doc.appendMarkup("</documents>");

    const std::string completed = dm.RegisterDtumukonenia->asString();
    if (!completed.empty() && !dm.RegisterCEEUK->asBoolean()) {
        doc.appendMarkup("<completions>");
        const std::optional<Markup> start = completionStart(status);
        if (!start) {
            log.appendLine("V spise " + logValue(number) + " nie je spôsob ukončenia...");
        }
        doc.appendMarkup(start ? *start : Markup("<completion reason=\"1303\">"));
        appendReferences(doc, ids);
        doc.appendElement("closed", completed);
        doc.appendMarkup("</completion>");
        doc.appendMarkup("</completions>");
        // The posted mark ends the views into the case's row.
        dm.Register.edit();
        dm.RegisterCEEUK->setAsBoolean(true);
        dm.Register.post();
    }
    doc.appendMarkup("</cause>");
}

} // namespace vindora::cee
