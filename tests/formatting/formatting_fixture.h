#pragma once

// What the formatting tests share: the code page and palette of the process set back to
// their defaults around every test, a control, and calls by DISPID.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "model/palette.h"
#include "platform/text/codepage.h"

namespace qvorn::testing {

class FormattingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::setAnsiCodePage(65001);
    model::ColorPalette::instance().reset();
  }
  void TearDown() override {
    text::setAnsiCodePage(65001);
    model::ColorPalette::instance().reset();
  }

  // A control fresh from ResetContent and InitContent.
  static std::shared_ptr<CQvornCtrl> initialisedControl() {
    auto control = std::make_shared<CQvornCtrl>();
    control->workbook.InitContent();
    return control;
  }
};

// Invokes member `id` as a method or property get and answers the result code.
inline HRESULT invokeById(const Variant& object, automation::DispId id, std::vector<Variant> args,
                          Variant* result = nullptr) {
  return dispatchOf(object).invoke(id, automation::DISPATCH_METHOD | automation::DISPATCH_PROPERTYGET, args, result,
                                   nullptr);
}

}  // namespace qvorn::testing
