// Reading the prolog of an XML document and expanding the internal general
// entities its document type declaration defines.
//
// Editors such as Illustrator write SVG files whose document type declaration
// holds an internal subset of entity declarations
//   <!DOCTYPE svg [ <!ENTITY ns_svg "http://www.w3.org/2000/svg"> ]>
// and use them in attribute values and text (xmlns="&ns_svg;"). Neither the
// document tree nor the renderer may depend on entity support of its own, so
// both are handed the expanded text:
//
//   ScanXmlProlog      finds the document type declaration and the root
//                      element, skipping the internal subset by parsing it
//   ExpandXmlEntities  the document with every reference to an internal
//                      general entity replaced by its text and the internal
//                      subset dropped from the document type declaration
//
// Nothing outside the text is ever read: a reference to an external entity,
// or to an entity nobody declared, becomes literal text ("&amp;name;"), and
// an external document type definition is never loaded. The text is treated
// as bytes of an ASCII-compatible encoding (UTF-8, ISO-8859-x); a document in
// another encoding has no prolog this reader recognises and is returned as it
// is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brisolt {

// Largest expanded document, in bytes.
inline constexpr std::size_t kXmlMaxExpandedSize = 64u * 1024u * 1024u;
// Deepest chain of entities whose text refers to further entities.
inline constexpr int kXmlMaxEntityDepth = 32;
// Most entity references one document may expand (counted inside entities too).
inline constexpr std::size_t kXmlMaxEntityReferences = 1u << 20;

// The prolog of a document: everything before the root element.
struct TXmlProlog {
  static constexpr std::size_t npos = std::string_view::npos;
  std::size_t DoctypeBegin = npos;  // the "<" of "<!DOCTYPE", npos without one
  std::size_t DoctypeEnd = npos;    // just after the declaration's closing ">"
  std::size_t SubsetOpen = npos;    // the "[" of the internal subset, npos without one
  std::size_t SubsetClose = npos;   // its "]"
  std::size_t RootBegin = npos;     // the "<" of the root element
  std::string_view RootName;        // the root element's name as written ("svg:svg")
};

// Reads the prolog: an optional UTF-8 byte-order mark, white space, the XML
// declaration, comments, processing instructions and at most one document
// type declaration (with its internal subset, quoted literals, comments and
// processing instructions inside it), up to the start of the root element.
// Returns false when the text does not reach a root element that way.
bool ScanXmlProlog(std::string_view Text, TXmlProlog& Prolog);

// The document with its internal general entities expanded (see above).
// A document without a document type declaration is returned unchanged.
// Raises Exception, with a message naming the fault, for an entity that
// refers to itself (directly or through others), entities nested deeper than
// kXmlMaxEntityDepth, more than kXmlMaxEntityReferences references, or an
// expanded text larger than kXmlMaxExpandedSize.
std::string ExpandXmlEntities(std::string_view Text);

}  // namespace brisolt
