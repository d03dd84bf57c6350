#pragma once

// What a sheet's drawing records gather while the sheet is read: the drawing records'
// bodies as one stream (the shapes' containers span records), and the OBJ and TXO
// records met between them, in order. The shapes are made from them at the sheet's end.

#include <cstdint>
#include <string>
#include <vector>

#include "model/shared_string_table.h"

namespace qvorn::biff {

struct SheetDrawingRecords {
  struct Object {
    std::uint16_t type = 0;  // the common object data's object type
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::uint32_t chart = 0;  // a chart's: the sheet's chart count when its OBJ was read
    bool madeByUser = true;   // false for the drop-downs autofilters and validation lists make
    bool embedded = false;    // an embedded or linked object (its picture is its preview)
  };
  struct Text {
    std::u16string text;
    std::vector<TextRun> runs;
    std::uint16_t alignment = 0;
    std::uint16_t rotation = 0;
  };
  std::vector<std::uint8_t> stream;
  std::vector<Object> objects;
  std::vector<Text> texts;
  bool empty() const noexcept { return stream.empty() && objects.empty() && texts.empty(); }
  void clear() { *this = SheetDrawingRecords{}; }
};

}  // namespace qvorn::biff
