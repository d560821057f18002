#pragma once
// The keyboard buffer of a PC, as the window and the page keep it: keys in
// the order they were pressed, at most kCapacity of them; a key pressed
// while it is full is lost, as it was on the machine the game was made for.

#include <cstddef>
#include <deque>
#include <string>

namespace vorx {

class KeyBuffer {
public:
    static constexpr std::size_t kCapacity = 15;

    // Keeps `key` unless it is empty or the buffer is full; false when not kept.
    bool push(std::string key) {
        if (key.empty() || keys_.size() >= kCapacity) return false;
        keys_.push_back(std::move(key));
        return true;
    }
    // The oldest key, taken out; "" when there is none.
    std::string take() {
        if (keys_.empty()) return "";
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        return key;
    }
    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }

private:
    std::deque<std::string> keys_;
};

}  // namespace vorx
