// XFileTokens: the text and binary token streams of X files, turned into one kind of token list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::xfile {

enum class TokenKind : uint8_t { Name, String, Integer, Float, Guid, Punct };

// Binary keywords (template, array, the primitive types) come out as names with their text spelling, so one
// parser serves both forms. A text word that reads as a number is a number; its text is kept for names.
// Small and trivially copied: a file holds hundreds of thousands of them, so the text is a pointer and a 32-bit
// length rather than a view. It points into the bytes the tokenizer read (or at a keyword's constant spelling),
// so those bytes must outlive the tokens.
struct Token {
    double number = 0;           // Integer and Float
    const char* chars = nullptr; // Name, String, and the spelling of a text number
    uint32_t size = 0;
    TokenKind kind = TokenKind::Name;
    char punct = 0; // Punct: one of { } ( ) [ ] < > . , ;

    std::string_view text() const { return {chars, size}; }
    void setText(std::string_view s)
    {
        chars = s.data();
        size = uint32_t(s.size());
    }
};
static_assert(sizeof(Token) == 24);

// The tokens are counted first and charged to the load running on this thread (rt::LoadBudget) before the list
// is made at its size, so a body of one-byte tokens is refused before it is held; the budget's refusal is an
// rt::FormatError.

// The body of a text file (after the 16-byte header), at most 4 GiB. Throws rt::FormatError on an unterminated
// string.
std::vector<Token> tokenizeText(std::span<const uint8_t> body);

// The body of a binary file; floatBytes is 4 or 8 as the header says. Every count is checked against the
// bytes left; throws rt::FormatError on a truncated or unknown token.
std::vector<Token> tokenizeBinary(std::span<const uint8_t> body, int floatBytes);

} // namespace qx::xfile

namespace qx::xfile {

// Walks a token list; every read past the end throws rt::FormatError.
class TokenCursor {
public:
    explicit TokenCursor(const std::vector<Token>& tokens) : tokens_(tokens) {}

    bool atEnd() const { return pos_ >= tokens_.size(); }
    size_t remaining() const { return tokens_.size() - pos_; }
    const Token& peek() const;
    const Token& next();
    bool isPunct(char c) const { return !atEnd() && tokens_[pos_].kind == TokenKind::Punct && tokens_[pos_].punct == c; }
    // Consumes the punctuation when it is next.
    bool accept(char c);
    void expect(char c, const char* where);
    // Skips the separators "," and ";".
    void skipSeparators();
    // Skips a GUID: a binary GUID token or a text "<...>".
    void skipGuid();

private:
    const std::vector<Token>& tokens_;
    size_t pos_ = 0;
};

} // namespace qx::xfile
