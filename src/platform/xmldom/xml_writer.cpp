#include "platform/xmldom/xml_writer.h"

#include <stdexcept>

#include "platform/xmldom/xml_number.h"

namespace qvorn::xmldom {

XmlWriter::XmlWriter(XmlSink& sink, std::size_t chunkSize) : sink_(sink), chunkSize_(chunkSize) {
  buffer_.reserve(chunkSize_ + chunkSize_ / 4);
}

void XmlWriter::processingInstruction(std::string_view target, std::string_view data) {
  if (!open_.empty()) throw std::logic_error("a processing instruction inside an element");
  buffer_.append("<?").append(target).append(" ").append(data).append("?>\n");
}

void XmlWriter::startElement(std::string_view name) {
  flushIfFull();
  if (startTagOpen_) buffer_ += '>';
  buffer_ += '<';
  buffer_.append(name);
  open_.push_back(name);
  startTagOpen_ = true;
}

void XmlWriter::endElement() {
  if (open_.empty()) throw std::logic_error("no element to close");
  if (startTagOpen_) {
    buffer_.append("/>");
  } else {
    buffer_.append("</").append(open_.back()).append(">");
  }
  open_.pop_back();
  startTagOpen_ = false;
  if (open_.empty()) buffer_ += '\n';
}

void XmlWriter::beginAttribute(std::string_view name) {
  if (!startTagOpen_) throw std::logic_error("an attribute after the element's content");
  buffer_ += ' ';
  buffer_.append(name).append("=\"");
}

void XmlWriter::attribute(std::string_view name, std::u16string_view value) {
  beginAttribute(name);
  appendEscaped(buffer_, value, XmlContext::Attribute);
  buffer_ += '"';
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  beginAttribute(name);
  appendEscaped(buffer_, value, XmlContext::Attribute);
  buffer_ += '"';
}

void XmlWriter::integerAttribute(std::string_view name, std::int64_t value) {
  beginAttribute(name);
  appendInteger(buffer_, value);
  buffer_ += '"';
}

void XmlWriter::attribute(std::string_view name, double value) {
  beginAttribute(name);
  appendDouble(buffer_, value);
  buffer_ += '"';
}

void XmlWriter::beginText() {
  if (!startTagOpen_) throw std::logic_error("text outside an element's start");
  buffer_ += '>';
  startTagOpen_ = false;
}

void XmlWriter::text(std::u16string_view value) {
  beginText();
  appendEscaped(buffer_, value, XmlContext::Text);
}

void XmlWriter::text(std::string_view value) {
  beginText();
  appendEscaped(buffer_, value, XmlContext::Text);
}

void XmlWriter::integerText(std::int64_t value) {
  beginText();
  appendInteger(buffer_, value);
}

void XmlWriter::text(double value) {
  beginText();
  appendDouble(buffer_, value);
}

void XmlWriter::finish() {
  if (!open_.empty()) throw std::logic_error("the document ends inside an element");
  sink_.write(buffer_);
  buffer_.clear();
}

void XmlWriter::flush() {
  if (startTagOpen_) buffer_ += '>';
  startTagOpen_ = false;
  sink_.write(buffer_);
  buffer_.clear();
}

void XmlWriter::flushIfFull() {
  if (buffer_.size() < chunkSize_) return;
  sink_.write(buffer_);
  buffer_.clear();
}

}  // namespace qvorn::xmldom
