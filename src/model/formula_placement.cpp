#include "model/formula_placement.h"

#include <atomic>

namespace qvorn::model {

namespace {

std::atomic<FormulaPlacementFunction> placementFunction{nullptr};
std::atomic<NameFormulaFunction> nameFunction{nullptr};
std::atomic<BookPathFunction> bookPathFunction{nullptr};

}  // namespace

void setFormulaPlacementFunctions(FormulaPlacementFunction placement, NameFormulaFunction name,
                                  BookPathFunction bookPath) {
  placementFunction.store(placement);
  nameFunction.store(name);
  bookPathFunction.store(bookPath);
}

FormulaPlacement storedFormulaPlacement(const CCellStore& store, std::uint16_t row, std::uint8_t col) {
  FormulaPlacementFunction placement = placementFunction.load();
  return placement ? placement(store, row, col) : FormulaPlacement();
}

std::string storedNameFormula(const CWorkbook& workbook, std::size_t index) {
  NameFormulaFunction name = nameFunction.load();
  return name ? name(workbook, index) : std::string();
}

std::string storedBookPath(std::string_view encoded) {
  BookPathFunction path = bookPathFunction.load();
  return path ? path(encoded) : std::string(encoded);
}

}  // namespace qvorn::model
