// xl/sharedStrings.xml: each <si> appended to the workbook's shared strings, so that
// entry i is the part's string i. A string is the text of its <t> elements, directly
// or in rich-text runs (<r>), concatenated; phonetic runs (<rPh>) are no part of it.
// _xHHHH_ escapes are decoded; the text is kept exactly as the part has it (white
// space too, whether or not xml:space says so, as spreadsheet programs read it).
// A run's properties (<rPr>) are a font: the runs are kept beside the string once the
// styles part has given the workbook's fonts (addRichTextRuns), each font found among
// them or appended.

#include <unordered_map>

#include "platform/text/codepage.h"
#include "xlsx/read_parts.h"
#include "xlsx/read_style_values.h"

namespace qvorn::xlsx {

namespace {

constexpr std::size_t kMaxText = 32 << 20;   // bytes of one string
constexpr std::size_t kMaxRuns = 16384;      // runs of one string
constexpr std::size_t kMaxFonts = 0xFFFF;    // what a run's font index reaches

// The properties two fonts must share to be one font of the workbook.
std::string fontKey(const model::CXFont& f) {
  return f.Name + '\x1f' + std::to_string(f.Height) + ',' + std::to_string(f.Style) + ',' + std::to_string(f.ColorIndex) +
         ',' + std::to_string(f.Underline) + ',' + std::to_string(f.SubSuperScript) + ',' + std::to_string(f.CharSet) +
         ',' + model::colorText(f.ExactColor);
}

class SharedStringsHandler : public xmlread::XmlHandler {
 public:
  SharedStringsHandler(SharedStringTable& strings, RichTextRuns& rich, const ThemeColors& theme)
      : strings_(strings), rich_(rich), theme_(theme) {}

  // Runs left out: past the runs one string keeps, or past its 65,535th character; runs
  // of fonts past the 65,535 a workbook holds.
  bool tooMany = false, tooLong = false, tooManyFonts = false;

  void startElement(Namespace ns, std::string_view name, const Attributes& a) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "si") {
      inItem_ = true;
      text_.clear();
      pieces_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inItem_ && phonetic_ == 0) {
      inText_ = true;
    } else if (name == "r" && inItem_ && phonetic_ == 0) {
      inRun_ = true;
      hasProperties_ = false;
      runStart_ = text_.size();
    } else if (name == "rPr" && inRun_) {
      inProperties_ = true;
      hasProperties_ = true;
      font_ = model::CXFont();
    } else if (inProperties_) {
      applyFontProperty(font_, name, a, theme_);
    }
  }
  void endElement(Namespace ns, std::string_view name) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "t") {
      inText_ = false;
    } else if (name == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name == "rPr") {
      inProperties_ = false;
    } else if (name == "r" && inRun_) {
      inRun_ = false;
      run();
    } else if (name == "si" && inItem_) {
      std::uint32_t position = strings_.append(modelText(text_));
      if (!pieces_.empty()) runs(position);
      inItem_ = false;
    }
  }
  void text(std::string_view piece) override {
    if (!inText_) return;
    if (text_.size() + piece.size() > kMaxText) throw xmlread::XmlError("a shared string larger than any cell holds");
    text_ += piece;
  }

 private:
  struct Piece {
    std::size_t byteStart;  // in the string's part text
    std::int32_t font;      // in rich_.fonts; -1: the cell's own font
  };

  // A run with properties starts a piece of its font; one without, after the first,
  // goes back to the cell's font.
  void run() {
    if (text_.size() == runStart_) return;  // an empty run formats nothing
    if (!hasProperties_ && pieces_.empty()) {
      if (runStart_ == 0) return;  // the text before the first run: the cell's font
    }
    if (pieces_.size() >= kMaxRuns) {
      tooMany = true;
      return;
    }
    std::int32_t font = -1;
    if (hasProperties_) {
      std::string key = fontKey(font_);
      auto at = known_.find(key);
      if (at != known_.end()) {
        font = at->second;
      } else if (rich_.fonts.size() < kMaxFonts) {
        font = static_cast<std::int32_t>(rich_.fonts.size());
        known_.emplace(std::move(key), font);
        rich_.fonts.push_back(font_);
      } else {
        tooManyFonts = true;  // no workbook holds more: the cell's font
      }
    }
    pieces_.push_back({runStart_, font});
  }

  // The pieces' starts as UTF-16 positions of the model text.
  void runs(std::uint32_t position) {
    bool formatted = false;
    for (const Piece& p : pieces_) formatted |= p.font >= 0;
    if (!formatted) return;
    std::vector<RichTextRuns::Run> runs;
    std::size_t units = 0, bytes = 0;
    for (const Piece& p : pieces_) {
      units += text::ansiToUtf16(modelText(std::string_view(text_).substr(bytes, p.byteStart - bytes))).size();
      bytes = p.byteStart;
      if (units > 0xFFFF) {
        tooLong = true;
        break;
      }
      runs.push_back({static_cast<std::uint16_t>(units), p.font});
    }
    rich_.strings.emplace_back(position, std::move(runs));
  }

  SharedStringTable& strings_;
  RichTextRuns& rich_;
  bool inItem_ = false;
  bool inText_ = false;
  bool inRun_ = false, inProperties_ = false, hasProperties_ = false;
  unsigned phonetic_ = 0;
  std::size_t runStart_ = 0;
  std::string text_;
  model::CXFont font_;
  std::vector<Piece> pieces_;
  std::unordered_map<std::string, std::int32_t> known_;
  const ThemeColors& theme_;
};

}  // namespace

RichTextRuns readSharedStringsPart(ReadPackage& package, std::string_view part) {
  RichTextRuns rich;
  SharedStringsHandler handler(package.workbook.strings(), rich, package.themeColors);
  package.parsePart(part, handler);
  if (handler.tooMany) package.warn("rich-text runs past 16,384 in one string left out");
  if (handler.tooLong) package.warn("rich-text runs past 65,535 characters of a string left out");
  if (handler.tooManyFonts) package.warn("rich-text runs past the workbook's 65,535 fonts take the cell's font");
  return rich;
}

void addRichTextRuns(ReadPackage& package, const RichTextRuns& rich) {
  if (rich.strings.empty()) return;
  model::CXFonts& fonts = package.workbook.XFonts;
  std::unordered_map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (model::CXFonts::writtenToFile(i)) positions.try_emplace(fontKey(fonts.at(i)), i);
  }
  // Each distinct run font: its position among the workbook's fonts, or -1 where the
  // workbook holds no more.
  std::vector<std::int32_t> placed;
  bool full = false;
  for (const model::CXFont& font : rich.fonts) {
    auto [at, added] = positions.try_emplace(fontKey(font), fonts.size());
    if (added) {
      if (fonts.size() >= kMaxFonts) {
        positions.erase(at);
        placed.push_back(-1);
        full = true;
        continue;
      }
      if (fonts.size() == model::CXFonts::kUnusedFileIndex) fonts.append(font);  // the placeholder no file index names
      fonts.append(font);
      at->second = fonts.size() - 1;
    }
    placed.push_back(static_cast<std::int32_t>(at->second));
  }
  if (full) package.warn("rich-text runs past the workbook's 65,535 fonts take the cell's font");
  SharedStringTable& strings = package.workbook.strings();
  for (const auto& [position, runs] : rich.strings) {
    std::vector<TextRun> kept;
    kept.reserve(runs.size());
    for (const RichTextRuns::Run& run : runs) {
      std::int32_t font = run.font >= 0 ? placed[static_cast<std::size_t>(run.font)] : -1;
      kept.push_back({run.start, static_cast<std::uint16_t>(font >= 0 ? font : 0)});
    }
    strings.setRuns(position, std::move(kept));
  }
}

}  // namespace qvorn::xlsx
