// The script runner's key notation from fuzzed text: either a list of keys
// that the notation writer writes back to text that reads as the
// same keys, or a clean error, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/key_notation.h"
#include "host/common/input_error.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool ignoreBreaks : {false, true}) {
        try {
            KeyList keys = parseKeyNotation(text, ignoreBreaks);
            std::vector<std::string> list(keys.begin(), keys.end());
            for (const auto& k : list) {
                if (k.empty() || k.size() > 2) std::abort();
                if (k.size() == 2 && k[0] != '\0') std::abort();
            }
            if (parseKeyNotation(writeKeyNotation(list), false) != keys) std::abort();
        } catch (const InputError& e) {
            // The quote of the fault is short whatever the text.
            if (std::string(e.what()).size() > 400) std::abort();
        }
    }
    return 0;
}
