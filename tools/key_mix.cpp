#include "key_mix.h"

#include "core/keys.h"
#include "shell/options.h"

namespace vorx::tools {

namespace {

int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(std::mt19937& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

template <typename T, std::size_t N>
const T& pick(std::mt19937& rng, const T (&items)[N]) {
    return items[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(N) - 1))];
}

const int kEditingKeys[] = {scan::Home,     scan::End,       scan::Insert,  scan::Delete, scan::CtrlLeft,
                            scan::CtrlRight, scan::CtrlEnd, scan::Left, scan::Right};
// Extended keys that no screen of the game answers.
const int kStrayKeys[] = {scan::PgUp,   scan::PgDn,   scan::F1,     scan::F1 + 1, scan::F1 + 2,
                          scan::F1 + 3, scan::F1 + 4, scan::F1 + 5, scan::F1 + 6, scan::F1 + 7,
                          scan::F1 + 8, scan::F1 + 9, scan::Home,   scan::End,    scan::Insert,
                          scan::Delete, scan::CtrlLeft, scan::CtrlRight, scan::CtrlEnd};
const char kSigns[] = {'-', '+', '.', ' ', ',', '"', '&', 'e', 'E', 'd', 'D', 'h', 'H', 'o'};
const char* const kHiddenNames[] = {"Jackpot", "Slayer", "Ironskull"};

// A control character other than the ones with a meaning (Backspace, Tab,
// Enter, Escape) and other than the line breaks a keys file cannot hold.
std::string controlKey(std::mt19937& rng) {
    int c;
    do c = uniform(rng, 1, 31);
    while (c == 8 || c == 9 || c == 10 || c == 13 || c == 27);
    return std::string(1, static_cast<char>(c));
}

std::string anyLetter(std::mt19937& rng) {
    char c = static_cast<char>('a' + uniform(rng, 0, 25));
    if (uniform(rng, 0, 1)) c = static_cast<char>(c - 'a' + 'A');
    return std::string(1, c);
}

}  // namespace

Settings randomOptions(std::mt19937& rng) {
    Settings o;
    for (const OptionLine& line : kOptionLines) {
        const int steps = (optionHigh(line, o) - line.low) / line.step;
        o.*line.field = static_cast<std::int16_t>(line.low + line.step * uniform(rng, 0, steps));
    }
    return o;
}

std::vector<std::string> optionKeys(const Settings& o) {
    const std::string down = extendedKey(scan::Down), left = extendedKey(scan::Left), right = extendedKey(scan::Right);
    std::vector<std::string> k{"o"};
    auto repeat = [&](const std::string& key, int n) {
        for (int i = 0; i < n; ++i) k.push_back(key);
    };
    // Each value is first pushed to its lowest limit, so the keys work from
    // whatever an earlier match left, then raised to the one wanted; Escape
    // on the last line leaves.
    for (const OptionLine& line : kOptionLines) {
        if (&line != &kOptionLines[0]) k.push_back(down);
        repeat(left, (line.high - line.low) / line.step);
        repeat(right, (o.*line.field - line.low) / line.step);
    }
    k.push_back(charKey(kEscape));
    return k;
}

KeyMix::KeyMix(std::uint32_t seed, double escapeRate) : rng_(seed), escapeRate_(escapeRate) {}

std::string KeyMix::next(KeyContext context) {
    if (burst_.empty()) {
        if (context == KeyContext::Choice) return choiceKey();
        // Half the lines typed are answers a player might give; the rest
        // are keys typed at random.
        if (lineStart_ && chance(rng_, 0.5)) queueAnswer(context);
    }
    std::string k;
    if (!burst_.empty()) {
        k = burst_.back();
        burst_.pop_back();
    } else {
        k = typedKey();
    }
    lineStart_ = k == charKey(kEnter);
    return k;
}

// One key where the game waits for a single key: mostly Enter and the
// arrows of the weapon line and the tank move, the Y of the question, and
// now and then anything at all.
std::string KeyMix::choiceKey() {
    if (chance(rng_, escapeRate_)) return charKey(kEscape);
    int r = uniform(rng_, 0, 999);
    if (r < 330) return charKey(kEnter);
    if (r < 580) return extendedKey(uniform(rng_, 0, 1) ? scan::Up : scan::Down);
    if (r < 680) return extendedKey(uniform(rng_, 0, 1) ? scan::Left : scan::Right);
    if (r < 720) return uniform(rng_, 0, 1) ? "y" : "Y";
    if (r < 770) {
        const char arrows[] = {'h', 'p', 'k', 'm', 'H', 'P', 'K', 'M'};
        return std::string(1, pick(rng_, arrows));
    }
    if (r < 850) return std::string(1, static_cast<char>(uniform(rng_, 32, 126)));
    if (r < 900) return extendedKey(pick(rng_, kStrayKeys));
    if (r < 940) return uniform(rng_, 0, 2) ? controlKey(rng_) : charKey(uniform(rng_, 0, 1) ? kBackspace : kTab);
    return std::string(1, pick(rng_, kSigns));
}

// One key typed into a line, mostly the stuff numbers are made of, every
// editing key, and keys a line has no use for.
std::string KeyMix::typedKey() {
    int r = uniform(rng_, 0, 999);
    if (r < 250) return std::string(1, static_cast<char>('0' + uniform(rng_, 0, 9)));
    if (r < 330) return std::string(1, pick(rng_, kSigns));
    if (r < 400) return anyLetter(rng_);
    if (r < 500) return extendedKey(pick(rng_, kEditingKeys));
    if (r < 520) return charKey(uniform(rng_, 0, 1) ? kBackspace : kTab);
    if (r < 540) return charKey(kEscape);  // erases the line
    if (r < 740) return charKey(kEnter);
    if (r < 745) {
        // An over-long line: more than the 255 characters a line holds.
        int n = uniform(rng_, 250, 300);
        for (int i = 0; i < n; ++i) burst_.push_back(std::string(1, static_cast<char>('0' + i % 10)));
        return "9";
    }
    if (r < 770) return extendedKey(uniform(rng_, 0, 3) ? pick(rng_, kStrayKeys) : uniform(rng_, 0, 1) ? scan::Up : scan::Down);
    if (r < 790) return controlKey(rng_);
    if (r < 800) return std::string(1, static_cast<char>(uniform(rng_, 128, 255)));
    const char odd[] = {'!', '#', '{', '}', '\\', '/', '*', '?', '(', ')', '$', '%'};
    return std::string(1, pick(rng_, odd));
}

// A whole line as a player might type it, then Enter: names (the hidden
// ones too, in the right case and the wrong one), numbers in and out of the
// ranges the prompts accept, and the odd forms a number can take.
void KeyMix::queueAnswer(KeyContext context) {
    std::string line;
    if (context == KeyContext::Name) {
        int r = uniform(rng_, 0, 9);
        if (r < 3) {
            line = pick(rng_, kHiddenNames);
            int form = uniform(rng_, 0, 5);
            if (form == 1) line = "  " + line + " ";      // blanks are dropped: still hidden
            if (form == 2) line = "\"" + line + "\"";    // quoted: still hidden
            if (form == 3) line[0] = static_cast<char>(line[0] - 'A' + 'a');  // wrong case: a plain name
            if (form == 4) line += "xyz";                // longer: a plain name
        } else if (r < 8) {
            int n = uniform(rng_, 1, 15);
            for (int i = 0; i < n; ++i) line += anyLetter(rng_);
        } else if (r < 9) {
            line = "a,b";  // two items: asked again
        }  // else: nothing typed, the default name
    } else {
        int r = uniform(rng_, 0, 9);
        if (r < 5) {
            line = std::to_string(uniform(rng_, 0, 120));
        } else if (r < 8) {
            line = std::to_string(uniform(rng_, -400, 400));
        } else {
            const char* const odd[] = {"45.5", "44.5", "0.5", "100.5", " 4 5 ", "1e2", "&H2D", "&O17",
                                       "-1.5e1", "abc", "", "1e400", "-1e400", "\"50\"", "5,0", "1d1"};
            line = pick(rng_, odd);
        }
    }
    std::vector<std::string> keys;
    for (char c : line) keys.push_back(std::string(1, c));
    keys.push_back(charKey(kEnter));
    burst_.assign(keys.rbegin(), keys.rend());
}

std::string keyFromBytes(const std::uint8_t*& data, const std::uint8_t* end) {
    if (data >= end) return "";
    std::uint8_t b = *data++;
    if (b == 0 && data < end) return extendedKey(*data++);
    if (b == 0) return charKey(kEnter);
    return std::string(1, static_cast<char>(b));
}

}  // namespace vorx::tools
