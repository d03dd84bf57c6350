#include <algorithm>
#include <cstdio>
#include "model_json.h"

#include <cstdint>
#include <string_view>

#include "cell_text.h"
#include "chart_json.h"
#include "formula/cell_formula.h"
#include "model/worksheet_selection.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

// Writes one JSON object field by field, separators included.
class JsonObject {
 public:
  explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonObject() { out_ += '}'; }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  JsonObject& number(std::string_view name, std::int64_t value) {
    key(name);
    out_ += std::to_string(value);
    return *this;
  }
  JsonObject& real(std::string_view name, double value) {
    key(name);
    appendJsonNumber(out_, value);
    return *this;
  }
  // Model text (ANSI code page), written as UTF-8.
  JsonObject& text(std::string_view name, const std::string& ansi) {
    key(name);
    appendJsonString(out_, text::ansiToUtf8(ansi));
    return *this;
  }
  // The caller writes the value.
  std::string& raw(std::string_view name) {
    key(name);
    return out_;
  }

 private:
  void key(std::string_view name) {
    if (!first_) out_ += ", ";
    first_ = false;
    appendJsonString(out_, name);
    out_ += ": ";
  }

  std::string& out_;
  bool first_ = true;
};

// `, "key": [element, ...]` with one line per element.
template <class Collection, class Write>
void appendList(std::string& out, std::string_view key, const Collection& items, std::size_t count, Write write) {
  out += ",\n   ";
  appendJsonString(out, key);
  out += ": [";
  for (std::size_t i = 0; i < count; ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    write(out, items, i);
  }
  out += count == 0 ? "]" : "\n   ]";
}

template <class Collection, class Write>
void appendCollection(std::string& out, std::string_view key, const Collection& items, Write write) {
  appendList(out, key, items, items.size(),
             [&](std::string& o, const Collection& c, std::size_t i) { write(JsonObject(o), c.at(i)); });
}

void writeFont(JsonObject&& o, const model::CXFont& f) {
  o.text("Name", f.Name).real("Size", f.writtenPoints()).number("Style", f.Style).number("ColorIndex", f.ColorIndex);
  o.number("Underline", f.Underline).number("SubSuperScript", f.SubSuperScript).number("CharSet", f.CharSet);
  if (f.ExactColor.present()) o.text("ExactColor", model::colorText(f.ExactColor));
}

void writeCellFormat(JsonObject&& o, const model::CXFormat& x) {
  o.number("FontIndex", x.FontIndex).number("NumberFormatIndex", x.NumberFormatIndex).number("Type", x.Type);
  o.number("HorizAlignment", x.HorizAlignment).number("VertAlignment", x.VertAlignment);
  o.number("TextRotationAngle", x.TextRotationAngle).number("TextIndent", x.TextIndent);
  o.number("TextControl", x.TextControl).number("CellProtection", x.CellProtection);
  std::string& borders = o.raw("Borders");
  borders += '[';
  for (std::size_t i = 0; i < model::CBorders::kLines; ++i) {
    if (i > 0) borders += ", ";
    JsonObject(borders).number("LineStyle", x.Borders[i].LineStyle).number("ColorIndex", x.Borders[i].ColorIndex);
  }
  borders += ']';
  JsonObject(o.raw("Interior"))
      .number("Pattern", x.Interior.Pattern)
      .number("ColorIndex", x.Interior.ColorIndex)
      .number("PatternColorIndex", x.Interior.PatternColorIndex);
  o.number("ParentStyleIndex", x.ParentStyleIndex).number("AttributeFlags", x.AttributeFlags);
  // The colours beside the palette, where any: the six border lines, the pattern and background colours.
  if (std::any_of(x.ExactColors.begin(), x.ExactColors.end(), [](const auto& c) { return c.present(); })) {
    std::string& exact = o.raw("ExactColors");
    exact += '[';
    for (std::size_t i = 0; i < x.ExactColors.size(); ++i) {
      if (i > 0) exact += ", ";
      appendJsonString(exact, model::colorText(x.ExactColors[i]));
    }
    exact += ']';
  }
}

void writeStyle(JsonObject&& o, const model::CStyle& s) {
  o.text("Name", s.Name).number("CellFormatIndex", s.CellFormatIndex).number("OutlineLevels", s.OutlineLevels);
}

void writeRowFormat(JsonObject&& o, const model::CRowFormat& r) {
  o.number("Row", r.Row).number("FirstCol", r.FirstCol).number("LastCol", r.LastCol).real("Height", r.Height);
  o.number("CellFormatIndex", r.CellFormatIndex).number("Hidden", r.Hidden);
  o.number("OutlineLevels", r.OutlineLevels).number("CollapsedOutline", r.CollapsedOutline);
}

void writeColumnFormat(JsonObject&& o, const model::CColumnFormat& c) {
  o.number("FirstCol", c.FirstCol).number("LastCol", c.LastCol).real("Width", c.Width);
  o.number("CellFormatIndex", c.CellFormatIndex).number("Hidden", c.Hidden);
  o.number("OutlineLevels", c.OutlineLevels).number("CollapsedOutline", c.CollapsedOutline);
}

void writeMergedCell(JsonObject&& o, const model::CMergedCell& m) {
  o.number("FirstRow", m.FirstRow).number("FirstCol", m.FirstCol).number("LastRow", m.LastRow);
  o.number("LastCol", m.LastCol);
}

void writeHyperlink(JsonObject&& o, const model::CHyperlink& h) {
  o.number("Type", h.Type).number("FirstRow", h.FirstRow).number("FirstCol", h.FirstCol);
  o.number("LastRow", h.LastRow).number("LastCol", h.LastCol).text("Address", h.Address);
  o.text("SubAddress", h.SubAddress).text("TargetFrame", h.TargetFrame).text("TextToDisplay", h.TextToDisplay);
  o.text("ScreenTip", h.ScreenTip);
}

void writeComment(JsonObject&& o, const model::CComment& c) {
  o.number("Row", c.Row).number("Col", c.Col).text("Text", c.Text);
}

void writeHPageBreak(JsonObject&& o, const model::CHPageBreak& b) {
  o.number("Row", b.Row).number("FirstCol", b.FirstCol).number("LastCol", b.LastCol);
}

void writeVPageBreak(JsonObject&& o, const model::CVPageBreak& b) {
  o.number("Col", b.Col).number("FirstRow", b.FirstRow).number("LastRow", b.LastRow);
}

void writePageSetup(JsonObject&& o, const model::CPageSetup& p) {
  o.number("PageSize", p.PageSize).number("PrintOrientation", p.PrintOrientation);
  o.number("PrintResolution", p.PrintResolution).number("PrintVResolution", p.PrintVResolution);
  o.number("FirstPageNumber", p.FirstPageNumber).number("ScalingFactor", p.ScalingFactor);
  o.number("FitToPagesWide", p.FitToPagesWide).number("FitToPagesTall", p.FitToPagesTall);
  o.real("LeftMargin", p.LeftMargin).real("TopMargin", p.TopMargin).real("RightMargin", p.RightMargin);
  o.real("BottomMargin", p.BottomMargin).real("HeaderMargin", p.HeaderMargin).real("FooterMargin", p.FooterMargin);
  o.text("LeftHeader", p.LeftHeader).text("CenterHeader", p.CenterHeader).text("RightHeader", p.RightHeader);
  o.text("LeftFooter", p.LeftFooter).text("CenterFooter", p.CenterFooter).text("RightFooter", p.RightFooter);
  o.number("PrintZoom", p.PrintZoom).number("PrintComments", p.PrintComments).number("PrintErrors", p.PrintErrors);
  o.number("PrintOrder", p.PrintOrder).number("PrintCopies", p.PrintCopies);
  o.number("PrintGridlines", p.PrintGridlines).number("PrintHeadings", p.PrintHeadings);
  o.number("BlackAndWhite", p.BlackAndWhite).number("DraftQuality", p.DraftQuality);
  o.number("CenterHorizontally", p.CenterHorizontally).number("CenterVertically", p.CenterVertically);
  o.number("AutoPageNumber", p.AutoPageNumber).number("PrintNotes", p.PrintNotes);
}

void writePane(JsonObject&& o, const model::CPane& p) {
  o.number("Type", p.Type).number("ActivePaneID", p.ActivePaneID).number("FrozenRows", p.FrozenRows);
  o.number("FrozenColumns", p.FrozenColumns).number("SplitHorizontalY", p.SplitHorizontalY);
  o.number("SplitVerticalX", p.SplitVerticalX).number("ScrollRow", p.ScrollRow).number("ScrollColumn", p.ScrollColumn);
}

void writeWindow(JsonObject&& o, const model::CWorksheetWindow& w) {
  o.number("DisplayFormulas", w.DisplayFormulas).number("DisplayGridlines", w.DisplayGridlines);
  o.number("DisplayHeadings", w.DisplayHeadings).number("DisplayAutoPageBreak", w.DisplayAutoPageBreak);
  o.number("DisplayZeros", w.DisplayZeros).number("UseAutomaticGridlineColor", w.UseAutomaticGridlineColor);
  o.number("DisplayOutline", w.DisplayOutline).number("View", w.View).number("ScrollRow", w.ScrollRow);
  o.number("ScrollColumn", w.ScrollColumn).number("GridlineColorIndex", w.GridlineColorIndex);
  o.number("NormalViewZoom", w.NormalViewZoom).number("PageBreakPreviewZoom", w.PageBreakPreviewZoom);
  writePane(JsonObject(o.raw("Pane")), w.Pane);
  o.number("TabSelected", w.TabSelected);
  // Each pane's selection: its active cell and its ranges as A1 text.
  std::string& selections = o.raw("Selections");
  selections += '[';
  for (std::size_t i = 0; i < w.Selections.size(); ++i) {
    const model::CSelection& s = w.Selections[i];
    if (i) selections += ", ";
    JsonObject(selections)
        .number("Pane", s.Pane)
        .number("ActiveRow", s.ActiveRow)
        .number("ActiveColumn", s.ActiveColumn)
        .text("Ranges", model::selectionText(s.Ranges));
  }
  selections += ']';
}

void writeOutline(JsonObject&& o, const model::COutlineSettings& s) {
  o.number("AutomaticStyles", s.AutomaticStyles).number("SummaryRow", s.SummaryRow);
  o.number("SummaryColumn", s.SummaryColumn).number("RowOutlinesWidth", s.RowOutlinesWidth);
  o.number("ColumnOutlinesHeight", s.ColumnOutlinesHeight).number("VisibleRowLevels", s.VisibleRowLevels);
  o.number("VisibleColumnLevels", s.VisibleColumnLevels);
}

void writeSheetProperties(JsonObject&& o, const model::CWorksheet& s) {
  o.number("UsedFirstRow", s.UsedFirstRow).number("UsedLastRow", s.UsedLastRow);
  o.number("UsedFirstCol", s.UsedFirstCol).number("UsedLastCol", s.UsedLastCol);
  o.number("StandardColWidth", s.StandardColWidth).real("StandardRowHeight", s.StandardRowHeight);
  o.number("Zoom", s.Zoom).number("TransitionExpEval", s.TransitionExpEval);
  o.number("TransitionFormEntry", s.TransitionFormEntry);
  o.number("Visible", s.Visible).number("TabColorIndex", s.Tab.ColorIndex).number("TabExactColor", s.Tab.ExactColor);
}

// `, "key": {...}` for one object.
template <class T, class Write>
void appendObject(std::string& out, std::string_view key, const T& value, Write write) {
  out += ",\n   ";
  appendJsonString(out, key);
  out += ": ";
  write(JsonObject(out), value);
}

void writeSheetProtection(JsonObject&& o, const model::CSheetProtection& p) {
  o.number("ProtectContents", p.ProtectContents).number("ProtectDrawingObjects", p.ProtectDrawingObjects);
  o.number("ProtectScenarios", p.ProtectScenarios).number("PasswordHash", p.PasswordHash);
  o.number("AllowFlags", p.AllowFlags);
}

// {"kind": ..., "comparison": ..., "value": ...} of a filter criterion.
void appendCriterion(std::string& out, const model::CFilterCriterion& c) {
  using Kind = model::CFilterCriterion::Kind;
  static const char* const kKinds[] = {"none", "number", "text", "boolean", "error", "blanks", "non-blanks"};
  JsonObject o(out);
  std::string& kind = o.raw("kind");
  appendJsonString(kind, kKinds[static_cast<int>(c.kind)]);
  o.number("comparison", c.comparison);
  if (c.kind == Kind::Text) o.text("value", c.text);
  if (c.kind == Kind::Number || c.kind == Kind::Boolean || c.kind == Kind::Error) o.real("value", c.number);
}

void writeAutoFilter(JsonObject&& o, const model::CAutoFilter& f) {
  o.number("present", f.present ? 1 : 0).number("buttons", f.buttons).number("filtering", f.filtering ? 1 : 0);
  std::string& columns = o.raw("columns");
  columns += '[';
  for (std::size_t i = 0; i < f.columns.size(); ++i) {
    const model::CFilterColumn& c = f.columns[i];
    if (i) columns += ", ";
    JsonObject column(columns);
    column.number("column", c.column).number("or", c.joinWithOr ? 1 : 0).number("top_n", c.topN ? 1 : 0);
    column.number("top", c.top ? 1 : 0).number("percent", c.percent ? 1 : 0).number("count", c.count);
    appendCriterion(column.raw("first"), c.first);
    appendCriterion(column.raw("second"), c.second);
  }
  columns += ']';
}

// A range list as A1 text, ranges apart by spaces.
std::string rangesText(const std::vector<model::CValidationRange>& ranges) {
  std::string text;
  for (const model::CValidationRange& range : ranges) {
    if (!text.empty()) text += ' ';
    model::CSelectionRange cells{range.firstRow, range.lastRow, range.firstCol, range.lastCol};
    text += model::selectionText({cells});
  }
  return text;
}

// The rules with their formulas' texts and ranges as A1 text.
void appendDataValidations(std::string& out, const CWorkbook& book, const model::CDataValidations& group) {
  out += ",\n   \"data_validations\": ";
  JsonObject o(out);
  o.number("present", group.present ? 1 : 0).number("flags", group.flags);
  std::string& rules = o.raw("rules");
  rules += '[';
  for (std::size_t i = 0; i < group.rules.size(); ++i) {
    const model::CDataValidation& r = group.rules[i];
    if (i) rules += ", ";
    JsonObject rule(rules);
    rule.number("type", r.type()).number("operator", r.comparison()).number("error_style", r.errorStyle());
    rule.number("flags", r.flags).text("prompt_title", r.promptTitle).text("prompt", r.prompt);
    rule.text("error_title", r.errorTitle).text("error", r.error);
    rule.text("formula1", formula::validationFormula(book, r, false));
    rule.text("formula2", formula::validationFormula(book, r, true));
    rule.text("ranges", rangesText(r.ranges));
  }
  rules += ']';
}

// Each format's ranges and rules: kind, comparison, formulas' texts (seen from the first
// cell of the first range, as for validations) and the format's parts as set (-1: not
// set).
// A colour scale's, data bar's or icon set's thresholds ("min", "num 5", "percent 50",
// "formula =$A$1", with " gt" where an icon starts above the value) and its colours or icons.
void appendByValue(JsonObject& rule, const CWorkbook& book, const model::CValidationRange& first,
                   const model::CConditionalRule& r) {
  static const char* const kKinds[] = {"", "num", "min", "max", "percent", "percentile", "", "formula"};
  auto value = [&](const model::CConditionValue& v) {
    std::string text = v.kind < std::size(kKinds) ? kKinds[v.kind] : "?";
    if (!v.formula.empty()) {
      model::CConditionalRule holder;
      holder.formula1 = v.formula;
      text += " " + formula::conditionFormulaAt(book, holder, false, first.firstRow, first.firstCol);
    } else if (v.kind != model::CConditionValue::kMin && v.kind != model::CConditionValue::kMax) {
      char number[32];
      std::snprintf(number, sizeof number, " %.17g", v.number);
      text += number;
    }
    if (!v.greaterOrEqual) text += " gt";
    return text;
  };
  auto join = [](const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
  };
  std::vector<std::string> values, colors;
  if (r.type == model::CConditionalRule::kColorScale) {
    for (const model::CConditionValue& v : r.colorScale.values) values.push_back(value(v));
    for (const model::CExtendedColor& c : r.colorScale.colors) colors.push_back(model::colorText(c));
    rule.text("values", join(values)).text("colors", join(colors));
  } else if (r.type == model::CConditionalRule::kDataBar) {
    const model::CDataBar& bar = r.dataBar;
    rule.text("values", join({value(bar.low), value(bar.high)})).text("colors", model::colorText(bar.color));
    rule.number("min_length", bar.minLength).number("max_length", bar.maxLength).number("show_value", bar.showValue);
  } else {
    const model::CIconSet& set = r.iconSet;
    for (const model::CConditionValue& v : set.values) values.push_back(value(v));
    rule.text("values", join(values)).number("icon_set", set.set).number("reverse", set.reverse);
    rule.number("show_value", set.showValue);
  }
}

void appendConditionalFormats(std::string& out, const CWorkbook& book, const std::vector<model::CConditionalFormat>& formats) {
  out += ",\n   \"conditional_formats\": [";
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const model::CConditionalFormat& f = formats[i];
    if (i) out += ", ";
    JsonObject o(out);
    o.number("flags", f.flags).text("ranges", rangesText(f.ranges));
    std::string& rules = o.raw("rules");
    rules += '[';
    for (std::size_t k = 0; k < f.rules.size(); ++k) {
      const model::CConditionalRule& r = f.rules[k];
      const model::CConditionalStyle& s = r.style;
      if (k) rules += ", ";
      JsonObject rule(rules);
      rule.number("type", r.type).number("operator", r.comparison);
      const model::CValidationRange& first = f.ranges.empty() ? f.bound : f.ranges.front();
      rule.text("formula1", formula::conditionFormulaAt(book, r, false, first.firstRow, first.firstCol));
      rule.text("formula2", formula::conditionFormulaAt(book, r, true, first.firstRow, first.firstCol));
      if (r.byValue()) appendByValue(rule, book, first, r);
      if (r.kind != 0) {
        rule.number("kind", r.kind).number("rank", r.rank).number("percent", r.percent).number("bottom", r.bottom);
        rule.number("below_average", r.belowAverage).number("equal_average", r.equalAverage).number("std_dev", r.stdDev);
        rule.text("text", r.text).number("time_period", r.timePeriod);
      }
      if (s.hasFont) {
        rule.number("font_color", s.fontColor == model::CConditionalStyle::kNoColor ? -1 : static_cast<std::int64_t>(s.fontColor));
        rule.number("bold", s.bold).number("italic", s.italic).number("strike", s.strike).number("underline", s.underline);
      }
      if (s.hasBorders) {
        std::string borders;
        for (const model::CConditionalBorder& b : s.borders) {
          if (!borders.empty()) borders += ' ';
          borders += b.set ? std::to_string(b.style) + "/" + std::to_string(b.color) : "-";
        }
        rule.text("borders", borders);
      }
      if (s.hasFill) {
        rule.number("pattern", s.patternSet ? s.pattern : -1).number("fore", s.foreSet ? s.fore : -1);
        rule.number("back", s.backSet ? s.back : -1);
      }
    }
    rules += ']';
  }
  out += ']';
}

void writeWorkbookProtection(JsonObject&& o, const model::CWorkbookProtection& p) {
  o.number("ProtectStructure", p.ProtectStructure).number("ProtectWindows", p.ProtectWindows);
  o.number("PasswordHash", p.PasswordHash);
}

void writeWorkbookWindow(JsonObject&& o, const model::CWorkbookWindow& w) {
  o.number("Visible", w.Visible).number("WindowState", w.WindowState);
  o.number("SelectedWorksheet", w.SelectedWorksheet).number("FirstSheet", w.FirstSheet);
  o.number("DisplayWorkbookTabs", w.DisplayWorkbookTabs).real("TabRatio", w.TabRatio);
}

// [row, col, kind, value] with the kinds and values of the sheets' cells.
void appendCachedCell(std::string& out, const model::CachedCell& cell) {
  using Kind = model::CachedCell::Kind;
  out += '[' + std::to_string(cell.row) + ", " + std::to_string(cell.col) + ", ";
  switch (cell.kind) {
    case Kind::Empty: out += "\"blank\", null"; break;
    case Kind::Number:
      out += "\"float\", ";
      appendJsonNumber(out, cell.number);
      break;
    case Kind::Text:
      out += "\"string\", ";
      appendJsonString(out, text::ansiToUtf8(cell.text));
      break;
    case Kind::Boolean: out += cell.number != 0 ? "\"boolean\", true" : "\"boolean\", false"; break;
    case Kind::Error:
      out += "\"error\", ";
      appendJsonNumber(out, cell.number);
      break;
  }
  out += ']';
}

// {"file": ..., "sheets": [...], "names": [...], "cache": [{"sheet": index in sheets,
// "cells": [...]}, ...]}
void appendExternalBook(std::string& out, const model::ExternalBook& book) {
  auto texts = [&](const std::vector<std::string>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += ", ";
      appendJsonString(out, text::ansiToUtf8(list[i]));
    }
    out += ']';
  };
  out += "{\"file\": ";
  appendJsonString(out, text::ansiToUtf8(book.fileName));
  out += ", \"sheets\": ";
  texts(book.sheets);
  out += ", \"names\": ";
  texts(book.names);
  out += ", \"cache\": [";
  for (std::size_t s = 0; s < book.cache.size(); ++s) {
    const model::CachedSheet& sheet = book.cache[s];
    out += s ? ", {\"sheet\": " : "{\"sheet\": ";
    out += std::to_string(sheet.sheet) + ", \"cells\": [";
    for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
      if (i) out += ", ";
      appendCachedCell(out, sheet.cells[i]);
    }
    out += "]}";
  }
  out += "]}";
}

}  // namespace

void appendWorkbookFormatting(std::string& out, const CWorkbook& workbook) {
  appendCollection(out, "fonts", workbook.XFonts, writeFont);
  appendCollection(out, "cell_formats", workbook.CellFormats, writeCellFormat);
  const model::CNumberFormats& formats = workbook.NumberFormats;
  appendList(out, "number_formats", formats, formats.size(),
             [](std::string& o, const auto& f, std::size_t i) { appendJsonString(o, text::ansiToUtf8(f.at(i))); });
  appendCollection(out, "styles", workbook.Styles, writeStyle);
  const model::ColorPalette& palette = model::ColorPalette::instance();
  appendList(out, "palette", palette, model::ColorPalette::kEntries,
             [](std::string& o, const auto& p, std::size_t i) { o += std::to_string(p.entry(static_cast<int>(i))); });
  // The file's defined names (not model properties): name, sheet (0 for the workbook,
  // else its position + 1) and formula.
  const std::vector<model::DefinedName>& names = workbook.formulaLinks->names;
  appendList(out, "defined_names", names, names.size(), [&](std::string& o, const auto& n, std::size_t i) {
    o += "{\"name\": ";
    appendJsonString(o, text::ansiToUtf8(n[i].name));
    o += ", \"sheet\": " + std::to_string(n[i].sheet) + ", \"formula\": ";
    appendJsonString(o, text::ansiToUtf8(formula::nameFormula(workbook, i)));
    o += "}";
  });
  appendObject(out, "workbook_window", workbook.WorkbookWindow, writeWorkbookWindow);
  appendObject(out, "protection", workbook.Protection, writeWorkbookProtection);
  // The other files formulas refer into, with the values cached of their cells.
  std::vector<const model::ExternalBook*> books;
  for (const model::ExternalBook& book : workbook.formulaLinks->books) {
    if (book.kind == model::ExternalBook::Kind::External) books.push_back(&book);
  }
  appendList(out, "external_books", books, books.size(),
             [](std::string& o, const auto& b, std::size_t i) { appendExternalBook(o, *b[i]); });
  // The shared strings with formatting runs: {"string": position, "runs": [[start, font], ...]}.
  const SharedStringTable& strings = workbook.strings();
  std::vector<std::uint32_t> rich;
  for (std::uint32_t i = 0; strings.hasRichText() && i < strings.size(); ++i) {
    if (strings.runsAt(i) != nullptr) rich.push_back(i);
  }
  appendList(out, "rich_text", rich, rich.size(), [&](std::string& o, const auto& r, std::size_t i) {
    o += "{\"string\": " + std::to_string(r[i]) + ", \"runs\": [";
    const std::vector<TextRun>& runs = *strings.runsAt(r[i]);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      o += (k ? ", [" : "[") + std::to_string(runs[k].start) + ", " + std::to_string(runs[k].font) + "]";
    }
    o += "]}";
  });
}

void appendSheetObjects(std::string& out, const CWorkbook& workbook, const model::CWorksheet& sheet) {
  appendObject(out, "properties", sheet, writeSheetProperties);
  appendCollection(out, "row_formats", sheet.RowFormats, writeRowFormat);
  appendCollection(out, "column_formats", sheet.ColumnFormats, writeColumnFormat);
  appendCollection(out, "merged_cells", sheet.MergedCells, writeMergedCell);
  appendCollection(out, "hyperlinks", sheet.Hyperlinks, writeHyperlink);
  appendCollection(out, "comments", sheet.Comments, writeComment);
  appendCollection(out, "h_page_breaks", sheet.HPageBreaks, writeHPageBreak);
  appendCollection(out, "v_page_breaks", sheet.VPageBreaks, writeVPageBreak);
  appendObject(out, "page_setup", sheet.PageSetup, writePageSetup);
  appendObject(out, "worksheet_window", sheet.WorksheetWindow, writeWindow);
  appendObject(out, "outline_settings", sheet.OutlineSettings, writeOutline);
  appendObject(out, "protection", sheet.Protection, writeSheetProtection);
  appendObject(out, "auto_filter", sheet.AutoFilter, writeAutoFilter);
  appendDataValidations(out, workbook, sheet.DataValidations);
  appendConditionalFormats(out, workbook, sheet.ConditionalFormats);
  appendDrawing(out, workbook, sheet);
  appendCharts(out, workbook, sheet);
}

}  // namespace qvorn::cli
