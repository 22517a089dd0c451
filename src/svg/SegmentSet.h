// Isolating a set of segments of an SVG document in one pass, for rendering
// several segments together in one picture.
//
// A segment-kind element ("path", "g" and the basic shapes "ellipse",
// "rect", "circle", "polygon", "polyline", "line") belongs to the title its
// direct "title" children name: IsolateSegment keeps it for that title only,
// an element without a title for every title, and an element whose titles
// differ (or that the fixed corrections or the "white" label remove) for
// none. An element is drawn in a one-title document when it and all its
// segment-kind ancestors are kept. IsolateSegmentSet keeps exactly the
// elements that some title of the set keeps in its one-title document, with
// the same edits (white fills black, fill opacities 1, the game
// corrections), visiting every node once: linear in the size of the document.
//
// Where the union of one-title documents and the set document can differ,
// the result says so (Exact false) and the caller renders one title at a
// time: an attribute in which a replaced text occurs more than once (the
// one-title walk edits such an element once per removal after it), "use"
// and "style" elements and style-sheet instructions (drawing that depends on
// other elements), filter effects (drawing beyond the measured ink), titled elements inside definitions (clip paths, masks,
// patterns, markers, symbols), and empty or duplicated ids of the elements
// that have to be measured.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "svg/SvgDocument.h"

namespace brisolt {

// One element that starts a segment: the outermost kept element belonging to
// its title. Its id names it for measuring.
struct TSegmentRoot {
  std::string Id;
  std::string Title;
};

struct TSegmentSetIsolation {
  bool Exact = true;
  std::vector<TSegmentRoot> Roots;  // filled when asked for, in document order
};

// Edits the document in place so that only the segments titled in Titles
// remain (an empty set keeps only what belongs to no title). With MarkRoots
// every segment root without an id gets a new unique one and the roots are
// listed.
TSegmentSetIsolation IsolateSegmentSet(TSvgDocument& Document, const std::string& DriverName,
                                       const std::unordered_set<std::string>& Titles, bool MarkRoots);

// A copy of the document, for isolating several sets from one parse.
std::unique_ptr<TSvgDocument> CopySvg(const TSvgDocument& Document);

}  // namespace brisolt
