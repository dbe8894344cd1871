// LoadBudget: what one file's load may build, bounded by the size of the file it reads.
#include "runtime/LoadBudget.h"

#include "runtime/Errors.h"

#include <limits>
#include <utility>

namespace rt {

namespace {

thread_local LoadBudget* innermost = nullptr;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t saturatingProduct(uint64_t a, uint64_t b)
{
    if (a != 0 && b > kMax / a) return kMax;
    return a * b;
}

uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    return b > kMax - a ? kMax : a + b;
}

} // namespace

LoadBudget::LoadBudget(std::string format, uint64_t fileBytes, ExpansionBound bound)
    : format_(std::move(format)), fileBytes_(fileBytes),
      limit_(saturatingSum(saturatingProduct(fileBytes, bound.factor), bound.allowance)), previous_(innermost)
{
    innermost = this;
}

LoadBudget::~LoadBudget()
{
    innermost = previous_;
}

void LoadBudget::charge(uint64_t count, uint64_t itemBytes)
{
    const uint64_t wanted = saturatingProduct(count, itemBytes);
    if (wanted > limit_ - used_) {
        throw FormatError(format_ + ": a file of " + std::to_string(fileBytes_) + " bytes would build more than " +
                          std::to_string(limit_) + " bytes (" + std::to_string(used_) + " built, " +
                          std::to_string(wanted) + " more asked)");
    }
    used_ += wanted;
}

LoadBudget* LoadBudget::current()
{
    return innermost;
}

void chargeLoad(uint64_t count, uint64_t itemBytes)
{
    if (innermost != nullptr) innermost->charge(count, itemBytes);
}

} // namespace rt
