// qvorn convert IN OUT: reads a workbook of any BIFF version and writes it in the format
// OUT's extension names (.xls BIFF8, .xml SpreadsheetML 2003, .xlsx Office Open XML,
// .csv one sheet, or every sheet into files of their own with --all-sheets), or the one
// --to names; any other extension is refused.
// qvorn convert [-j N] [--to FORMAT] --out DIR IN...: the same for many files and
// directories (BIFF8 unless --to says otherwise).
// --encrypt-password-file FILE encrypts .xls outputs with RC4 CryptoAPI.
// A failure is told in one line naming the file it concerns.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "batch.h"
#include "command.h"
#include "command_options.h"
#include "conversion_report.h"
#include "csv_output.h"
#include "load_workbook.h"
#include "passwords.h"
#include "same_file.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"
#include "write_failure.h"
#include "xml_output.h"

namespace qvorn::cli {

namespace {

enum class Format { Xls, Xml, Xlsx, Csv };

std::optional<Format> formatNamed(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  if (word == "xls") return Format::Xls;
  if (word == "xml") return Format::Xml;
  if (word == "xlsx") return Format::Xlsx;
  if (word == "csv") return Format::Csv;
  return std::nullopt;
}

const char* extensionOf(Format format) {
  switch (format) {
    case Format::Xls: return ".xls";
    case Format::Xml: return ".xml";
    case Format::Xlsx: return ".xlsx";
    case Format::Csv: return ".csv";
  }
  return ".xls";
}

struct ConvertJob {
  Format format = Format::Xls;
  std::string sheet;        // csv: the sheet by name or position; empty: the first
  bool everySheet = false;  // csv: one file per sheet (--all-sheets, and a batch without --sheet)
  CsvOptions csv;           // csv: --raw
  unsigned threads = 0;     // the reader's and (xlsx) the writer's threads; 0: one per processor
};

int reportAutomationFailure(const char* target, const std::exception& error) {
  std::fprintf(stderr, "qvorn: %s: %s\n", target, error.what());
  return kExitFailure;
}

int writeCsv(CQvornCtrl& control, const std::string& input, const std::string& output, const ConvertJob& job) {
  if (job.everySheet) return writeEverySheetCsv(output, control.workbook, input, job.csv) ? kExitOk : kExitFailure;
  const model::CWorksheet* sheet = chooseSheet(control.workbook, input, job.sheet);
  return sheet != nullptr && writeSheetCsvFile(output, control.workbook, *sheet, job.csv) ? kExitOk : kExitFailure;
}

int convertOne(const std::string& input, const std::string& output, const ConvertJob& job) {
  if (refuseOutputThatIsInput(input, output)) return kExitFailure;
  const char* target = output.c_str();
  std::optional<std::string> name = ansiPath(output);
  if (!name) {
    std::fprintf(stderr, "qvorn: %s: the name has characters that code page %u cannot hold (set QVORN_ACP=65001)\n",
                 target, text::ansiCodePage());
    return kExitFailure;
  }
  // A workbook file is written at positions through a new file renamed over OUT: a
  // device or a pipe there would be replaced by a plain file (as root even /dev/null).
  if ((job.format == Format::Xls || job.format == Format::Xlsx) && isDeviceOrPipe(output)) {
    std::fprintf(stderr, "qvorn: %s: cannot write: not a regular file (.xls and .xlsx need one)\n", target);
    return kExitFailure;
  }
  // An .xlsx is written as the cells are read, unless the workbook needs them whole.
#if defined(__GLIBC__)
  // Its workers allocate and free a few buffers for every run of rows; a heap of their
  // own for each (glibc's default) keeps what each freed, 0.3 MB a thread, where two
  // shared heaps serve them as fast (measured on the numbers workbook: 24 -> 20 MB).
  if (job.format == Format::Xlsx) mallopt(M_ARENA_MAX, 2);
#endif
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(input, job.threads, job.format == Format::Xlsx);
  if (!control) return lastLoadStatus();
  try {
    if (encryptPassword()) {
      if (job.format != Format::Xls) {
        std::fprintf(stderr, "qvorn: %s: only .xls files can be encrypted\n", target);
        return kExitFailure;
      }
      // The output is plain unless an encryption password was given.
      control->setPassword(encryptPassword()->view());
    }
    switch (job.format) {
      case Format::Csv: return writeCsv(*control, input, output, job);
      case Format::Xml:
        if (!writeXmlFile(*control, output)) return kExitFailure;
        reportConversionWarnings(input, control->workbook, OutputFormat::Xml);
        return kExitOk;
      case Format::Xls:
      case Format::Xlsx: {
        control->xlsxThreads = job.threads;
        automation::Variant file = automation::Variant::bstr(text::ansiToUtf16(*name));
        bool written = job.format == Format::Xlsx ? control->WriteXLSX(file) : control->Write(file);
        if (!written) {
          reportWriteFailure(output, control->lastCreateFailure());
          return kExitFailure;
        }
        reportConversionWarnings(input, control->workbook,
                                 job.format == Format::Xlsx ? OutputFormat::Xlsx : OutputFormat::Xls,
                                 control->lastWriteLosses());
        return kExitOk;
      }
    }
  } catch (const AutomationError& error) {
    return reportAutomationFailure(target, error);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", target);
    return kExitFailure;
  }
  return kExitFailure;
}

// The job's options from the parsed command line; false, with the reason, when one is
// wrong.
bool takeOptions(const ParsedArguments& parsed, std::optional<Format>& format, ConvertJob& job) {
  if (const std::string* to = parsed.value("--to")) {
    format = formatNamed(*to);
    if (!format) {
      usageError("convert", "--to names xls, xlsx, xml or csv, not '" + *to + "'");
      return false;
    }
  }
  if (const std::string* sheet = parsed.value("--sheet")) job.sheet = *sheet;
  job.everySheet = parsed.has("--all-sheets");
  if (parsed.has("--raw")) job.csv.form = csv::ValueForm::Raw;
  return true;
}

// The CSV options go with a CSV output only, and --sheet not with --all-sheets; false,
// with the reason, otherwise.
bool checkCsvOptions(bool csvOutput, const ConvertJob& job) {
  const char* csvOnly = !job.sheet.empty() ? "--sheet" : job.everySheet ? "--all-sheets"
                        : job.csv.form == csv::ValueForm::Raw ? "--raw" : nullptr;
  if (csvOnly != nullptr && !csvOutput) {
    usageError("convert", std::string(csvOnly) + " goes with a CSV output only (OUT.csv or --to csv)");
    return false;
  }
  if (!job.sheet.empty() && job.everySheet) {
    usageError("convert", "--sheet and --all-sheets exclude each other");
    return false;
  }
  return true;
}

}  // namespace

int runConvert(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  std::optional<ParsedArguments> parsed = parseArguments("convert", words, convertOptions());
  std::optional<Format> format;
  ConvertJob job;
  if (!parsed || !takeOptions(*parsed, format, job)) return kExitUsage;
  const std::vector<std::string>& operands = parsed->operands;
  if (!parsed->has("--out")) {
    if (parsed->has("--quiet")) {
      usageError("convert", "--quiet goes with --out (one file shows no progress)");
      return kExitUsage;
    }
    if (operands.size() != 2) {
      usageError("convert", "give IN and OUT, or --out DIR and the inputs");
      return kExitUsage;
    }
    if (const std::string* threads = parsed->value("--jobs")) {
      std::optional<long> n = countOption("convert", "-j", *threads, 1, 1024);
      if (!n) return kExitUsage;
      job.threads = static_cast<unsigned>(*n);
    }
    if (!format) {
      std::string extension = std::filesystem::path(operands[1]).extension().string();
      if (!extension.empty()) format = formatNamed(extension.substr(1));
    }
    if (!format) {
      std::fprintf(stderr,
                   "qvorn: %s: the extension names no format qvorn writes (.xls, .xml, .xlsx, .csv); "
                   "name one with --to xls|xml|xlsx|csv\n",
                   operands[1].c_str());
      return kExitUsage;
    }
    if (!checkCsvOptions(*format == Format::Csv, job)) return kExitUsage;
    job.format = *format;
    return convertOne(operands[0], operands[1], job);
  }
  std::optional<BatchOptions> batch = batchOptions("convert", *parsed);
  if (!batch) return kExitUsage;
  job.format = format.value_or(Format::Xls);
  if (!checkCsvOptions(job.format == Format::Csv, job)) return kExitUsage;
  // A batch writes every sheet of each workbook unless --sheet chooses one.
  if (job.format == Format::Csv && job.sheet.empty()) job.everySheet = true;
  job.threads = 1;  // the batch runs its files in parallel processes
  return runBatch(planBatch(operands, batch->outputDir, extensionOf(job.format)), *batch, "converted",
                  [job](const BatchItem& item) { return convertOne(item.input, item.output, job); });
}

}  // namespace qvorn::cli
