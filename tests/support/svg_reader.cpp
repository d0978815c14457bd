/*
 * Reads generated SVG with a small, strict XML reader and renders it with rsvg-convert. read_xml
 * first checks the bytes as UTF-8, then goes from tag to tag, keeping a stack of open elements and
 * filling a flat list in document order whose entries name their parent by index. The first error
 * ends it with a message and a byte offset. It knows elements, attributes, text, comments and a
 * leading XML declaration; a DOCTYPE or CDATA section is refused as a tag without a name.
 */
#include "tests/support/svg_reader.h"

#include <cstdint>

#include "tests/support/failing_disk.h"
#include "tests/support/run_program.h"

namespace fdtest {

// An absent attribute and an empty one both give ""; look in attributes itself to tell them apart.
std::string XmlElement::attribute(const std::string& key) const {
    const auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
}

bool XmlElement::has_class(const std::string& word) const {
    // The added spaces make whole words match: "bad" is found in "sector bad" but not in "badge".
    // Only a space separates words here.
    const std::string classes = " " + attribute("class") + " ";
    return classes.find(" " + word + " ") != std::string::npos;
}

namespace {

bool valid_utf8(const std::string& s, std::size_t& bad) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length, and 0 marks a byte that cannot lead. 0xC0 and 0xC1 could
        // only start overlong forms, and bytes above 0xF4 only codes beyond 0x10FFFF.
        std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        std::uint32_t code = n == 1 ? c : n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
        for (std::size_t j = 1; n != 0 && j < n; j++) {
            // A sequence cut off by the end of the string reads a 0 here, which is no continuation
            // byte, so it fails like a wrong one.
            const unsigned char d = i + j < s.size() ? static_cast<unsigned char>(s[i + j]) : 0;
            if ((d & 0xC0) != 0x80) n = 0;
            // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 3 << 6 |
            // 0x29 = 0xE9.
            code = code << 6 | (d & 0x3Fu);
        }
        // Refuses overlong three- and four-byte forms, surrogates, codes past 0x10FFFF and the
        // control characters XML 1.0 excludes.
        const bool allowed = n != 0 && !(n == 3 && code < 0x800) && !(n == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
                             !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF &&
                             (code >= 0x20 || code == '\t' || code == '\n' || code == '\r');
        if (!allowed) {
            bad = i;
            return false;
        }
        i += n;
    }
    return true;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
}

// Replaces the references in raw character data; false on a bare '&', an
// unknown name or a '<'.
bool decode(const std::string& raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); i++) {
        // read_xml cuts text before the next '<', so this can only be met in an attribute value.
        if (raw[i] == '<') return false;
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t end = raw.find(';', i);
        if (end == std::string::npos) return false;
        const std::string ref = raw.substr(i + 1, end - i - 1);
        static const std::map<std::string, char> named = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (named.count(ref) != 0) {
            out += named.at(ref);
        } else if (ref.size() > 1 && ref[0] == '#') {
            // numeric references: ASCII is all the pictures would need
            const long code = ref[1] == 'x' ? std::stol(ref.substr(2), nullptr, 16) : std::stol(ref.substr(1));
            // Only printable ASCII passes: "&#65;" and "&#x41;" both give 'A', while a reference
            // to a tab or newline is refused.
            if (code < 0x20 || code > 0x7E) return false;
            out += static_cast<char>(code);
        } else {
            return false;
        }
        // Moves to the ';', which the loop then steps over. Decoded characters are not looked at
        // again, so "&amp;lt;" gives the text "&lt;".
        i = end;
    }
    return true;
}

}  // namespace

bool read_xml(const std::string& xml, std::vector<XmlElement>& elements, std::string& error) {
    elements.clear();
    std::size_t at = 0;
    // Reports at as it stands when called. Inside a tag only p moves ahead, so the offset names
    // the start of the tag and not the exact spot.
    const auto fail = [&](const std::string& what) {
        error = what + " at byte " + std::to_string(at);
        return false;
    };
    if (!valid_utf8(xml, at)) return fail("not well-formed UTF-8 or a character XML does not allow");
    at = 0;
    // Accepted at byte 0 only; further on, "<?" fails as a tag without a name.
    if (xml.compare(0, 5, "<?xml") == 0) {
        at = xml.find("?>");
        if (at == std::string::npos) return fail("an XML declaration that does not end");
        at += 2;
    }
    std::vector<int> open;  // the elements not yet closed, innermost last
    bool root_seen = false;
    while (at < xml.size()) {
        const std::size_t lt = xml.find('<', at);
        const std::string raw = xml.substr(at, lt == std::string::npos ? std::string::npos : lt - at);
        std::string text;
        if (!decode(raw, text)) return fail("character data with a bare '&' or an unknown reference");
        if (open.empty()) {
            // Blanks and newlines may stand before and after the root element, nothing else.
            if (text.find_first_not_of(" \t\r\n") != std::string::npos) return fail("text outside the root element");
        } else {
            // Text goes to the innermost open element, and pieces around a child are joined: in
            // "<a>x<b>y</b>z</a>" a gets "xz" and b gets "y".
            elements[open.back()].text += text;
        }
        // No further tag follows; elements still open are caught after the loop.
        if (lt == std::string::npos) break;
        at = lt;
        if (xml.compare(at, 4, "<!--") == 0) {
            const std::size_t end = xml.find("-->", at);
            if (end == std::string::npos) return fail("a comment that does not end");
            at = end + 3;
            continue;
        }
        if (xml.compare(at, 2, "</") == 0) {
            std::size_t p = at + 2, start = p;
            while (p < xml.size() && is_name_char(xml[p])) p++;
            const std::string name = xml.substr(start, p - start);
            while (p < xml.size() && (xml[p] == ' ' || xml[p] == '\n')) p++;
            if (p >= xml.size() || xml[p] != '>') return fail("an end tag that does not end");
            // Only the innermost open element may be closed, so "<a><b></a>" fails at "</a>".
            if (open.empty() || elements[open.back()].name != name) return fail("an end tag </" + name + "> that matches nothing");
            open.pop_back();
            at = p + 1;
            continue;
        }
        if (open.empty() && root_seen) return fail("a second root element");
        XmlElement e;
        // An index stays good when elements grows and moves its storage, where a pointer would
        // not.
        e.parent = open.empty() ? -1 : open.back();
        std::size_t p = at + 1, start = p;
        while (p < xml.size() && is_name_char(xml[p])) p++;
        e.name = xml.substr(start, p - start);
        if (e.name.empty()) return fail("a '<' that starts no tag");
        bool empty_element = false;
        for (;;) {
            // Marks where the tag name or the last value ended. If no blank was skipped and the
            // tag does not end here, as in a="1"b="2", the attributes run together.
            const std::size_t before = p;
            while (p < xml.size() && (xml[p] == ' ' || xml[p] == '\n' || xml[p] == '\t')) p++;
            if (p >= xml.size()) return fail("a tag that does not end");
            if (xml[p] == '>') break;
            if (xml.compare(p, 2, "/>") == 0) {
                empty_element = true;
                // Steps onto the '>', so both ways out of the loop leave p there and at = p + 1
                // holds for either.
                p++;
                break;
            }
            if (p == before) return fail("attributes not apart");
            start = p;
            while (p < xml.size() && is_name_char(xml[p])) p++;
            const std::string key = xml.substr(start, p - start);
            // The length is tested before xml[p] and xml[p + 1] are read. Blanks around '=' are
            // not accepted.
            if (key.empty() || p + 1 >= xml.size() || xml[p] != '=' || (xml[p + 1] != '"' && xml[p + 1] != '\''))
                return fail("an attribute without a quoted value");
            const char quote = xml[p + 1];
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside.
            const std::size_t end = xml.find(quote, p + 2);
            if (end == std::string::npos) return fail("an attribute value that does not end");
            std::string value;
            if (!decode(xml.substr(p + 2, end - p - 2), value)) return fail("an attribute value with a bare '&' or '<'");
            // emplace leaves an existing key alone and says so in second, which finds the
            // duplicates XML forbids.
            if (!e.attributes.emplace(key, value).second) return fail("attribute " + key + " given twice");
            p = end + 1;
        }
        at = p + 1;
        // Added at its start tag, before its children, so a parent's index is lower than those of
        // its children.
        elements.push_back(e);
        root_seen = true;
        if (!empty_element) open.push_back(static_cast<int>(elements.size()) - 1);
    }
    // Names the innermost element left open, though others around it may be open too.
    if (!open.empty()) return fail("element <" + elements[open.back()].name + "> not closed");
    if (!root_seen) return fail("no root element");
    return true;
}

std::string rsvg_convert_missing() {
    return have_program("rsvg-convert") ? "" : "rsvg-convert is not installed (package librsvg2-bin)";
}

std::string render_svg(const std::string& svg_path, const std::string& png_path) {
    const RunResult r = run_program({"rsvg-convert", "--format", "png", "--output", png_path, svg_path}, RunOptions{});
    if (r.exit_status != 0) return "rsvg-convert ended with status " + std::to_string(r.exit_status) + ": " + r.err;
    // A warning counts as a failure even when the exit status is 0.
    if (!r.err.empty()) return "rsvg-convert complained: " + r.err;
    return "";
}

}  // namespace fdtest
