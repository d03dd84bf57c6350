#include "model/protection.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

namespace {

// The verifier is 16 bits wide, as every format that holds it.
template <class T>
ClassBuilder<T>& passwordHash(ClassBuilder<T>& builder, DispId id, std::int32_t T::*member) {
  return builder.property(
      id, "PasswordHash", VT_I4, "I4", {}, [member](T& self, Args) { return Variant::i4(self.*member); },
      [member](T& self, Args, const Variant& value) {
        std::int32_t hash = coerceToI4(value);
        if (hash < 0 || hash > 0xFFFF) throw AutomationError(E_INVALIDARG, "a password verifier is 16 bits");
        self.*member = hash;
      });
}

}  // namespace

const ClassInfo& CSheetProtection::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CSheetProtection> builder("SheetProtection");
    builder.boolField(1, "ProtectContents", &CSheetProtection::ProtectContents)
        .boolField(2, "ProtectDrawingObjects", &CSheetProtection::ProtectDrawingObjects)
        .boolField(3, "ProtectScenarios", &CSheetProtection::ProtectScenarios);
    passwordHash(builder, 4, &CSheetProtection::PasswordHash);
    builder.property(
        5, "AllowFlags", VT_I4, "I4", {}, [](CSheetProtection& self, Args) { return Variant::i4(self.AllowFlags); },
        [](CSheetProtection& self, Args, const Variant& value) {
          std::int32_t flags = coerceToI4(value);
          if ((flags & ~kAllowAll) != 0) throw AutomationError(E_INVALIDARG, "AllowFlags has 15 bits");
          self.AllowFlags = flags;
        });
    return builder.build();
  }();
  return info;
}

const ClassInfo& CWorkbookProtection::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CWorkbookProtection> builder("WorkbookProtection");
    builder.boolField(1, "ProtectStructure", &CWorkbookProtection::ProtectStructure)
        .boolField(2, "ProtectWindows", &CWorkbookProtection::ProtectWindows);
    passwordHash(builder, 3, &CWorkbookProtection::PasswordHash);
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
