#pragma once

// XmlReader: a streaming, namespace-aware XML parser over expat, fed a part's bytes in
// chunks as they are inflated, so no part is ever held whole. It hands each element's
// start (namespace, local name, attributes), its text and its end to a handler.
//
// Safe for untrusted input: a document type declaration is refused outright (so no
// entity is ever declared, expanded or fetched, internal or external), nesting deeper
// than the depth limit is refused, and every fault stops the parse with an XmlError
// naming the part, the line and the reason.
//
// Namespaces are compared by URI, never by prefix, and the Office Open XML URIs of the
// transitional and the strict form map to one `Namespace` value each, so a reader
// written for one reads both, whatever prefixes the producer chose.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvorn::xmlread {

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Namespace : std::uint8_t {
  None,           // no namespace
  Spreadsheet,    // SpreadsheetML main
  Relationships,  // officeDocument relationships (r:id attributes)
  PackageRels,    // the package's .rels parts
  ContentTypes,   // [Content_Types].xml
  Xml,            // the xml: prefix (xml:space)
  Other,
};

// One attribute as expat gives it: the namespace and local name, and the value.
struct Attribute {
  Namespace ns;
  std::string_view name;
  std::string_view value;
};

// The attributes of one element start, valid during the call only: each split into its
// namespace and local name once, when the element starts.
class Attributes {
 public:
  Attributes(const Attribute* items, std::size_t count) : items_(items), count_(count) {}
  // The value of the attribute in no namespace called `name` (most OOXML attributes).
  std::string_view get(std::string_view name) const { return get(Namespace::None, name); }
  std::string_view get(Namespace ns, std::string_view name) const;
  bool has(std::string_view name) const { return find(Namespace::None, name) != nullptr; }

 private:
  const Attribute* find(Namespace ns, std::string_view name) const;
  const Attribute* items_;
  std::size_t count_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void startElement(Namespace ns, std::string_view name, const Attributes& attributes) = 0;
  virtual void endElement(Namespace ns, std::string_view name) = 0;
  // Character data, possibly in several pieces for one run of text.
  virtual void text(std::string_view) {}
};

class XmlReader {
 public:
  static constexpr unsigned kDefaultDepth = 256;

  // `partName` names the part in errors.
  XmlReader(XmlHandler& handler, std::string partName, unsigned maxDepth = kDefaultDepth);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // The next bytes of the document; throws XmlError on a fault, and passes on what the
  // handler throws.
  void feed(std::string_view bytes);
  // The document ends: an unclosed element is an error.
  void finish();

  // The namespace value of a URI.
  static Namespace namespaceOf(std::string_view uri);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qvorn::xmlread
