#pragma once
// A match carried in a link: the seed and every key taken so far, in the
// address's fragment, "#match=DATA", so that the page replays it on
// opening and the next player plays on from there. No server keeps
// anything: the link is the match. DATA is base64url (no padding) of a
// format byte and then:
//
// Format 2, the links the page makes: the replay file of the match, as
// Save replay writes it (replay_file.h), deflated (raw deflate, RFC 1951).
// One format for files and links, which zlib, or any browser's
// DecompressionStream, reads. The page packs and unpacks it with the
// browser's own CompressionStream, DecompressionStream, btoa and atob
// (page_panel.js); the replay file inside is read by the one replay
// reader (web_replay.h).
//
// Format 1, the links the page made before, still read here: the seed and
// the number of key bytes as LEB128 numbers, the key bytes packed (below),
// and a 32-bit FNV-1a check of the key bytes, little-endian. The key bytes
// are the keys one after another as the keyboard gives them: a character
// is its code page 437 byte, an extended key NUL and its scan code. They
// are packed as a run of operations: a byte below 128 is followed by that
// many plus one bytes as they are; a byte of 128 or more repeats (its low
// seven bits plus 3) bytes from earlier in the output, as far back as the
// LEB128 number that follows says.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/input_error.h"
#include "host/common/key_list.h"

namespace vorx {

// The most key bytes a link of format 1 may hold: far more than the
// longest match.
inline constexpr std::size_t kShareMaxKeyBytes = 1u << 20;
// The format byte of the links the page makes.
inline constexpr std::uint8_t kShareDeflatedFormat = 2;

struct SharedMatch {
    std::uint32_t seed = 0;
    KeyList keys;  // as the keyboard gives them
};

// No value and no error: a fragment that carries no match.
using ShareRead = InputRead<SharedMatch>;

// Reads an address's fragment of format 1, with or without its '#'. An
// empty fragment carries no match; anything but "match=DATA" is refused,
// as is DATA that is not base64url, is cut short or has bytes to spare,
// fails its check, is of another format (format 2 is the page's to
// inflate), or holds a key no keyboard gives: only Enter, Esc, Backspace,
// Tab, the characters from the space up (but 127) and the extended keys
// that have a name in the key notation.
ShareRead readShareFragment(std::string_view fragment);

}  // namespace vorx
