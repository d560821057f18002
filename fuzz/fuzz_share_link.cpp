// The match a link of the first format carries: any fragment is read or
// refused with one line, never anything else; a match that is read holds
// only keys a keyboard gives, so the page can carry it on in a link of its
// own (a replay file, which writes every such key).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/web/share_link.h"
#include "host/web/web_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view fragment(reinterpret_cast<const char*>(data), size);
    vorx::ShareRead read = vorx::readShareFragment(fragment);
    if (!read.error.empty()) {
        if (read.error.find('\n') != std::string::npos || read.error.find('\r') != std::string::npos) __builtin_trap();
        if (read.value) __builtin_trap();
        return 0;
    }
    if (!read.value) return 0;
    vorx::Replay replay;
    replay.seed = read.value->seed;
    replay.keys = read.value->keys;
    const std::string text = vorx::webReplayText(replay);
    if (text.empty()) __builtin_trap();
    vorx::InputRead<vorx::Replay> back = vorx::readWebReplay(text, "the link");
    if (!back.value || back.value->seed != replay.seed || back.value->keys != replay.keys) __builtin_trap();
    return 0;
}
