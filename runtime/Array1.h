// The one 1-based array type: indexes run from 1 to size(), every access is checked.
#pragma once

#include "runtime/Errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// 1-based indexes into an array without the checks, for a loop that made sure of its whole range first.
template <typename T>
struct Unchecked1 {
    T* first;
    T& operator[](int64_t index) const { return first[index - 1]; }
};

template <typename T>
class Array1 {
public:
    Array1() = default;
    explicit Array1(size_t count) : items_(count) {}

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool valid(int64_t index) const { return index >= 1 && static_cast<uint64_t>(index) <= items_.size(); }

    T& operator[](int64_t index) { return items_[check(index)]; }
    const T& operator[](int64_t index) const { return items_[check(index)]; }

    // New size, every element reset (ReDim).
    void redim(size_t count) { items_.assign(count, T{}); }
    // New size keeping the elements that remain (ReDim Preserve).
    void redimPreserve(size_t count) { items_.resize(count); }
    void clear() { items_.clear(); }
    void push_back(const T& value) { items_.push_back(value); }

    // Only for indexes the caller has already checked against size().
    Unchecked1<T> unchecked() { return {items_.data()}; }
    Unchecked1<const T> unchecked() const { return {items_.data()}; }

    T* data() { return items_.data(); }
    const T* data() const { return items_.data(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<T>& raw() { return items_; }
    const std::vector<T>& raw() const { return items_; }

private:
    size_t check(int64_t index) const
    {
        if (!valid(index)) {
            throw RangeError("index " + std::to_string(index) + " outside 1.." + std::to_string(items_.size()));
        }
        return static_cast<size_t>(index - 1);
    }

    std::vector<T> items_;
};

} // namespace rt
