// Listing the segment titles of an SVG document and isolating one segment.
#include "svg/SvgDocument.h"
#include "svg/SegmentSet.h"

#include "common/Error.h"
#include "svg/XmlWalk.h"

#include <cstring>
#include <deque>
#include <initializer_list>
#include <unordered_map>
#include <string>
#include <vector>

namespace brisolt {
namespace {

bool IsElementNamed(const pugi::xml_node& Node, const char* Name) {
  return Node.type() == pugi::node_element && std::strcmp(Node.name(), Name) == 0;
}

// Only these elements are ever tested, recoloured or removed: groups and
// every basic shape, so that a titled shape of any kind is a segment, as the
// emulator that draws these files takes it.
bool IsSegmentKind(const pugi::xml_node& Node) {
  if (Node.type() != pugi::node_element) return false;
  for (const char* name : {"path", "g", "ellipse", "rect", "circle", "polygon", "polyline", "line"})
    if (std::strcmp(Node.name(), name) == 0) return true;
  return false;
}

// The kinds the fixed game corrections look at: the ids they name belong to
// paths, and other shapes that happen to carry such an id stay untouched.
bool IsCorrectedKind(const pugi::xml_node& Node) {
  return IsElementNamed(Node, "path") || IsElementNamed(Node, "g") || IsElementNamed(Node, "ellipse");
}

bool IsXmlSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// Replaces the first occurrence of From in Text; tells whether there was one.
bool ReplaceFirst(std::string& Text, const std::string& From, const std::string& To) {
  const std::size_t At = Text.find(From);
  if (At == std::string::npos) return false;
  Text.replace(At, From.size(), To);
  return true;
}

void SetValue(pugi::xml_attribute& Attribute, const std::string& Value) {
  if (!Attribute.set_value(Value.c_str()))
    throw Exception(std::string("XML update failed") + kMessageBreak + Attribute.name());
}

bool HasId(const pugi::xml_node& Element, std::initializer_list<const char*> Ids) {
  const pugi::xml_attribute Id = Element.attribute("id");
  if (!Id) return false;
  for (const char* Wanted : Ids)
    if (std::strcmp(Id.value(), Wanted) == 0) return true;
  return false;
}

// The fixed corrections of five games' artwork; tells whether the element goes.
bool ApplyGameCorrections(const pugi::xml_node& Element, const std::string& DriverName) {
  if (DriverName == "gnw_dkjr") {
    if (HasId(Element, {"path108"})) {
      if (pugi::xml_attribute PathData = Element.attribute("d")) {
        std::string Value = PathData.value();
        if (ReplaceFirst(Value, "17771.838", "17700")) SetValue(PathData, Value);
      }
    }
    return false;
  }
  if (DriverName == "gnw_dkjrp") return HasId(Element, {"path348", "path380", "path386"});
  if (DriverName == "gnw_pchute") return HasId(Element, {"path242"});
  if (DriverName == "gnw_climber") return HasId(Element, {"path748", "path750"});
  if (DriverName == "merrycook") return HasId(Element, {"path46"});
  return false;
}

// Black instead of pure or near white: the first exact occurrence of each.
void FixWhiteFill(pugi::xml_attribute& Style) {
  std::string Value = Style.value();
  if (ReplaceFirst(Value, "fill:#ffffff", "fill:#000000")) SetValue(Style, Value);
  if (ReplaceFirst(Value, "fill:#fffffe", "fill:#000000")) SetValue(Style, Value);
}

// The first "fill-opacity:" property gets the value 1, in its place.
void FixFillOpacity(pugi::xml_attribute& Style) {
  std::string Value = Style.value();
  const std::size_t Start = Value.find("fill-opacity:");
  if (Start == std::string::npos) return;
  std::size_t End = Value.find(';', Start);
  if (End == std::string::npos) End = Value.size();
  Value.replace(Start, End - Start, "fill-opacity:1");
  SetValue(Style, Value);
}

// Edits one segment-kind element; tells whether it is to be removed.
bool ExamineSegment(const pugi::xml_node& Element, const std::string& DriverName, const std::string& Title) {
  bool Remove = false;
  if (!Title.empty()) {
    for (pugi::xml_node Child : Element.children())
      if (IsElementNamed(Child, "title") && TitleText(Child) != Title) Remove = true;
  }
  pugi::xml_attribute Style = Element.attribute("style");
  if (Style) FixWhiteFill(Style);
  const pugi::xml_attribute Label = Element.attribute("inkscape:label");
  if (Label && std::strcmp(Label.value(), "white") == 0) Remove = true;
  if (IsCorrectedKind(Element) && ApplyGameCorrections(Element, DriverName)) Remove = true;
  if (Style) FixFillOpacity(Style);
  return Remove;
}

}  // namespace

std::string TitleText(const pugi::xml_node& Title) {
  std::string Text;
  xmlwalk::ForEachDescendant(Title, [&](const pugi::xml_node& Node, int) {
    if (Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata) Text += Node.value();
    return true;
  });
  std::size_t Begin = 0, End = Text.size();
  while (Begin < End && IsXmlSpace(Text[Begin])) ++Begin;
  while (End > Begin && IsXmlSpace(Text[End - 1])) --End;
  return Text.substr(Begin, End - Begin);
}

std::vector<std::string> ListSegments(const pugi::xml_node& Node) {
  std::vector<std::string> Titles;
  xmlwalk::ForEachDescendant(Node, [&](const pugi::xml_node& Child, int) {
    if (IsElementNamed(Child, "title")) Titles.push_back(TitleText(Child));
    return true;
  });
  return Titles;
}

std::vector<std::string> ListSegments(const TSvgDocument& Document) { return ListSegments(Document.Xml()); }

// The walk of every child list runs from its first child to its end; after a
// removal it starts again at the first child of the same list. The nodes
// descended into are kept on an explicit stack instead of the call stack.
void IsolateSegment(TSvgDocument& Document, const std::string& DriverName, const std::string& Title) {
  std::vector<pugi::xml_node> Entered;
  pugi::xml_node Child = Document.Xml().first_child();
  for (;;) {
    if (!Child) {
      if (Entered.empty()) return;
      Child = Entered.back().next_sibling();
      Entered.pop_back();
      continue;
    }
    if (IsSegmentKind(Child) && ExamineSegment(Child, DriverName, Title)) {
      pugi::xml_node Parent = Child.parent();
      if (!Parent.remove_child(Child)) throw Exception(std::string("XML update failed") + kMessageBreak + Child.name());
      Child = Parent.first_child();
      continue;
    }
    Entered.push_back(Child);
    Child = Child.first_child();
  }
}

}  // namespace brisolt

// ---------------------------------------------------------------- title sets

namespace brisolt {
namespace {

// Elements whose content is drawn only where something refers to it.
bool IsDefinition(const pugi::xml_node& Node) {
  for (const char* Name : {"defs", "clipPath", "mask", "pattern", "marker", "symbol"})
    if (IsElementNamed(Node, Name)) return true;
  return false;
}

std::size_t CountOccurrences(const std::string& Text, const char* Part) {
  std::size_t Count = 0;
  const std::size_t Length = std::strlen(Part);
  for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + Length)) ++Count;
  return Count;
}

// An element that the one-title walk may edit more than once, with a result
// that depends on how many later siblings it removes.
bool EditedDifferentlyOnRevisit(const pugi::xml_node& Element, const std::string& DriverName) {
  const pugi::xml_attribute Style = Element.attribute("style");
  if (Style &&
      (CountOccurrences(Style.value(), "fill:#ffffff") > 1 || CountOccurrences(Style.value(), "fill:#fffffe") > 1))
    return true;
  if (DriverName == "gnw_dkjr" && HasId(Element, {"path108"}))
    return CountOccurrences(Element.attribute("d").value(), "17771.838") > 1;
  return false;
}

// A filter effect may spread drawing beyond the element's measured ink.
bool HasFilter(const pugi::xml_node& Element) {
  if (Element.attribute("filter")) return true;
  const pugi::xml_attribute Style = Element.attribute("style");
  return Style && std::strstr(Style.value(), "filter") != nullptr;
}

// The title an element belongs to by its own "title" children: none, one, or
// several different ones (Conflict).
struct TOwnTitle {
  bool Has = false;
  bool Conflict = false;
  std::string Title;
};

TOwnTitle OwnTitle(const pugi::xml_node& Element) {
  TOwnTitle Own;
  for (pugi::xml_node Child : Element.children()) {
    if (!IsElementNamed(Child, "title")) continue;
    const std::string Text = TitleText(Child);
    if (Own.Has && Text != Own.Title) Own.Conflict = true;
    Own.Has = true;
    Own.Title = Text;
  }
  return Own;
}

struct TFrame {
  pugi::xml_node Node;
  const std::string* Inherited;  // title of the nearest kept ancestor that has one
  bool InDefinition;
};

}  // namespace

TSegmentSetIsolation IsolateSegmentSet(TSvgDocument& Document, const std::string& DriverName,
                                       const std::unordered_set<std::string>& Titles, bool MarkRoots) {
  TSegmentSetIsolation Result;
  std::unordered_map<std::string, int> IdCount;
  std::vector<pugi::xml_node> RootNodes;
  std::vector<std::string> OwnedTitles;  // titles of kept elements, for the frames below them
  OwnedTitles.reserve(1024);
  std::deque<std::string> TitleStore;

  std::vector<TFrame> Stack;
  for (pugi::xml_node Child = Document.Xml().last_child(); Child; Child = Child.previous_sibling())
    Stack.push_back({Child, nullptr, false});
  while (!Stack.empty()) {
    const TFrame Frame = Stack.back();
    Stack.pop_back();
    pugi::xml_node Node = Frame.Node;
    if (Node.type() == pugi::node_pi && std::strcmp(Node.name(), "xml-stylesheet") == 0) Result.Exact = false;
    if (Node.type() != pugi::node_element) {
      for (pugi::xml_node Child = Node.last_child(); Child; Child = Child.previous_sibling())
        Stack.push_back({Child, Frame.Inherited, Frame.InDefinition});
      continue;
    }
    if (IsElementNamed(Node, "use") || IsElementNamed(Node, "style") || HasFilter(Node)) Result.Exact = false;
    if (const pugi::xml_attribute Id = Node.attribute("id")) ++IdCount[Id.value()];

    const std::string* Inherited = Frame.Inherited;
    bool IsRoot = false;
    if (IsSegmentKind(Node)) {
      const bool Edits = EditedDifferentlyOnRevisit(Node, DriverName);
      const TOwnTitle Own = OwnTitle(Node);
      bool Remove = ExamineSegment(Node, DriverName, "");
      if (Own.Conflict) Remove = true;
      if (Own.Has && !Own.Conflict) {
        if (Inherited && *Inherited != Own.Title) Remove = true;
        if (Titles.count(Own.Title) == 0) Remove = true;
      }
      if (Remove) {
        if (const pugi::xml_attribute Id = Node.attribute("id")) --IdCount[Id.value()];
        if (!Node.parent().remove_child(Node))
          throw Exception(std::string("XML update failed") + kMessageBreak + Node.name());
        continue;
      }
      if (Edits) Result.Exact = false;
      if (Own.Has) {
        if (Frame.InDefinition) Result.Exact = false;
        if (!Inherited) {
          IsRoot = true;
          TitleStore.push_back(Own.Title);
          Inherited = &TitleStore.back();
        }
      }
    }
    if (IsRoot && MarkRoots) RootNodes.push_back(Node);
    const bool InDefinition = Frame.InDefinition || IsDefinition(Node);
    for (pugi::xml_node Child = Node.last_child(); Child; Child = Child.previous_sibling())
      Stack.push_back({Child, Inherited, InDefinition});
  }

  if (!MarkRoots) return Result;
  int Next = 0;
  for (pugi::xml_node Root : RootNodes) {
    pugi::xml_attribute Id = Root.attribute("id");
    if (Id && Id.value()[0] != '\0') {
      if (IdCount[Id.value()] != 1) Result.Exact = false;
    } else {
      std::string Fresh;
      do Fresh = "brisolt-segment-" + std::to_string(Next++);
      while (IdCount.count(Fresh));
      if (!Id) Id = Root.append_attribute("id");
      SetValue(Id, Fresh);
    }
    Result.Roots.push_back({Id.value(), TitleText(Root.child("title"))});
  }
  return Result;
}

std::unique_ptr<TSvgDocument> CopySvg(const TSvgDocument& Document) {
  auto Copy = std::make_unique<TSvgDocument>();
  Copy->Xml().reset(Document.Xml());
  return Copy;
}

}  // namespace brisolt
