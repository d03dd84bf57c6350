#include "xlsx/formula_cells.h"

#include <bit>
#include <cmath>

#include "model/cell_value.h"
#include "model/formula_placement.h"
#include "platform/xmldom/xml_escape.h"
#include "platform/xmldom/xml_number.h"
#include "xlsx/cell_reference.h"
#include "xlsx/ooxml_text.h"

namespace qvorn::xlsx {

namespace {

using model::CellValueKind;
using Kind = model::FormulaPlacement::Kind;

std::uint32_t keyOf(std::uint32_t row, std::uint32_t col) { return (row << 8) | col; }

void appendModelText(std::string& out, std::string_view ansi) {
  std::string storage;
  xmldom::appendEscaped(out, ooxmlText(ansi, storage), xmldom::XmlContext::Text);
}

std::string rangeOf(const model::FormulaRange& r) { return rangeReference(r.firstRow, r.firstCol, r.lastRow, r.lastCol); }

// <f t="dataTable" ...>: the result range and the input cells (the row input first).
std::string dataTableElement(const model::DataTable& t) {
  constexpr std::uint16_t kRowInput = 0x04;
  constexpr std::uint16_t kTwoInputs = 0x08;
  constexpr std::uint16_t kFirstDeleted = 0x10;
  constexpr std::uint16_t kSecondDeleted = 0x20;
  std::string f = "<f t=\"dataTable\" ref=\"" + rangeOf(t.range) + "\"";
  if (t.flags & kTwoInputs) f += " dt2D=\"1\"";
  if ((t.flags & kRowInput) && !(t.flags & kTwoInputs)) f += " dtr=\"1\"";
  f += " r1=\"" + cellReference(t.rowInputRow, t.rowInputCol & 0xFF) + "\"";
  if (t.flags & kTwoInputs) f += " r2=\"" + cellReference(t.colInputRow, t.colInputCol & 0xFF) + "\"";
  if (t.flags & kFirstDeleted) f += " del1=\"1\"";
  if ((t.flags & kTwoInputs) && (t.flags & kSecondDeleted)) f += " del2=\"1\"";
  return f + "/>";
}

}  // namespace

SheetFormulaCells::SheetFormulaCells(const CWorkbook& workbook, const model::CWorksheet& sheet)
    : strings_(workbook.strings()), spelling_(workbook) {
  const model::CCellStore& store = sheet.Cells.store;
  if (store.formulas().cellCount() == 0) return;
  (void)store.formulas().cell(0, 0);  // puts the entries in order here, not on the workers
  std::uint32_t next = 0;
  store.forEachCell([&](const model::CellView& cell) {
    if (!cell.hasFormula()) return;
    auto row = static_cast<std::uint16_t>(cell.row());
    auto col = static_cast<std::uint8_t>(cell.col());
    model::FormulaPlacement p = model::storedFormulaPlacement(store, row, col);
    if (p.kind != Kind::Shared || p.anchorRow != row || p.anchorCol != col) return;
    shared_[keyOf(row, col)] = SharedGroup{next++, spelledText(store, row, col).has_value()};
  });
}

std::optional<std::string> SheetFormulaCells::spelledText(const model::CCellStore& store, std::uint16_t row,
                                                          std::uint8_t col) const {
  return spelling_.spell(model::storedFormulaText(store, row, col, false));
}

std::optional<std::string> SheetFormulaCells::formulaElement(const model::CellView& cell) const {
  const model::CCellStore& store = cell.store();
  auto row = static_cast<std::uint16_t>(cell.row());
  auto col = static_cast<std::uint8_t>(cell.col());
  model::FormulaPlacement p = model::storedFormulaPlacement(store, row, col);
  bool first = p.anchorRow == row && p.anchorCol == col;
  std::string f;
  auto withText = [&](std::string_view open) -> std::optional<std::string> {
    std::optional<std::string> text = spelledText(store, row, col);
    if (!text) return std::nullopt;
    f.append(open);
    appendModelText(f, *text);
    f.append("</f>");
    return f;
  };
  switch (p.kind) {
    case Kind::Own: return withText("<f>");
    case Kind::Shared: {
      auto group = shared_.find(keyOf(p.anchorRow, p.anchorCol));
      if (group == shared_.end() || !group->second.writable) return withText("<f>");
      std::string si = std::to_string(group->second.index);
      if (first) return withText("<f t=\"shared\" ref=\"" + rangeOf(p.range) + "\" si=\"" + si + "\">");
      return "<f t=\"shared\" si=\"" + si + "\"/>";
    }
    case Kind::Array:
      if (!first) return std::nullopt;
      return withText("<f t=\"array\" ref=\"" + rangeOf(p.range) + "\">");
    case Kind::Table:
      if (p.table == nullptr || p.table->range.firstRow != row || p.table->range.firstCol != col) return std::nullopt;
      return dataTableElement(*p.table);
    case Kind::None:
    case Kind::Missing: break;
  }
  return std::nullopt;
}

bool SheetFormulaCells::appendCell(std::string& out, const model::CellView& cell) const {
  std::optional<std::string> f = formulaElement(cell);
  if (!f) return false;
  CellValueKind kind = model::valueKindOf(cell.type());
  std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
  auto finish = [&](std::string_view type, auto&& value) {
    out.append(type);
    out += '>';
    out.append(*f);
    out.append("<v>");
    value();
    out.append("</v></c>");
    return true;
  };
  if (bits) {
    switch (kind) {
      case CellValueKind::Integer:
        return finish("", [&] { xmldom::appendInteger(out, static_cast<std::uint16_t>(*bits)); });
      case CellValueKind::Number: {
        double value = std::bit_cast<double>(*bits);
        if (!std::isfinite(value)) return finish(" t=\"e\"", [&] { out.append("#NUM!"); });
        return finish("", [&] { xmldom::appendDouble(out, value); });
      }
      case CellValueKind::String:
        if (*bits >= strings_.size()) break;
        return finish(" t=\"str\"", [&] { appendModelText(out, strings_.textAt(static_cast<std::uint32_t>(*bits))); });
      case CellValueKind::Boolean:
        return finish(" t=\"b\"", [&] { out += static_cast<std::int16_t>(*bits) != 0 ? '1' : '0'; });
      case CellValueKind::Error: {
        std::string_view error = model::errorText(static_cast<std::uint8_t>(*bits));
        return finish(" t=\"e\"", [&] { out.append(error == "#???" ? "#N/A" : error); });
      }
      case CellValueKind::None:
      case CellValueKind::Blank: break;
    }
  }
  // A blank formula cell (a host made it so) is given the empty text, as BIFF8 has it.
  if (kind == CellValueKind::Blank) return finish(" t=\"str\"", [] {});
  // No cached result: the formula alone, for the reader to calculate.
  out += '>';
  out.append(*f);
  out.append("</c>");
  return true;
}

bool formulasWithoutResult(const CWorkbook& workbook) {
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    const model::CCellStore& store = workbook.Worksheets.at(i).Cells.store;
    if (store.formulas().cellCount() == 0) continue;
    bool missing = false;
    store.forEachCell([&](const model::CellView& cell) {
      if (missing || !cell.hasFormula()) return;
      CellValueKind kind = model::valueKindOf(cell.type());
      std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
      missing = kind != CellValueKind::Blank &&
                (!bits || kind == CellValueKind::None ||
                 (kind == CellValueKind::String && *bits >= workbook.strings().size()));
    });
    if (missing) return true;
  }
  return false;
}

}  // namespace qvorn::xlsx
