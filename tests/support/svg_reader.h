// Reads back the SVG pictures fdtool draws: a strict reader of the XML they
// are written in, so that a picture that is not well-formed fails the test
// that reads it, and a way to render one with librsvg where it is installed.
#ifndef FDRECOVER_TESTS_SUPPORT_SVG_READER_H
#define FDRECOVER_TESTS_SUPPORT_SVG_READER_H

#include <map>
#include <string>
#include <vector>

namespace fdtest {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;  // values with their references replaced
    std::string text;                               // its own character data, references replaced
    int parent = -1;                                // index in the document's elements, -1 for the root

    std::string attribute(const std::string& key) const;
    // Whether the class attribute holds word among its words.
    bool has_class(const std::string& word) const;
};

// Reads a whole document: an optional XML declaration, then one root
// element; well-formed UTF-8 throughout; tags that nest and match; every
// attribute quoted and given once; only the five named character
// references and numeric ones.  Returns false with the first fault and its
// byte offset in error.  elements are in document order.
bool read_xml(const std::string& xml, std::vector<XmlElement>& elements, std::string& error);

// Renders svg with rsvg-convert into a PNG file at png.  Returns "" when it
// rendered, else what went wrong.  rsvg_convert_missing() says why it cannot
// run at all ("" when it can).
std::string render_svg(const std::string& svg_path, const std::string& png_path);
std::string rsvg_convert_missing();

}  // namespace fdtest

#endif
