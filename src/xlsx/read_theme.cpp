// xl/theme/theme1.xml: the colour scheme's twelve colours (an srgbClr's val, or a system
// colour's lastClr), for the palette index theme colours fall back to. The scheme lists
// dark 1 before light 1 (and dark 2 before light 2); colour elements number light first.

#include "xlsx/read_parts.h"
#include "xlsx/read_style_values.h"

namespace qvorn::xlsx {

namespace {

constexpr const char* kSchemeColors[] = {"lt1", "dk1", "lt2", "dk2", "accent1", "accent2",
                                         "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};

class ThemeHandler : public xmlread::XmlHandler {
 public:
  explicit ThemeHandler(ThemeColors& colors) : colors_(colors) {}

  void startElement(Namespace ns, std::string_view name, const Attributes& a) override {
    if (ns != Namespace::Other) return;
    if (name == "clrScheme") {
      inScheme_ = ++schemes_ == 1;  // the theme's own scheme, not an override's
      return;
    }
    if (!inScheme_) return;
    for (std::size_t i = 0; i < std::size(kSchemeColors); ++i) {
      if (name == kSchemeColors[i]) {
        slot_ = static_cast<int>(i);
        return;
      }
    }
    if (slot_ < 0) return;
    std::string_view value = name == "srgbClr" ? a.get("val") : name == "sysClr" ? a.get("lastClr") : std::string_view();
    if (auto rgb = rgbColorOf(value)) colors_[static_cast<std::size_t>(slot_)] = *rgb;
    slot_ = -1;
  }
  void endElement(Namespace ns, std::string_view name) override {
    if (ns == Namespace::Other && name == "clrScheme") inScheme_ = false;
  }

 private:
  ThemeColors& colors_;
  unsigned schemes_ = 0;
  bool inScheme_ = false;
  int slot_ = -1;  // the scheme colour whose value comes next
};

}  // namespace

void readThemePart(ReadPackage& package, std::string_view part) {
  ThemeHandler handler(package.themeColors);
  package.parsePart(part, handler);
}

}  // namespace qvorn::xlsx
