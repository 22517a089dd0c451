// The SVG segment document: a screen's segment artwork held as an XML tree,
// loaded from and saved to files or memory, with the segment operations the
// conversion and the preview need:
//
//   LoadSvg          a file into a new document ("XML load failed", the file
//                    and the reason otherwise)
//   SaveSvg          the document to a file, replacing it whole
//   SaveSvgToString  the document as XML text, for rendering from memory
//   ListSegments     the text of every "title" element, in document order
//   IsolateSegment   edits the document so that only one segment (or, with an
//                    empty title, every segment) is drawn, black and opaque,
//                    with the fixed corrections of five games applied
//
// The document keeps what the file holds: element and attribute names as
// written (qualified names such as "inkscape:label"), attribute values, text
// including white space, comments, processing instructions, the declaration
// and the document type declaration, in their order. Internal general
// entities that the document type declaration defines are expanded where they
// are used and its internal subset is dropped (svg/XmlEntities.h), so the
// tree, and every text saved from it, holds no entity reference the renderer
// would have to resolve. Nothing outside the file is ever fetched: a
// reference to an external or undeclared entity stays literal text. The tree
// is held in UTF-8; a file in another encoding has its declaration rewritten
// to say "UTF-8", so that saved text reads back the same.
//
// Title text is the character data of the element and everything inside it
// (comments left out), with the white space around it trimmed; the same
// reading serves ListSegments and the title test of IsolateSegment.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace brisolt {

// Largest SVG file LoadSvg accepts, in bytes.
inline constexpr std::size_t kSvgMaxFileSize = 64u * 1024u * 1024u;
// Deepest nesting LoadSvg accepts: the root element is at depth 1, its
// children at depth 2, and so on (text and other nodes count as well).
inline constexpr int kSvgMaxDepth = 256;

// One SVG document. Created by LoadSvg / ParseSvg; not copyable.
class TSvgDocument {
 public:
  TSvgDocument() = default;
  TSvgDocument(const TSvgDocument&) = delete;
  TSvgDocument& operator=(const TSvgDocument&) = delete;

  pugi::xml_document& Xml() { return FXml; }
  const pugi::xml_document& Xml() const { return FXml; }

 private:
  pugi::xml_document FXml;
};

// Loads a file into a new document. Raises "XML load failed" + break +
// FileName + break + the reason when the file is missing or unreadable (the
// system's reason), larger than kSvgMaxFileSize, not well-formed XML ("line
// N: " and the parser's description), has no or several root elements, is
// nested deeper than kSvgMaxDepth, or its entities cannot be expanded.
std::unique_ptr<TSvgDocument> LoadSvg(const std::string& FileName);

// Same as LoadSvg, from XML text held in memory (the same size limit
// applies). Name says in messages what the text is (a file, an archive
// member); without one the reason follows the headline directly.
std::unique_ptr<TSvgDocument> ParseSvg(const std::string& Text, const std::string& Name = "");

// Writes the whole document as XML to the file. The file is written beside
// its final name and then moved over it, so a failed save leaves an existing
// file untouched. Raises "XML save failed" (with the file name) on failure.
void SaveSvg(const TSvgDocument& Document, const std::string& FileName);

// The whole document as XML text (UTF-8).
std::string SaveSvgToString(const TSvgDocument& Document);

// The text of every "title" element below the node (not the node itself), in
// document order, duplicates kept; the walk goes into every element,
// the titles included.
std::vector<std::string> ListSegments(const pugi::xml_node& Node);
std::vector<std::string> ListSegments(const TSvgDocument& Document);

// The text of a "title" element as ListSegments and IsolateSegment read it.
std::string TitleText(const pugi::xml_node& Title);

// Edits the document in place so that only the segment titled Title remains
// among the segment-kind elements ("path", "g", "ellipse", "rect", "circle",
// "polygon", "polyline", "line"; an empty Title keeps them all), white fills
// turn black and fill opacities become 1, and the corrections for the game
// DriverName apply. Only elements of those kinds are tested, recoloured or
// removed; the walk restarts at the
// first child after each removal, so earlier siblings are visited again.
void IsolateSegment(TSvgDocument& Document, const std::string& DriverName, const std::string& Title);

}  // namespace brisolt
