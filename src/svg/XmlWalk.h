// Iterative walks over an XML tree, so that no walk's stack use grows with
// the nesting of the document.
#pragma once

#include <pugixml.hpp>

namespace brisolt::xmlwalk {

// Calls Visit(node, depth) for every node below Top (not Top itself), in
// document order; Top's children are at depth 1. Visit returns false to stop.
template <typename TVisit>
void ForEachDescendant(const pugi::xml_node& Top, TVisit&& Visit) {
  pugi::xml_node Node = Top.first_child();
  int Depth = 1;
  while (Node) {
    if (!Visit(Node, Depth)) return;
    if (Node.first_child()) {
      Node = Node.first_child();
      ++Depth;
      continue;
    }
    while (!Node.next_sibling()) {
      Node = Node.parent();
      --Depth;
      if (Node == Top) return;
    }
    Node = Node.next_sibling();
  }
}

}  // namespace brisolt::xmlwalk
