// References held across every kind of collection change, interleaved at random: no
// call through any of them may fault (the sanitizer build checks every access).

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "automation_helpers.h"
#include "com/class_factories.h"
#include "control/qvorn_ctrl.h"

namespace qvorn {
namespace {

using automation::Variant;
using namespace qvorn::testing;

Variant create(const char* progId) {
  automation::ObjectRef object;
  EXPECT_EQ(com::createObject(progId, &object), S_OK);
  return Variant::dispatch(object);
}

TEST(HandleStress, ReferencesNeverFaultWhateverTheCollectionsDo) {
  auto control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  get(ctrl, "InitContent");
  std::mt19937 random(2024);
  std::vector<Variant> held;  // every reference handed out so far
  int detachedCalls = 0, calls = 0;
  auto pick = [&](std::size_t n) { return static_cast<std::int32_t>(random() % std::max<std::size_t>(n, 1)); };

  for (int step = 0; step < 20000; ++step) {
    Variant sheets = get(ctrl, "Worksheets");
    std::int32_t sheetCount = get(sheets, "Count").i4();
    switch (random() % 12) {
      case 0: put(sheets, "Count", Variant::i4(pick(5))); break;
      case 1: call(sheets, "Clear"); break;
      case 2: call(sheets, "Remove", {Variant::i4(pick(sheetCount + 1))}); break;
      case 3:
        if (sheetCount > 0) held.push_back(get(sheets, "Item", {Variant::i4(pick(sheetCount))}));
        break;
      case 4: {  // a cell in a held worksheet: add, fetch, replace, remove
        if (held.empty()) break;
        Variant target = held[static_cast<std::size_t>(pick(held.size()))];
        if (dispatchOf(target).classInfo().name() != "Worksheet") break;
        Variant cells = get(target, "Cells");
        Variant cell = create("Qvorn.Cell");
        put(cell, "Row", Variant::i4(pick(50)));
        put(cell, "Col", Variant::i4(pick(20)));
        put(cell, "Value", Variant::bstr(u"text " + std::u16string(static_cast<std::size_t>(pick(40)), u'x')));
        call(cells, "Add", {cell});
        Variant stored;
        call(cells, "Item", {get(cell, "Row"), get(cell, "Col")}, &stored);
        if (!isNull(stored)) held.push_back(stored);
        if (random() % 3 == 0) call(cells, "Remove", {Variant::i4(pick(50)), Variant::i4(pick(20))});
        if (random() % 50 == 0) call(cells, "Clear");
        break;
      }
      case 5: {  // sub-collections of a held worksheet
        if (held.empty()) break;
        Variant target = held[static_cast<std::size_t>(pick(held.size()))];
        if (dispatchOf(target).classInfo().name() != "Worksheet") break;
        Variant merged = get(target, "MergedCells");
        Variant range = create("Qvorn.MergedCell");
        put(range, "LastRow", Variant::i4(pick(9)));
        call(merged, "Add", {range});
        Variant element;
        call(merged, "Item", {Variant::i4(0)}, &element);
        if (!isNull(element)) held.push_back(element);
        held.push_back(get(get(target, "WorksheetWindow"), "Pane"));
        if (random() % 4 == 0) call(merged, "Clear");
        break;
      }
      case 6: {  // workbook collections
        Variant fonts = get(ctrl, "XFonts");
        Variant font;
        call(fonts, "Item", {Variant::i4(pick(10))}, &font);
        if (!isNull(font)) held.push_back(font);
        Variant formats = get(ctrl, "CellFormats");
        Variant format;
        call(formats, "Item", {Variant::i4(pick(25))}, &format);
        if (!isNull(format)) {
          held.push_back(get(format, "Borders"));
          held.push_back(get(format, "Interior"));
        }
        if (random() % 10 == 0) call(fonts, "Remove", {Variant::i4(pick(8))});
        break;
      }
      case 7: get(ctrl, "ResetContent"); break;
      case 8: get(ctrl, "InitContent"); break;
      default: {  // use any held reference: read every property, write one
        if (held.empty()) break;
        Variant target = held[static_cast<std::size_t>(pick(held.size()))];
        automation::Dispatch& d = dispatchOf(target);
        for (const automation::MemberInfo& m : d.classInfo().members()) {
          if (m.kind != automation::MemberKind::Property || m.requiredParams() > 0) continue;
          Variant value;
          HRESULT hr = d.invoke(m.id, automation::DISPATCH_PROPERTYGET, {}, &value, nullptr);
          EXPECT_TRUE(hr == S_OK || hr == CO_E_OBJNOTCONNECTED) << d.classInfo().name() << "." << m.name;
          ++calls;
          if (hr == CO_E_OBJNOTCONNECTED) ++detachedCalls;
          if (hr == S_OK && !m.readOnly() && !value.isObject() && random() % 4 == 0) {
            std::vector<Variant> args{value};
            d.invoke(m.id, automation::DISPATCH_PROPERTYPUT, args, nullptr, nullptr);
          }
        }
        break;
      }
    }
    if (held.size() > 400) held.erase(held.begin(), held.begin() + 200);
  }
  // The run reached many references, some of them to cells that had left their store.
  EXPECT_GT(calls, 20000);
  EXPECT_GT(detachedCalls, 20);
}

}  // namespace
}  // namespace qvorn
