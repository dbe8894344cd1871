// XFileTokens: the text and binary token streams of X files, turned into one kind of token list.
#include "engine/platform/xfile/XFileTokens.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qx::xfile {

namespace {

// Class 0 is the table's default, so every byte not listed below is a word character: letters,
// digits, '.', '-', '#', '/' and bytes above 127. A '#' or '/' inside a word such as "a#b"
// therefore stays part of that word.
enum CharClass : uint8_t { WORD_CHAR = 0, SPACE = 1, PUNCT = 2, QUOTE = 3, NUL = 4 };

// One look-up per character: the word loop runs over every byte of a text file.
constexpr std::array<uint8_t, 256> kClasses = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : std::string_view(" \t\r\n\f\v")) t[c] = SPACE;
    for (unsigned char c : std::string_view("{}()[]<>,;")) t[c] = PUNCT;
    t['"'] = QUOTE;
    // NUL has its own class so the word loop stops on it and scanText can drop the byte.
    t[0] = NUL;
    return t;
}();

// Casting through unsigned char keeps bytes above 127 from indexing the table with a negative
// value.
uint8_t charClass(char c) { return kClasses[static_cast<unsigned char>(c)]; }

bool isPunct(char c) { return charClass(c) == PUNCT; }

bool isSpace(char c) { return charClass(c) == SPACE; }

Token punct(char c)
{
    Token t;
    t.kind = TokenKind::Punct;
    t.punct = c;
    return t;
}

// A word of the text form: an unsigned integer, a float, or a name.
Token word(std::string_view text)
{
    Token t;
    t.setText(text);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Ten digits always fit a 64-bit value, so the from_chars below cannot overflow. "4294967296"
    // passes this test but fails the range check and falls to the float path.
    bool digits = !text.empty() && text.size() <= 10;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        uint64_t v = 0;
        std::from_chars(begin, end, v);
        if (v <= 0xFFFFFFFFull) {
            t.kind = TokenKind::Integer;
            t.number = double(v);
            return t;
        }
    }
    // A word is tried as a float only if it starts like a number, and it must parse completely and
    // be finite. "-5" and "+2.5" become Float; "1.5e" stops early and "-inf" is not finite, so
    // both stay names.
    const char first = text.empty() ? '\0' : text[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') {
        // from_chars does not accept a leading plus, so it is stepped over.
        if (first == '+') ++begin;
        double v = 0;
        const auto [at, ec] = std::from_chars(begin, end, v);
        if (ec == std::errc() && at == end && std::isfinite(v)) {
            t.kind = TokenKind::Float;
            t.number = v;
            return t;
        }
    }
    // Everything else is a name, including a number spelled with trailing letters; the text set
    // above is kept for it.
    t.kind = TokenKind::Name;
    return t;
}

// The two passes of a tokenizer: the first counts the tokens, so the list is charged to the load and allocated
// once at its size; the second fills it. A text word is classified (a number or a name) in the second only.
struct TokenCount {
    uint64_t n = 0;
    void add(const Token&) { ++n; }
    void word(std::string_view) { ++n; }
};

// Holds the list by reference; tokenize has already reserved it at the count the first scan found
// over the same bytes.
struct TokenFill {
    std::vector<Token>& out;
    void add(const Token& t) { out.push_back(t); }
    void word(std::string_view text) { out.push_back(qx::xfile::word(text)); }
};

template <typename Scan> std::vector<Token> tokenize(const Scan& scan)
{
    TokenCount count;
    // The first scan only counts: word() does not classify, so the float and integer parsing runs
    // once.
    scan(count);
    // Charging before the reserve means an oversized list is refused by the budget before any
    // memory for it is taken.
    rt::chargeLoad(count.n, sizeof(Token));
    std::vector<Token> out;
    out.reserve(size_t(count.n));
    TokenFill fill{out};
    scan(fill);
    return out;
}

// Hands each token of a text body to the sink.
template <typename Sink> void scanText(std::span<const uint8_t> body, Sink& out)
{
    const size_t n = body.size();
    size_t i = 0;
    const char* chars = reinterpret_cast<const char*>(body.data());
    // at() returns NUL past the end, so lookahead such as at(i + 1) needs no bounds check.
    auto at = [&](size_t k) { return k < n ? char(body[k]) : '\0'; };
    while (i < n) {
        const char c = at(i);
        if (isSpace(c)) {
            ++i;
        } else if (c == '#' || (c == '/' && at(i + 1) == '/')) {
            while (i < n && at(i) != '\n') ++i;
        } else if (c == '.' && at(i + 1) == '.') {
            // A dot followed by another dot yields one '.' and consumes one byte. In "[...]" the
            // first two dots each give a '.', and the last, with ']' after it, is read as the
            // one-character word ".". The template reader skips all of these as a restriction
            // list.
            out.add(punct('.'));
            ++i;
        } else if (isPunct(c)) {
            out.add(punct(c));
            ++i;
        } else if (c == '"') {
            // No escapes are recognised: the string is every byte up to the next double quote,
            // newlines included.
            const size_t start = ++i;
            while (i < n && at(i) != '"') ++i;
            if (i >= n) throw rt::FormatError("a string runs to the end of the file");
            Token t;
            t.kind = TokenKind::String;
            // The text points into body, which the caller must keep alive for as long as the
            // tokens.
            t.setText(std::string_view(chars + start, i - start));
            out.add(t);
            ++i;
        } else {
            const size_t start = i;
            while (i < n && charClass(chars[i]) == WORD_CHAR) ++i;
            if (i == start) {
                ++i; // a NUL byte: nothing to make of it
                continue;
            }
            out.word(std::string_view(chars + start, i - start));
        }
    }
}

} // namespace

std::vector<Token> tokenizeText(std::span<const uint8_t> body)
{
    // Token stores lengths in 32 bits, so a body that fits 32 bits guarantees setText never
    // truncates a word or string length.
    if (body.size() > UINT32_MAX) throw rt::FormatError("the text is too long");
    return tokenize([&](auto& sink) { scanText(body, sink); });
}

namespace {

enum BinToken : uint16_t {
    TOKEN_NAME = 1, TOKEN_STRING = 2, TOKEN_INTEGER = 3, TOKEN_GUID = 5, TOKEN_INTEGER_LIST = 6,
    TOKEN_FLOAT_LIST = 7, TOKEN_TEMPLATE = 31, TOKEN_WORD = 40, TOKEN_ARRAY = 52,
};

// Tokens 10 to 20 are punctuation, in this order.
constexpr char kPunct[] = "{}()[]<>.,;";

// Keywords 40 to 52.
constexpr const char* kKeywords[] = {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD", "SDWORD",
    "void", "LPSTR", "UNICODE", "CSTRING", "array"};

// Makes an Integer, Float or Guid token; it has no text.
Token number(TokenKind kind, double v)
{
    Token t;
    t.kind = kind;
    t.number = v;
    return t;
}

std::string_view chars(rt::BinaryReader& in)
{
    // The length-prefixed bytes are viewed in place, so the token's text points into body.
    const uint32_t count = in.readU32();
    const std::span<const uint8_t> bytes = in.readBytes(count);
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Hands each token of a binary body to the sink.
template <typename Sink> void scanBinary(std::span<const uint8_t> body, int floatBytes, Sink& out)
{
    rt::BinaryReader in(body);
    while (!in.atEnd()) {
        const uint16_t id = in.readU16();
        if (id == TOKEN_NAME || id == TOKEN_STRING) {
            Token t;
            t.kind = id == TOKEN_NAME ? TokenKind::Name : TokenKind::String;
            t.setText(chars(in));
            out.add(t);
            // Some writers end a string with a 32-bit separator: its upper half is no token.
            if (id == TOKEN_STRING && in.remaining() >= 4) {
                // The position is saved so the two halves can be rewound when they are not a
                // separator.
                const size_t p = in.position();
                const uint16_t sep = in.readU16();
                // Separator ids 19 and 20 index kPunct at 9 and 10, giving ',' and ';'. Only when
                // the next 16 bits are zero are the four bytes taken as that one punctuation;
                // short-circuiting skips the second read otherwise.
                if ((sep == 19 || sep == 20) && in.readU16() == 0) {
                    out.add(punct(kPunct[sep - 10]));
                } else {
                    in.seek(p);
                }
            }
        } else if (id == TOKEN_INTEGER) {
            // An Integer token holds a 32-bit value in a double, which represents it exactly.
            out.add(number(TokenKind::Integer, in.readU32()));
        } else if (id == TOKEN_GUID) {
            in.skip(16);
            // The GUID's bytes are dropped; the token only marks where one stood, for
            // TokenCursor::skipGuid.
            out.add(number(TokenKind::Guid, 0));
        } else if (id == TOKEN_INTEGER_LIST) {
            const uint32_t count = in.readU32();
            // The count is checked against the bytes left before the loop, so the counting scan
            // cannot run past the body.
            in.requireRecords(count, 4);
            for (uint32_t k = 0; k < count; ++k) out.add(number(TokenKind::Integer, in.readU32()));
        } else if (id == TOKEN_FLOAT_LIST) {
            const uint32_t count = in.readU32();
            in.requireRecords(count, uint64_t(floatBytes));
            for (uint32_t k = 0; k < count; ++k) {
                // Each element is read at the width the header gave, 4 or 8 bytes, and widened to
                // double.
                double v = floatBytes == 4 ? double(in.readF32()) : in.readF64();
                if (!std::isfinite(v)) v = 0; // kept finite so a float never becomes undefined as an integer
                out.add(number(TokenKind::Float, v));
            }
        } else if (id >= 10 && id <= 20) {
            // Ids 10 to 20 index kPunct in order: 10 is '{', 18 is '.', 20 is ';'.
            out.add(punct(kPunct[id - 10]));
        } else if (id == TOKEN_TEMPLATE) {
            Token t;
            // kind stays Name from Token's default; the text points at a string literal, which
            // lives for the whole program.
            t.setText("template");
            out.add(t);
        } else if (id >= TOKEN_WORD && id <= TOKEN_ARRAY) {
            Token t;
            // Ids 40 to 52 give 13 keywords, matching kKeywords' 13 entries: 40 is "WORD" and 52
            // is "array".
            t.setText(kKeywords[id - TOKEN_WORD]);
            out.add(t);
        } else {
            // The reported offset is where the id began, two bytes before the current position.
            throw rt::FormatError("unknown binary token " + std::to_string(id) + " at offset " +
                std::to_string(in.position() - 2));
        }
    }
}

} // namespace

std::vector<Token> tokenizeBinary(std::span<const uint8_t> body, int floatBytes)
{
    // tokenize runs scanBinary twice, so floatBytes is checked once here rather than for each
    // float.
    if (floatBytes != 4 && floatBytes != 8) throw rt::FormatError("floats must be 32 or 64 bits");
    return tokenize([&](auto& sink) { scanBinary(body, floatBytes, sink); });
}

} // namespace qx::xfile

namespace qx::xfile {

const Token& TokenCursor::peek() const
{
    // Throws instead of returning a sentinel, so every parser read past the last token becomes a
    // format error.
    if (atEnd()) throw rt::FormatError("the file ends inside an object");
    return tokens_[pos_];
}

const Token& TokenCursor::next()
{
    const Token& t = peek();
    // The returned reference points into the cursor's vector and stays valid while that vector is
    // unchanged.
    ++pos_;
    return t;
}

bool TokenCursor::accept(char c)
{
    // This is the member isPunct, which is false at the end, so accept never reads past the list.
    if (!isPunct(c)) return false;
    ++pos_;
    return true;
}

void TokenCursor::expect(char c, const char* where)
{
    if (!accept(c)) throw rt::FormatError(std::string("'") + c + "' expected " + where);
}

void TokenCursor::skipSeparators()
{
    while (isPunct(',') || isPunct(';')) ++pos_;
}

void TokenCursor::skipGuid()
{
    // A binary GUID is a single token.
    if (!atEnd() && tokens_[pos_].kind == TokenKind::Guid) {
        ++pos_;
        return;
    }
    // With neither form present nothing is consumed, so a GUID is optional.
    if (!accept('<')) return;
    while (!accept('>')) {
        // Any punctuation before '>', such as '{', means the GUID is unclosed; reaching the end
        // throws from peek.
        if (peek().kind == TokenKind::Punct) throw rt::FormatError("a GUID is not closed");
        ++pos_;
    }
}

} // namespace qx::xfile
