#pragma once
// Key lists in test failures as the key notation writes them.

#include <ostream>
#include <string>
#include <vector>

#include "host/common/key_list.h"
#include "host/common/key_notation.h"

namespace vorx {

inline void PrintTo(const KeyList& keys, std::ostream* os) {
    std::vector<std::string> all(keys.begin(), keys.end());
    try {
        *os << keys.size() << " keys \"" << writeKeyNotation(all) << "\"";
    } catch (const std::exception&) {
        *os << keys.size() << " keys, one the notation cannot write";
    }
}

}  // namespace vorx
