#include "model/page_setup.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

namespace {

// The position of the first section code "&<letter>", or npos. The character after an
// ampersand belongs to its code, so "&&R" is a literal ampersand followed by R. Byte
// scanning is safe for double-byte text: '&' is never part of a double-byte character.
std::size_t findSectionCode(std::string_view text, char letter) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == letter) return i;
    ++i;
  }
  return std::string_view::npos;
}

// Cuts the section opened by `letter` off the end of `rest` into `section`.
void takeSection(std::string_view& rest, char letter, std::string& section) {
  std::size_t code = findSectionCode(rest, letter);
  if (code == std::string_view::npos) return;
  section = rest.substr(code + 2);
  rest = rest.substr(0, code);
}

}  // namespace

HeaderFooterSections splitHeaderFooter(std::string_view text) {
  HeaderFooterSections sections;
  std::string_view rest = text;
  takeSection(rest, 'R', sections.right);
  takeSection(rest, 'C', sections.center);
  takeSection(rest, 'L', sections.left);
  sections.center.insert(0, rest);
  return sections;
}

std::string joinHeaderFooter(const HeaderFooterSections& sections) {
  std::string text;
  if (!sections.left.empty()) text += "&L" + sections.left;
  if (!sections.center.empty()) text += "&C" + sections.center;
  if (!sections.right.empty()) text += "&R" + sections.right;
  return text;
}

std::string CPageSetup::headerText() const { return joinHeaderFooter({LeftHeader, CenterHeader, RightHeader}); }

std::string CPageSetup::footerText() const { return joinHeaderFooter({LeftFooter, CenterFooter, RightFooter}); }

void CPageSetup::setHeaderText(std::string_view text) {
  HeaderFooterSections s = splitHeaderFooter(text);
  LeftHeader = std::move(s.left);
  CenterHeader = std::move(s.center);
  RightHeader = std::move(s.right);
}

void CPageSetup::setFooterText(std::string_view text) {
  HeaderFooterSections s = splitHeaderFooter(text);
  LeftFooter = std::move(s.left);
  CenterFooter = std::move(s.center);
  RightFooter = std::move(s.right);
}

const ClassInfo& CPageSetup::automationClass() {
  using P = CPageSetup;
  static const ClassInfo info = ClassBuilder<P>("PageSetup")
                                    .field(0, "PageSize", &P::PageSize, {.typeName = "XlPaperSize"})
                                    .field(1, "PrintOrientation", &P::PrintOrientation,
                                           {.typeName = "XlPageOrientation"})
                                    .field(2, "PrintResolution", &P::PrintResolution)
                                    .field(3, "PrintVResolution", &P::PrintVResolution)
                                    .field(4, "FirstPageNumber", &P::FirstPageNumber)
                                    .field(5, "ScalingFactor", &P::ScalingFactor)
                                    .field(6, "FitToPagesWide", &P::FitToPagesWide)
                                    .field(7, "FitToPagesTall", &P::FitToPagesTall)
                                    .field(8, "LeftMargin", &P::LeftMargin)
                                    .field(9, "TopMargin", &P::TopMargin)
                                    .field(10, "RightMargin", &P::RightMargin)
                                    .field(11, "BottomMargin", &P::BottomMargin)
                                    .field(12, "HeaderMargin", &P::HeaderMargin)
                                    .field(13, "FooterMargin", &P::FooterMargin)
                                    .textField(14, "LeftHeader", &P::LeftHeader)
                                    .textField(15, "CenterHeader", &P::CenterHeader)
                                    .textField(16, "RightHeader", &P::RightHeader)
                                    .textField(17, "LeftFooter", &P::LeftFooter)
                                    .textField(18, "CenterFooter", &P::CenterFooter)
                                    .textField(19, "RightFooter", &P::RightFooter)
                                    .field(20, "PrintZoom", &P::PrintZoom, {.typeName = "XlPrintZoom"})
                                    .field(21, "PrintComments", &P::PrintComments, {.typeName = "XlPrintLocation"})
                                    .field(22, "PrintErrors", &P::PrintErrors, {.typeName = "XlPrintErrors"})
                                    .field(23, "PrintOrder", &P::PrintOrder, {.typeName = "XlPrintOrder"})
                                    .field(24, "PrintCopies", &P::PrintCopies)
                                    .boolField(25, "PrintGridlines", &P::PrintGridlines)
                                    .boolField(26, "PrintHeadings", &P::PrintHeadings)
                                    .boolField(27, "BlackAndWhite", &P::BlackAndWhite)
                                    .boolField(28, "DraftQuality", &P::DraftQuality)
                                    .boolField(29, "CenterHorizontally", &P::CenterHorizontally)
                                    .boolField(30, "CenterVertically", &P::CenterVertically)
                                    .boolField(31, "AutoPageNumber", &P::AutoPageNumber)
                                    .boolField(32, "PrintNotes", &P::PrintNotes)
                                    .build();
  return info;
}

const ClassInfo& CHPageBreak::automationClass() {
  static const ClassInfo info = ClassBuilder<CHPageBreak>("HPageBreak")
                                    .field(0, "Row", &CHPageBreak::Row)
                                    .textField(1, "Key", &CHPageBreak::Key)
                                    .field(2, "FirstCol", &CHPageBreak::FirstCol)
                                    .field(3, "LastCol", &CHPageBreak::LastCol)
                                    .build();
  return info;
}

const ClassInfo& CHPageBreaks::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CHPageBreaks> builder("HPageBreaks");
    addCollectionMembers(builder, {"HPageBreak", true});
    return builder.build();
  }();
  return info;
}

const ClassInfo& CVPageBreak::automationClass() {
  static const ClassInfo info = ClassBuilder<CVPageBreak>("VPageBreak")
                                    .field(0, "Col", &CVPageBreak::Col)
                                    .textField(1, "Key", &CVPageBreak::Key)
                                    .field(2, "FirstRow", &CVPageBreak::FirstRow)
                                    .field(3, "LastRow", &CVPageBreak::LastRow)
                                    .build();
  return info;
}

const ClassInfo& CVPageBreaks::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CVPageBreaks> builder("VPageBreaks");
    addCollectionMembers(builder, {"VPageBreak", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
