#pragma once

// A formula cell's records: FORMULA with its tokens and cached result, the SHRFMLA,
// ARRAY or TABLE that follows the first cell of a group, and STRING after a text result.

#include "biff/cell_record_writer.h"
#include "biff/formula_plan.h"
#include "model/shared_string_table.h"

namespace qvorn::biff {

void writeFormulaCell(CellRecordWriter& out, RecordStream& stream, const model::CellView& cell,
                      const SheetFormulaPlan& plan, const PlannedFormula& formula,
                      const SharedStringTable& strings);

}  // namespace qvorn::biff
