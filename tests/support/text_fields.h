#pragma once
// Reading fields out of small text files in tests: lines, and an attribute
// of the first XML tag that starts a certain way. Plain string searches, so
// that a test says exactly what it expects to find.

#include <string>
#include <vector>

namespace vorx::test {

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    if (start < text.size()) parts.push_back(text.substr(start));
    return parts;
}

// The value of name="..." in the first tag that begins with `tagStart`
// (such as "<release "), or "" when there is none.
inline std::string attribute(const std::string& xml, const std::string& tagStart, const std::string& name) {
    std::size_t tag = xml.find(tagStart);
    if (tag == std::string::npos) return "";
    std::size_t end = xml.find('>', tag);
    std::size_t at = xml.find(" " + name + "=\"", tag);
    if (at == std::string::npos || at > end) return "";
    at += name.size() + 3;
    std::size_t close = xml.find('"', at);
    return close == std::string::npos ? "" : xml.substr(at, close - at);
}

// The text between the end of the first tag that begins with `tagStart` and
// the next "<", or "" when there is none.
inline std::string elementText(const std::string& xml, const std::string& tagStart) {
    std::size_t tag = xml.find(tagStart);
    if (tag == std::string::npos) return "";
    std::size_t begin = xml.find('>', tag);
    if (begin == std::string::npos) return "";
    std::size_t end = xml.find('<', begin);
    return end == std::string::npos ? "" : xml.substr(begin + 1, end - begin - 1);
}

}  // namespace vorx::test
