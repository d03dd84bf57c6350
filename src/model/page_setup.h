#pragma once

// A worksheet's print settings (CPageSetup) and its manual page breaks: horizontal
// breaks between rows (CHPageBreaks) and vertical breaks between columns
// (CVPageBreaks). The system prints nothing; these objects hold what the file's print
// records say. Margins are held in points (files hold inches).

#include <cstdint>
#include <string>
#include <string_view>

#include "model/collection.h"

namespace qvorn::model {

enum XlPaperSize : std::int32_t { xlPaperA4 = 9 };
enum XlPageOrientation : std::uint8_t { xlLandscape = 0, xlPortrait = 1 };
enum XlPrintZoom : std::uint8_t { xlScale = 0, xlFitToPages = 1 };
enum XlPrintLocation : std::uint8_t { xlPrintNoComments = 0, xlPrintInPlace = 1, xlPrintWorksheetEnd = 2 };
enum XlPrintErrors : std::uint8_t { xlPrintErrorsNot = 1 };
enum XlPrintOrder : std::uint8_t { xlDownThenOver = 0, xlOverThenDown = 1 };

// The three sections of a page header or footer.
struct HeaderFooterSections {
  std::string left;
  std::string center;
  std::string right;

  friend bool operator==(const HeaderFooterSections&, const HeaderFooterSections&) = default;
};

// Splits the text of a HEADER or FOOTER record at its section codes: everything after
// the first "&R" is the right section, after the first "&C" before it the centre, after
// the first "&L" before that the left. "&&" is a literal ampersand, never a code. Text in
// front of the first section code is printed in the centre, so it opens that section.
HeaderFooterSections splitHeaderFooter(std::string_view text);

// The record text of three sections: "&L", "&C" and "&R", each followed by its section,
// for the sections that are not empty; the empty text when all three are.
std::string joinHeaderFooter(const HeaderFooterSections& sections);

struct CPageSetup {
  std::int32_t PageSize = xlPaperA4;            // the SETUP record's paper code, kept as it is
  std::uint8_t PrintOrientation = xlPortrait;   // XlPageOrientation
  std::int16_t PrintResolution = 600;           // dots per inch
  std::int16_t PrintVResolution = 600;
  std::int16_t FirstPageNumber = 1;
  std::int16_t ScalingFactor = 100;             // percent
  std::int16_t FitToPagesWide = 1;
  std::int16_t FitToPagesTall = 1;
  // Points: 1.9 cm left and right, 2.5 cm top and bottom, 1.3 cm header and footer.
  double LeftMargin = 53.85816;
  double TopMargin = 70.866;
  double RightMargin = 53.85816;
  double BottomMargin = 70.866;
  double HeaderMargin = 36.85032;
  double FooterMargin = 36.85032;
  std::string LeftHeader;
  std::string CenterHeader;
  std::string RightHeader;
  std::string LeftFooter;
  std::string CenterFooter;
  std::string RightFooter;
  std::uint8_t PrintZoom = xlScale;             // XlPrintZoom
  std::uint8_t PrintComments = xlPrintNoComments;  // XlPrintLocation
  std::uint8_t PrintErrors = xlPrintErrorsNot;  // XlPrintErrors
  std::uint8_t PrintOrder = xlDownThenOver;     // XlPrintOrder
  std::int16_t PrintCopies = 1;
  std::int32_t PrintGridlines = 0;              // the BOOLs hold 1 or 0
  std::int32_t PrintHeadings = 0;
  std::int32_t BlackAndWhite = 0;
  std::int32_t DraftQuality = 0;
  std::int32_t CenterHorizontally = 0;
  std::int32_t CenterVertically = 0;
  std::int32_t AutoPageNumber = 1;              // when 0, numbering starts at FirstPageNumber
  std::int32_t PrintNotes = 0;

  // The header and footer as the HEADER and FOOTER records hold them.
  std::string headerText() const;
  std::string footerText() const;
  void setHeaderText(std::string_view text);
  void setFooterText(std::string_view text);

  friend bool operator==(const CPageSetup&, const CPageSetup&) = default;
  static const automation::ClassInfo& automationClass();
};

// A break between rows: Row is the first row of the new page.
struct CHPageBreak {
  std::int32_t Row = 0;
  std::string Key;
  std::int32_t FirstCol = 0;
  std::int32_t LastCol = 255;

  friend bool operator==(const CHPageBreak&, const CHPageBreak&) = default;
  static const automation::ClassInfo& automationClass();
};

class CHPageBreaks : public KeyedCollection<CHPageBreak, CHPageBreaks> {
 public:
  static const automation::ClassInfo& automationClass();
};

// A break between columns: Col is the first column of the new page.
struct CVPageBreak {
  std::int32_t Col = 0;
  std::string Key;
  std::int32_t FirstRow = 0;
  std::int32_t LastRow = 65535;

  friend bool operator==(const CVPageBreak&, const CVPageBreak&) = default;
  static const automation::ClassInfo& automationClass();
};

class CVPageBreaks : public KeyedCollection<CVPageBreak, CVPageBreaks> {
 public:
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
