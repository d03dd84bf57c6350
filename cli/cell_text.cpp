#include "cell_text.h"

#include <cmath>

#include "csv/csv_cell_text.h"
#include "platform/automation/coerce.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

using automation::Variant;

const char* cellTypeName(std::uint8_t type) {
  static const char* const kNames[] = {"none",    "blank", "integer",        "float",          "string",
                                       "boolean", "error", "number-formula", "string-formula", "boolean-formula",
                                       "error-formula"};
  return type < std::size(kNames) ? kNames[type] : "unknown";
}

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void appendNumberText(std::string& out, double value) { csv::appendRawNumber(out, value); }

void appendJsonNumber(std::string& out, double value) {
  if (std::isfinite(value)) return appendNumberText(out, value);
  out += '"';
  appendNumberText(out, value);
  out += '"';
}

namespace {

// The value converted to `vt`, or nothing when it does not convert.
std::optional<Variant> as(const Variant& value, automation::VarType vt) {
  Variant out;
  if (failed(automation::changeType(value, vt, out))) return std::nullopt;
  return out;
}

}  // namespace

void appendJsonValue(std::string& out, const CWorkbook& workbook, const model::CellView& cell) {
  using namespace model;
  Variant value = cell.value();
  switch (cell.type()) {
    case xlCellTypeInteger:
    case xlCellTypeFloat:
    case xlCellTypeNumberFormula:
      if (auto v = as(value, automation::VT_R8)) return appendJsonNumber(out, v->r8());
      break;
    case xlCellTypeString:
    case xlCellTypeStringFormula:
      if (auto v = as(value, automation::VT_UI4)) {
        return appendJsonString(out, text::ansiToUtf8(workbook.strings().textAt(v->ui4())));
      }
      break;
    case xlCellTypeBoolean:
    case xlCellTypeBooleanFormula:
      if (auto v = as(value, automation::VT_BOOL)) {
        out += v->boolean() ? "true" : "false";
        return;
      }
      break;
    case xlCellTypeError:
    case xlCellTypeErrorFormula:
      if (auto v = as(value, automation::VT_UI1)) {
        out += std::to_string(v->ui1());
        return;
      }
      break;
    default: break;
  }
  out += "null";
}

}  // namespace qvorn::cli
