#pragma once

// Cell comments. A comment is a drawing-anchored object: in a BIFF8 file its text lives
// in a drawing object and a NOTE record names that object's id and the cell, so the
// reader appends each comment when it meets the drawing object and finds it again by
// object id when the NOTE arrives.

#include <cstdint>
#include <string>

#include "model/collection.h"
#include "model/drawing.h"

namespace qvorn::model {

// The base of every object anchored to a sheet's drawing layer.
struct CAnchorObject {
  static constexpr std::int16_t kNoObject = -1;

  // The id of the drawing object that holds this one in a BIFF8 file. It is not an
  // automation property, but it is copied and compared with the object.
  std::int16_t ObjectId = kNoObject;

  friend bool operator==(const CAnchorObject&, const CAnchorObject&) = default;
};

struct CComment : CAnchorObject {
  std::string Text;
  std::int32_t Row = 0;
  std::int32_t Col = 0;
  // Where its box is, when the file says (BIFF8: the box's drawing object); a writer
  // places one beside the cell otherwise. Not automation properties.
  bool HasBox = false;
  CDrawingAnchor Box;

  // A comment read from a drawing object: its cell stays at row 0, column 0 until the
  // NOTE record naming `objectId` sets it.
  static CComment fromDrawingObject(std::int16_t objectId, std::string text);

  // Row, Col, the object id and the text byte for byte: a comment made through
  // automation (object id -1) never equals one read from a BIFF8 file.
  friend bool operator==(const CComment&, const CComment&) = default;

  static const automation::ClassInfo& automationClass();
};

class CComments : public KeyedCollection<CComment, CComments> {
 public:
  static constexpr KeyKind kKeys = KeyKind::NoKeys;

  // The first comment whose object id is `objectId`, or null.
  CComment* findByObjectId(std::int16_t objectId);

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
