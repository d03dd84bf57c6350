#include "command_options.h"

namespace qvorn::cli {

namespace {

// main takes these out of every command line that reads workbooks (before the command
// parses its own); each such command lists them in its --help.
constexpr OptionDefinition kReading[] = {
    {"--codepage", "", "N", "read the 8-bit text of BIFF2 to BIFF7 files in code page N"},
    {"--password-file", "", "FILE", "open encrypted workbooks with the first line of FILE"},
    {"--password", "", "TEXT", "the same from the command line (other users can see it)"},
};

constexpr OptionDefinition kOut = {"--out", "", "DIR", "write one file per input under DIR (folders: their .xls files)"};
constexpr OptionDefinition kQuiet = {"--quiet", "-q", "", "with --out: no progress bar and no count of successes"};

constexpr OptionDefinition kDump[] = {
    {"--all", "", "", "add the formatting collections and every sheet's objects to the JSON"},
    {"--csv", "", "", "one sheet as CSV instead of JSON (one FILE only)"},
    {"--sheet", "", "NAME|INDEX", "the sheet of --csv by name or position from 0 (default: the first)"},
    {"--formulas", "", "", "with --csv: a formula cell's field is its formula, not its value"},
    {"--raw", "", "", "with --csv: numbers as stored (dates as serial numbers, 1e+06)"},
};

constexpr OptionDefinition kConvert[] = {
    {"--to", "", "FORMAT", "xls, xlsx, xml or csv: the format to write (default: OUT's extension; xls with --out)"},
    {"--sheet", "", "NAME|INDEX", "CSV: the sheet to write by name or position from 0 (default: the first)"},
    {"--all-sheets", "", "", "CSV: every sheet, each into OUT's name with the sheet's (book.Sheet1.csv, ...)"},
    {"--raw", "", "", "CSV: numbers as stored (dates as serial numbers, 1e+06)"},
    {"--jobs", "-j", "N", "one file: N threads read it (and write .xlsx); with --out: N worker processes"},
    kOut,
    kQuiet,
    {"--encrypt-password-file", "", "FILE", "encrypt .xls outputs (RC4 CryptoAPI) with the first line of FILE"},
};

constexpr OptionDefinition kXml[] = {
    {"--output", "-o", "OUT", "write into OUT (default: stdout)"},
    {"--jobs", "-j", "N", "with --out: N worker processes, one file each"},
    kOut,
    kQuiet,
};

constexpr OptionDefinition kTypeLibrary[] = {
    {"--json", "", "", "as JSON"},
    {"--markdown", "", "", "as Markdown (docs/OBJECT_MODEL.md)"},
};

}  // namespace

std::span<const OptionDefinition> readingOptions() { return kReading; }
std::span<const OptionDefinition> dumpOptions() { return kDump; }
std::span<const OptionDefinition> convertOptions() { return kConvert; }
std::span<const OptionDefinition> xmlOptions() { return kXml; }
std::span<const OptionDefinition> typeLibraryOptions() { return kTypeLibrary; }

}  // namespace qvorn::cli
