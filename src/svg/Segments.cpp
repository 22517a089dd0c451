// Listing the segment titles of an SVG document and isolating one segment.
#include "svg/SvgDocument.h"

#include "common/Error.h"
#include "svg/XmlWalk.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace brisolt {
namespace {

bool IsElementNamed(const pugi::xml_node& Node, const char* Name) {
  return Node.type() == pugi::node_element && std::strcmp(Node.name(), Name) == 0;
}

// Only these elements are ever tested, recoloured or removed.
bool IsSegmentKind(const pugi::xml_node& Node) {
  return IsElementNamed(Node, "path") || IsElementNamed(Node, "g") ||
         IsElementNamed(Node, "ellipse");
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
bool ExamineSegment(const pugi::xml_node& Element, const std::string& DriverName,
                    const std::string& Title) {
  bool Remove = false;
  if (!Title.empty()) {
    for (pugi::xml_node Child : Element.children())
      if (IsElementNamed(Child, "title") && TitleText(Child) != Title) Remove = true;
  }
  pugi::xml_attribute Style = Element.attribute("style");
  if (Style) FixWhiteFill(Style);
  const pugi::xml_attribute Label = Element.attribute("inkscape:label");
  if (Label && std::strcmp(Label.value(), "white") == 0) Remove = true;
  if (ApplyGameCorrections(Element, DriverName)) Remove = true;
  if (Style) FixFillOpacity(Style);
  return Remove;
}

}  // namespace

std::string TitleText(const pugi::xml_node& Title) {
  std::string Text;
  xmlwalk::ForEachDescendant(Title, [&](const pugi::xml_node& Node, int) {
    if (Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata)
      Text += Node.value();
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

std::vector<std::string> ListSegments(const TSvgDocument& Document) {
  return ListSegments(Document.Xml());
}

// The walk of every child list runs from its first child to its end; after a
// removal it starts again at the first child of the same list. The nodes
// descended into are kept on an explicit stack instead of the call stack.
void IsolateSegment(TSvgDocument& Document, const std::string& DriverName,
                    const std::string& Title) {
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
      if (!Parent.remove_child(Child))
        throw Exception(std::string("XML update failed") + kMessageBreak + Child.name());
      Child = Parent.first_child();
      continue;
    }
    Entered.push_back(Child);
    Child = Child.first_child();
  }
}

}  // namespace brisolt
