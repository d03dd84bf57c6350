#pragma once

// What a conversion changes or leaves out, as warnings: one line each, in UTF-8, for the
// command's stderr and batch summary and for Python's warnings. Two sources:
// - the content the reader passed over (model/content_tally.h) and the content the
//   model keeps but the output's writer does not write, by kind and sheet;
// - the sheet names the .xlsx package renames (xlsx/sheet_names.h);
// - what the writer itself could not write (formulas kept as values, defined names).
// Which output carries which kind is one table in conversion_warnings.cpp: a writer
// that starts carrying a kind marks it there, and the kind is no longer reported.

#include <cstddef>
#include <string>
#include <vector>

#include "model/workbook.h"

namespace qvorn {

enum class OutputFormat { Xls, Xml, Xlsx };

// What a writer left out as it wrote (CQvornCtrl::lastWriteLosses).
struct WriteLosses {
  std::size_t formulasAsValues = 0;  // formula cells written with their cached value only
  std::size_t namesLeftOut = 0;      // defined names the file could not hold
  std::size_t validationsLeftOut = 0;  // data validation rules whose formulas it could not hold
  std::size_t conditionsLeftOut = 0;   // conditional format rules whose formulas it could not hold
};

std::vector<std::string> conversionWarnings(const CWorkbook& workbook, OutputFormat format,
                                            const WriteLosses& losses = {});

}  // namespace qvorn
