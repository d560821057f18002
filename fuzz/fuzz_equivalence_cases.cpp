// The equivalence cases reader from fuzzed text: cases whose lines, written
// again, read back as the same cases, or one clean error line that names
// the file and a line, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "equivalence_cases.h"
#include "host/common/input_error.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<tools::EquivalenceCase> cases;
    try {
        cases = tools::readEquivalenceCases(text, "fuzz.cases");
    } catch (const InputError& e) {
        std::string m = e.what();
        if (m.rfind("fuzz.cases:", 0) != 0 || m.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    std::string written;
    for (const auto& c : cases) written += tools::equivalenceCaseLine(c) + "\n";
    const auto back = tools::readEquivalenceCases(written, "again.cases");
    if (back.size() != cases.size()) std::abort();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (back[i].seed != cases[i].seed || back[i].budget != cases[i].budget || back[i].screen != cases[i].screen ||
            back[i].state != cases[i].state || back[i].keys != cases[i].keys)
            std::abort();
    }
    return 0;
}
