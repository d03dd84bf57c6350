#include "model/cells.h"

#include "platform/automation/class_builder.h"
#include "platform/automation/coerce.h"
#include "platform/text/codepage.h"

#include <atomic>
#include <charconv>
#include <cmath>

namespace qvorn::model {

using namespace automation;

namespace {

std::atomic<FormulaTextFunction> formulaTextFunction{nullptr};
std::atomic<FormulaShapeFunction> formulaShapeFunction{nullptr};
std::atomic<FormulaCompileFunction> formulaCompileFunction{nullptr};

// A text given as a formula that is no formula: a number when it reads as one, else text.
Variant plainValue(const std::string& text) {
  if (text.empty()) return Variant();
  double number = 0;
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, number);
  if (r.ec == std::errc() && r.ptr == end && std::isfinite(number)) return Variant::r8(number);
  return Variant::bstr(text::ansiToUtf16(text));
}

class StandaloneCell final : public CellHandle {
 public:
  explicit StandaloneCell(CCell cell) : cell_(std::make_shared<CCell>(std::move(cell))) {}

  const void* identity() const noexcept override { return cell_.get(); }
  std::optional<CCell> current() const override { return *cell_; }

 protected:
  bool connected() const override { return true; }
  CCell snapshot() const override { return *cell_; }
  std::string formulaText(bool) const override { return {}; }
  void setFormatIndex(std::int32_t value) override { cell_->FormatIndex = value; }
  void setRow(std::int32_t value) override { cell_->Row = value; }
  void setCol(std::int32_t value) override { cell_->Col = value; }
  void setType(std::uint8_t value) override { cell_->Type = value; }
  void setValue(const Variant& value) override { cell_->Value = value.byValue(); }
  void setFormula(const std::string& text) override {
    if (!text.empty() && text[0] == '=') {
      throw AutomationError(E_FAIL, "Formula: a cell outside a worksheet holds no formula");
    }
    cell_->Value = plainValue(text);
  }

 private:
  std::shared_ptr<CCell> cell_;
};

// A cell in a store: the slot, and the serial the store gave when it was handed out.
class StoredCell final : public CellHandle {
 public:
  StoredCell(std::shared_ptr<CCells> cells, std::uint16_t row, std::uint8_t col, std::uint64_t serial)
      : cells_(std::move(cells)), row_(row), col_(col), serial_(serial) {}

  const void* identity() const noexcept override {
    // One value per cell of one store: the store's address combined with the serial.
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(&cells_->store) ^ (serial_ << 1));
  }
  std::optional<CCell> current() const override {
    if (!connected()) return std::nullopt;
    return snapshot();
  }

 protected:
  bool connected() const override { return cells_->store.isCurrent(row_, col_, serial_); }
  CCell snapshot() const override { return cells_->store.load(row_, col_); }
  std::string formulaText(bool r1c1) const override { return storedFormulaText(cells_->store, row_, col_, r1c1); }
  void setFormatIndex(std::int32_t value) override { cells_->store.setFormatIndex(row_, col_, value); }
  void setRow(std::int32_t value) override {
    cells_->store.setStoredPosition(row_, col_, value, cells_->store.lookup(row_, col_)->storedCol());
  }
  void setCol(std::int32_t value) override {
    cells_->store.setStoredPosition(row_, col_, cells_->store.lookup(row_, col_)->storedRow(), value);
  }
  void setType(std::uint8_t value) override { cells_->store.setType(row_, col_, value); }
  void setValue(const Variant& value) override {
    CCellStore& store = cells_->store;
    // A value given in place of a formula ends the formula.
    if (store.hasFormula(row_, col_)) store.formulas().eraseCell(row_, col_);
    store.setValue(row_, col_, value);
  }
  void setFormula(const std::string& text) override {
    if (text.empty() || text[0] != '=') {
      setValue(plainValue(text));
      return;
    }
    FormulaCompileFunction compile = formulaCompileFunction.load();
    if (compile == nullptr) throw AutomationError(E_NOTIMPL, "Formula: formula text cannot be compiled here");
    std::string error = compile(cells_->store, row_, col_, text);
    if (!error.empty()) throw AutomationError(E_INVALIDARG, "Formula: " + error);
  }

 private:
  std::shared_ptr<CCells> cells_;
  std::uint16_t row_;
  std::uint8_t col_;
  std::uint64_t serial_;
};

}  // namespace

void setFormulaCompiler(FormulaCompileFunction compile) { formulaCompileFunction.store(compile); }

void setFormulaFunctions(FormulaTextFunction text, FormulaShapeFunction shape) {
  formulaTextFunction.store(text);
  formulaShapeFunction.store(shape);
}

std::string storedFormulaText(const CCellStore& store, std::uint16_t row, std::uint8_t col, bool r1c1) {
  FormulaTextFunction text = formulaTextFunction.load();
  return text ? text(store, row, col, r1c1) : std::string();
}

FormulaShape storedFormulaShape(const CCellStore& store, std::uint16_t row, std::uint8_t col,
                                FormulaRange* arrayRange) {
  FormulaShapeFunction shape = formulaShapeFunction.load();
  return shape ? shape(store, row, col, arrayRange) : FormulaShape::None;
}

Self CellHandle::resolve() {
  // The caller holds this handle for the whole call, so the access needs no owner.
  if (!connected()) return nullptr;
  return Self(Self(), static_cast<CellAccess*>(this));
}

ObjectRef makeStandaloneCell(CCell cell) { return std::make_shared<StandaloneCell>(std::move(cell)); }

std::optional<CCell> cellArgument(const Variant& argument) {
  if (!argument.isObject() || !argument.object()) return std::nullopt;
  auto* handle = dynamic_cast<CellHandle*>(argument.object().get());
  if (handle == nullptr) return std::nullopt;
  return handle->current();
}

const ClassInfo& CCell::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CellAccess>("Cell")
          .property(
              0, "FormatIndex", VT_I4, "I4", {},
              [](CellAccess& c, Args) { return Variant::i4(c.snapshot().FormatIndex); },
              [](CellAccess& c, Args, const Variant& v) { c.setFormatIndex(coerceToI4(v)); })
          .property(
              1, "Row", VT_I4, "I4", {}, [](CellAccess& c, Args) { return Variant::i4(c.snapshot().Row); },
              [](CellAccess& c, Args, const Variant& v) { c.setRow(coerceToI4(v)); })
          .property(
              2, "Col", VT_I4, "I4", {}, [](CellAccess& c, Args) { return Variant::i4(c.snapshot().Col); },
              [](CellAccess& c, Args, const Variant& v) { c.setCol(coerceToI4(v)); })
          .property(
              3, "Type", VT_UI1, "XlCellType", {}, [](CellAccess& c, Args) { return Variant::ui1(c.snapshot().Type); },
              [](CellAccess& c, Args, const Variant& v) { c.setType(coerce(v, VT_UI1).ui1()); })
          .property(
              4, "Value", VT_VARIANT, "VARIANT", {}, [](CellAccess& c, Args) { return c.snapshot().Value; },
              [](CellAccess& c, Args, const Variant& v) { c.setValue(v); })
          .property(
              5, "Formula", VT_BSTR, "BSTR", {},
              [](CellAccess& c, Args) { return Variant::bstr(text::ansiToUtf16(c.formulaText(false))); },
              [](CellAccess& c, Args, const Variant& v) { c.setFormula(text::utf16ToAnsi(coerceToBstr(v))); })
          .property(6, "FormulaR1C1", VT_BSTR, "BSTR", {},
                    [](CellAccess& c, Args) { return Variant::bstr(text::ansiToUtf16(c.formulaText(true))); })
          .build();
  return info;
}

const ClassInfo& CCells::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CCells>("Cells")
          .methodRef(
              0, "Item", VT_DISPATCH, {{"Row", VT_I4}, {"Col", VT_I4}},
              [](const std::shared_ptr<CCells>& self, Args args) {
                auto row = static_cast<std::uint16_t>(args[0].i4());
                auto col = static_cast<std::uint8_t>(args[1].i4());
                std::uint64_t serial = self->store.handOut(row, col);
                if (serial == 0) return Variant::dispatch(nullptr);
                return Variant::dispatch(std::make_shared<StoredCell>(self, row, col, serial));
              },
              "ICell*")
          .method(1, "Add", VT_EMPTY, {{"Cell", VT_VARIANT}},
                  [](CCells& self, Args args) {
                    if (std::optional<CCell> cell = cellArgument(args[0])) self.store.insert(*cell);
                    return Variant();
                  })
          .method(2, "Remove", VT_EMPTY, {{"Row", VT_I4}, {"Col", VT_I4}},
                  [](CCells& self, Args args) {
                    self.store.remove(static_cast<std::uint16_t>(args[0].i4()), static_cast<std::uint8_t>(args[1].i4()));
                    return Variant();
                  })
          .method(3, "Clear", VT_EMPTY, {},
                  [](CCells& self, Args) {
                    self.store.clear();
                    return Variant();
                  })
          .build();
  return info;
}

}  // namespace qvorn::model
