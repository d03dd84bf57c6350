// xl/workbook.xml: the sheets in tab order with their states, the date system, the
// first workbook view (its window, active and first tabs), workbook protection, the
// calculation settings, and the defined names with their formulas.

#include <algorithm>

#include "xlsx/read_parts.h"
#include "xlsx/read_style_values.h"

namespace qvorn::xlsx {

namespace {

// Also caps the external references and clamps the tab positions and localSheetId below, which
// keeps their casts to 32 bits in range.
constexpr std::size_t kMaxSheets = 65535;
constexpr std::size_t kMaxNames = 65535;
constexpr std::size_t kMaxFormula = 1 << 20;  // bytes of one defined name's formula

// A missing or unknown state counts as visible.
std::int32_t sheetVisibility(std::string_view state) {
  if (state == "hidden") return model::xlSheetHidden;
  if (state == "veryHidden") return model::xlSheetVeryHidden;
  return model::xlSheetVisible;
}

// Fills the caller's info while the part streams by. A defined name is appended at its start tag
// without a formula, and its end tag completes names.back(), so nothing else may be appended to
// names in between.
class WorkbookHandler : public xmlread::XmlHandler {
 public:
  explicit WorkbookHandler(WorkbookPartInfo& info) : info_(info) {}

  void startElement(Namespace ns, std::string_view name, const Attributes& a) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "sheet") {
      if (info_.sheets.size() >= kMaxSheets) throw xmlread::XmlError("workbook: too many sheets");
      WorkbookSheet sheet;
      sheet.name = modelText(a.get("name"));
      sheet.relationId = std::string(a.get(Namespace::Relationships, "id"));
      sheet.visible = sheetVisibility(a.get("state"));
      info_.sheets.push_back(std::move(sheet));
    } else if (name == "workbookPr") {
      info_.date1904 = booleanAttribute(a.get("date1904"));
      // Left out, the attribute counts as on. This one calculation setting comes from workbookPr,
      // not calcPr, so it is set whether or not hasCalculation is.
      info_.calculation.SaveLinkValues = booleanAttribute(a.get("saveExternalLinkValues"), true) ? 1 : 0;
    } else if (name == "workbookView" && !sawView_) {
      // The branch is entered while this flag is still false, so later views change neither the
      // tabs nor the window.
      sawView_ = true;
      // The clamp only bounds the number; a sheet at that position is not looked for, since the
      // views stand before the sheets in the part.
      info_.activeTab = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("activeTab")), 0, kMaxSheets));
      info_.firstSheet = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("firstSheet")), 0, kMaxSheets));
      workbookView(a);
    } else if (name == "calcPr") {
      calculation(a);
    } else if (name == "externalReference") {
      if (info_.externalReferences.size() >= kMaxSheets) throw xmlread::XmlError("workbook: too many external links");
      info_.externalReferences.emplace_back(a.get(Namespace::Relationships, "id"));
    } else if (name == "workbookProtection") {
      model::CWorkbookProtection& p = info_.protection;
      p.ProtectStructure = booleanAttribute(a.get("lockStructure")) ? 1 : 0;
      p.ProtectWindows = booleanAttribute(a.get("lockWindows")) ? 1 : 0;
      p.PasswordHash = passwordVerifier(a.get("workbookPassword"));
    } else if (name == "definedName") {
      if (info_.names.size() >= kMaxNames) throw xmlread::XmlError("workbook: too many defined names");
      WorkbookDefinedName defined;
      std::string text = modelText(a.get("name"));
      constexpr std::string_view kBuiltInPrefix = "_xlnm.";
      // "_xlnm.Print_Area" becomes the built-in name "Print_Area". A text shorter than the prefix
      // compares unequal, so the erase runs only when the whole prefix is there.
      if (text.compare(0, kBuiltInPrefix.size(), kBuiltInPrefix) == 0) {
        defined.builtIn = true;
        text.erase(0, kBuiltInPrefix.size());
      }
      defined.name = std::move(text);
      defined.hidden = booleanAttribute(a.get("hidden"));
      std::string_view local = a.get("localSheetId");
      // Sheet positions count from 0, so -1 stands for a value that is negative or no number; a
      // missing attribute leaves the field's own default.
      if (!local.empty()) defined.localSheet = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(local, -1), -1, kMaxSheets));
      info_.names.push_back(std::move(defined));
      inName_ = true;
      text_.clear();
    }
  }
  void endElement(Namespace ns, std::string_view name) override {
    if (ns == Namespace::Spreadsheet && name == "definedName" && inName_) {
      // Converted only here, because the parser may deliver one formula in several pieces.
      info_.names.back().formula = modelText(text_);
      inName_ = false;
    }
  }
  void text(std::string_view piece) override {
    if (!inName_) return;
    // Tested before appending, so the buffer itself never grows past the limit.
    if (text_.size() + piece.size() > kMaxFormula) throw xmlread::XmlError("workbook: a defined name's formula is too long");
    text_ += piece;
  }

 private:
  // Positions and sizes in twips as the model's points.
  void workbookView(const Attributes& a) {
    model::CWorkbookWindow& window = info_.window;
    info_.hasView = true;
    // The fallback is in points and is turned into twips first, so a missing attribute gives back
    // the window's present value. "240" gives 12 points and "250" also 12, the division dropping
    // the rest; the clamp keeps results within -32768 to 65535.
    auto points = [&](std::string_view attribute, std::int32_t fallback) {
      std::int64_t twips = integerAttribute(a.get(attribute), std::int64_t{fallback} * 20);
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(twips, -0x8000 * 20, 0xFFFF * 20) / 20);
    };
    window.Visible = a.get("visibility") == "hidden" ? 0 : 1;
    // Any other state leaves WindowState at the model's default.
    if (booleanAttribute(a.get("minimized"))) window.WindowState = model::xlMinimized;
    window.DisplayHorizontalScrollBar = booleanAttribute(a.get("showHorizontalScroll"), true) ? 1 : 0;
    window.DisplayVerticalScrollBar = booleanAttribute(a.get("showVerticalScroll"), true) ? 1 : 0;
    window.DisplayWorkbookTabs = booleanAttribute(a.get("showSheetTabs"), true) ? 1 : 0;
    window.Left = points("xWindow", window.Left);
    window.Top = points("yWindow", window.Top);
    window.Width = points("windowWidth", window.Width);
    window.Height = points("windowHeight", window.Height);
    // The ratio is in thousandths: the default 600 becomes 0.6, and 1200 is cut to 1.0.
    std::int64_t ratio = integerAttribute(a.get("tabRatio"), 600);
    window.TabRatio = static_cast<double>(std::clamp<std::int64_t>(ratio, 0, 1000)) / 1000.0;
  }

  void calculation(const Attributes& a) {
    WorkbookCalculation& c = info_.calculation;
    info_.hasCalculation = true;
    std::string_view mode = a.get("calcMode");
    // A missing, "auto" or unknown mode gives 1.
    c.Calculation = mode == "manual" ? 0 : mode == "autoNoTable" ? 65535 : 1;
    c.CalculateBeforeSave = booleanAttribute(a.get("calcOnSave"), true) ? 1 : 0;
    c.Iteration = booleanAttribute(a.get("iterate")) ? 1 : 0;
    // A count of 0 is raised to 1, and one that would not fit 16 signed bits is cut to 32767.
    c.MaxIterations = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerAttribute(a.get("iterateCount"), 100), 1, 32767));
    double delta = numberAttribute(a.get("iterateDelta"), 0.001);
    // Both comparisons fail for a NaN, so it takes the default too, as do negative and infinite
    // values.
    c.MaxChange = delta >= 0 && delta < 1e300 ? delta : 0.001;
    // The sense is reversed: fullPrecision left out means true, which is PrecisionAsDisplayed 0.
    c.PrecisionAsDisplayed = booleanAttribute(a.get("fullPrecision"), true) ? 0 : 1;
    c.ReferenceStyle = a.get("refMode") == "R1C1" ? 0 : 1;
  }

  WorkbookPartInfo& info_;
  bool sawView_ = false;
  bool inName_ = false;
  std::string text_;
};

}  // namespace

WorkbookPartInfo readWorkbookPart(ReadPackage& package, std::string_view part) {
  WorkbookPartInfo info;
  WorkbookHandler handler(info);
  // A missing part ends the read here, unlike a missing worksheet part, which only gives a
  // warning. The handler writes into info by reference, so info has to be declared before it and
  // is complete once the parse returns.
  if (!package.parsePart(part, handler)) throw zip::ZipError("the package has no workbook part " + std::string(part));
  return info;
}

}  // namespace qvorn::xlsx
