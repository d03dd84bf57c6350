#include "model/comment.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

CComment CComment::fromDrawingObject(std::int16_t objectId, std::string text) {
  CComment comment;
  comment.ObjectId = objectId;
  comment.Text = std::move(text);
  return comment;
}

CComment* CComments::findByObjectId(std::int16_t objectId) {
  for (const auto& comment : elements()) {
    if (comment->ObjectId == objectId) return comment.get();
  }
  return nullptr;
}

const ClassInfo& CComment::automationClass() {
  static const ClassInfo info = ClassBuilder<CComment>("Comment")
                                    .textField(0, "Text", &CComment::Text)
                                    .field(1, "Row", &CComment::Row)
                                    .field(2, "Col", &CComment::Col)
                                    .build();
  return info;
}

const ClassInfo& CComments::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CComments> builder("Comments");
    addCollectionMembers(builder, {"Comment", false});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
