// VRMLText: the text of one VRML object, searched without regard to ASCII case, with every search bounded by its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The VRML reader's text rules: words are separated by the blank alone; numbers are read leniently
// (rt::val); keyword searches are substring searches in the upper-cased text
// (ASCII letters alone, whatever the locale), and the words after a key come from it. A search the reader
// needs that finds nothing, or a list in another layout, fails with an invalid-call error.
class VRMLText {
public:
    static constexpr size_t npos = std::string::npos;

    explicit VRMLText(std::string text);

    const std::string& folded() const { return folded_; }
    const std::string& original() const { return original_; }

    // Position of the key (in any case) at or after `from`, or npos.
    size_t find(std::string_view key, size_t from) const;
    // The same, failing when the key is missing.
    size_t require(std::string_view key, size_t from) const;

    // The n words after the key at keyPos and the blank that follows it, up to the n-th blank from
    // there; `end` is that blank's position.
    std::vector<std::string_view> wordsAfter(size_t keyPos, std::string_view key, int n, size_t& end) const;
    // Those words read as numbers.
    std::vector<float> numbersAfter(size_t keyPos, std::string_view key, int n, size_t& end) const;
    // The word after the key and a blank, up to the next blank or the end.
    std::string_view wordAfter(size_t keyPos, std::string_view key) const;
    // The text between the next "[" at or after `from` and the next "]" after it; `end` is the "]".
    std::string_view bracketList(size_t from, size_t& end) const;

    [[noreturn]] static void fail(const std::string& why);

private:
    std::string original_;
    std::string folded_;
};

// The line's n-th word (from 1); on a line of fewer words, its last word.
std::string nthWord(std::string_view line, int n);

// The text without blanks at either end (tabs stay).
std::string_view trimBlanks(std::string_view text);

} // namespace qx
