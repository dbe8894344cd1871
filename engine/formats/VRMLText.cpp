// VRMLText: bounded keyword searches, the numbers after a keyword and bracketed lists of VRML objects.
#include "engine/formats/VRMLText.h"

#include "engine/core/Error.h"

#include "runtime/NumberText.h"
#include "runtime/TextCase.h"

namespace qx {

// Byte by byte, so positions in both texts stay the same.
VRMLText::VRMLText(std::string text) : original_(std::move(text)), folded_(rt::upperCase(original_)) {}

// Every failure in this reader goes through here, so all of them reach the caller as the same
// invalid-call error, tagged as coming from VRMLLoader.LoadVRMLMesh.
void VRMLText::fail(const std::string& why) { throw Error(QX_ERR_INVALID_CALL, "VRMLLoader.LoadVRMLMesh", why); }

size_t VRMLText::find(std::string_view key, size_t from) const
{
    // A start past the end finds nothing. The key is upper-cased the same way as the text, so the
    // search ignores ASCII case and the position found also holds in original_.
    if (from > folded_.size()) return npos;
    return folded_.find(rt::upperCase(key), from);
}

size_t VRMLText::require(std::string_view key, size_t from) const
{
    const size_t at = find(key, from);
    if (at == npos) fail("no \"" + std::string(key) + "\" where the object needs one");
    return at;
}

std::vector<std::string_view> VRMLText::wordsAfter(size_t keyPos, std::string_view key, int n, size_t& end) const
{
    // Skips the key and the one character after it. Example: "translation" at 10 gives start 22.
    const size_t start = keyPos + key.size() + 1;
    if (start > folded_.size()) fail("nothing after \"" + std::string(key) + "\"");
    std::vector<std::string_view> words;
    size_t from = start;
    for (int i = 0; i < n; ++i) {
        const size_t blank = folded_.find(' ', from);
        // Each value must be followed by a blank, so a last value that runs to the end of the text
        // counts as missing.
        if (blank == npos) fail("fewer than " + std::to_string(n) + " values after \"" + std::string(key) + "\"");
        // The views point into folded_ and stay valid only while this VRMLText lives.
        words.push_back(std::string_view(folded_).substr(from, blank - from));
        from = blank + 1;
        // With n of 0 the loop never runs and `end` is left unchanged.
        end = blank;
    }
    return words;
}

std::vector<float> VRMLText::numbersAfter(size_t keyPos, std::string_view key, int n, size_t& end) const
{
    std::vector<float> numbers;
    for (std::string_view word : wordsAfter(keyPos, key, n, end)) numbers.push_back(static_cast<float>(rt::val(word)));
    return numbers;
}

std::string_view VRMLText::wordAfter(size_t keyPos, std::string_view key) const
{
    const size_t start = keyPos + key.size() + 1;
    if (start > folded_.size()) fail("nothing after \"" + std::string(key) + "\"");
    const size_t blank = folded_.find(' ', start);
    // With no blank after it, the word runs to the end of the text.
    return std::string_view(folded_).substr(start, blank == npos ? npos : blank - start);
}

std::string_view VRMLText::bracketList(size_t from, size_t& end) const
{
    const size_t open = require("[", from);
    // The "]" is the first one after the "[", so brackets do not nest. Example: "[1 [2] 3]" gives
    // "1 [2".
    end = require("]", open + 1);
    return std::string_view(folded_).substr(open + 1, end - open - 1);
}

std::string nthWord(std::string_view line, int n)
{
    std::string_view word;
    size_t from = 0;
    // The loop stops at the last word. Example: "a b" with n of 3 gives "b"; an n below 1 gives an
    // empty string.
    for (int i = 1; i <= n; ++i) {
        const size_t blank = line.find(' ', from);
        word = line.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from);
        if (blank == std::string_view::npos) break;
        from = blank + 1;
    }
    return std::string(word);
}

std::string_view trimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    // An empty or all-blank text gives an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace qx
