#pragma once
// Keys as the PC keyboard delivers them: one character, or an extended key
// as NUL followed by the character of its scan code.

#include <string>

namespace vorx {

inline constexpr char kEnter = 13;
inline constexpr char kEscape = 27;
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;

namespace scan {
inline constexpr int F1 = 59;  // F1..F10 are 59..68
inline constexpr int Home = 71;
inline constexpr int Up = 72;
inline constexpr int PgUp = 73;
inline constexpr int Left = 75;
inline constexpr int Right = 77;
inline constexpr int End = 79;
inline constexpr int Down = 80;
inline constexpr int PgDn = 81;
inline constexpr int Insert = 82;
inline constexpr int Delete = 83;
inline constexpr int CtrlLeft = 115;
inline constexpr int CtrlRight = 116;
inline constexpr int CtrlEnd = 117;
}  // namespace scan

// The game reads most keys with waitKey, which keeps only a key's last
// character, lower-cased: the cursor keys then arrive as the letters of
// their scan codes (Up, scan code 72, is "h"), and the letters themselves
// steer just like them.
namespace arrow {
inline constexpr char Up = static_cast<char>(scan::Up - 'A' + 'a');        // 'h'
inline constexpr char Down = static_cast<char>(scan::Down - 'A' + 'a');    // 'p'
inline constexpr char Left = static_cast<char>(scan::Left - 'A' + 'a');    // 'k'
inline constexpr char Right = static_cast<char>(scan::Right - 'A' + 'a');  // 'm'
}  // namespace arrow

inline std::string extendedKey(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}
inline std::string charKey(char c) { return std::string(1, c); }

}  // namespace vorx
