// xl/commentsN.xml: each <comment> of the comment list at its cell, with its text: the
// <t> pieces of its runs joined, without the phonetic runs. The model keeps no author
// per comment (the writers name the workbook's user), so the authors list is passed over.

#include "model/cell_store.h"
#include "xlsx/cell_reference.h"
#include "xlsx/read_parts.h"

namespace qvorn::xlsx {

namespace {

constexpr std::size_t kMaxCommentText = 1 << 20;  // bytes of one comment's text
constexpr std::size_t kMaxComments = 65536;       // what one binary sheet's notes can number

class CommentsHandler : public xmlread::XmlHandler {
 public:
  CommentsHandler(model::CWorksheet& sheet, SheetWork& work) : sheet_(sheet), work_(work) {}

  void startElement(Namespace ns, std::string_view name, const Attributes& a) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "comment") {
      auto cell = parseCellReference(a.get("ref"));
      inComment_ = cell.has_value();
      if (!cell) return;
      if (cell->row >= model::CCellStore::kRows || cell->col >= model::CCellStore::kCols) {
        work_.warn("comments past the model's grid left out");
        inComment_ = false;
        return;
      }
      row_ = cell->row;
      col_ = cell->col;
      text_.clear();
    } else if (!inComment_) {
      return;
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && phonetic_ == 0) {
      inText_ = true;
    }
  }

  void endElement(Namespace ns, std::string_view name) override {
    if (ns != Namespace::Spreadsheet || !inComment_) return;
    if (name == "t") {
      inText_ = false;
    } else if (name == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name == "comment") {
      inComment_ = false;
      if (sheet_.Comments.size() >= kMaxComments) {
        work_.warn("comments past the 65,536 a sheet keeps left out");
        return;
      }
      model::CComment comment;
      comment.Row = static_cast<std::int32_t>(row_);
      comment.Col = static_cast<std::int32_t>(col_);
      comment.Text = modelText(text_);
      sheet_.Comments.append(std::move(comment));
    }
  }

  void text(std::string_view piece) override {
    if (!inText_) return;
    if (text_.size() + piece.size() > kMaxCommentText) throw xmlread::XmlError("a comment's text is larger than any comment holds");
    text_.append(piece);
  }

 private:
  model::CWorksheet& sheet_;
  SheetWork& work_;
  bool inComment_ = false, inText_ = false;
  unsigned phonetic_ = 0;
  std::uint32_t row_ = 0, col_ = 0;
  std::string text_;
};

}  // namespace

void readCommentsPart(const ReadPackage& package, std::string_view part, model::CWorksheet& sheet, SheetWork& work) {
  CommentsHandler handler(sheet, work);
  if (!package.parsePart(part, handler)) work.warn("comments whose part the package lacks left out");
}

}  // namespace qvorn::xlsx
