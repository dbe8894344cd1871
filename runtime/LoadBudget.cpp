// LoadBudget: what one load may build, bounded by the sizes of the files it reads.
#include "runtime/LoadBudget.h"

#include "runtime/Errors.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace rt {

namespace {

thread_local LoadBudget* innermost = nullptr;

std::atomic<bool> openLoadRequired{false};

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

// FNV-1a over eight bytes at a time in four lanes, so that no multiply waits for the one before: a digest
// of a file's bytes at the speed of reading them (a picture's bytes are digested before every decode).
uint64_t digestOf(std::span<const uint8_t> bytes)
{
    constexpr uint64_t kBasis = 14695981039346656037ull, kPrime = 1099511628211ull;
    uint64_t lanes[4] = {kBasis, kBasis ^ 1, kBasis ^ 2, kBasis ^ 3};
    size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32)
        for (size_t k = 0; k < 4; ++k) {
            uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at + 8 * k, 8);
            lanes[k] = (lanes[k] ^ word) * kPrime;
        }
    uint64_t h = kBasis ^ bytes.size();
    for (const uint64_t lane : lanes) h = (h ^ lane) * kPrime;
    for (; at < bytes.size(); ++at) h = (h ^ bytes[at]) * kPrime;
    return h;
}

} // namespace

LoadBudget::LoadBudget(std::string format, uint64_t fileBytes, ExpansionBound bound)
    : format_(std::move(format)), fileBytes_(fileBytes),
      load_(innermost != nullptr ? innermost->load_ : this), previous_(innermost)
{
    join(bound);
}

LoadBudget::LoadBudget(std::string format, std::span<const uint8_t> bytes, const std::optional<FileIdentity>& file,
                       ExpansionBound bound)
    : format_(std::move(format)), fileBytes_(bytes.size()),
      load_(innermost != nullptr ? innermost->load_ : this), previous_(innermost)
{
    // A digest only spares growth: two byte runs that share one (by chance or by design) give the load less.
    const bool first = file ? load_->files_.insert(file->key).second : load_->contents_.insert(digestOf(bytes)).second;
    if (!first) bound.factor = 0;
    join(bound);
}

LoadBudget::LoadBudget(std::string format, std::span<const uint8_t> bytes, ExpansionBound bound)
    : LoadBudget(std::move(format), bytes, std::nullopt, bound)
{
}

LoadBudget::LoadBudget(std::string format, uint64_t fileBytes, FileIdentity file, ExpansionBound bound)
    : format_(std::move(format)), fileBytes_(fileBytes),
      load_(innermost != nullptr ? innermost->load_ : this), previous_(innermost)
{
    if (!load_->files_.insert(std::move(file.key)).second) bound.factor = 0;
    join(bound);
}

void LoadBudget::join(ExpansionBound bound)
{
    // A joined budget brings no fixed allowance of its own, but the load's shared one the first time.
    if (load_ != this && (!bound.sharedAllowance || load_->sharedAllowanceAdded_)) bound.allowance = 0;
    grow(fileBytes_, bound);
    innermost = this;
}

LoadBudget::LoadBudget(std::string format, uint64_t fileBytes, ExpansionBound bound, Separate)
    : format_(std::move(format)), fileBytes_(fileBytes), load_(this), previous_(innermost)
{
    join(bound);
}

LoadBudget::~LoadBudget()
{
    innermost = previous_;
}

void LoadBudget::grow(uint64_t fileBytes, const ExpansionBound& bound)
{
    LoadBudget& load = *load_;
    load.limit_ = saturatingSum(load.limit_, saturatingProduct(fileBytes, bound.factor));
    if (bound.allowance != 0) {
        load.limit_ = saturatingSum(load.limit_, bound.allowance);
        load.sharedAllowanceAdded_ = load.sharedAllowanceAdded_ || bound.sharedAllowance;
    }
}

void LoadBudget::charge(uint64_t count, uint64_t itemBytes)
{
    LoadBudget& load = *load_;
    const uint64_t wanted = saturatingProduct(count, itemBytes);
    if (wanted > load.limit_ - load.used_) {
        throw FormatError(format_ + ": a file of " + std::to_string(fileBytes_) + " bytes would build more than " +
                          std::to_string(load.limit_) + " bytes (" + std::to_string(load.used_) + " built, " +
                          std::to_string(wanted) + " more asked" +
                          (joined() ? ", in a load of " + load.format_ + ")" : ")"));
    }
    load.used_ += wanted;
}

void LoadBudget::giveBack(uint64_t bytes)
{
    LoadBudget& load = *load_;
    load.used_ -= std::min(bytes, load.used_);
}

LoadBudget* LoadBudget::current()
{
    return innermost;
}

void LoadBudget::requireOpenLoad(bool on)
{
    openLoadRequired = on;
}

void chargeLoad(uint64_t count, uint64_t itemBytes)
{
    if (innermost != nullptr) {
        innermost->charge(count, itemBytes);
    } else if (openLoadRequired) {
        std::fprintf(stderr, "rt::chargeLoad: %llu items of %llu bytes charged with no load open on this thread\n",
                     static_cast<unsigned long long>(count), static_cast<unsigned long long>(itemBytes));
        std::abort();
    }
}

void giveBackLoad(uint64_t bytes)
{
    if (innermost != nullptr) innermost->giveBack(bytes);
}

bool loadAffords(uint64_t bytes)
{
    return innermost == nullptr || innermost->limit() - innermost->used() >= bytes;
}

LoadStep::LoadStep() : budget_(innermost), start_(innermost != nullptr ? innermost->used() : 0) {}

LoadStep::~LoadStep()
{
    const uint64_t charged = this->charged();
    if (charged > kept_) budget_->giveBack(charged - kept_);
}

uint64_t LoadStep::charged() const
{
    // What an inner step gave back may take the total below where this one started.
    return budget_ != nullptr && budget_->used() > start_ ? budget_->used() - start_ : 0;
}

} // namespace rt
