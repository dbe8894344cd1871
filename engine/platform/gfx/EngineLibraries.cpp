// EngineLibraries: the engine's dependencies, direct or through others, read from the loaded libraries' dynamic
// sections (their DT_NEEDED names against each library's DT_SONAME), and the libraries loaded after the start; the
// driver's among them by name.
#include "engine/platform/gfx/EngineLibraries.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" {
extern void* __dso_handle; // this library's
}

namespace qx::gfx {

namespace {

// The set is worked out as the exit runs, where nothing may be allocated: a forked child's exit would wait for
// ever on an allocator lock its parent's thread held at the fork (the sanitizers' allocator has no fork handlers).
// So it lives in tables of a fixed size; a process with more libraries than they hold has every library counted.
constexpr size_t kMostLibraries = 2048;

struct Loaded {
    uintptr_t base = 0;
    std::string_view name;              // its DT_SONAME, else the last part of its path
    const ElfW(Dyn)* dynamic = nullptr; // its DT_NEEDED entries are read from here
    const char* strings = nullptr;      // the dynamic section's string table
};

struct Tables {
    Loaded loaded[kMostLibraries];
    size_t count = 0;
    bool full = false;
    bool in[kMostLibraries] = {};
    size_t pending[kMostLibraries] = {};
    uintptr_t bases[kMostLibraries] = {}; // of the libraries in the set, in order
    size_t baseCount = 0;
    uintptr_t neededBases[kMostLibraries] = {}; // of the engine's library and those it needs, in order
    size_t neededBaseCount = 0;
    uintptr_t driverBases[kMostLibraries] = {}; // of the driver's, in order
    size_t driverBaseCount = 0;
};

Tables tables;
size_t startupLibraries = 0;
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
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
            out.dynamic = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    out.strings = out.dynamic != nullptr ? stringTable(info, out.dynamic) : nullptr;
    if (out.strings == nullptr) return out;
    for (const ElfW(Dyn)* d = out.dynamic; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_SONAME) out.name = out.strings + d->d_un.d_val;
    return out;
}

void readLoadedLibraries()
{
    tables.count = 0;
    tables.full = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (tables.count == kMostLibraries) {
                tables.full = true;
                return 1;
            }
            tables.loaded[tables.count++] = describe(*info);
            return 0;
        },
        nullptr);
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

// Takes every library named `need` into the set, to be followed in turn.
void takeNeeded(std::string_view need, size_t& pendingCount)
{
    for (size_t j = 0; j < tables.count; ++j)
        if (!tables.in[j] && tables.loaded[j].name == need) {
            tables.in[j] = true;
            tables.pending[pendingCount++] = j;
        }
}

// The engine's library and everything it needs, following DT_NEEDED names to the libraries of that name.
void markEngineClosure()
{
    std::fill(tables.in, tables.in + tables.count, false);
    const uintptr_t engine = baseOf(&__dso_handle);
    size_t pendingCount = 0;
    for (size_t i = 0; i < tables.count; ++i)
        if (tables.loaded[i].base == engine && engine != 0) {
            tables.in[i] = true;
            tables.pending[pendingCount++] = i;
        }
    while (pendingCount > 0) {
        const Loaded& lib = tables.loaded[tables.pending[--pendingCount]];
        if (lib.strings == nullptr) continue;
        for (const ElfW(Dyn)* d = lib.dynamic; d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_NEEDED) takeNeeded(lib.strings + d->d_un.d_val, pendingCount);
    }
}

// libglvnd's libraries and Mesa's, wherever they were loaded from: their names begin or end so.
bool namedAsTheDrivers(std::string_view name)
{
    constexpr std::string_view kPrefixes[] = {"libEGL", "libGL", "libOpenGL", "libglapi", "libgallium"};
    constexpr std::string_view kDriSuffix = "_dri.so";
    for (std::string_view prefix : kPrefixes)
        if (name.substr(0, prefix.size()) == prefix) return true;
    return name.size() >= kDriSuffix.size() && name.substr(name.size() - kDriSuffix.size()) == kDriSuffix;
}

bool inSorted(const uintptr_t* bases, size_t count, const void* address)
{
    const uintptr_t base = baseOf(address);
    return base == 0 || std::binary_search(bases, bases + count, base);
}

} // namespace

void EngineLibraries::noteTheStart() { startupLibraries = countLoaded(); }

void EngineLibraries::workOut()
{
    if (workedOut.load()) return;
    readLoadedLibraries();
    if (tables.full) return; // every library counts
    markEngineClosure();
    tables.baseCount = 0;
    tables.neededBaseCount = 0;
    tables.driverBaseCount = 0;
    for (size_t i = 0; i < tables.count; ++i) {
        const bool later = i >= startupLibraries;
        if (tables.in[i] || later) tables.bases[tables.baseCount++] = tables.loaded[i].base;
        if (tables.in[i]) tables.neededBases[tables.neededBaseCount++] = tables.loaded[i].base;
        if (later || namedAsTheDrivers(tables.loaded[i].name))
            tables.driverBases[tables.driverBaseCount++] = tables.loaded[i].base;
    }
    std::sort(tables.bases, tables.bases + tables.baseCount);
    std::sort(tables.neededBases, tables.neededBases + tables.neededBaseCount);
    std::sort(tables.driverBases, tables.driverBases + tables.driverBaseCount);
    workedOut.store(true);
}

bool EngineLibraries::holds(const void* address)
{
    return !workedOut.load() || inSorted(tables.bases, tables.baseCount, address);
}

bool EngineLibraries::needs(const void* address)
{
    return workedOut.load() && baseOf(address) != 0 && inSorted(tables.neededBases, tables.neededBaseCount, address);
}

bool EngineLibraries::holdsDriver(const void* address)
{
    return !workedOut.load() || inSorted(tables.driverBases, tables.driverBaseCount, address);
}

} // namespace qx::gfx
