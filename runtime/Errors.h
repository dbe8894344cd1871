// Error types the runtime services throw.
#pragma once

#include <stdexcept>
#include <string>

namespace rt {

// A value does not fit the integer type it must become, or an index lies outside its array.
class RangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Binary or text data does not hold what its reader expects (truncated, malformed).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be read or written.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace rt
