#include "formula/command_table.h"

namespace qvorn::formula {

namespace {

struct Entry {
  std::uint16_t index;
  BuiltinFunction command;
};

constexpr std::uint8_t V = 30;  // the most arguments a call takes in BIFF

// The commands with their published argument counts ("*17(val)": none to 17 values).
// The counts of those after RUN are not at hand: each takes any number up to the limit.
constexpr Entry kCommands[] = {
    {0x00, {"BEEP", 0, 1}},         {0x01, {"OPEN", 0, 17}},       {0x02, {"OPEN.LINKS", 0, 15}},
    {0x03, {"CLOSE.ALL", 0, 0}},    {0x04, {"SAVE", 0, 0}},        {0x05, {"SAVE.AS", 0, 7}},
    {0x06, {"FILE.DELETE", 0, 1}},  {0x07, {"PAGE.SETUP", 0, 30}}, {0x08, {"PRINT", 0, 17}},
    {0x09, {"PRINTER.SETUP", 0, 1}}, {0x0A, {"QUIT", 0, 0}},       {0x0B, {"NEW.WINDOW", 0, 0}},
    {0x0C, {"ARRANGE.ALL", 0, 4}},  {0x0D, {"WINDOW.SIZE", 0, 3}}, {0x0E, {"WINDOW.MOVE", 0, 3}},
    {0x0F, {"FULL", 0, 1}},         {0x10, {"CLOSE", 0, 2}},       {0x11, {"RUN", 0, 2}},
    {43, {"ALIGNMENT", 0, V}},      {45, {"BORDER", 0, V}},        {47, {"COLUMN.WIDTH", 0, V}},
    {84, {"PATTERNS", 0, V}},       {109, {"SELECT", 0, V}},       {110, {"DELETE.NAME", 0, V}},
    {127, {"ROW.HEIGHT", 0, V}},    {150, {"FORMAT.FONT", 0, V}},  {163, {"WINDOW.RESTORE", 0, V}},
    {164, {"WINDOW.MAXIMIZE", 0, V}}, {223, {"EDIT.COLOR", 0, V}}, {291, {"WORKBOOK.SELECT", 0, V}},
    {383, {"WORKBOOK.HIDE", 0, V}},
};

}  // namespace

const BuiltinFunction* macroCommand(std::uint16_t index) {
  for (const Entry& e : kCommands) {
    if (e.index == index) return &e.command;
  }
  return nullptr;
}

int macroCommandIndex(std::string_view name) {
  for (const Entry& e : kCommands) {
    if (isTableName(e.command.name, name)) return e.index;
  }
  return -1;
}

}  // namespace qvorn::formula
