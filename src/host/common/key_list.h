#pragma once
// Keys in a list that costs two bytes a key. A key is one byte or an
// extended key, a NUL and the byte of its scan code (core/keys.h); a run
// can hold millions of them (a key file may be 8 MiB, most keys are one
// character), so they are not kept as a string each. The list reads and
// writes keys as the strings the game takes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

class KeyList {
public:
    KeyList() = default;
    KeyList(std::initializer_list<std::string_view> keys) {
        for (std::string_view k : keys) push_back(k);
    }
    template <class Iterator>
    KeyList(Iterator first, Iterator last) {
        for (; first != last; ++first) push_back(*first);
    }

    // Whether the list can hold `key`: one byte, or a NUL and one byte.
    static bool holds(std::string_view key);
    // Adds a key at the end; throws std::invalid_argument for one the list
    // cannot hold (see holds).
    void push_back(std::string_view key);
    void append(const KeyList& more) { codes_.insert(codes_.end(), more.codes_.begin(), more.codes_.end()); }

    std::size_t size() const { return codes_.size(); }
    bool empty() const { return codes_.empty(); }
    std::string operator[](std::size_t i) const { return keyOf(codes_[i]); }
    // The first `n` keys (all of them when there are fewer).
    KeyList first(std::size_t n) const;
    void clear() { codes_.clear(); }
    void reserve(std::size_t keys) { codes_.reserve(keys); }
    // Gives back what the list reserved beyond its keys.
    void shrink_to_fit() { codes_.shrink_to_fit(); }
    // The memory the keys take, in bytes.
    std::size_t bytesHeld() const { return codes_.capacity() * sizeof(std::uint16_t); }

    bool operator==(const KeyList&) const = default;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string;

        const_iterator() = default;
        std::string operator*() const { return keyOf(*at_); }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class KeyList;
        explicit const_iterator(const std::uint16_t* at) : at_(at) {}
        const std::uint16_t* at_ = nullptr;
    };
    const_iterator begin() const { return const_iterator(codes_.data()); }
    const_iterator end() const { return const_iterator(codes_.data() + codes_.size()); }

private:
    // A key as one number: the byte itself, or 256 + the scan code of an
    // extended key.
    static constexpr std::uint16_t kExtended = 0x100;
    static std::string keyOf(std::uint16_t code);

    std::vector<std::uint16_t> codes_;
};

}  // namespace vorx
