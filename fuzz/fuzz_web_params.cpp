// The page's address parameters, as the browser hands them over (the
// bytes split at zero bytes into names and values in turn): any of them
// are read or refused with one line, never anything else; parameters that
// are read give values in range.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_arguments.h"
#include "host/web/web_params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> words = fuzzedArguments(data, size);
    std::vector<vorx::WebParameter> parameters;
    for (std::size_t i = 0; i < words.size(); i += 2)
        parameters.emplace_back(words[i], i + 1 < words.size() ? words[i + 1] : "");
    vorx::InputRead<vorx::WebParams> read = vorx::readWebParams(parameters);
    // Refused with one short line and nothing read, or read with no line.
    if (read.value.has_value() == !read.error.empty()) __builtin_trap();
    if (!read.value) {
        if (read.error.find('\n') != std::string::npos || read.error.find('\r') != std::string::npos) __builtin_trap();
        if (read.error.size() > 400) __builtin_trap();
        return 0;
    }
    const vorx::WebParams& params = *read.value;
    if (!(params.speed == 0.0 || (params.speed >= 0.25 && params.speed <= 16.0))) __builtin_trap();
    for (const std::string& key : params.keys)
        if (key.empty() || key.size() > 2) __builtin_trap();
    return 0;
}
