// qvorn convert IN OUT: reads a workbook of any BIFF version and writes it as BIFF8.
// qvorn convert [-j N] --out DIR IN...: the same for many files and directories.
// --encrypt-password-file FILE encrypts the outputs with RC4 CryptoAPI.
// A failure is told in one line naming the file it concerns.

#include <cstdio>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "batch.h"
#include "command.h"
#include "load_workbook.h"
#include "passwords.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

int convertOne(const std::string& input, const std::string& output) {
  const char* target = output.c_str();
  std::optional<std::string> name = ansiPath(output);
  if (!name) {
    std::fprintf(stderr, "qvorn: %s: the name has characters that code page %u cannot hold (set QVORN_ACP=65001)\n",
                 target, text::ansiCodePage());
    return kExitFailure;
  }
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(input);
  if (!control) return lastLoadStatus();
  try {
    // The output is plain unless an encryption password was given.
    if (encryptPassword()) control->setPassword(encryptPassword()->view());
    if (!control->Write(automation::Variant::bstr(text::ansiToUtf16(*name)))) {
      std::fprintf(stderr, "qvorn: %s: the file cannot be created: %s\n", target,
                   cfb::describe(control->lastCreateFailure()));
      return kExitFailure;
    }
  } catch (const AutomationError& error) {
    std::fprintf(stderr, "qvorn: %s: %s\n", target, error.what());
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", target);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

int runConvert(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  if (std::find(words.begin(), words.end(), "--out") == words.end()) {
    if (words.size() != 2 || words[0].starts_with("-") || words[1].starts_with("-")) {
      std::fprintf(stderr, "Usage: qvorn convert IN OUT\n       qvorn convert [-j N] --out DIR IN...\n");
      return kExitUsage;
    }
    return convertOne(words[0], words[1]);
  }
  int workers = 1;
  std::string outputDir;
  std::vector<std::string> inputs;
  if (!parseBatchArguments(words, workers, outputDir, inputs)) {
    std::fprintf(stderr, "Usage: qvorn convert [-j N] --out DIR IN...\n");
    return kExitUsage;
  }
  return runBatch(planBatch(inputs, outputDir, ".xls"), workers, "converted",
                  [](const BatchItem& item) { return convertOne(item.input, item.output); });
}

}  // namespace qvorn::cli
