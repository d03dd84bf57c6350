// qvorn xml IN [-o OUT]: the workbook as an XML Spreadsheet 2003 document, UTF-8, on
// stdout or into OUT. qvorn xml [-j N] --out DIR IN...: one document per workbook.
//
// The document is streamed as it is written. Into a regular OUT it goes through a
// temporary file beside OUT that is renamed over it only once it is complete, so a
// failure never leaves a partial document under OUT's name; a device or pipe is written
// in place.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <new>
#include <vector>
#include <string>
#include <system_error>

#include "batch.h"
#include "command.h"
#include "load_workbook.h"
#include "platform/xmldom/xml_sink.h"
#include "xml/xml_sheet_writer.h"

namespace qvorn::cli {

namespace {

struct XmlArguments {
  std::string input;
  std::string output;  // empty: stdout
};

bool parseArguments(std::span<char* const> args, XmlArguments& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "-o" && i + 1 < args.size() && parsed.output.empty()) {
      parsed.output = args[++i];
    } else if (parsed.input.empty() && !arg.empty() && arg != "-o") {
      parsed.input = arg;
    } else {
      return false;
    }
  }
  return !parsed.input.empty();
}

// Writes the document to `file`; false, with a message on stderr, when that fails.
bool writeDocument(CQvornCtrl& control, std::FILE* file, const std::string& shownName) {
  try {
    xmldom::FileSink sink(file);
    xml::XmlSheetWriter(control.workbook, xml::environmentOf(control.host)).write(sink);
    if (std::fflush(file) != 0) throw std::system_error(errno, std::generic_category());
    return true;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", shownName.c_str());
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "qvorn: %s: %s\n", shownName.c_str(), std::strerror(error.code().value()));
  }
  return false;
}

// Writes straight into a file that is not a regular one (a device, a pipe): renaming
// over it would replace it.
bool writeInPlace(CQvornCtrl& control, const std::string& output) {
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "qvorn: %s: %s\n", output.c_str(), std::strerror(errno));
    return false;
  }
  bool written = writeDocument(control, file, output);
  if (std::fclose(file) != 0 && written) {
    std::fprintf(stderr, "qvorn: %s: %s\n", output.c_str(), std::strerror(errno));
    written = false;
  }
  return written;
}

bool writeThroughTemporary(CQvornCtrl& control, const std::string& output, mode_t mode) {
  std::string temporary = output + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    std::fprintf(stderr, "qvorn: %s: %s\n", output.c_str(), std::strerror(errno));
    return false;
  }
  ::fchmod(fd, mode);  // mkstemp makes the file private
  std::FILE* file = ::fdopen(fd, "wb");
  bool written = file != nullptr && writeDocument(control, file, output);
  if (file == nullptr) {
    ::close(fd);
  } else if (std::fclose(file) != 0 && written) {
    std::fprintf(stderr, "qvorn: %s: %s\n", output.c_str(), std::strerror(errno));
    written = false;
  }
  if (written && std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "qvorn: %s: %s\n", output.c_str(), std::strerror(errno));
    written = false;
  }
  if (!written) std::remove(temporary.c_str());
  return written;
}

// A regular file (or a new one) is replaced whole once the document is complete; the
// file a symbolic link names is the one replaced, keeping its permissions.
bool writeToPath(CQvornCtrl& control, const std::string& output) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::weakly_canonical(output, error);
  if (error) target = output;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return writeInPlace(control, output);
    return writeThroughTemporary(control, target.string(), existing.st_mode & 07777);
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  return writeThroughTemporary(control, target.string(), 0666 & ~mask);
}

int xmlOne(const std::string& input, const std::string& output) {
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(input);
  if (!control) return kExitFailure;
  bool written = output.empty() ? writeDocument(*control, stdout, "stdout") : writeToPath(*control, output);
  return written ? kExitOk : kExitFailure;
}

}  // namespace

int runXml(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  if (std::find(words.begin(), words.end(), "--out") != words.end()) {
    int workers = 1;
    std::string outputDir;
    std::vector<std::string> inputs;
    if (!parseBatchArguments(words, workers, outputDir, inputs)) {
      std::fprintf(stderr, "Usage: qvorn xml [-j N] --out DIR IN...\n");
      return kExitUsage;
    }
    return runBatch(planBatch(inputs, outputDir, ".xml"), workers, "converted",
                    [](const BatchItem& item) { return xmlOne(item.input, item.output); });
  }
  XmlArguments parsed;
  if (!parseArguments(args, parsed)) {
    std::fprintf(stderr, "Usage: qvorn xml IN [-o OUT]\n       qvorn xml [-j N] --out DIR IN...\n");
    return kExitUsage;
  }
  return xmlOne(parsed.input, parsed.output);
}

}  // namespace qvorn::cli
