#pragma once

// Cells: the standalone CCell value class, the worksheet's CCells collection over its
// CCellStore, and the references hosts hold to either.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/cell_store.h"
#include "platform/automation/dispatch.h"

namespace qvorn::model {

// One cell's five properties. In a worksheet the cell lives in the store's compact
// form; a CCell is a free-standing cell or a copy taken out of the store.
struct CCell {
  std::int32_t FormatIndex = 15;  // position in CellFormats; files carry the low 16 bits
  std::int32_t Row = 0;
  std::int32_t Col = 0;
  std::uint8_t Type = xlCellTypeNone;
  Variant Value;

  // The members of ICell, over any CellAccess.
  static const automation::ClassInfo& automationClass();
};

// How a stored cell's formula text is made (A1 or R1C1 style), empty for a cell without
// one, and what kind of formula the cell holds: formula/ installs both, since the model
// holds tokens but cannot read them.
using FormulaTextFunction = std::string (*)(const CCellStore& store, std::uint16_t row, std::uint8_t col, bool r1c1);
enum class FormulaShape : std::uint8_t {
  None,         // no formula
  Single,       // a formula of its own, or a cell of a shared formula
  ArrayFirst,   // the first cell of an array formula (the range in `arrayRange`)
  ArrayMember,  // another cell of an array formula
  Table,        // a cell of a data table
};
using FormulaShapeFunction = FormulaShape (*)(const CCellStore& store, std::uint16_t row, std::uint8_t col,
                                              FormulaRange* arrayRange);
void setFormulaFunctions(FormulaTextFunction text, FormulaShapeFunction shape);

// How a formula text given to a stored cell becomes its tokens (formula/ installs it):
// on success the cell holds the formula, marked as having no result yet, and the answer
// is empty; otherwise the answer is the reason and the cell is as it was.
using FormulaCompileFunction = std::string (*)(CCellStore& store, std::uint16_t row, std::uint8_t col,
                                               std::string_view text);
void setFormulaCompiler(FormulaCompileFunction compile);

// Through the installed functions: empty and None when none is installed.
std::string storedFormulaText(const CCellStore& store, std::uint16_t row, std::uint8_t col, bool r1c1);
FormulaShape storedFormulaShape(const CCellStore& store, std::uint16_t row, std::uint8_t col,
                                FormulaRange* arrayRange = nullptr);

// What the ICell members act on: a free-standing cell, or a cell inside a store.
class CellAccess {
 public:
  virtual ~CellAccess() = default;
  virtual CCell snapshot() const = 0;
  // The cell's formula text; a free-standing cell has none.
  virtual std::string formulaText(bool r1c1) const = 0;
  virtual void setFormatIndex(std::int32_t value) = 0;
  virtual void setRow(std::int32_t value) = 0;
  virtual void setCol(std::int32_t value) = 0;
  virtual void setType(std::uint8_t value) = 0;
  virtual void setValue(const Variant& value) = 0;
  // A formula text ("=..."), compiled; a text without "=" is a plain value, an empty one
  // clears the cell's value. Throws AutomationError for a text that does not compile.
  virtual void setFormula(const std::string& text) = 0;
};

// The host's reference to a cell. A reference to a cell in a worksheet names its slot;
// once that cell is removed, replaced or cleared every call through the reference fails
// with CO_E_OBJNOTCONNECTED.
class CellHandle : public automation::Dispatch, protected CellAccess {
 public:
  const automation::ClassInfo& classInfo() const noexcept override { return CCell::automationClass(); }
  // The cell's properties, or nothing when the reference no longer names a cell.
  virtual std::optional<CCell> current() const = 0;

 protected:
  virtual bool connected() const = 0;
  automation::Self resolve() override;
};

// A new free-standing cell in its default state ("Qvorn.Cell").
automation::ObjectRef makeStandaloneCell(CCell cell = {});

// The cell behind an Add argument, when it is a cell of this system.
std::optional<CCell> cellArgument(const Variant& argument);

// ICells of a worksheet. Copying a CCells gives an empty one: a worksheet copied by
// Worksheets.Add never takes its cells.
class CCells {
 public:
  CCells() = default;
  CCells(const CCells&) {}
  CCells& operator=(const CCells&) {
    store.clear();
    return *this;
  }

  CCellStore store;

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
