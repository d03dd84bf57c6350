#pragma once

// XmlWriter: a streaming builder of one XML document. Elements are opened and closed in
// document order; attributes follow their element's opening and keep the order in which
// they are set; an element holds child elements or one text value. Every value is given
// with its kind (text, or an integer of a fixed width, or a double) and becomes text by
// the rules of xml_escape.h and xml_number.h. The serialised text goes to an XmlSink in
// chunks as it grows, so the document is never held whole unless the sink holds it.
//
// Layout: processing instructions and the root element each end with a line feed; the
// writer adds no other whitespace; an element without content is written <Name/>;
// attribute values are in double quotes.
//
// Element and attribute names are written as given (prefix included) and must stay
// alive until their element is closed; the callers pass literals.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmldom/xml_escape.h"
#include "platform/xmldom/xml_sink.h"

namespace qvorn::xmldom {

class XmlWriter {
 public:
  explicit XmlWriter(XmlSink& sink, std::size_t chunkSize = kDefaultChunkSize);
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  static constexpr std::size_t kDefaultChunkSize = 1 << 16;

  // <?target data?> at the top level, before the root element.
  void processingInstruction(std::string_view target, std::string_view data);

  void startElement(std::string_view name);
  // Closes the innermost open element.
  void endElement();
  // An element without attributes or content.
  void emptyElement(std::string_view name) {
    startElement(name);
    endElement();
  }

  // Attributes of the element just started, by value kind. Text is UTF-16, or UTF-8
  // (plain ASCII literals among it).
  void attribute(std::string_view name, std::u16string_view value);
  void attribute(std::string_view name, std::string_view value);
  void attribute(std::string_view name, const char* value) { attribute(name, std::string_view(value)); }
  void attribute(std::string_view name, std::int32_t value) { integerAttribute(name, value); }
  void attribute(std::string_view name, std::int16_t value) { integerAttribute(name, value); }
  void attribute(std::string_view name, std::uint16_t value) { integerAttribute(name, value); }
  void attribute(std::string_view name, std::uint8_t value) { integerAttribute(name, value); }
  void attribute(std::string_view name, double value);

  // The text value of the element just started, by the same kinds.
  void text(std::u16string_view value);
  void text(std::string_view value);
  void text(const char* value) { text(std::string_view(value)); }
  void text(std::int32_t value) { integerText(value); }
  void text(std::int16_t value) { integerText(value); }
  void text(std::uint16_t value) { integerText(value); }
  void text(std::uint8_t value) { integerText(value); }
  void text(double value);

  // <name>value</name>
  template <class Value>
  void textElement(std::string_view name, const Value& value) {
    startElement(name);
    text(value);
    endElement();
  }

  // Hands the rest of the document to the sink; the root element must be closed.
  void finish();
  // Hands everything written so far to the sink, closing a start tag that is still open,
  // so that the caller may give the sink content of the innermost element made elsewhere
  // (rows rendered on other threads) before writing on.
  void flush();

  // How deep the writer is inside elements (0 at the top level).
  std::size_t depth() const noexcept { return open_.size(); }

 private:
  void beginAttribute(std::string_view name);
  void integerAttribute(std::string_view name, std::int64_t value);
  void beginText();
  void integerText(std::int64_t value);
  void flushIfFull();

  XmlSink& sink_;
  std::size_t chunkSize_;
  std::string buffer_;
  std::vector<std::string_view> open_;  // names of the open elements, outermost first
  bool startTagOpen_ = false;           // the innermost start tag still takes attributes
};

}  // namespace qvorn::xmldom
