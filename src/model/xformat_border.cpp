#include "model/xformat_border.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CBorder::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CBorder>("Border")
          .field(1, "ColorIndex", &CBorder::ColorIndex)
          .property(2, "Color", VT_I4, "I4", {}, colorViewGetter(&CBorder::ColorIndex, kFallbackBlack),
                    colorViewSetter(&CBorder::ColorIndex))
          .field(3, "LineStyle", &CBorder::LineStyle, {.typeName = "XlLineStyle"})
          .build();
  return info;
}

namespace {

Variant zero(CBorders&, Args) { return Variant::i4(0); }

}  // namespace

const ClassInfo& CBorders::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CBorders>("Borders")
          .methodRef(
              0, "Item", VT_DISPATCH, {{"Index", VT_VARIANT}},
              [](const std::shared_ptr<CBorders>& self, Args args) {
                Variant position;
                if (failed(changeType(args[0], VT_I4, position)) || position.i4() < 0 ||
                    position.i4() >= static_cast<std::int32_t>(kLines)) {
                  return Variant::dispatch(nullptr);
                }
                return dispatchOfMember(self, &self->lines[static_cast<std::size_t>(position.i4())]);
              },
              "IBorder*")
          // The aggregate puts: a colour index keeps its low 16 bits, a line style is a byte.
          .property(1, "ColorIndex", VT_I4, "I4", {}, zero,
                    [](CBorders& self, Args, const Variant& value) {
                      std::int32_t index = coerceToI4(value) & 0xFFFF;
                      for (CBorder& line : self.lines) line.ColorIndex = index;
                    })
          .property(2, "Color", VT_I4, "I4", {}, zero, [](CBorders&, Args, const Variant&) {})
          .property(3, "LineStyle", VT_UI1, "XlLineStyle", {}, [](CBorders&, Args) { return Variant::ui1(0); },
                    [](CBorders& self, Args, const Variant& value) {
                      std::uint8_t style = coerce(value, VT_UI1).ui1();
                      for (CBorder& line : self.lines) line.LineStyle = style;
                    })
          .property(4, "Count", VT_I4, "I4", {},
                    [](CBorders&, Args) { return Variant::i4(static_cast<std::int32_t>(kLines)); })
          .build();
  return info;
}

const ClassInfo& CInterior::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CInterior>("Interior")
          .field(1, "Pattern", &CInterior::Pattern, {.typeName = "XlPattern"})
          .field(2, "ColorIndex", &CInterior::ColorIndex)
          .property(3, "Color", VT_I4, "I4", {}, colorViewGetter(&CInterior::ColorIndex, kFallbackWhite),
                    colorViewSetter(&CInterior::ColorIndex))
          .field(4, "PatternColorIndex", &CInterior::PatternColorIndex)
          // A solid fill shows its pattern colour, so an unnamed one reads white there.
          .property(5, "PatternColor", VT_I4, "I4", {},
                    colorViewGetter(&CInterior::PatternColorIndex,
                                    [](const CInterior& self) {
                                      return self.Pattern == xlPatternSolid ? kFallbackWhite : kFallbackBlack;
                                    }),
                    colorViewSetter(&CInterior::PatternColorIndex))
          .build();
  return info;
}

}  // namespace qvorn::model
