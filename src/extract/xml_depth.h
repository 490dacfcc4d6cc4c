#pragma once
// How deep a parsed XML document nests, told without recursion. The readers of books walk their
// documents recursively, and a book is outside input: a document nested tens of thousands of
// levels deep would run a walker out of stack and end the whole run. Such a document is refused
// before it is walked; real books nest a few dozen levels at most.

#include <pugixml.hpp>

namespace ambrel {

inline constexpr int kMaxXmlDepth = 1000;

// True when an element (or any node) lies more than `limit` levels below `root`.
inline bool XmlNestsDeeperThan(const pugi::xml_node& root, int limit = kMaxXmlDepth) {
  int depth = 0;
  pugi::xml_node node = root.first_child();
  if (node) depth = 1;
  while (node) {
    if (depth > limit) return true;
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      ++depth;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == root) return false;
    }
    if (node) node = node.next_sibling();
  }
  return false;
}

}  // namespace ambrel
