// EngineLibraries: the engine's dependencies, direct or through others, read from the loaded libraries' dynamic
// sections (their DT_NEEDED names against each library's DT_SONAME), and the libraries loaded after the start.
#include "engine/platform/gfx/EngineLibraries.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" {
extern void* __dso_handle; // this library's
}

namespace qx::gfx {

namespace {

struct Loaded {
    uintptr_t base = 0;
    std::string_view name; // its DT_SONAME, else the last part of its path
    std::vector<std::string_view> needed;
};

size_t startupLibraries = 0;
// The bases of the libraries in the set, in order: made once by workOut and never freed, since the exit's handlers
// (which destroy statics) have run by the time it is read.
const std::vector<uintptr_t>* engineBases = nullptr;
std::atomic<bool> workedOut{false};

std::string_view lastPart(const char* path)
{
    const std::string_view p = path != nullptr ? path : "";
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// The dynamic section's string table: an address the dynamic linker relocated, or (where it leaves the section
// as it is) an offset from the library's base.
const char* stringTable(const dl_phdr_info& info, const ElfW(Dyn) * dynamic)
{
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag != DT_STRTAB) continue;
        const uintptr_t at = d->d_un.d_ptr;
        return reinterpret_cast<const char*>(at < info.dlpi_addr ? at + info.dlpi_addr : at);
    }
    return nullptr;
}

Loaded describe(const dl_phdr_info& info)
{
    Loaded out;
    out.base = info.dlpi_addr;
    out.name = lastPart(info.dlpi_name);
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    const char* strings = dynamic != nullptr ? stringTable(info, dynamic) : nullptr;
    if (strings == nullptr) return out;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_NEEDED) out.needed.emplace_back(strings + d->d_un.d_val);
        if (d->d_tag == DT_SONAME) out.name = strings + d->d_un.d_val;
    }
    return out;
}

std::vector<Loaded> loadedLibraries()
{
    std::vector<Loaded> all;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            static_cast<std::vector<Loaded>*>(out)->push_back(describe(*info));
            return 0;
        },
        &all);
    return all;
}

size_t countLoaded()
{
    size_t count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* n) {
            ++*static_cast<size_t*>(n);
            return 0;
        },
        &count);
    return count;
}

uintptr_t baseOf(const void* address)
{
    Dl_info info{};
    return dladdr(address, &info) != 0 ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
}

// The engine's library and everything it needs, following DT_NEEDED names to the libraries of that name.
std::vector<bool> engineClosure(const std::vector<Loaded>& all)
{
    std::vector<bool> in(all.size(), false);
    const uintptr_t engine = baseOf(&__dso_handle);
    std::vector<size_t> pending;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].base == engine && engine != 0) pending.push_back(i);
    for (const size_t i : pending)
        in[i] = true;
    while (!pending.empty()) {
        const Loaded& lib = all[pending.back()];
        pending.pop_back();
        for (const std::string_view need : lib.needed)
            for (size_t j = 0; j < all.size(); ++j)
                if (!in[j] && all[j].name == need) {
                    in[j] = true;
                    pending.push_back(j);
                }
    }
    return in;
}

} // namespace

void EngineLibraries::noteTheStart() { startupLibraries = countLoaded(); }

void EngineLibraries::workOut()
{
    if (workedOut.load()) return;
    const std::vector<Loaded> all = loadedLibraries();
    const std::vector<bool> in = engineClosure(all);
    auto* bases = new std::vector<uintptr_t>;
    for (size_t i = 0; i < all.size(); ++i)
        if (in[i] || i >= startupLibraries) bases->push_back(all[i].base);
    std::sort(bases->begin(), bases->end());
    engineBases = bases;
    workedOut.store(true);
}

bool EngineLibraries::holds(const void* address)
{
    if (!workedOut.load()) return true;
    return std::binary_search(engineBases->begin(), engineBases->end(), baseOf(address));
}

} // namespace qx::gfx
