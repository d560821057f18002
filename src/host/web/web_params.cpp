/*
 * Turns the address parameters, already split and decoded, into one set of run settings, or into a
 * message about the first thing wrong. One pass takes them in the order given, checks each value
 * by itself and marks its name as seen. The rules on which parameters go together run only after
 * that pass, so they hold whatever the order in the address.
 */
#include "host/web/web_params.h"

#include <cmath>
#include <cstdlib>

#include "host/common/hex_digits.h"
#include "host/common/input_quote.h"
#include "host/common/key_notation.h"
#include "host/common/run_plan.h"
#include "online/messages.h"

namespace vorx {

namespace {

// A parameter as a message quotes it: printable ASCII as it is, anything
// else as a %-escape, and cut short when long.
std::string shown(std::string_view value) {
    std::string out;
    // The cut counts bytes before escaping, so the quoted text can grow to three times the limit:
    // a tab becomes "%09". A cut inside a UTF-8 character does no harm, since each of its bytes is
    // escaped separately.
    for (char ch : value.substr(0, kQuotedCharacters)) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F) {
            out += '%';
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 15];
        } else {
            out.push_back(ch);
        }
    }
    if (value.size() > kQuotedCharacters) out += "...";
    return out;
}

std::optional<std::uint32_t> seedValue(const std::string& text) {
    // Ten digits are enough for 4294967295 and keep the sum at 9999999999 or less, which 64 bits
    // hold, so one range check after the loop will do. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// Digits with at most one point among them, as a finite number that is a
// speed a run can have (run_plan.h): 0, or 0.25 to 16.
std::optional<double> speedValue(const std::string& text) {
    // This loop keeps out signs, exponents, "inf" and "nan", which strtod would accept.
    bool digit = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && !point) point = true;
        else return std::nullopt;
    }
    // A lone "." or an empty text has no digit and is refused; ".5" and "5." pass.
    if (!digit || text.size() > 20) return std::nullopt;
    double v = std::strtod(text.c_str(), nullptr);
    // Zero is tested apart because it lies below the slowest speed: "0.0" passes, "0.1" does not.
    if (!std::isfinite(v) || !(v == 0.0 || (v >= kSlowestSpeed && v <= kFastestSpeed))) return std::nullopt;
    return v;
}

}  // namespace

InputRead<WebParams> readWebParams(const std::vector<WebParameter>& parameters) {
    WebParams params;
    // Nothing read before a refusal is kept.
    auto fail = [](std::string message) { return InputRead<WebParams>{std::nullopt, std::move(message)}; };
    constexpr int kCount = 8;
    bool seen[kCount] = {};
    for (const auto& [name, value] : parameters) {
        // The order here fixes the case numbers of the switch below, and the uses of seen[3] and
        // which == 6.
        static constexpr std::string_view kNames[kCount] = {"seed", "keys",  "replay", "speed",
                                                            "room", "seat", "watch",  "public"};
        int which = -1;
        for (int k = 0; k < kCount; ++k)
            if (name == kNames[k]) which = k;
        if (which < 0)
            return fail("unknown parameter \"" + shown(name) +
                        "\" (known: seed, keys, replay, speed, room, seat, watch, public)");
        // The name has matched a known one by now, so it needs no escaping.
        if (seen[which]) return fail(name + "= is given more than once");
        seen[which] = true;

        switch (which) {
        case 0:
            params.seed = seedValue(value);
            if (!params.seed)
                return fail("seed= needs a whole number from 0 to 4294967295, not \"" + shown(value) + "\"");
            break;
        case 1: {
            KeyNotationError error;
            if (!readKeyNotation(value, false, params.keys, error))
                return fail("keys= " + error.problem + " " + characterAt(value, error.at) + error.hint);
            break;
        }
        case 2:
            if (value.empty()) return fail("replay= needs the address of a replay file");
            params.replay = value;
            break;
        case 3: {
            auto speed = speedValue(value);
            if (!speed)
                return fail("speed= needs 0 (no time) or a number from 0.25 to 16, not \"" + shown(value) + "\"");
            params.speed = *speed;
            params.speedGiven = true;
            break;
        }
        case 4:
            if (value != "new" && !online::isRoomCode(value))
                return fail("room= needs \"new\" or a room's code, not \"" + shown(value) + "\"");
            params.room = value;
            break;
        case 5:
            if (value.size() != 1 || value[0] < '1' || value[0] > '4')
                return fail("seat= needs 1, 2, 3 or 4, not \"" + shown(value) + "\"");
            params.seat = value[0] - '0';
            break;
        case 6:
        case 7:
            // "watch" and "watch=1" mean the same; "watch=0" is refused rather than read as off.
            if (!value.empty() && value != "1") return fail(name + " takes no value, not \"" + shown(value) + "\"");
            (which == 6 ? params.watch : params.listed) = true;
            break;
        }
    }
    const WebParams& p = params;
    // Speed is judged by seen[3], as speed=1 leaves the same value as the default.
    if (p.room && (!p.keys.empty() || p.replay || seen[3]))
        return fail("room= cannot be combined with keys=, replay= or speed=: an online room plays the room's keys");
    const bool joining = p.room && *p.room != "new";
    // A seat is refused with room=new too, not only without a room.
    if ((p.seat || p.watch) && !joining) return fail("seat= and watch need room= with a room's code");
    if (p.seat && p.watch) return fail("watch takes no seat: give seat= or watch");
    if (p.listed && !(p.room && *p.room == "new")) return fail("public needs room=new");
    if (joining && p.seed) return fail("seed= with room= needs room=new: a room has its seed");
    return {std::move(params), ""};
}

}  // namespace vorx
