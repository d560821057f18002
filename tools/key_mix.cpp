#include "key_mix.h"

#include "core/keys.h"

namespace vorx::tools {

namespace {

int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

const int kEditingKeys[] = {scan::Home, scan::End, scan::Insert, scan::Delete, scan::CtrlLeft, scan::CtrlRight,
                            scan::CtrlEnd, scan::Left, scan::Right};
const int kStrayKeys[] = {scan::PgUp, scan::PgDn, scan::F1, scan::F1 + 1, scan::F1 + 5, scan::F1 + 9};

}  // namespace

MatchOptions randomOptions(std::mt19937& rng) {
    MatchOptions o;
    o.tanks = uniform(rng, 2, 4);
    o.humans = uniform(rng, 0, o.tanks);
    o.windOn = uniform(rng, 0, 1);
    o.hills = 5 * uniform(rng, 0, 20);
    o.border = uniform(rng, 1, 4);
    o.rounds = uniform(rng, 1, 5);
    return o;
}

std::vector<std::string> optionKeys(const MatchOptions& o) {
    const std::string down = extendedKey(scan::Down), left = extendedKey(scan::Left), right = extendedKey(scan::Right);
    std::vector<std::string> k{"o"};
    auto repeat = [&](const std::string& key, int n) {
        for (int i = 0; i < n; ++i) k.push_back(key);
    };
    repeat(right, o.tanks - 2);
    k.push_back(down);
    repeat(left, 2);
    repeat(right, o.humans);
    k.push_back(down);
    k.push_back(o.windOn ? right : left);
    k.push_back(down);
    repeat(left, 11);
    repeat(right, o.hills / 5);
    k.push_back(down);
    repeat(right, o.border - 1);
    k.push_back(down);
    k.push_back(left);
    repeat(right, o.rounds - 1);
    k.push_back(charKey(kEscape));
    return k;
}

KeyMix::KeyMix(std::uint32_t seed, double escapeRate) : rng_(seed), escapeRate_(escapeRate) {}

std::string KeyMix::next() {
    if (!burst_.empty()) {
        std::string k = burst_.back();
        burst_.pop_back();
        return k;
    }
    if (std::uniform_real_distribution<double>(0, 1)(rng_) < escapeRate_) return charKey(kEscape);
    int r = uniform(rng_, 0, 999);
    if (r < 200) return charKey(kEnter);
    if (r < 320) return extendedKey(uniform(rng_, 0, 1) ? scan::Up : scan::Down);
    if (r < 580) return std::string(1, static_cast<char>('0' + uniform(rng_, 0, 9)));
    if (r < 640) {
        const char signs[] = {'-', '+', '.', ' ', ',', '"', '&', 'e'};
        return std::string(1, signs[uniform(rng_, 0, 7)]);
    }
    if (r < 700) {
        char c = static_cast<char>('a' + uniform(rng_, 0, 25));
        // q, s and o choose on the title; keep them out so a match is
        // played rather than the menu.
        if (c == 'q' || c == 's' || c == 'o') c = 'y';
        if (uniform(rng_, 0, 1)) c = static_cast<char>(c - 'a' + 'A');
        return std::string(1, c);
    }
    if (r < 760) return extendedKey(kEditingKeys[uniform(rng_, 0, 8)]);
    if (r < 780) return charKey(uniform(rng_, 0, 1) ? kBackspace : kTab);
    if (r < 790) return extendedKey(kStrayKeys[uniform(rng_, 0, 5)]);
    if (r < 792) {
        // An over-long line: more than the 255 characters a line can hold.
        int n = uniform(rng_, 250, 300);
        for (int i = 0; i < n; ++i) burst_.push_back(std::string(1, static_cast<char>('0' + i % 10)));
        return "9";
    }
    if (r < 800) {
        const char odd[] = {'!', '#', '{', '}', '\\', '/', '*', '?'};
        return std::string(1, odd[uniform(rng_, 0, 7)]);
    }
    return extendedKey(uniform(rng_, 0, 1) ? scan::Left : scan::Right);
}

std::string keyNotation(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) {
        if (k.size() == 2 && k[0] == '\0') {
            int c = static_cast<unsigned char>(k[1]);
            switch (c) {
                case scan::Up: out += "{Up}"; break;
                case scan::Down: out += "{Down}"; break;
                case scan::Left: out += "{Left}"; break;
                case scan::Right: out += "{Right}"; break;
                case scan::Home: out += "{Home}"; break;
                case scan::End: out += "{End}"; break;
                case scan::PgUp: out += "{PgUp}"; break;
                case scan::PgDn: out += "{PgDn}"; break;
                case scan::Insert: out += "{Ins}"; break;
                case scan::Delete: out += "{Del}"; break;
                case scan::CtrlLeft: out += "{CtrlLeft}"; break;
                case scan::CtrlRight: out += "{CtrlRight}"; break;
                case scan::CtrlEnd: out += "{CtrlEnd}"; break;
                default:
                    if (c >= scan::F1 && c <= scan::F1 + 9) out += "{F" + std::to_string(c - scan::F1 + 1) + "}";
                    break;
            }
            continue;
        }
        if (k.size() != 1) continue;
        char c = k[0];
        if (c == kEnter) out += "{Enter}";
        else if (c == kEscape) out += "{Esc}";
        else if (c == kBackspace) out += "{Bksp}";
        else if (c == kTab) out += "{Tab}";
        else if (c == '{') out += "{{";
        else out += c;
    }
    return out;
}

std::string keyFromBytes(const std::uint8_t*& data, const std::uint8_t* end) {
    if (data >= end) return "";
    std::uint8_t b = *data++;
    if (b == 0 && data < end) return extendedKey(*data++);
    if (b == 0) return charKey(kEnter);
    return std::string(1, static_cast<char>(b));
}

}  // namespace vorx::tools
