// A small reader of CLDR's XML files for the tests, apart from ICU: elements with their
// attributes, text and parents' names, in document order. Enough for CLDR's own files, which use
// no CDATA and no entities beyond the five of XML.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quenlo::names::testing {

struct XmlElement {
  std::string Name;
  std::map<std::string, std::string> Attributes;
  std::string Text;                  // the text directly inside, entities decoded
  std::vector<std::size_t> Parents;  // indexes of the enclosing elements, outermost first
};

// Every element of the file at `path`; empty when it cannot be read.
std::vector<XmlElement> readXml(const std::string& path);

}  // namespace quenlo::names::testing
