// qvorn convert IN OUT: reads a workbook of any BIFF version and writes it in the format
// OUT's extension names (.xls BIFF8, .xml SpreadsheetML 2003, .xlsx Office Open XML,
// .csv one sheet), or the one --to names; any other extension is refused.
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
#include "conversion_report.h"
#include "csv_output.h"
#include "load_workbook.h"
#include "passwords.h"
#include "same_file.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"
#include "xml_output.h"

namespace qvorn::cli {

namespace {

constexpr const char* kUsage =
    "Usage: qvorn convert IN OUT   (OUT .xls, .xlsx, .xml or .csv; options: --to xls|xml|xlsx|csv,\n"
    "                              --sheet NAME|INDEX for CSV, -j THREADS to read, and write .xlsx)\n"
    "       qvorn convert [-j N] [--to xls|xml|xlsx|csv] --out DIR IN...\n";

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
  std::string sheet;     // csv: the sheet by name or position; empty: the first
  unsigned threads = 0;  // the reader's and (xlsx) the writer's threads; 0: one per processor
};

int reportAutomationFailure(const char* target, const std::exception& error) {
  std::fprintf(stderr, "qvorn: %s: %s\n", target, error.what());
  return kExitFailure;
}

int writeCsv(CQvornCtrl& control, const std::string& input, const std::string& output, const std::string& which) {
  const model::CWorksheet* sheet = chooseSheet(control.workbook, input, which);
  return sheet != nullptr && writeSheetCsvFile(output, control.workbook, *sheet) ? kExitOk : kExitFailure;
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
      case Format::Csv: return writeCsv(*control, input, output, job.sheet);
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
          std::fprintf(stderr, "qvorn: %s: the file cannot be created: %s\n", target,
                       cfb::describe(control->lastCreateFailure()));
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

// Takes "--to FORMAT", "--sheet NAME|INDEX" and (for one file) "-j N" out of `words`;
// false when one of them is wrong.
bool takeOptions(std::vector<std::string>& words, std::optional<Format>& format, ConvertJob& job, bool batch) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool hasValue = i + 1 < words.size();
    if (word == "--to" && hasValue) {
      format = formatNamed(words[++i]);
      if (!format) return false;
    } else if (word == "--sheet" && hasValue) {
      job.sheet = words[++i];
    } else if (!batch && (word == "-j" || word == "--jobs") && hasValue) {
      char* end = nullptr;
      long n = std::strtol(words[++i].c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > 1024) return false;
      job.threads = static_cast<unsigned>(n);
    } else {
      rest.push_back(word);
    }
  }
  words = std::move(rest);
  return true;
}

}  // namespace

int runConvert(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  bool batch = std::find(words.begin(), words.end(), "--out") != words.end();
  std::optional<Format> format;
  ConvertJob job;
  if (!takeOptions(words, format, job, batch)) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  if (!batch) {
    if (words.size() != 2 || words[0].starts_with("-") || words[1].starts_with("-")) {
      std::fprintf(stderr, "%s", kUsage);
      return kExitUsage;
    }
    if (!format) {
      std::string extension = std::filesystem::path(words[1]).extension().string();
      if (!extension.empty()) format = formatNamed(extension.substr(1));
    }
    if (!format) {
      std::fprintf(stderr,
                   "qvorn: %s: the extension names no format qvorn writes (.xls, .xml, .xlsx, .csv); "
                   "name one with --to xls|xml|xlsx|csv\n",
                   words[1].c_str());
      return kExitUsage;
    }
    if (!job.sheet.empty() && *format != Format::Csv) {
      std::fprintf(stderr, "qvorn: --sheet chooses the sheet of a CSV output only\n");
      return kExitUsage;
    }
    job.format = *format;
    return convertOne(words[0], words[1], job);
  }
  int workers = 1;
  std::string outputDir;
  std::vector<std::string> inputs;
  if (!parseBatchArguments(words, workers, outputDir, inputs)) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  job.format = format.value_or(Format::Xls);
  job.threads = 1;  // the batch runs its files in parallel processes
  return runBatch(planBatch(inputs, outputDir, extensionOf(job.format)), workers, "converted",
                  [job](const BatchItem& item) { return convertOne(item.input, item.output, job); });
}

}  // namespace qvorn::cli
