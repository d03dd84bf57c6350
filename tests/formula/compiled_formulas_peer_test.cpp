// Our compiled tokens as a spreadsheet program reads them: a BIFF8 file whose FORMULA
// records hold them (no cached results, so the program calculates) is converted by
// LibreOffice to .xlsx in one run, and each formula's text and LibreOffice's result are
// compared with what the formula means; Gnumeric's recalculated results too. The other
// way round, LibreOffice's own .xls of the same formulas decodes to their texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "biff/xls_storage.h"
#include "control/qvorn_ctrl.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "package_reader.h"
#include "platform/text/codepage.h"

namespace qvorn::formula {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* formula;
  const char* peerText;  // LibreOffice's .xlsx text of it
  double result;
};

// Data!A1:A4 = 1..4, Data!B1:B4 = 10..40, 'Other sheet'!A1 = 5, B2 = 7; Rate = 'Other sheet'!$B$2.
const Case kCases[] = {
    {"=SUM(A1:A4)", "SUM(A1:A4)", 10},
    {"=SUMPRODUCT((A1:A4>1)*B1:B4)", "SUMPRODUCT((A1:A4>1)*B1:B4)", 90},
    {"=SUMPRODUCT(ABS(A1:A4-3))", "SUMPRODUCT(ABS(A1:A4-3))", 4},
    {"=IF(A1>1,B1,B2)", "IF(A1>1,B1,B2)", 20},
    {"=IF(A2>1,SUM(B1:B2))", "IF(A2>1,SUM(B1:B2))", 30},
    {"=SUM(IF(A1>0,B1:B2,B3:B4))", "SUM(IF(A1>0,B1:B2,B3:B4))", 30},
    {"=CHOOSE(A3,1,2,B1*2)", "CHOOSE(A3,1,2,B1*2)", 20},
    {"=SUM(CHOOSE(2,A1:A4,B1:B4))", "SUM(CHOOSE(2,A1:A4,B1:B4))", 100},
    {"=INDEX(A1:B4,2,2)+1", "INDEX(A1:B4,2,2)+1", 21},
    {"=SUM(INDEX(A1:B4,0,2))", "SUM(INDEX(A1:B4,0,2))", 100},
    {"=SUM(OFFSET(A1,1,1,2,1))", "SUM(OFFSET(A1,1,1,2,1))", 50},
    {"=ROWS(A1:B3)*COLUMNS(A1:B3)", "ROWS(A1:B3)*COLUMNS(A1:B3)", 6},
    {"=VLOOKUP(3,A1:B4,2,FALSE)", "VLOOKUP(3,A1:B4,2,FALSE())", 30},
    {"=MATCH(20,B1:B4,0)", "MATCH(20,B1:B4,0)", 2},
    {"=AVERAGE(A1:A4,B1)", "AVERAGE(A1:A4,B1)", 4},
    {"=COUNTIF(B1:B4,\">15\")", "COUNTIF(B1:B4,\">15\")", 3},
    {"=SUMIF(A1:A4,\">2\",B1:B4)", "SUMIF(A1:A4,\">2\",B1:B4)", 70},
    {"=SUM({1,2;3,4})*2", "SUM({1,2;3,4})*2", 20},
    {"=MMULT({1,2},{3;4})", "MMULT({1,2},{3;4})", 11},
    {"='Other sheet'!B2*2", "'Other sheet'!B2*2", 14},
    // LibreOffice's own spellings: a range of sheets with its area, no white space, "~"
    // for a union
    {"=SUM('Data:Other sheet'!A1)", "SUM(Data:'Other sheet'!A1:A1)", 6},
    {"=Rate*2", "Rate*2", 14},
    {"=A1 + ( A2 )", "A1+(A2)", 3},
    {"=-A1^2+50%", "-A1^2+50%", 1.5},
    {"=SUM(A1:A4 A2:B2)", "SUM(A1:A4 A2:B2)", 2},
    {"=SUM((A1,B1,A2:A3))", "SUM((A1~B1~A2:A3))", 16},
    {"=LEN(\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\")", "LEN(\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\")", 5},
    {"=ROUND(NOW()-NOW(),0)", "ROUND(NOW()-NOW(),0)", 0},
};

constexpr std::uint16_t kFormulaColumn = 3;  // D

// What LibreOffice's own .xls tokens of a formula decode to, where that is not the
// formula itself.
const std::map<std::string, const char*> kLibreOfficeTokens = {
    // the range of sheets with its one-cell area, as it spells it
    {"=SUM('Data:Other sheet'!A1)", "=SUM('Data:Other sheet'!A1:A1)"},
    // no token for the white space
    {"=A1 + ( A2 )", "=A1+(A2)"},
};

// Where Gnumeric's result is not Excel's, for its own formula of the same text too.
const std::map<std::string, const char*> kGnumericDiffers = {
    {"=SUMPRODUCT(ABS(A1:A4-3))", "no array for ABS inside SUMPRODUCT: 2 for its own .xlsx formula"},
    {"=SUM(INDEX(A1:B4,0,2))", "INDEX takes no row 0: #REF! for its own .xlsx formula"},
    {"=SUM((A1,B1,A2:A3))", "a union read from BIFF gives #VALUE!, also with a memory token before it"},
};

void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
std::string record(std::uint16_t id, const std::string& body) {
  std::string out;
  put16(out, id);
  put16(out, static_cast<unsigned>(body.size()));
  return out + body;
}

// The workbook stream with the link tables and the formulas put in: the placeholder
// NUMBER of each formula cell becomes a FORMULA (result 0, to be calculated), SUPBOOK,
// EXTERNSHEET and NAME go before the globals' end.
std::string withFormulas(const std::string& stream, const model::FormulaLinks& links,
                         const std::vector<CompileResult>& formulas, const CompileResult& rate) {
  std::string out;
  std::size_t at = 0;
  bool globals = true;
  while (at + 4 <= stream.size()) {
    auto id = static_cast<std::uint16_t>(static_cast<unsigned char>(stream[at]) | (static_cast<unsigned char>(stream[at + 1]) << 8));
    std::size_t size = static_cast<unsigned char>(stream[at + 2]) | (static_cast<unsigned char>(stream[at + 3]) << 8);
    std::string body = stream.substr(at + 4, size);
    at += 4 + size;
    if (globals && id == 0x000A) {
      globals = false;
      std::string supbook;
      put16(supbook, static_cast<unsigned>(links.sheetNames.size()));
      put16(supbook, 0x0401);
      out += record(0x01AE, supbook);
      std::string externsheet;
      put16(externsheet, static_cast<unsigned>(links.sheetSpans.size()));
      for (const model::SheetSpan& s : links.sheetSpans) {
        put16(externsheet, s.book);
        put16(externsheet, static_cast<std::uint16_t>(s.firstSheet));
        put16(externsheet, static_cast<std::uint16_t>(s.lastSheet));
      }
      out += record(0x0017, externsheet);
      std::string name;
      put16(name, 0);
      name += '\0';
      name += static_cast<char>(4);
      put16(name, static_cast<unsigned>(rate.expression));
      put16(name, 0);
      put16(name, 0);
      name += std::string(4, '\0');
      name += '\0';
      name += "Rate";
      name.append(rate.tokens.begin(), rate.tokens.end());
      out += record(0x0018, name);
    }
    if (id == 0x0203 && size >= 14) {
      unsigned row = static_cast<unsigned char>(body[0]) | (static_cast<unsigned char>(body[1]) << 8);
      unsigned col = static_cast<unsigned char>(body[2]) | (static_cast<unsigned char>(body[3]) << 8);
      if (col == kFormulaColumn && row < formulas.size()) {
        const CompileResult& f = formulas[row];
        std::string formula = body.substr(0, 6);  // row, column, format
        formula += std::string(8, '\0');          // result 0
        put16(formula, 0x0001);                   // always calculated
        formula += std::string(4, '\0');
        put16(formula, static_cast<unsigned>(f.expression));
        formula.append(f.tokens.begin(), f.tokens.end());
        out += record(0x0006, formula);
        continue;
      }
    }
    out += record(id, body);
  }
  return out;
}

std::string cellPart(const std::string& sheet, const std::string& ref, const char* part) {
  std::regex cell("<c r=\"" + ref + "\"[^>]*>(.*?)</c>");
  std::smatch m;
  if (!std::regex_search(sheet, m, cell)) return "(no cell)";
  std::string inner = m[1];
  std::regex element(std::string("<") + part + "[^>]*>([^<]*)</" + part + ">");
  if (!std::regex_search(inner, m, element)) return "(none)";
  std::string text = m[1];
  for (auto [entity, ch] : {std::pair{"&quot;", "\""}, std::pair{"&amp;", "&"}, std::pair{"&lt;", "<"},
                            std::pair{"&gt;", ">"}, std::pair{"&apos;", "'"}}) {
    for (std::size_t p; (p = text.find(entity)) != std::string::npos;) text.replace(p, std::strlen(entity), ch);
  }
  return text;
}

TEST(CompiledFormulasInLibreOffice, ReadAndCalculatedAsTheyMean) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not installed";
  text::setAnsiCodePage(65001);
  fs::path dir = fs::temp_directory_path() / ("qvorn-compiled-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path plain = dir / "plain.xls", book = dir / "compiled.xls";

  CQvornCtrl control;
  control.workbook.Worksheets.setCount(2);
  control.workbook.Worksheets.at(0).Name = "Data";
  control.workbook.Worksheets.at(1).Name = "Other sheet";
  model::CCellStore& data = control.workbook.Worksheets.at(0).Cells.store;
  for (std::uint16_t r = 0; r < 4; ++r) {
    data.insertNumber(r, 0, model::xlCellTypeFloat, 15, r + 1);
    data.insertNumber(r, 1, model::xlCellTypeFloat, 15, (r + 1) * 10.0);
  }
  model::CCellStore& other = control.workbook.Worksheets.at(1).Cells.store;
  other.insertNumber(0, 0, model::xlCellTypeFloat, 15, 5);
  other.insertNumber(1, 1, model::xlCellTypeFloat, 15, 7);
  std::size_t count = std::size(kCases);
  for (std::uint16_t r = 0; r < count; ++r) data.insertNumber(r, kFormulaColumn, model::xlCellTypeFloat, 15, 1.0 / 3);  // a NUMBER record, never RK
  ASSERT_TRUE(control.Write(automation::Variant::bstr(text::utf8ToUtf16(plain.string()))));

  model::FormulaLinks links;
  links.sheetNames = {"Data", "Other sheet"};
  links.names.resize(1);
  links.names[0].name = "Rate";
  CompileContext nameContext;
  nameContext.links = &links;
  nameContext.kind = FormulaKind::Name;
  CompileResult rate = compileFormula("='Other sheet'!$B$2", nameContext);
  ASSERT_TRUE(rate.ok()) << rate.error;
  std::vector<CompileResult> compiled;
  for (std::uint16_t r = 0; r < count; ++r) {
    CompileContext context;
    context.links = &links;
    context.sheet = 0;
    context.row = r;
    context.col = kFormulaColumn;
    compiled.push_back(compileFormula(kCases[r].formula, context));
    ASSERT_TRUE(compiled.back().ok()) << kCases[r].formula << ": " << compiled.back().error;
  }
  // The self book first in the tables, as the SUPBOOK written first.
  ASSERT_EQ(links.books.size(), 1u);

  std::string stream;
  {
    biff::XlsStorage in;
    ASSERT_NE(in.Open(plain.string()), model::xlExcelUnknown);
    char buffer[65536];
    for (std::size_t n; (n = in.Read(buffer, sizeof buffer)) > 0;) stream.append(buffer, n);
  }
  std::string patched = withFormulas(stream, links, compiled, rate);
  {
    biff::XlsStorage out;
    ASSERT_TRUE(out.Create(book.string(), 8));
    ASSERT_EQ(out.Write(patched.data(), patched.size()), patched.size());
    out.Commit();
  }

  std::string command = "cd '" + dir.string() + "' && env -u LD_PRELOAD timeout 300 soffice -env:UserInstallation=file://" +
                        dir.string() + "/profile --headless --convert-to xlsx compiled.xls >convert.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // LibreOffice's package keeps its sizes after the data; Python's zipfile reads it.
  std::string unzip = "cd '" + dir.string() + "' && /usr/bin/python3 -c 'import zipfile; open(\"sheet1.xml\", \"wb\")"
                      ".write(zipfile.ZipFile(\"compiled.xlsx\").read(\"xl/worksheets/sheet1.xml\"))'";
  ASSERT_EQ(std::system(unzip.c_str()), 0) << unzip;
  std::string sheet = testing::fileBytes((dir / "sheet1.xml").string());
  for (std::size_t r = 0; r < count; ++r) {
    std::string ref = "D" + std::to_string(r + 1);
    EXPECT_EQ(cellPart(sheet, ref, "f"), kCases[r].peerText) << kCases[r].formula;
    std::string value = cellPart(sheet, ref, "v");
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    EXPECT_TRUE(end != value.c_str() && std::fabs(v - kCases[r].result) < 1e-9)
        << kCases[r].formula << " gives " << value << ", not " << kCases[r].result;
  }
  // Gnumeric as a second opinion on the results: its CSV of the first sheet, recalculated.
  if (std::system("command -v ssconvert >/dev/null 2>&1") == 0) {
    std::string gnumeric = "cd '" + dir.string() +
                           "' && env -u LD_PRELOAD timeout 300 ssconvert -S --recalc compiled.xls gnumeric%n.csv >gnumeric.log 2>&1";
    ASSERT_EQ(std::system(gnumeric.c_str()), 0) << gnumeric;
    std::string csv = testing::fileBytes((dir / "gnumeric0.csv").string());
    std::vector<std::string> lines;
    for (std::size_t from = 0, to; from < csv.size(); from = to + 1) {
      to = csv.find('\n', from);
      if (to == std::string::npos) to = csv.size();
      lines.push_back(csv.substr(from, to - from));
    }
    for (std::size_t r = 0; r < count; ++r) {
      ASSERT_LT(r, lines.size());
      if (kGnumericDiffers.count(kCases[r].formula) != 0) continue;
      // The fourth field of the row (the first ones are plain numbers).
      std::string field = lines[r];
      for (int skip = 0; skip < 3; ++skip) field = field.substr(std::min(field.size(), field.find(',') + 1));
      field = field.substr(0, field.find(','));
      char* end = nullptr;
      double v = std::strtod(field.c_str(), &end);
      EXPECT_TRUE(end != field.c_str() && std::fabs(v - kCases[r].result) < 1e-9)
          << kCases[r].formula << " gives " << field << " in Gnumeric, not " << kCases[r].result;
    }
  }
  // The other way round: LibreOffice writes the formulas as .xls tokens of its own (from
  // its .xlsx of them), and we decode them to the texts they were made from.
  std::string back = "cd '" + dir.string() + "' && mkdir -p back && env -u LD_PRELOAD timeout 300 soffice "
                     "-env:UserInstallation=file://" + dir.string() +
                     "/profile --headless --convert-to xls --outdir back compiled.xlsx >back.log 2>&1";
  ASSERT_EQ(std::system(back.c_str()), 0) << back;
  CQvornCtrl reread;
  ASSERT_TRUE(reread.Read(automation::Variant::bstr(text::utf8ToUtf16((dir / "back" / "compiled.xls").string()))).ok());
  ASSERT_GE(reread.workbook.Worksheets.size(), 1u);
  const model::CWorksheet& written = reread.workbook.Worksheets.at(0);
  for (std::uint16_t r = 0; r < count; ++r) {
    auto listed = kLibreOfficeTokens.find(kCases[r].formula);
    std::string expected = listed != kLibreOfficeTokens.end() ? listed->second : kCases[r].formula;
    EXPECT_EQ(cellFormula(reread.workbook, written, r, kFormulaColumn), expected) << kCases[r].formula;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qvorn::formula
