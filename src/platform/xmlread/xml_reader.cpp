#include "platform/xmlread/xml_reader.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace qvorn::xmlread {

namespace {

// expat joins a namespace URI and a local name with this byte; it cannot appear in a
// URI or a name, so the split is unambiguous.
constexpr char kSeparator = '\x01';

struct Split {
  Namespace ns;
  std::string_view name;
};

Split split(const char* qualified) {
  std::string_view text(qualified);
  std::size_t at = text.find(kSeparator);
  if (at == std::string_view::npos) return {Namespace::None, text};
  return {XmlReader::namespaceOf(text.substr(0, at)), text.substr(at + 1)};
}

}  // namespace

Namespace XmlReader::namespaceOf(std::string_view uri) {
  struct Known {
    std::string_view uri;
    Namespace ns;
  };
  static constexpr Known kKnown[] = {
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Namespace::Spreadsheet},
      {"http://purl.oclc.org/ooxml/spreadsheetml/main", Namespace::Spreadsheet},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Namespace::Relationships},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships", Namespace::Relationships},
      {"http://schemas.openxmlformats.org/package/2006/relationships", Namespace::PackageRels},
      {"http://schemas.openxmlformats.org/package/2006/content-types", Namespace::ContentTypes},
      {"http://www.w3.org/XML/1998/namespace", Namespace::Xml},
  };
  for (const Known& known : kKnown) {
    if (known.uri == uri) return known.ns;
  }
  return Namespace::Other;
}

std::string_view Attributes::get(Namespace ns, std::string_view name) const {
  const Attribute* found = find(ns, name);
  return found ? found->value : std::string_view();
}

const Attribute* Attributes::find(Namespace ns, std::string_view name) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (items_[i].ns == ns && items_[i].name == name) return &items_[i];
  }
  return nullptr;
}

namespace {

// expat's memory, through functions that note when it ran short: expat reports some of
// those failures as faults of the text ("unbound prefix"), which they are not.
thread_local bool expatRanShort = false;

void* expatMalloc(std::size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr) expatRanShort = true;
  return p;
}
void* expatRealloc(void* old, std::size_t size) {
  void* p = std::realloc(old, size);
  if (p == nullptr && size != 0) expatRanShort = true;
  return p;
}
void expatFree(void* p) { std::free(p); }
const XML_Memory_Handling_Suite kExpatMemory{expatMalloc, expatRealloc, expatFree};

}  // namespace

struct XmlReader::State {
  XmlHandler& handler;
  std::string partName;
  unsigned maxDepth;
  unsigned depth = 0;
  XML_Parser parser = nullptr;
  std::exception_ptr thrown;  // what a handler threw, passed on after expat returns
  std::string refusal;        // why the parse was stopped by us
  std::vector<Attribute> attributes;  // the element's being started, kept for its capacity
  std::string lastUri;                // of the last name that had a namespace
  Namespace lastNamespace = Namespace::None;

  State(XmlHandler& h, std::string name, unsigned depthLimit) : handler(h), partName(std::move(name)), maxDepth(depthLimit) {}

  // split(), but a name in the namespace of the name before (nearly every one of a part)
  // is taken without measuring its URI again or looking it up.
  Split splitName(const char* qualified) {
    if (!lastUri.empty() && std::strncmp(qualified, lastUri.data(), lastUri.size()) == 0 &&
        qualified[lastUri.size()] == kSeparator) {
      return {lastNamespace, std::string_view(qualified + lastUri.size() + 1)};
    }
    Split whole = split(qualified);
    const char* separator = std::strchr(qualified, kSeparator);
    if (separator != nullptr) {
      lastUri.assign(qualified, static_cast<std::size_t>(separator - qualified));
      lastNamespace = whole.ns;
    }
    return whole;
  }

  void stop(std::string why) {
    if (refusal.empty() && !thrown) refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  [[noreturn]] void raise(const std::string& why) {
    throw XmlError(partName + ", line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + why);
  }

  static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<State*>(data);
    if (++s->depth > s->maxDepth) {
      s->stop("elements nested deeper than " + std::to_string(s->maxDepth));
      return;
    }
    try {
      Split element = s->splitName(name);
      s->attributes.clear();
      for (const XML_Char** at = attributes; at[0] != nullptr; at += 2) {
        Split attribute = s->splitName(at[0]);
        s->attributes.push_back({attribute.ns, attribute.name, std::string_view(at[1])});
      }
      s->handler.startElement(element.ns, element.name, Attributes(s->attributes.data(), s->attributes.size()));
    } catch (...) {
      s->thrown = std::current_exception();
      XML_StopParser(s->parser, XML_FALSE);
    }
  }
  static void onEnd(void* data, const XML_Char* name) {
    auto* s = static_cast<State*>(data);
    --s->depth;
    try {
      Split element = s->splitName(name);
      s->handler.endElement(element.ns, element.name);
    } catch (...) {
      s->thrown = std::current_exception();
      XML_StopParser(s->parser, XML_FALSE);
    }
  }
  static void onText(void* data, const XML_Char* text, int length) {
    auto* s = static_cast<State*>(data);
    try {
      s->handler.text(std::string_view(text, static_cast<std::size_t>(length)));
    } catch (...) {
      s->thrown = std::current_exception();
      XML_StopParser(s->parser, XML_FALSE);
    }
  }
  static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<State*>(data)->stop("a document type declaration (refused: no DTD processing)");
  }
  // A parse that stopped: out of memory is the caller's to report as such, anything else
  // is the part's fault.
  [[noreturn]] void fail() {
    XML_Error code = XML_GetErrorCode(parser);
    if (code == XML_ERROR_NO_MEMORY || expatRanShort) throw std::bad_alloc();
    raise(XML_ErrorString(code));
  }
  static void onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
    static_cast<State*>(data)->stop("an entity declaration (refused)");
  }
};

XmlReader::XmlReader(XmlHandler& handler, std::string partName, unsigned maxDepth)
    : state_(std::make_unique<State>(handler, std::move(partName), maxDepth)) {
  State& s = *state_;
  const XML_Char separator[] = {kSeparator, '\0'};
  s.parser = XML_ParserCreate_MM(nullptr, &kExpatMemory, separator);
  if (s.parser == nullptr) throw std::bad_alloc();
  XML_SetUserData(s.parser, &s);
  XML_SetElementHandler(s.parser, State::onStart, State::onEnd);
  XML_SetCharacterDataHandler(s.parser, State::onText);
  XML_SetStartDoctypeDeclHandler(s.parser, State::onDoctype);
  XML_SetEntityDeclHandler(s.parser, State::onEntity);
  // Never read an external DTD or parameter entity, even if a declaration got through.
  XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlReader::~XmlReader() {
  if (state_ && state_->parser) XML_ParserFree(state_->parser);
}

void XmlReader::feed(std::string_view bytes) {
  State& s = *state_;
  while (!bytes.empty()) {
    // expat takes an int length: large buffers go in pieces.
    std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max() / 2);
    expatRanShort = false;
    XML_Status status = XML_Parse(s.parser, bytes.data(), static_cast<int>(piece), XML_FALSE);
    if (s.thrown) std::rethrow_exception(s.thrown);
    if (!s.refusal.empty()) s.raise(s.refusal);
    if (status != XML_STATUS_OK) s.fail();
    bytes.remove_prefix(piece);
  }
}

void XmlReader::finish() {
  State& s = *state_;
  expatRanShort = false;
  XML_Status status = XML_Parse(s.parser, nullptr, 0, XML_TRUE);
  if (s.thrown) std::rethrow_exception(s.thrown);
  if (!s.refusal.empty()) s.raise(s.refusal);
  if (status != XML_STATUS_OK) s.raise(XML_ErrorString(XML_GetErrorCode(s.parser)));
}

}  // namespace qvorn::xmlread
