#pragma once

// Where a serialised XML document goes. The writer hands its text over in chunks of
// whole characters (never a UTF-8 sequence cut in two), so a sink may convert or store
// each chunk as it comes.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qvorn::xmldom {

class XmlSink {
 public:
  virtual ~XmlSink() = default;
  // Takes the next piece of the document, UTF-8.
  virtual void write(std::string_view utf8) = 0;
};

// Collects the whole document as UTF-8 text.
class StringSink final : public XmlSink {
 public:
  void write(std::string_view utf8) override { text_.append(utf8); }
  std::string& text() noexcept { return text_; }

 private:
  std::string text_;
};

// Collects the document and answers it as UTF-16. The UTF-8 chunks are kept as they
// come and widened once into a string of the exact length, so the peak is the UTF-16
// text plus half its size, never a doubling reallocation of the result.
class Utf16Sink final : public XmlSink {
 public:
  void write(std::string_view utf8) override { chunks_.emplace_back(utf8); }
  // The document so far; the collected chunks are released.
  std::u16string take();

 private:
  std::vector<std::string> chunks_;
};

// Writes the document to an open file. A failed write throws std::system_error with
// the error of the stream.
class FileSink final : public XmlSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void write(std::string_view utf8) override;

 private:
  std::FILE* file_;
};

}  // namespace qvorn::xmldom
