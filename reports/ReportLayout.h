#pragma once

#include "reports/Expression.h"
#include "reports/PreparedReport.h"

#include <optional>
#include <string>
#include <vector>

namespace vindora::reports {

// A text box of a band. It does not grow: its text is wrapped inside it and cut at its bottom.
struct TextObject {
    enum class Content { Fixed, DataBound, Expression };
    double left = 0, top = 0, width = 0, height = 0; // mm from the band's top-left corner
    FontFace font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    std::uint8_t frame = FrameNone;
    Content content = Content::Fixed;
    std::string text;    // fixed text, or the expression text
    std::string dataSet; // data-bound: report dataset and column
    std::string column;
    ExpressionText expression; // compiled from text
};

struct LineObject {
    double left = 0, top = 0, width = 0, height = 0;
};

struct Band {
    double height = 0;
    std::string dataSet; // master and detail bands: the report dataset they walk
    std::vector<TextObject> texts;
    std::vector<LineObject> lines;
};

// A master band with its detail bands, printed after each master row in order.
struct MasterBand : Band {
    std::vector<Band> details;
    // The master row and its details stay together on one page where they fit.
    bool keepTogether = false;
    // A master row whose detail lists are all empty is left out.
    bool skipWithoutDetails = false;
};

struct ReportLayout {
    std::string name;    // the definition's name ("frxReportCEE")
    std::string caption; // what the user calls it: the title its first page shows
    double pageWidth = 210, pageHeight = 297;
    Margins margins;
    std::optional<Band> title;
    std::optional<Band> pageHeader;
    std::optional<Band> columnHeader; // once, before the first master row
    MasterBand master;
};

// Helpers for writing layouts.
TextObject fixedText(double l, double t, double w, double h, FontFace f, std::string text);
TextObject dataText(double l, double t, double w, double h, FontFace f, std::string dataSet,
                    std::string column);
TextObject exprText(double l, double t, double w, double h, FontFace f, std::string text);

} // namespace vindora::reports
