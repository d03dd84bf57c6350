// qvorn xml IN [-o OUT]: the workbook as an XML Spreadsheet 2003 document, UTF-8, on
// stdout or into OUT. qvorn xml [-j N] --out DIR IN...: one document per workbook.
//
// The document is streamed as it is written. Into a regular OUT it goes through a new
// file that replaces OUT only once it is complete, so a failure never leaves a partial
// document under OUT's name; a device or pipe is written in place.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <optional>
#include <vector>
#include <string>
#include <system_error>

#include "batch.h"
#include "command.h"
#include "command_options.h"
#include "conversion_report.h"
#include "load_workbook.h"
#include "same_file.h"
#include "write_failure.h"
#include "xml_output.h"
#include "platform/cfb/replacement_file.h"
#include "platform/xmldom/xml_sink.h"
#include "xml/xml_sheet_writer.h"

namespace qvorn::cli {

namespace {

// The document into a replacement file, in large positioned writes; every few megabytes
// the system is asked to start writing them to the disk, so that the flush at commit has
// little left to wait for.
class ReplacementSink final : public xmldom::XmlSink {
 public:
  explicit ReplacementSink(cfb::FileHandle& file) : file_(file) { buffer_.reserve(kBufferSize); }

  void write(std::string_view utf8) override {
    buffer_.append(utf8);
    if (buffer_.size() >= kBufferSize) flush();
  }
  // Writes what is buffered; throws std::system_error when the file refuses it.
  void flush() {
    if (buffer_.empty()) return;
    errno = 0;
    if (file_.writeAt(written_, buffer_.data(), buffer_.size()) != cfb::Status::Ok) {
      throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
    }
    written_ += buffer_.size();
    buffer_.clear();
    if (written_ - startedWriteback_ >= kWritebackStep) {
      file_.startWriteback(startedWriteback_, written_ - startedWriteback_);
      startedWriteback_ = written_;
    }
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  static constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

  cfb::FileHandle& file_;
  std::string buffer_;
  std::uint64_t written_ = 0;
  std::uint64_t startedWriteback_ = 0;
};

// Writes the document into `sink`, then `finish` (which flushes it); false, with a
// message on stderr, when either fails.
template <class Finish>
bool writeDocument(CQvornCtrl& control, xmldom::XmlSink& sink, Finish finish, const std::string& shownName) {
  try {
    xml::XmlSheetWriter(control.workbook, xml::environmentOf(control.host)).write(sink);
    finish();
    return true;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", shownName.c_str());
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "qvorn: %s: cannot write: %s\n", shownName.c_str(),
                 writeFailureTextOfErrno(shownName, error.code().value()).c_str());
  }
  return false;
}

bool writeDocument(CQvornCtrl& control, std::FILE* file, const std::string& shownName) {
  xmldom::FileSink sink(file);
  return writeDocument(control, sink, [file] {
    if (std::fflush(file) != 0) throw std::system_error(errno, std::generic_category());
  }, shownName);
}

// Why the file operation just done failed: by errno when it set one.
void reportFileFailure(const std::string& output, cfb::Status status, int error) {
  if (error == 0) return reportWriteFailure(output, status);
  std::fprintf(stderr, "qvorn: %s: cannot write: %s\n", output.c_str(), writeFailureTextOfErrno(output, error).c_str());
}

// Writes straight into a file that is not a regular one (a device, a pipe): renaming
// over it would replace it.
bool writeInPlace(CQvornCtrl& control, const std::string& output) {
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr) {
    reportFileFailure(output, cfb::Status::IoError, errno);
    return false;
  }
  bool written = writeDocument(control, file, output);
  if (std::fclose(file) != 0 && written) {
    reportFileFailure(output, cfb::Status::IoError, errno);
    written = false;
  }
  return written;
}

// Writes through a new file that replaces OUT once the document is complete (see
// cfb::ReplacementFile: OUT keeps its old content until then, a link keeps naming the
// file, the permissions stay).

bool writeThroughReplacement(CQvornCtrl& control, const std::string& output) {
  cfb::Status status = cfb::Status::Ok;
  errno = 0;
  std::optional<cfb::ReplacementFile> replacement = cfb::ReplacementFile::begin(output, status);
  if (!replacement) {
    reportFileFailure(output, status, errno);
    return false;
  }
  ReplacementSink sink(replacement->file());
  if (!writeDocument(control, sink, [&sink] { sink.flush(); }, output)) {
    return false;  // the replacement is abandoned: OUT stays as it was
  }
  errno = 0;
  status = replacement->commit();
  if (status != cfb::Status::Ok) {
    reportFileFailure(output, status, errno);
    return false;
  }
  return true;
}

}  // namespace

// A device or a pipe is written in place; anything else is replaced whole.
bool writeXmlFile(CQvornCtrl& control, const std::string& output) {
  if (isDeviceOrPipe(output)) return writeInPlace(control, output);
  return writeThroughReplacement(control, output);
}

namespace {

int xmlOne(const std::string& input, const std::string& output) {
  if (!output.empty() && refuseOutputThatIsInput(input, output)) return kExitFailure;
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(input);
  if (!control) return lastLoadStatus();
  bool written = output.empty() ? writeDocument(*control, stdout, "stdout") : writeXmlFile(*control, output);
  if (!written) return kExitFailure;
  reportConversionWarnings(input, control->workbook, OutputFormat::Xml);
  return kExitOk;
}

}  // namespace

int runXml(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  std::optional<ParsedArguments> parsed = parseArguments("xml", words, xmlOptions());
  if (!parsed) return kExitUsage;
  if (parsed->has("--out")) {
    if (parsed->has("--output")) {
      usageError("xml", "-o and --out exclude each other");
      return kExitUsage;
    }
    std::optional<BatchOptions> batch = batchOptions("xml", *parsed);
    if (!batch) return kExitUsage;
    return runBatch(planBatch(parsed->operands, batch->outputDir, ".xml"), *batch, "converted",
                    [](const BatchItem& item) { return xmlOne(item.input, item.output); });
  }
  const char* wrong = parsed->operands.size() != 1 ? "give one IN (or --out DIR and the inputs)"
                      : parsed->has("--jobs")     ? "-j goes with --out (worker processes for many files)"
                      : parsed->has("--quiet")    ? "--quiet goes with --out"
                                                  : nullptr;
  if (wrong != nullptr) {
    usageError("xml", wrong);
    return kExitUsage;
  }
  const std::string* output = parsed->value("--output");
  return xmlOne(parsed->operands[0], output ? *output : std::string());
}

}  // namespace qvorn::cli
