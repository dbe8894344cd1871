// The error a failing engine call throws: a code, the method that failed and a description.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace qx {

// Common codes: the run-time error numbers the engine reports, or a device result code.
enum ErrorCode : int32_t {
    QX_ERR_INVALID_CALL = 5,     // invalid procedure call or argument
    QX_ERR_OVERFLOW = 6,
    QX_ERR_OUT_OF_MEMORY = 7,
    QX_ERR_SUBSCRIPT = 9,        // index out of range
    QX_ERR_DIVISION_BY_ZERO = 11,
    QX_ERR_TYPE_MISMATCH = 13,
    QX_ERR_BAD_FILE_NAME = 52,
    QX_ERR_FILE_NOT_FOUND = 53,
    QX_ERR_INPUT_PAST_END = 62,
    QX_ERR_BAD_RECORD_NUMBER = 63,
    QX_ERR_PATH_ACCESS = 75,
    QX_ERR_OBJECT_MISSING = 91,  // object variable not set
    QX_ERR_DEVICE = -2005530516, // 0x8876086C: the graphics device refused a call
};

class Error : public std::runtime_error {
public:
    Error(int32_t code, std::string method, std::string description)
        : std::runtime_error(method + ": " + description), code_(code), method_(std::move(method)),
          description_(std::move(description))
    {
    }

    int32_t code() const { return code_; }
    const std::string& method() const { return method_; }
    const std::string& description() const { return description_; }

private:
    int32_t code_;
    std::string method_;
    std::string description_;
};

} // namespace qx
