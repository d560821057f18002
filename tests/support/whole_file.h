#pragma once
// A whole file as bytes, for the tests to look at what a program wrote:
// empty when it cannot be read.

#include <fstream>
#include <iterator>
#include <string>

namespace vorx::test {

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vorx::test
