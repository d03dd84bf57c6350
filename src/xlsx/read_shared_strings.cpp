// xl/sharedStrings.xml: each <si> appended to the workbook's shared strings, so that
// entry i is the part's string i. A string is the text of its <t> elements, directly
// or in rich-text runs (<r>), concatenated; phonetic runs (<rPh>) are no part of it.
// _xHHHH_ escapes are decoded; the text is kept exactly as the part has it (white
// space too, whether or not xml:space says so, as spreadsheet programs read it).

#include "xlsx/read_parts.h"

namespace qvorn::xlsx {

namespace {

constexpr std::size_t kMaxText = 32 << 20;  // bytes of one string

class SharedStringsHandler : public xmlread::XmlHandler {
 public:
  explicit SharedStringsHandler(SharedStringTable& strings) : strings_(strings) {}

  void startElement(Namespace ns, std::string_view name, const Attributes&) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "si") {
      inItem_ = true;
      text_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inItem_ && phonetic_ == 0) {
      inText_ = true;
    }
  }
  void endElement(Namespace ns, std::string_view name) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "t") {
      inText_ = false;
    } else if (name == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name == "si" && inItem_) {
      strings_.append(modelText(text_));
      inItem_ = false;
    }
  }
  void text(std::string_view piece) override {
    if (!inText_) return;
    if (text_.size() + piece.size() > kMaxText) throw xmlread::XmlError("a shared string larger than any cell holds");
    text_ += piece;
  }

 private:
  SharedStringTable& strings_;
  bool inItem_ = false;
  bool inText_ = false;
  unsigned phonetic_ = 0;
  std::string text_;
};

}  // namespace

void readSharedStringsPart(ReadPackage& package, std::string_view part) {
  SharedStringsHandler handler(package.workbook.strings());
  package.parsePart(part, handler);
}

}  // namespace qvorn::xlsx
