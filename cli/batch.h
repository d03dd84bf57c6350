#pragma once

// Batch work for convert and xml: many files and directories (searched for *.xls), one
// output per input under --out DIR, worker processes (-j N; the colour palette belongs
// to a process, so parallel work needs processes). A progress bar goes to stderr when it
// is a terminal (not with -q); the summary names every failure with its reason, once for
// a whole output folder that cannot be made. One damaged file
// never stops the batch: each runs in a process of its own.

#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "options.h"

namespace qvorn::cli {

struct BatchItem {
  std::string input;
  std::string output;
};

// The work for one item: an exit status; the reason of a failure goes to stderr.
using BatchWork = std::function<int(const BatchItem&)>;

// The items for `inputs` (files, and directories searched for *.xls), each output under
// `outputDir` with the extension `extension`; a directory's files keep their relative
// folders. Inputs that are neither files nor directories become items whose work fails.
std::vector<BatchItem> planBatch(const std::vector<std::string>& inputs, const std::string& outputDir,
                                 const std::string& extension);

// How a batch runs: -j N worker processes, --out DIR, -q (no progress bar, no count of
// successes: the summary lists the failures only).
struct BatchOptions {
  int workers = 1;
  std::string outputDir;
  bool quiet = false;
};

// The batch options of a parsed command line (with --out); null, with the reason, when
// they are wrong or there is no input.
std::optional<BatchOptions> batchOptions(std::string_view command, const ParsedArguments& parsed);

// Runs every item in up to `options.workers` processes at once, with the progress bar and
// the summary; 0 only when every item succeeded.
int runBatch(const std::vector<BatchItem>& items, const BatchOptions& options, const char* verb, const BatchWork& work);

}  // namespace qvorn::cli
