/*
 * Reads a recorded match out of the fragment of a page address. The text after match= is
 * base64url; decoded, it holds a format byte, the seed, the length of the unpacked key bytes, the
 * literal and copy operations that rebuild them, and a four-byte checksum. Reader walks those
 * bytes from front to back, so the fields must be taken in just that order. The unpacked bytes are
 * split into keys only after the checksum agrees, and the first thing found wrong ends the reading
 * with a message.
 */
#include "host/web/share_link.h"

#include <array>
#include <vector>

#include "core/keys.h"
#include "host/common/key_notation.h"

namespace vorx {

namespace {

constexpr std::uint8_t kFormat = 1;
constexpr std::string_view kPrefix = "match=";
// Copy operations store their length less this, so 0x80 stands for 3 bytes and 0xFF for 130.
constexpr std::size_t kShortestCopy = 3;

// The 32-bit FNV-1a hash. The product is meant to wrap around at 32 bits, and the xor has to come
// before the multiplication, or links already made would no longer match their checksum.
std::uint32_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// Bytes from 0x80 up pass as characters. Zero does not: it is the lead byte of an extended key and
// is handled by the caller.
bool isCharKeyAllowed(std::uint8_t b) {
    return b == kEnter || b == kEscape || b == kBackspace || b == kTab || (b >= 0x20 && b != 0x7F);
}

bool isExtendedKeyAllowed(std::uint8_t scanCode) {
    // Built once, on the first call, from the two-byte keys of namedKeys. The scan code is made
    // unsigned before it is used as an index, since a plain char may be negative.
    static const std::array<bool, 256> named = [] {
        std::array<bool, 256> n{};
        for (const NamedKey& k : namedKeys())
            if (k.key.size() == 2 && k.key[0] == '\0') n[static_cast<std::uint8_t>(k.key[1])] = true;
        return n;
    }();
    return named[scanCode];
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// The bytes of base64url text, or false naming the first wrong character.
bool fromBase64url(std::string_view text, std::vector<std::uint8_t>& out, std::string& error) {
    // Bits collect at the low end, six per character, and a byte leaves as soon as eight are
    // waiting. For "AQ" the values 0 and 16 make twelve bits; shifting right by the four left over
    // gives the byte 1. Bits already used stay above and are cut off by the cast, or pushed out of
    // the top by later shifts.
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int v = base64Value(text[i]);
        if (v < 0) {
            auto b = static_cast<unsigned char>(text[i]);
            error = "match= holds ";
            if (b >= 0x21 && b < 0x7F) error += "\"" + std::string(1, text[i]) + "\"";
            else error += "byte " + std::to_string(b);
            error += " at character " + std::to_string(i + 1) + ", which no match link has";
            return false;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    // One character left over holds less than a byte: the text was cut.
    if (text.size() % 4 == 1) {
        error = "match= is cut short: the link was not copied whole";
        return false;
    }
    return true;
}

// A forward-only cursor that keeps a reference, so the byte vector has to outlive it.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ == bytes_.size(); }
    bool byte(std::uint8_t& b) {
        if (atEnd()) return false;
        b = bytes_[at_++];
        return true;
    }
    enum class Number { Read, CutShort, TooLarge };
    // A LEB128 number of at most five bytes, at most `most`.
    Number number(std::uint64_t& v, std::uint64_t most) {
        // Seven bits per byte, lowest group first, with the top bit set while more follow: 0xAC
        // 0x02 is 44 + (2 << 7) = 300. Five bytes give 35 bits, enough for a full 32-bit seed. On
        // any result but Read, v must not be used.
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            std::uint8_t b = 0;
            if (!byte(b)) return Number::CutShort;
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v <= most ? Number::Read : Number::TooLarge;
        }
        return Number::TooLarge;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

ShareRead readShareFragment(std::string_view fragment) {
    ShareRead read;
    auto fail = [&](std::string message) {
        read.value.reset();
        read.error = std::move(message);
        return read;
    };
    if (!fragment.empty() && fragment.front() == '#') fragment.remove_prefix(1);
    // A bare address is no mistake, so it returns before any error is set.
    if (fragment.empty()) return read;
    if (fragment.substr(0, kPrefix.size()) != kPrefix)
        return fail("the address's fragment (after #) is not a match link: it should start with match=");
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!fromBase64url(fragment.substr(kPrefix.size()), bytes, error)) return fail(error);

    const std::string cut = "match= is cut short: the link was not copied whole";
    Reader in(bytes);
    std::uint8_t format = 0;
    if (!in.byte(format)) return fail(cut);
    if (format == kShareDeflatedFormat)
        return fail("match= of format 2 is a deflated replay file, which the page inflates before reading");
    if (format != kFormat)
        return fail("match= is of format " + std::to_string(format) + ", which this page does not read (it reads 1 and 2)");
    using Number = Reader::Number;
    std::uint64_t seed = 0, length = 0;
    if (Number n = in.number(seed, 0xFFFFFFFFu); n != Number::Read)
        return fail(n == Number::CutShort ? cut : "match= holds a seed beyond 4294967295");
    // The length is limited before it is used, so a damaged link cannot make the reserve below ask
    // for more than kShareMaxKeyBytes.
    if (Number n = in.number(length, kShareMaxKeyBytes); n != Number::Read)
        return fail(n == Number::CutShort ? cut : "match= holds more keys than any match takes");

    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(length));
    const std::string damaged = "match= is damaged: the link was changed or not copied whole";
    // Both kinds of operation add at least one byte and are refused if they would pass the
    // announced length, so the loop ends with exactly that many.
    while (raw.size() < length) {
        std::uint8_t op = 0;
        if (!in.byte(op)) return fail(cut);
        if (op < 0x80) {
            // A literal run: the operation byte 0 announces one byte, 0x7F announces 128.
            std::size_t n = op + 1u;
            if (raw.size() + n > length) return fail(damaged);
            for (std::size_t k = 0; k < n; ++k) {
                std::uint8_t b = 0;
                if (!in.byte(b)) return fail(cut);
                raw.push_back(b);
            }
        } else {
            std::size_t n = (op & 0x7Fu) + kShortestCopy;
            std::uint64_t distance = 0;
            // A distance counts back from the end of what is unpacked so far. Limiting it to
            // raw.size() keeps the subtraction below from going under zero, and a distance of 0
            // would point at a byte not yet written.
            if (Number d = in.number(distance, raw.size()); d != Number::Read)
                return fail(d == Number::CutShort ? cut : damaged);
            if (distance == 0 || raw.size() + n > length) return fail(damaged);
            std::size_t from = raw.size() - static_cast<std::size_t>(distance);
            // Goes byte by byte because a copy may run into its own output: after "ab", distance 2
            // and length 5 append "ababa".
            for (std::size_t k = 0; k < n; ++k) raw.push_back(raw[from + k]);
        }
    }
    // The checksum is stored lowest byte first and covers the unpacked bytes, not the packed ones.
    // Bytes left over after it count as damage too.
    std::uint32_t check = 0;
    for (int s = 0; s < 32; s += 8) {
        std::uint8_t b = 0;
        if (!in.byte(b)) return fail(cut);
        check |= static_cast<std::uint32_t>(b) << s;
    }
    if (!in.atEnd() || check != fnv1a(raw)) return fail(damaged);

    SharedMatch match;
    match.seed = static_cast<std::uint32_t>(seed);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == 0) {
            // The end is tested first, so a zero in last place is refused without reading past it.
            if (i + 1 == raw.size() || !isExtendedKeyAllowed(raw[i + 1]))
                return fail("match= holds an extended key that no keyboard gives");
            // The length is given outright because the key begins with a NUL, where a C string
            // would end. The extra step of i then skips the scan code.
            match.keys.push_back(std::string_view(reinterpret_cast<const char*>(&raw[i]), 2));
            ++i;
        } else {
            if (!isCharKeyAllowed(raw[i]))
                return fail("match= holds a key that no keyboard gives (code " + std::to_string(raw[i]) + ")");
            match.keys.push_back(std::string_view(reinterpret_cast<const char*>(&raw[i]), 1));
        }
    }
    read.value = std::move(match);
    return read;
}

}  // namespace vorx
