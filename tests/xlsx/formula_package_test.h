#pragma once

// A workbook whose first sheet gets formula cells from tokens, written as a package and
// read back part by part (each checked well-formed).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "formula/cell_formula.h"
#include "package_reader.h"
#include "platform/text/codepage.h"
#include "xlsx/xlsx_writer.h"

namespace qvorn::xlsx::testing {

class FormulaPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::setAnsiCodePage(65001);
    formula::installFormulaText();
    book.InitContent();
  }

  model::CCellStore& cells() { return book.Worksheets.at(0).Cells.store; }

  // A formula cell with `tokens` and its result.
  void number(std::uint16_t row, std::uint8_t col, const std::vector<std::uint8_t>& tokens, double value) {
    cells().insertNumber(row, col, model::xlCellTypeNumberFormula, 15, value);
    mark(row, col, tokens);
  }
  void mark(std::uint16_t row, std::uint8_t col, const std::vector<std::uint8_t>& tokens) {
    cells().formulas().addCell(row, col, tokens, static_cast<std::uint16_t>(tokens.size()));
    cells().markFormula(row, col);
  }

  qvorn::testing::PackageContents write(std::size_t* namesLeftOut = nullptr) {
    std::filesystem::path file = qvorn::testing::scratchDir() / "formulas.xlsx";
    XlsxOptions options;
    options.threads = 2;
    XlsxWriter writer(book, options);
    EXPECT_TRUE(writer.write(file));
    if (namesLeftOut != nullptr) *namesLeftOut = writer.namesLeftOut();
    std::string problem;
    std::optional<qvorn::testing::PackageContents> package =
        qvorn::testing::readPackage(qvorn::testing::fileBytes(file.string()), problem);
    EXPECT_TRUE(package) << problem;
    if (!package) return {};
    for (const auto& [name, text] : package->parts) {
      EXPECT_TRUE(qvorn::testing::wellFormedXml(text, problem)) << name << ": " << problem;
    }
    return *package;
  }

  CWorkbook book;
};

}  // namespace qvorn::xlsx::testing
