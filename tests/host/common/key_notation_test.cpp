#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/keys.h"
#include "host/common/key_notation.h"
#include "host/common/input_error.h"
#include "support/key_list_print.h"

namespace vorx {
namespace {

using Keys = KeyList;

// An extended key: NUL, then the character of the PC scan code.
std::string ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

struct NamedCase {
    const char* name;
    std::string key;
};

TEST(KeyNotation, EveryNamedKeyGivesItsKeyboardCode) {
    const NamedCase cases[] = {
        {"Enter", "\r"},          {"Esc", "\x1b"},          {"Bksp", "\b"},       {"Tab", "\t"},
        {"Up", ext(72)},          {"Down", ext(80)},        {"Left", ext(75)},    {"Right", ext(77)},
        {"Home", ext(71)},        {"End", ext(79)},         {"PgUp", ext(73)},    {"PgDn", ext(81)},
        {"Ins", ext(82)},         {"Del", ext(83)},         {"F1", ext(59)},      {"F2", ext(60)},
        {"F3", ext(61)},          {"F4", ext(62)},          {"F5", ext(63)},      {"F6", ext(64)},
        {"F7", ext(65)},          {"F8", ext(66)},          {"F9", ext(67)},      {"F10", ext(68)},
        {"CtrlLeft", ext(115)},   {"CtrlRight", ext(116)},  {"CtrlEnd", ext(117)},
    };
    for (const NamedCase& c : cases) {
        // Between two plain keys, so a name that swallows its neighbours shows.
        EXPECT_EQ(parseKeyNotation(std::string("a{") + c.name + "}b"), (Keys{"a", c.key, "b"})) << c.name;
    }
    EXPECT_EQ(namedKeys().size(), std::size(cases));
}

TEST(KeyNotation, PlainCharactersBracesAndLineBreaks) {
    struct Case {
        std::string text;
        bool ignoreLineBreaks;
        Keys keys;
    };
    const Case cases[] = {
        {"", false, {}},
        {"s45", false, {"s", "4", "5"}},
        {"{{", false, {"{"}},
        {"{{Enter}", false, {"{", "E", "n", "t", "e", "r", "}"}},
        {"}{{{Esc}", false, {"}", "{", "\x1b"}},
        {"Q{Enter}q", false, {"Q", "\r", "q"}},
        {"a b\"\\", false, {"a", " ", "b", "\"", "\\"}},
        // On the command line a line break is a key like any other...
        {"a\nb\r", false, {"a", "\n", "b", "\r"}},
        // ...in a keys file line breaks only split the script, anywhere:
        // inside a name, and between the two braces of "{{".
        {"a\n{Up}\r\nb\n", true, {"a", ext(72), "b"}},
        {"{En\nter}{Up\r\n}{\n\n{x", true, {"\r", ext(72), "{", "x"}},
        {"\r\n{\r\nDown}", true, {ext(80)}},
        // Beyond ASCII: UTF-8 characters become their code page 437 keys,
        // a byte that is no UTF-8 character is typed as it is.
        {"\xC3\xA9", false, {"\x82"}},
        {"N\xC3\xBC\xC3\x9F", false, {"N", "\x81", "\xE1"}},
        {"\xE2\x96\x91\xC2\xA0", false, {"\xB0", "\xFF"}},
        {"\x82x", false, {"\x82", "x"}},
        {"\xC3(", false, {"\xC3", "("}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseKeyNotation(c.text, c.ignoreLineBreaks), c.keys) << c.text;
}

TEST(KeyNotation, UnknownNamesAndUnclosedBracesAreErrors) {
    struct Case {
        std::string text;
        bool ignoreLineBreaks;
        std::string inMessage;
    };
    const Case cases[] = {
        {"{Foo}", false, "{Foo}"},
        {"ab{enter}", false, "{enter}"},  // names are spelt exactly
        {"{ESC}", false, "{ESC}"},
        {"{}", false, "{}"},
        {"{F0}", false, "{F0}"},
        {"{F11}", false, "{F11}"},
        {"{Up }", false, "{Up }"},
        {"{En\nter}", false, "{En\\nter}"},  // on a command line it is part of the name, shown as typed
        {"{Up\t}", false, "{Up\\t}"},
        {"{\x01\x7F}", false, "{\\x01\\x7F}"},
        {"\n\n{Nope", true, "not closed"},
        {"{Enter", false, "not closed"},
        {"abc{", false, "not closed"},
        {"{Up}{Down", false, "not closed"},
        {"\xE2\x82\xAC", false, "U+20AC"},  // the euro sign has no key
    };
    for (const Case& c : cases) {
        try {
            parseKeyNotation(c.text, c.ignoreLineBreaks);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const InputError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// A fault is placed where a person looks for it: on a command line by its
// character (counted in characters, not bytes), in a file by its line; and
// a name of any length is quoted by its first 40 characters only.
TEST(KeyNotation, AFaultIsPlacedAndItsQuoteIsShort) {
    struct Case {
        std::string text;
        bool ignoreLineBreaks;
        std::string message;
    };
    const std::string names = " (named keys: " + keyNameList(false) + ")";
    const Case cases[] = {
        {"ab{Nope}", false, "--keys: unknown key name {Nope} at character 3" + names},
        {"\xC3\xA9\xC3\xA9{Nope}", false, "--keys: unknown key name {Nope} at character 3" + names},
        {"ab\n{Up}\r\n\nx{No\npe}", true, "--keys:4: unknown key name {Nope}" + names},
        {"ab\n\n{Up", true, "--keys:3: \"{\" is not closed (write {{ for a { key)"},
        {"{Up", false, "--keys: \"{\" is not closed at character 1 (write {{ for a { key)"},
        {"x\xE2\x82\xAC", false, "--keys: the character U+20AC has no key in code page 437 at character 2"},
        {"{" + std::string(10000000, 'A') + "}", false,
         "--keys: unknown key name {" + std::string(40, 'A') + "...} at character 1" + names},
    };
    for (const Case& c : cases) {
        try {
            parseKeyNotation(c.text, c.ignoreLineBreaks, "--keys");
            ADD_FAILURE() << "no error for " << c.text.substr(0, 50);
        } catch (const InputError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // The same fault for a reader that takes no exceptions: where it is.
    KeyList keys{"k"};
    KeyNotationError error;
    EXPECT_FALSE(readKeyNotation("ok{Nope}", false, keys, error));
    EXPECT_EQ(error.at, 2u);
    EXPECT_TRUE(keys.empty());
}

std::vector<std::string> parsed(const std::string& text, bool ignoreBreaks) {
    auto keys = parseKeyNotation(text, ignoreBreaks);
    return {keys.begin(), keys.end()};
}

TEST(KeyNotationWriter, EveryKeyReadsBackAsItself) {
    std::vector<std::string> keys = {charKey(kEnter), charKey(kEscape), charKey(kBackspace), charKey(kTab),
                                     "{", "}", "{", "a", " ", ",", "\"", "\x01", "\x7f",
                                     std::string(1, '\x80'), std::string(1, '\xe1'), std::string(1, '\xff')};
    for (int code : {scan::Up, scan::Down, scan::Left, scan::Right, scan::Home, scan::End, scan::PgUp, scan::PgDn,
                     scan::Insert, scan::Delete, scan::CtrlLeft, scan::CtrlRight, scan::CtrlEnd})
        keys.push_back(extendedKey(code));
    for (int f = 0; f < 10; ++f) keys.push_back(extendedKey(scan::F1 + f));
    std::string text = writeKeyNotation(keys);
    EXPECT_EQ(parsed(text, false), keys);
    // As a keys file reads it, too: the writer puts no line break in.
    EXPECT_EQ(parsed(text, true), keys);
    EXPECT_EQ(writeKeyNotation({"{", "{", "x"}), "{{{{x");
}

TEST(KeyNotationWriter, RefusesKeysItCannotWrite) {
    EXPECT_THROW(writeKeyNotation({extendedKey(30)}), InputError);  // Alt+A has no name
    EXPECT_THROW(writeKeyNotation({""}), InputError);
    EXPECT_THROW(writeKeyNotation({"ab"}), InputError);
}

// Messages and help list the names from the table itself.
TEST(KeyNotation, TheNameListComesFromTheTable) {
    EXPECT_EQ(keyNameList(false),
              "Enter Esc Bksp Tab Up Down Left Right Home End PgUp PgDn Ins Del F1..F10 CtrlLeft CtrlRight CtrlEnd");
    std::string braced = keyNameList(true);
    for (const NamedKey& k : namedKeys()) {
        if (k.name.size() == 2 && k.name[0] == 'F' && k.name != "F1") continue;  // inside the range
        EXPECT_NE(braced.find("{" + k.name + "}"), std::string::npos) << k.name;
    }
    EXPECT_NE(braced.find("{F1}..{F10}"), std::string::npos);
}

}  // namespace
}  // namespace vorx
