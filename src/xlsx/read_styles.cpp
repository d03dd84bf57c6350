// xl/styles.xml: number formats (custom ones at their ids; the built-in ids keep the
// model's built-in texts), fonts, fills, borders and cellXfs with their alignment and
// protection, and the dxfs conditional format rules name. Cell format k of the model is the part's xf k, so a cell's s attribute is
// its format index; fonts are placed as the BIFF reader places them (position 4 left to
// the placeholder), so every writer finds them where it expects. Colours: indexed ones as they are, RGB and
// theme ones (with their tint, the theme part's colours) as the nearest palette entry, kept as given
// beside it (the font's and the format's exact colours).

#include <algorithm>
#include <cmath>

#include "model/palette.h"
#include "xlsx/read_parts.h"
#include "xlsx/read_style_values.h"
#include "xlsx/style_names.h"

namespace qvorn::xlsx {

namespace {

constexpr std::size_t kMaxEntries = 1 << 20;     // fonts, fills, borders or xfs in one part
constexpr std::int64_t kMaxNumberFormatId = 4095;  // what the model's positional list keeps

struct Fill {
  std::uint8_t pattern = model::xlPatternNone;
  std::int32_t fore = model::ColorPalette::kSystemForeground;
  std::int32_t back = model::ColorPalette::kSystemBackground;
  model::CExtendedColor exactFore, exactBack;  // RGB and theme colours as given
};

// A border with the RGB and theme colours its lines give.
struct Border {
  model::CBorders lines;
  std::array<model::CExtendedColor, model::CBorders::kLines> exact{};
};

class StylesHandler : public xmlread::XmlHandler {
 public:
  StylesHandler(CWorkbook& workbook, std::vector<model::CConditionalStyle>& dxfs, const ThemeColors& theme)
      : workbook_(workbook), dxfs_(dxfs), theme_(theme) {}

  void startElement(Namespace ns, std::string_view name, const Attributes& a) override {
    if (ns != Namespace::Spreadsheet) return;
    if (section_ == "dxfs") {
      differential(name, a);
    } else if (name == "numFmt") {
      numberFormat(a);
    } else if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" || name == "cellStyleXfs" ||
               name == "dxfs") {
      section_ = std::string(name);
    } else if (section_ == "fonts") {
      font(name, a);
    } else if (section_ == "fills") {
      fill(name, a);
    } else if (section_ == "borders") {
      border(name, a);
    } else if (section_ == "cellXfs") {
      cellFormat(name, a);
    }
  }
  void endElement(Namespace ns, std::string_view name) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" || name == "cellStyleXfs" ||
        name == "dxfs") {
      section_ = {};
    } else if (name == "font" && section_ == "fonts") {
      // As the BIFF reader keeps them: position 4 is a placeholder no file index names,
      // so the package's font k is the model's k below 4 and k + 1 from there on.
      workbook_.XFonts.appendFromFile(font_);
    } else if (name == "fill" && section_ == "fills") {
      fills_.push_back(fill_);
    } else if (name == "border" && section_ == "borders") {
      borders_.push_back(border_);
      line_ = nullptr;
    } else if (name == "xf" && section_ == "cellXfs") {
      workbook_.CellFormats.append(format_);
    } else if (section_ == "dxfs") {
      if (name == "dxf") dxfs_.push_back(dxf_);
      if (name == "font" || name == "fill" || name == "border") dxfPart_ = {};
    }
  }

 private:
  void guard(std::size_t count) const {
    if (count >= kMaxEntries) throw xmlread::XmlError("styles: more entries than a workbook holds");
  }

  void numberFormat(const Attributes& a) {
    std::int64_t id = integerAttribute(a.get("numFmtId"), -1);
    if (id < 0 || id > kMaxNumberFormatId) return;
    // A built-in id given again keeps its text only when it says something else.
    std::string code = modelText(a.get("formatCode"));
    workbook_.NumberFormats.setFormatAt(static_cast<std::int32_t>(id), std::move(code));
  }

  void font(std::string_view name, const Attributes& a) {
    if (name == "font") {
      guard(workbook_.XFonts.size());
      font_ = model::CXFont();
    } else {
      applyFontProperty(font_, name, a, theme_);
    }
  }

  void fill(std::string_view name, const Attributes& a) {
    if (name == "fill") {
      guard(fills_.size());
      fill_ = Fill();
    } else if (name == "patternFill") {
      std::string_view type = a.get("patternType");
      fill_.pattern = static_cast<std::uint8_t>(type.empty() ? std::size_t{model::xlPatternNone} : styleValueOf(kPatterns, type, 0));
    } else if (name == "fgColor") {
      if (auto index = colorIndexOf(a, theme_)) fill_.fore = *index;
      fill_.exactFore = exactColorOf(a);
    } else if (name == "bgColor") {
      if (auto index = colorIndexOf(a, theme_)) fill_.back = *index;
      fill_.exactBack = exactColorOf(a);
    }
  }

  void border(std::string_view name, const Attributes& a) {
    if (name == "border") {
      guard(borders_.size());
      border_ = Border();
      diagonalDown_ = booleanAttribute(a.get("diagonalDown"));
      diagonalUp_ = booleanAttribute(a.get("diagonalUp"));
      line_ = nullptr;
      return;
    }
    if (name == "color") {
      if (line_ != nullptr && line_->LineStyle != 0) {
        if (auto index = colorIndexOf(a, theme_)) line_->ColorIndex = *index;
        border_.exact[edge_] = exactColorOf(a);
        if (bothDiagonals_) border_.exact[model::xlDiagonalUp] = border_.exact[edge_];
      }
      return;
    }
    std::size_t edge;
    if (name == "left" || name == "start") edge = model::xlEdgeLeft;
    else if (name == "right" || name == "end") edge = model::xlEdgeRight;
    else if (name == "top") edge = model::xlEdgeTop;
    else if (name == "bottom") edge = model::xlEdgeBottom;
    else if (name == "diagonal") edge = diagonalDown_ ? model::xlDiagonalDown : model::xlDiagonalUp;
    else return;
    line_ = &border_.lines[edge];
    edge_ = edge;
    bothDiagonals_ = name == "diagonal" && diagonalDown_ && diagonalUp_;
    line_->LineStyle = static_cast<std::uint8_t>(styleValueOf(kLineStyles, a.get("style"), 0));
    if (name == "diagonal" && diagonalDown_ && diagonalUp_) {
      // One diagonal line element serves both directions; the colour follows below.
      border_.lines[model::xlDiagonalUp].LineStyle = line_->LineStyle;
    }
  }

  void cellFormat(std::string_view name, const Attributes& a) {
    if (name == "xf") {
      guard(workbook_.CellFormats.size());
      format_ = model::CXFormat();
      std::int64_t numberFormat = integerAttribute(a.get("numFmtId"));
      format_.NumberFormatIndex = numberFormat >= 0 && numberFormat <= kMaxNumberFormatId ? static_cast<std::int32_t>(numberFormat) : 0;
      std::int64_t font = integerAttribute(a.get("fontId"));
      if (font >= static_cast<std::int64_t>(model::CXFonts::kUnusedFileIndex)) ++font;
      format_.FontIndex = font >= 0 && static_cast<std::size_t>(font) < kMaxEntries ? static_cast<std::int32_t>(font) : 0;
      // fontId, fillId and borderId left out name the first of each.
      std::int64_t fill = integerAttribute(a.get("fillId"), 0);
      if (fill >= 0 && static_cast<std::size_t>(fill) < fills_.size()) {
        const Fill& f = fills_[static_cast<std::size_t>(fill)];
        format_.Interior.Pattern = f.pattern;
        format_.Interior.PatternColorIndex = f.fore;
        format_.Interior.ColorIndex = f.back;
        format_.ExactColors[model::CXFormat::kExactPatternColor] = f.exactFore;
        format_.ExactColors[model::CXFormat::kExactBackColor] = f.exactBack;
      }
      std::int64_t border = integerAttribute(a.get("borderId"), 0);
      if (border >= 0 && static_cast<std::size_t>(border) < borders_.size()) {
        const Border& b = borders_[static_cast<std::size_t>(border)];
        format_.Borders = b.lines;
        std::copy(b.exact.begin(), b.exact.end(), format_.ExactColors.begin());
      }
    } else if (name == "alignment") {
      std::string_view horizontal = a.get("horizontal");
      if (!horizontal.empty()) format_.HorizAlignment = static_cast<std::uint8_t>(styleValueOf(kHorizontal, horizontal, 0));
      std::string_view vertical = a.get("vertical");
      if (!vertical.empty()) format_.VertAlignment = static_cast<std::uint8_t>(styleValueOf(kVertical, vertical, 2));
      std::int64_t rotation = integerAttribute(a.get("textRotation"));
      if ((rotation >= 0 && rotation <= 180) || rotation == 255) format_.TextRotationAngle = static_cast<std::uint8_t>(rotation);
      std::int64_t indent = integerAttribute(a.get("indent"));
      format_.TextIndent = static_cast<std::uint8_t>(std::clamp<std::int64_t>(indent, 0, 250));
      format_.TextControl = static_cast<std::uint8_t>((booleanAttribute(a.get("wrapText")) ? 1 : 0) |
                                                      (booleanAttribute(a.get("shrinkToFit")) ? 2 : 0));
    } else if (name == "protection") {
      format_.CellProtection = static_cast<std::uint8_t>((booleanAttribute(a.get("locked"), true) ? 1 : 0) |
                                                         (booleanAttribute(a.get("hidden")) ? 2 : 0));
    }
  }

  // A dxf: the parts it has, and in each the values it sets (what it leaves out stays as the
  // cell has it).
  void differential(std::string_view name, const Attributes& a) {
    using Style = model::CConditionalStyle;
    if (name == "dxf") {
      guard(dxfs_.size());
      dxf_ = Style();
      dxfPart_ = {};
      dxfSide_ = nullptr;
      return;
    }
    if (name == "font" || name == "fill" || name == "border") {
      dxfPart_ = name == "font" ? "font" : name == "fill" ? "fill" : "border";  // the parser's text does not last
      dxfSide_ = nullptr;
      if (name == "font") dxf_.hasFont = true;
      if (name == "fill") dxf_.hasFill = true;
      if (name == "border") dxf_.hasBorders = true;
      return;
    }
    std::string_view val = a.get("val");
    auto flag = [&] { return static_cast<std::int8_t>(booleanAttribute(val, true) ? 1 : 0); };
    if (dxfPart_ == "font") {
      if (name == "b") dxf_.bold = flag();
      else if (name == "i") dxf_.italic = flag();
      else if (name == "strike") dxf_.strike = flag();
      else if (name == "u") {
        model::CXFont font;
        applyFontProperty(font, name, a);
        dxf_.underline = font.Underline;
      } else if (name == "color") {
        if (booleanAttribute(a.get("auto"))) dxf_.fontColor = static_cast<std::uint32_t>(model::ColorPalette::kAutomaticFont);
        else if (auto index = colorIndexOf(a)) dxf_.fontColor = static_cast<std::uint32_t>(*index);
      }
    } else if (dxfPart_ == "fill") {
      if (name == "patternFill" && !a.get("patternType").empty()) {
        dxf_.patternSet = true;
        dxf_.pattern = static_cast<std::uint8_t>(styleValueOf(kPatterns, a.get("patternType"), 0));
      } else if (name == "fgColor" || name == "bgColor") {
        auto index = colorIndexOf(a);
        if (!index) return;
        bool fore = name == "fgColor";
        (fore ? dxf_.foreSet : dxf_.backSet) = true;
        (fore ? dxf_.fore : dxf_.back) = static_cast<std::uint8_t>(*index & 0x7F);
      }
    } else if (dxfPart_ == "border") {
      int side = name == "left" || name == "start" ? Style::kLeft
                 : name == "right" || name == "end" ? Style::kRight
                 : name == "top" ? Style::kTop
                 : name == "bottom" ? Style::kBottom : -1;
      if (side >= 0) {
        dxfSide_ = &dxf_.borders[static_cast<std::size_t>(side)];
        dxfSide_->set = true;
        dxfSide_->style = static_cast<std::uint8_t>(styleValueOf(kLineStyles, a.get("style"), 0));
      } else if (name == "color" && dxfSide_ != nullptr) {
        if (auto index = colorIndexOf(a)) dxfSide_->color = static_cast<std::uint8_t>(*index & 0x7F);
      } else {
        dxfSide_ = nullptr;  // diagonals and inner lines: a rule's format in the model has none
      }
    }
  }

  CWorkbook& workbook_;
  std::vector<model::CConditionalStyle>& dxfs_;
  model::CConditionalStyle dxf_;
  std::string_view dxfPart_;  // "font", "fill", "border" or empty
  model::CConditionalBorder* dxfSide_ = nullptr;
  std::string section_;
  model::CXFont font_;
  Fill fill_;
  std::vector<Fill> fills_;
  const ThemeColors& theme_;
  Border border_;
  std::vector<Border> borders_;
  model::CBorder* line_ = nullptr;
  std::size_t edge_ = 0;        // the line being read
  bool bothDiagonals_ = false;  // one diagonal element for both directions
  bool diagonalDown_ = false, diagonalUp_ = false;
  model::CXFormat format_;
};

}  // namespace

void readStylesPart(ReadPackage& package, std::string_view part) {
  CWorkbook& workbook = package.workbook;
  StylesHandler handler(workbook, package.differentialFormats, package.themeColors);
  if (!part.empty()) package.parsePart(part, handler);
  // Formats point at fonts by position: one naming a font the package lacks takes the
  // first.
  if (workbook.XFonts.size() == 0) workbook.XFonts.append(model::CXFont());
  for (std::size_t i = 0; i < workbook.CellFormats.size(); ++i) {
    model::CXFormat& format = workbook.CellFormats.at(i);
    if (static_cast<std::size_t>(format.FontIndex) >= workbook.XFonts.size()) {
      format.FontIndex = 0;
      package.warn("cell formats naming a font the package does not hold");
    }
  }
  if (workbook.CellFormats.size() == 0) workbook.CellFormats.append(model::CXFormat());
}

}  // namespace qvorn::xlsx
