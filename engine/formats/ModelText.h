// ModelText: the text model readers' view of a file: whole lines, delimited fields and numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Lines end at CR LF, LF or CR. Nothing is read past the end of the text.
class ModelText {
public:
    explicit ModelText(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // The rest of the current line, without its end; "" at the end of the text.
    std::string readLine();
    // A field: leading blanks skipped; a quoted field is its text between the quotes (the rest up to the
    // delimiter is passed over); any other ends at a comma or the end of the line, trailing blanks removed.
    // The delimiter is consumed.
    std::string readField();

    // The text split at each single blank.
    static std::vector<std::string_view> splitBlanks(std::string_view line);
    // The whole text as a decimal number with a point (blanks around it allowed); nothing when it is not one.
    static std::optional<double> wholeNumber(std::string_view text);

private:
    void skipLineEnd();

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace qx
