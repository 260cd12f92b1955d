// The files a built report is written to: PDF (text and fonts), Excel workbook, RTF.
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportExport.h"
#include "reports/ReportFonts.h"
#include "tests/reports/Settings.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vindora::reports {
namespace {

using Row = MemoryReportSource::Row;
ReportValue t(const char* s) {
    return ReportValue::str(s);
}

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        ADD_FAILURE() << program.toStdString() << " did not finish";
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    // No-break spaces (thousands) read as blanks, for comparing with plain literals.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xA0), QChar(' '));
}

QString python() {
    return QStringLiteral(VINDORA_PYTHON3);
}
QString script(const char* name) {
    return QStringLiteral(VINDORA_REPORTS_TEST_DIR "/") + QLatin1String(name);
}

// One case with a cost line, an accessory and a debtor address, in every layout.
struct Sample {
    Sample() {
        reg = std::make_unique<MemoryReportSource>(
            kFrxDBRegister,
            std::vector<Row>{{{"Číslo", t("120/24")},
                              {"Zodpovedny", t("Ďurčová")},
                              {"Poverenie zo dňa", ReportValue::date(45000)},
                              {"Poverenie vydal", t("Okresní soud v Českých Budějovicích")},
                              {"PravMocUsneseni", ReportValue::date(45030)},
                              {"Dátum ukončenia", ReportValue::null()},
                              {"Evidencia a štatistika", t("přihláška ěščřžýáíé ďťň ľĺŕô")},
                              {"Headline", t("fiktivní firma, flotila")},
                              {"Predmet konania", ReportValue::currency(1234.5)}}});
        uroky = std::make_unique<MemoryReportSource>(
            kFrxDBUroky, std::vector<Row>{{{"Úroková miera", ReportValue::num(8.5)},
                                           {"Promile", ReportValue::boolean(true)},
                                           {"Text", t("úrok z prodlení")},
                                           {"Úročená suma", ReportValue::currency(10000)},
                                           {"Od", ReportValue::date(45000)},
                                           {"Do", ReportValue::date(0)}}});
        prisl = std::make_unique<MemoryReportSource>(
            kFrxDBPrisl, std::vector<Row>{{{"Názov Príslušenstva", t("Náklady oprávněného")},
                                           {"Hodnota", ReportValue::currency(3000)}}});
        pov = std::make_unique<MemoryReportSource>(
            kFrxDBPovinni, std::vector<Row>{{{"Názov subjektu", t("Jiří Dvořák")},
                                             {"Rodné číslo", t("800101/1234")},
                                             {"IČO", t("")},
                                             {"Ulica", t("Třída Čs. armády 15")},
                                             {"PSČ", t("37001")},
                                             {"Mesto", t("České Budějovice")}}});
        zle = std::make_unique<MemoryReportSource>(
            kFrxDBDataset1, std::vector<Row>{{{"Názov subjektu", t("Petr Novák zast. Ťažký")},
                                              {"Rodné číslo", t("8001011234")},
                                              {"Ex číslo", t("55/23")}}});
    }
    test::CzechSettings czech;
    PreparedReport build(const ReportLayout& l) {
        pov->first();
        PreparedReport r;
        ReportEngine e(l, {reg.get(), uroky.get(), prisl.get(), pov.get(), zle.get()}, r);
        e.setBuildDate("18.12.2026");
        e.buildAll();
        pov->first();
        return r;
    }
    std::unique_ptr<MemoryReportSource> reg, uroky, prisl, pov, zle;
};

TEST(OutputFiles, PdfHoldsTheTextsInTheMappedFontsEmbedded) {
    QTemporaryDir dir;
    Sample s;
    struct Case {
        const ReportLayout* layout;
        QStringList texts;
        QStringList fonts;
    } cases[] = {
        {&frxReportCEE(),
         {"Export údajov do centrálnej evidencie", "18.12.2026", "Ex číslo:", "120/24",
          "Jistina: 1 234,50 Kč", "8,5 ‰ úrok z prodlení z 10 000,00 Kč od", "do zaplacení",
          "Náklady oprávněného 3 000,00 Kč", "Jiří Dvořák r.č.: 800101/1234 IČO:",
          "Adresa: Třída Čs. armády 15, 37001 České Budějovice", "přihláška ěščřžýáíé ďťň ľĺŕô",
          // Read back as written: no "ﬁ" or "ﬂ" ligature in place of the letters.
          "fiktivní firma, flotila"},
         {"Tahoma", "TahomaBold", "DejaVuSans-Bold"}},
        {&frxReportShort(),
         {"Prehľad spisov k exportu", "Povinný", "Správca", "Ďurčová", "1 234,50 Kč",
          "fiktivní firma"},
         {"LiberationSans-Bold", "LiberationSans"}},
        {&frxZleSubjekty(),
         {"Prehľad spisov, kde je podozrenie na chybne zadaného povinného", "Rodné číslo",
          "Petr Novák zast. Ťažký", "8001011234", "55/23"},
         {"LiberationSans-Bold", "LiberationSans"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout->name);
        const QString pdf = dir.filePath(QString::fromStdString(c.layout->name) + ".pdf");
        exportPdf(s.build(*c.layout), pdf.toStdString());
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        for (const QString& want : c.texts)
            EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
        const QStringList lines = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
        QStringList names;
        for (const QString& line : lines) {
            const QStringList cols = line.simplified().split(' ');
            names << cols[0].section('+', -1);
            EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << line.toStdString();
        }
        for (const QString& want : c.fonts)
            EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                    [&](const QString& n) { return n.endsWith(want); }))
                << want.toStdString() << " not in " << names.join(' ').toStdString();
        // Never a look-alike that lacks ř, ě, ň, ť, ľ, and never a font left to chance.
        for (const QString& n : names)
            EXPECT_TRUE(n.contains("Tahoma") || n.startsWith("DejaVuSans") ||
                        n.startsWith("LiberationSans"))
                << n.toStdString();
    }
}

TEST(OutputFiles, EveryLayoutFontIsTheMappedOneAndHasEveryCzechAndSlovakLetter) {
    const QString letters = QString::fromUtf8("áäčďéěíĺľňóôŕřšťúůýžÁÄČĎÉĚÍĹĽŇÓÔŔŘŠŤÚŮÝŽ‰§€");
    for (const ReportLayout* l : {&frxReportCEE(), &frxReportShort(), &frxZleSubjekty()}) {
        std::vector<FontSpec> fonts;
        auto add = [&](const Band& b) {
            for (const TextObject& t : b.texts)
                fonts.push_back(t.font);
        };
        for (const auto& b : {l->title, l->pageHeader, l->columnHeader})
            if (b)
                add(*b);
        add(l->master);
        for (const Band& d : l->master.details)
            add(d);
        for (const FontSpec& f : fonts) {
            const QFont font = reportFont(f);
            SCOPED_TRACE(l->name + " " + layoutFontName(f.family) + (f.bold ? " bold" : ""));
            // The font itself, not a substitute that fontconfig picked.
            EXPECT_EQ(QFontInfo(font).family(), reportFontFamily(f.family));
            EXPECT_EQ(QFontInfo(font).bold(), f.bold);
            const QFontMetrics fm(font);
            for (const QChar c : letters)
                EXPECT_TRUE(fm.inFont(c)) << QString(c).toStdString();
        }
    }
}

TEST(OutputFiles, WorkbookHoldsTheTextsInColumnsAsOnThePage) {
    QTemporaryDir dir;
    Sample s;
    const PreparedReport rep = s.build(frxReportCEE());
    for (XlsxSheets mode : {XlsxSheets::PerPage, XlsxSheets::Single}) {
        const QString file = dir.filePath(mode == XlsxSheets::PerPage ? "p.xlsx" : "s.xlsx");
        exportXlsx(rep, file.toStdString(), mode);
        const QStringList cells = run(python(), {script("xlsx_dump.py"), file}).split('\n');
        QMap<QString, QStringList> at; // text -> sheet, row, column
        for (const QString& c : cells) {
            const QStringList f = c.split('\t');
            if (f.size() == 4)
                at[f[3].trimmed()] = f.mid(0, 3);
        }
        for (const char* want : {"Ex číslo:", "120/24", "Usnesení ze dne:", "Jistina: 1 234,50 Kč",
                                 "Jiří Dvořák r.č.: 800101/1234 IČO:"}) {
            EXPECT_TRUE(at.contains(QString::fromUtf8(want))) << want;
        }
        // Boxes with the same left edge share a column; a box further right is further right.
        EXPECT_EQ(at["Ex číslo:"][2], at["Usnesení ze dne:"][2]);
        EXPECT_EQ(at["120/24"][2], at["15.3.2023"][2]);
        EXPECT_LT(at["Ex číslo:"][2].toInt(), at["120/24"][2].toInt());
        EXPECT_LT(at["Ex číslo:"][1].toInt(), at["Usnesení ze dne:"][1].toInt());
        EXPECT_EQ(at["Ex číslo:"][0], mode == XlsxSheets::PerPage ? "Strana 1" : "Report");
    }
}

TEST(OutputFiles, RtfIsStrictlyWellFormedAndHoldsTheTexts) {
    QTemporaryDir dir;
    Sample s;
    for (const ReportLayout* l : {&frxReportCEE(), &frxReportShort(), &frxZleSubjekty()}) {
        SCOPED_TRACE(l->name);
        const QString file = dir.filePath("r.rtf");
        exportRtf(s.build(*l), file.toStdString());
        int code = 0;
        const QString text = run(python(), {script("rtf_check.py"), file}, &code);
        ASSERT_EQ(code, 0) << text.toStdString();
        EXPECT_TRUE(text.contains(l == &frxZleSubjekty() ? "Petr Novák zast. Ťažký" : "120/24"));
        if (l == &frxReportCEE()) {
            EXPECT_TRUE(text.contains("8,5 ‰ úrok z prodlení z 10 000,00 Kč od"));
        }
    }
}

} // namespace
} // namespace vindora::reports
