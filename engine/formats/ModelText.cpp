// Lines, fields and numbers of a text model file.
#include "engine/formats/ModelText.h"

#include <charconv>
#include <cmath>

namespace qx {

namespace {

// Only CR and LF end a line; every other character, blanks included, belongs to the line.
bool lineEnd(char c)
{
    return c == '\r' || c == '\n';
}
// Only space and tab count as blanks; other whitespace is kept as field text.
bool blank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// CR LF counts as one line end, and a lone CR or LF as one; "\n\r" is two ends, so a second call
// is needed for the CR. Does nothing at the end of the text or on any other character.
void ModelText::skipLineEnd()
{
    if (pos_ < text_.size() && text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else if (pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
    }
}

// At the end of the text this returns "" and leaves pos_ where it is, so callers test atEnd() to
// tell that apart from an empty line.
std::string ModelText::readLine()
{
    const size_t start = pos_;
    while (pos_ < text_.size() && !lineEnd(text_[pos_]))
        ++pos_;
    std::string line(text_.substr(start, pos_ - start));
    skipLineEnd();
    return line;
}

std::string ModelText::readField()
{
    while (pos_ < text_.size() && blank(text_[pos_]))
        ++pos_;
    std::string field;
    // Quoted: the text runs to the closing quote or the line end, whichever comes first. For `
    // "ab c" x, y` the field is "ab c"; the " x" after the quote is passed over and the comma
    // consumed.
    if (pos_ < text_.size() && text_[pos_] == '"') {
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"' && !lineEnd(text_[pos_]))
            field.push_back(text_[pos_++]);
        if (pos_ < text_.size() && text_[pos_] == '"') ++pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && !lineEnd(text_[pos_]))
            ++pos_;
    } else {
        while (pos_ < text_.size() && text_[pos_] != ',' && !lineEnd(text_[pos_]))
            field.push_back(text_[pos_++]);
        // Only an unquoted field loses its trailing blanks; for "12 ," the field is "12".
        while (!field.empty() && blank(field.back()))
            field.pop_back();
    }
    // A field ending at a line end consumes it, so the next call starts on the next line.
    if (pos_ < text_.size() && text_[pos_] == ',')
        ++pos_;
    else
        skipLineEnd();
    return field;
}

// Splits only at ' ', not tab, and keeps empty parts: "a  b" gives "a", "", "b", and an empty line
// gives one empty part. The views point into line, which must outlive them.
std::vector<std::string_view> ModelText::splitBlanks(std::string_view line)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t space = line.find(' ', start);
        parts.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) return parts;
        start = space + 1;
    }
}

std::optional<double> ModelText::wholeNumber(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // Only one leading '+' is taken off, because from_chars accepts '-' but not '+'; "++5" is then
    // refused, and so is a lone "+" (empty after the strip).
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be used, so "1.5x" is refused; infinities and NaN are refused as
    // well.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace qx
