// LoadBudget: what one load may build, bounded by the sizes of the files it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

namespace rt {

// How much a format may build for each byte of its file, plus a fixed allowance, so that a small file
// whose records all name the same data cannot build gigabytes. The factor of a format comes from what
// its real files build; the allowance covers small files with large fixed tables.
struct ExpansionBound {
    uint64_t factor = 16;
    uint64_t allowance = uint64_t(32) << 20;
    // The allowance is one a load shares among all its files of such a kind (decoded pictures): added
    // once, the first time the load opens one, however many it opens.
    bool sharedAllowance = false;
};

// The budget of one file's read while the object lives. Every reader opens one for the file it reads
// before it allocates, and counts what it will build (memory, and work in the same units) against it,
// through `charge` on the object or `chargeLoad` from code below the reader.
// A budget opened while another is open on the thread joins that load instead of standing alone: its
// charges count against the load, whose bound grows by this file's bytes times its format's factor. Its
// own allowance is not added again (a shared allowance is, once per load), so names that open files in
// turn cannot multiply the fixed allowances.
class LoadBudget {
public:
    LoadBudget(std::string format, uint64_t fileBytes, ExpansionBound bound);
    // The same for a file known by what it is (its key: a file held open on disk by its device and inode, an
    // archive entry by its archive and the bytes it spans), sized before it is read: however many names of the
    // load reach it, it grows the load's bound once; another file with the same bytes grows it again.
    struct FileIdentity {
        std::string key;
    };
    LoadBudget(std::string format, uint64_t fileBytes, FileIdentity file, ExpansionBound bound);
    // The same for bytes at hand, sized by them: known by `file` when they come from one, else by their content
    // (bytes the load has read before, one picture in memory decoded again, do not grow its bound again).
    LoadBudget(std::string format, std::span<const uint8_t> bytes, const std::optional<FileIdentity>& file,
               ExpansionBound bound);
    // Bytes of no file.
    LoadBudget(std::string format, std::span<const uint8_t> bytes, ExpansionBound bound);
    // Opens a load of its own even inside another: what the engine makes for itself once, whichever load
    // asks first, is not that load's to pay for.
    struct Separate {};
    LoadBudget(std::string format, uint64_t fileBytes, ExpansionBound bound, Separate);
    ~LoadBudget();
    LoadBudget(const LoadBudget&) = delete;
    LoadBudget& operator=(const LoadBudget&) = delete;

    // Counts `count` items of `itemBytes` each; throws FormatError naming the format, the file's size and
    // the load's bound when the load's total would pass its limit. Nothing is counted then.
    void charge(uint64_t count, uint64_t itemBytes);
    // Takes `bytes` off the load's total: what a step charged and no longer holds (a picture refused after its
    // charge, the copies a texture was made through). Never below nothing.
    void giveBack(uint64_t bytes);

    // The load's totals (the same for every budget that joined it).
    uint64_t used() const { return load_->used_; }
    uint64_t limit() const { return load_->limit_; }
    const std::string& format() const { return format_; }
    // Whether this budget joined a load opened before it.
    bool joined() const { return load_ != this; }

    // The innermost budget open on this thread, or null.
    static LoadBudget* current();

    // With the switch on, a charge made while no budget is open ends the process with a message instead of
    // being let through: test programs and fuzz harnesses turn it on so that a reader that forgets its
    // budget fails. Off by default: outside a load nothing is counted.
    static void requireOpenLoad(bool on);

private:
    void grow(uint64_t fileBytes, const ExpansionBound& bound);
    void join(ExpansionBound bound);

    std::string format_;
    uint64_t fileBytes_;
    LoadBudget* load_;
    LoadBudget* previous_;
    // Meaningful on the budget that opened the load.
    uint64_t limit_ = 0;
    uint64_t used_ = 0;
    bool sharedAllowanceAdded_ = false;
    std::unordered_set<uint64_t> contents_; // digests of the bytes of no file the load has read
    std::unordered_set<std::string> files_; // the keys of the files the load has sized
};

// Charges the current load of this thread; outside any load nothing is counted or refused (unless
// LoadBudget::requireOpenLoad is on).
void chargeLoad(uint64_t count, uint64_t itemBytes);

// Gives `bytes` back to the current load of this thread (LoadBudget::giveBack); outside any load, nothing.
void giveBackLoad(uint64_t bytes);

// Whether the current load of this thread has `bytes` left to charge; outside any load, always.
bool loadAffords(uint64_t bytes);

// One step of the current load of this thread (a texture made of a picture): what is charged while the object
// lives is the step's, and goes back to the load when it ends, except what the step keeps (what it built and
// holds on to, the work it did). A step that ends early (a picture refused after its charge, an exception)
// keeps nothing of it. Outside any load it counts nothing.
class LoadStep {
public:
    LoadStep();
    ~LoadStep();
    LoadStep(const LoadStep&) = delete;
    LoadStep& operator=(const LoadStep&) = delete;

    // Of what the step charged, `bytes` more stay with the load when it ends.
    void keep(uint64_t bytes) { kept_ += bytes; }
    // What the step has charged so far, less what it gave back.
    uint64_t charged() const;

private:
    LoadBudget* budget_;
    uint64_t start_;
    uint64_t kept_ = 0;
};

// Charges `count` items of T, each with `heapBytes` more of its own (a name's characters), before they are made.
template <typename T>
void chargeLoadOf(uint64_t count, uint64_t heapBytes = 0)
{
    chargeLoad(count, sizeof(T) + heapBytes);
}

} // namespace rt
