// What a reader's public entry makes of the exceptions its load raises: always a qx::Error, with the code the
// kind of failure has, the method and the file in front of the text.
#include "engine/core/Error.h"
#include "engine/core/LoadRefusal.h"
#include "runtime/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

using namespace qx;

namespace {

// The error a client sees when `raise` fails inside a reader's entry.
Error seenByClient(const std::function<void()>& raise)
{
    // The inner catch plays the part of a reader's entry, turning whatever escaped into an Error
    // through rethrowAsError with the method and file. The outer catch hands that Error back, and
    // anything else that gets out is a test failure.
    try {
        try {
            raise();
        } catch (...) {
            LoadRefusal::rethrowAsError("Reader.Load", "model.bin");
        }
    } catch (const Error& e) {
        return e;
    } catch (...) {
        ADD_FAILURE() << "an exception other than qx::Error left the entry";
    }
    // Returned only after a failure: code 0 with empty texts, so the caller's field checks fail as
    // well.
    return Error(0, "", "");
}

TEST(LoadRefusal, EveryKindOfFailureReachesTheClientAsAnErrorWithItsCode)
{
    struct Case {
        const char* kind;
        std::function<void()> raise;
        int32_t code;
        std::string description;
    };
    // FormatError and logic_error map to BAD_RECORD_NUMBER, bad_alloc and length_error to
    // OUT_OF_MEMORY, RangeError to SUBSCRIPT, and IoError to PATH_ACCESS. Each description is
    // "model.bin: " followed by what(). A thrown int has no text of its own, so it gets
    // INVALID_CALL and a fixed text.
    const Case cases[] = {
        {"a refusal of the load's bound",
         [] { throw rt::FormatError("MD3: a file of 400 bytes would build more than 4 bytes"); },
         QX_ERR_BAD_RECORD_NUMBER, "model.bin: MD3: a file of 400 bytes would build more than 4 bytes"},
        {"a failed allocation", [] { throw std::bad_alloc(); }, QX_ERR_OUT_OF_MEMORY,
         std::string("model.bin: ") + std::bad_alloc().what()},
        {"a length past a container's", [] { throw std::length_error("vector::reserve"); }, QX_ERR_OUT_OF_MEMORY,
         "model.bin: vector::reserve"},
        {"an index past its array", [] { throw rt::RangeError("slot 9 of 3"); }, QX_ERR_SUBSCRIPT,
         "model.bin: slot 9 of 3"},
        {"a read that failed", [] { throw rt::IoError("input error"); }, QX_ERR_PATH_ACCESS,
         "model.bin: input error"},
        {"another exception", [] { throw std::logic_error("odd"); }, QX_ERR_BAD_RECORD_NUMBER, "model.bin: odd"},
        {"something not an exception", [] { throw 7; }, QX_ERR_INVALID_CALL, "model.bin: the load failed"},
    };
    for (const Case& c : cases) {
        const Error e = seenByClient(c.raise);
        EXPECT_EQ(e.code(), c.code) << c.kind;
        EXPECT_EQ(e.method(), "Reader.Load") << c.kind;
        EXPECT_EQ(e.description(), c.description) << c.kind;
    }
}

TEST(LoadRefusal, TheReadersOwnErrorGoesOnUnchanged)
{
    // An Error that is already an Error keeps its own code, method and description: no file prefix
    // is added and the method is not replaced by "Reader.Load".
    const Error e =
        seenByClient([] { throw Error(QX_ERR_OVERFLOW, "MaterialFactory8.CreateMaterial", "material table full"); });
    EXPECT_EQ(e.code(), QX_ERR_OVERFLOW);
    EXPECT_EQ(e.method(), "MaterialFactory8.CreateMaterial");
    EXPECT_EQ(e.description(), "material table full");
}

} // namespace
