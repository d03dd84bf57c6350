#pragma once

// Batch work for convert and xml: many files and directories (searched for *.xls), one
// output per input under --out DIR, worker processes (-j N; the colour palette belongs
// to a process, so parallel work needs processes). A progress bar goes to stderr when it
// is a terminal; the summary names every failure with its reason. One damaged file
// never stops the batch: each runs in a process of its own.

#include <functional>
#include <string>
#include <vector>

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

// Runs every item in up to `workers` processes at once, with the progress bar and the
// summary; 0 only when every item succeeded.
int runBatch(const std::vector<BatchItem>& items, int workers, const char* verb, const BatchWork& work);

// Parses "-j N", "--out DIR" and the inputs; false when they are wrong.
bool parseBatchArguments(const std::vector<std::string>& args, int& workers, std::string& outputDir,
                         std::vector<std::string>& inputs);

}  // namespace qvorn::cli
