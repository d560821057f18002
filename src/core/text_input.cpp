#include "core/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/keys.h"
#include "core/services.h"

namespace vorx {

namespace {

// A text cell on the screen. Rows below 1 have scrolled off the top.
struct Cell {
    int row = 1, column = 1;
};

// The line being typed as it stands on the screen. Each character of the
// line owns one cell, handed out in the order the text output rules would
// print it, so a long line wraps and the screen scrolls exactly as printing
// it would. Cells once handed out stay with the line: a shortened line
// leaves blanks behind, as erased characters do.
class LineDisplay {
public:
    explicit LineDisplay(Screen& s) : s_(s), tail_{s.cursorRow, s.cursorColumn} {}

    // Bring the screen up to date with `text` and put the caret before
    // character `caret`, cell by cell from the first. A line of up to 255
    // characters is compared on every key, so the stretches that already
    // agree are skipped in one go.
    void show(const std::string& text, std::size_t caret) {
        const std::size_t common = std::min(text.size(), shown_.size());
        for (std::size_t i = 0;; ++i) {
            i = static_cast<std::size_t>(
                std::mismatch(shown_.begin() + static_cast<std::ptrdiff_t>(i),
                              shown_.begin() + static_cast<std::ptrdiff_t>(common),
                              text.begin() + static_cast<std::ptrdiff_t>(i))
                    .first -
                shown_.begin());
            if (i >= common) break;
            shown_[i] = text[i];
            draw(cells_[i], text[i]);
        }
        // Cells past the end of a shortened line show blanks.
        for (std::size_t i = common; i < shown_.size(); ++i) {
            if (shown_[i] != ' ') {
                shown_[i] = ' ';
                draw(cells_[i], ' ');
            }
        }
        for (std::size_t i = shown_.size(); i < text.size(); ++i) {
            allocate();
            shown_.push_back(text[i]);
            draw(cells_[i], text[i]);
        }
        placeCaret(caret);
    }

    // End the line: the caret goes away and the text cursor stands after the
    // line's last character, as if the line had been printed.
    void finish(std::size_t length) {
        s_.caretOn = false;
        ++s_.version;
        if (length == 0) {
            s_.cursorRow = tail0Row();
            s_.cursorColumn = tail0Column();
        } else {
            const Cell& last = cells_[length - 1];
            s_.cursorRow = std::max(last.row, 1);
            s_.cursorColumn = last.column + 1;
        }
    }

private:
    int tail0Row() const { return cells_.empty() ? tail_.row : start_.row; }
    int tail0Column() const { return cells_.empty() ? tail_.column : start_.column; }

    // The next cell after the line's cells, breaking the row (and scrolling
    // the screen) when the row is full.
    void allocate() {
        if (cells_.empty()) start_ = tail_;
        if (tail_.column > kTextColumns) {
            bool scrolls = tail_.row >= kTextRows - 1;
            s_.cursorRow = tail_.row;
            s_.cursorColumn = tail_.column;
            printText(s_, "", true);
            if (scrolls) {
                // Rows 1..24 moved up by one; row 25 stays where it is.
                for (Cell& c : cells_)
                    if (c.row <= kTextRows - 1) --c.row;
                if (start_.row <= kTextRows - 1) --start_.row;
            }
            tail_ = {s_.cursorRow, s_.cursorColumn};
        }
        cells_.push_back(tail_);
        ++tail_.column;
    }

    void draw(const Cell& c, char ch) {
        if (c.row < 1) return;  // scrolled away
        s_.cursorRow = c.row;
        s_.cursorColumn = c.column;
        printText(s_, std::string_view(&ch, 1), false);
    }

    void placeCaret(std::size_t caret) {
        Cell at;
        if (caret < cells_.size()) {
            at = cells_[caret];
        } else if (tail_.column <= kTextColumns) {
            at = tail_;
        } else if (tail_.row < kTextRows) {
            // The row is full: the next character starts the row below.
            at = {tail_.row + 1, 1};
        } else {
            // On row 25 the next character makes rows 1..24 scroll and lands
            // at the start of row 24.
            at = {kTextRows - 1, 1};
        }
        s_.caretOn = at.row >= 1;
        s_.caretRow = std::max(at.row, 1);
        s_.caretColumn = at.column;
        ++s_.version;
    }

    Screen& s_;
    Cell tail_;   // where the next cell would go (column 41: row full)
    Cell start_;  // where the cursor stood before the first character
    std::vector<Cell> cells_;
    std::string shown_;  // what each cell shows
};

bool isPrintable(unsigned char c) { return c >= 32 && c != 127; }
bool isBlank(char c) { return c == ' '; }

// The line being typed and the cursor in it, changed key by key.
class LineEditor {
public:
    explicit LineEditor(Host& host) : host_(host) {}

    const std::string& line() const { return line_; }
    std::size_t cursor() const { return pos_; }

    // The cursor keys move along the line (Right past its end adds a
    // blank), Ctrl with Left or Right by words; Insert switches between
    // overtyping and inserting; Delete and Ctrl+End take characters away.
    void extendedKey(int scanCode) {
        switch (scanCode) {
        case scan::Left:
            if (pos_ > 0) --pos_;
            break;
        case scan::Right:
            if (pos_ < line_.size())
                ++pos_;
            else
                insert(' ');
            break;
        case scan::Home: pos_ = 0; break;
        case scan::End: pos_ = line_.size(); break;
        case scan::Insert: inserting_ = !inserting_; break;
        case scan::Delete:
            if (pos_ < line_.size()) line_.erase(pos_, 1);
            break;
        case scan::CtrlLeft:
            while (pos_ > 0 && isBlank(line_[pos_ - 1])) --pos_;
            while (pos_ > 0 && !isBlank(line_[pos_ - 1])) --pos_;
            break;
        case scan::CtrlRight:
            while (pos_ < line_.size() && !isBlank(line_[pos_])) ++pos_;
            while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
            break;
        case scan::CtrlEnd: line_.erase(pos_); break;
        default: break;  // other extended keys do nothing here
        }
    }

    // Every character key but Enter: Escape clears the line, Backspace
    // takes the character before the cursor, Tab types blanks up to the
    // next multiple of 8, and a printable character is typed over the one at
    // the cursor, or inserted (at the end of the line it is always added).
    void characterKey(char key) {
        auto c = static_cast<unsigned char>(key);
        if (c == static_cast<unsigned char>(kEscape)) {
            line_.clear();
            pos_ = 0;
        } else if (c == static_cast<unsigned char>(kBackspace)) {
            if (pos_ > 0) line_.erase(--pos_, 1);
        } else if (c == static_cast<unsigned char>(kTab)) {
            do {
                if (!insert(' ')) break;
            } while (pos_ % 8 != 0);
        } else if (isPrintable(c)) {
            if (inserting_ || pos_ == line_.size())
                insert(key);
            else
                line_[pos_++] = key;
        }
    }

private:
    // One more character at the cursor, or the bell when the line is full.
    bool insert(char c) {
        if (line_.size() >= static_cast<std::size_t>(kMaxInputLength)) {
            host_.bell();
            return false;
        }
        line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(pos_), c);
        ++pos_;
        return true;
    }

    Host& host_;
    std::string line_;
    std::size_t pos_ = 0;
    bool inserting_ = false;
};

// Let the player edit a line at the cursor until Enter.
std::string editLine(Game& g, int asked) {
    LineDisplay display(g.screen);
    LineEditor editor(g.host);
    display.show(editor.line(), editor.cursor());
    while (true) {
        std::string key = nextKey(g, asked);
        if (key.size() == 2 && key[0] == '\0') {
            editor.extendedKey(static_cast<unsigned char>(key[1]));
        } else if (key.size() == 1) {
            if (key[0] == kEnter) {
                display.finish(editor.line().size());
                printText(g.screen, "", true);
                return editor.line();
            }
            editor.characterKey(key[0]);
        }
        display.show(editor.line(), editor.cursor());
    }
}

// Read the one item of a typed line. False when more than one item (or
// something after a quoted item) was typed.
bool readItem(const std::string& line, std::string& item) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    if (i < line.size() && line[i] == '"') {
        std::size_t close = line.find('"', i + 1);
        if (close == std::string::npos) {
            item = line.substr(i + 1);
            return true;
        }
        item = line.substr(i + 1, close - i - 1);
        return std::all_of(line.begin() + static_cast<std::ptrdiff_t>(close + 1), line.end(), isBlank);
    }
    std::size_t comma = line.find(',', i);
    std::size_t end = comma == std::string::npos ? line.size() : comma;
    while (end > i && line[end - 1] == ' ') --end;
    item = line.substr(i, end - i);
    return comma == std::string::npos;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// &H1F, &O17 or &17: a whole number in base 16 or 8. No blanks inside.
// The double nearest to a decimal number (digits, a point, an exponent), as
// `value`; false, leaving `value` as it was, when that is too large or too
// small for a double (the nearest would be infinity or zero). Subnormal
// results count as in range.
bool decimalValue(const std::string& text, double& value) {
    errno = 0;
    double v = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE && (v == 0.0 || std::isinf(v))) return false;
    value = v;
    return true;
}

double radixValue(std::string_view t) {
    std::size_t i = 1;  // past the &
    int base = 8;
    if (i < t.size() && (t[i] == 'h' || t[i] == 'H')) {
        base = 16;
        ++i;
    } else if (i < t.size() && (t[i] == 'o' || t[i] == 'O')) {
        ++i;
    }
    double value = 0;
    for (; i < t.size() && digitValue(t[i]) < base; ++i) value = value * base + digitValue(t[i]);
    return value;
}

}  // namespace

std::string inputLine(Game& g, std::string_view prompt, int asked) {
    while (true) {
        // The prompt goes out character by character: it wraps, but never
        // moves to a new row as a whole.
        for (char c : prompt) printText(g.screen, std::string_view(&c, 1), false);
        std::string line = editLine(g, asked);
        std::string item;
        if (readItem(line, item)) return item;
        printText(g.screen, "", true);
        printText(g.screen, "Redo from start", true);
    }
}

double numberValue(std::string_view text) {
    auto skipped = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t first = 0;
    while (first < text.size() && skipped(text[first])) ++first;
    if (first < text.size() && text[first] == '&') return radixValue(text.substr(first));

    std::string t;
    for (char c : text)
        if (!skipped(c)) t.push_back(c);

    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    auto isDigit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };

    std::string mantissa;
    bool anyDigit = false;
    while (isDigit(i)) {
        mantissa.push_back(t[i++]);
        anyDigit = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        std::string fraction;
        while (isDigit(i)) fraction.push_back(t[i++]);
        if (!fraction.empty()) {
            anyDigit = true;
            mantissa += (mantissa.empty() ? "0." : ".") + fraction;
        }
    }
    if (!anyDigit) return 0.0;

    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        std::size_t k = i + 1;
        bool expNegative = false;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) expNegative = t[k++] == '-';
        // Far beyond any double either way; more digits change nothing.
        while (isDigit(k)) exponent = std::min(exponent * 10 + (t[k++] - '0'), 100000L);
        if (expNegative) exponent = -exponent;
    }

    std::string number = mantissa + "e" + std::to_string(exponent);
    double value = 0.0;
    if (!decimalValue(number, value)) {
        // Too large or too small for a double: decide by the magnitude of
        // the mantissa, which itself always fits.
        double m = 0.0;
        decimalValue(mantissa, m);
        if (m == 0.0 || std::log10(m) + static_cast<double>(exponent) < 0)
            value = 0.0;
        else
            value = std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

}  // namespace vorx
