// Engine-wide procedures every subsystem calls: debug log, frustum tests, culled triangle test, utilities.
#include "engine/core/QuillmarenGlobal.h"

#include "engine/core/EngineState.h"
#include "engine/core/EngineVersion.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/Math3D.h"
#include "engine/core/RayTriangle.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/ClockText.h"
#include "runtime/Paths.h"
#include "runtime/Rounding.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::QuillmarenGlobal {

namespace {

std::string framed(const std::string& inner)
{
    // "#" at both ends, the text padded with blanks to 51 characters in all.
    std::string line = "#" + inner;
    if (line.size() < 50) line.append(50 - line.size(), ' ');
    return line.substr(0, 50) + "#";
}

// Why the log takes no line, said once on standard error (the log cannot say it) until it takes one again. What
// was told is kept in the engine state, which the thread's exit frees and exit() does not.
void sayLogRefused(const std::string& name, const std::string& why)
{
    std::string& told = engineState().core.DebugFileRefused;
    if (told == name) return;
    told = name;
    std::fprintf(stderr, "Quillmaren3D: the debug log %s %s; its lines are lost\n", name.c_str(), why.c_str());
}

std::string notRegular(mode_t mode)
{
    const char* what = S_ISFIFO(mode)                   ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISDIR(mode)                  ? "a folder"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISLNK(mode)                  ? "a symbolic link"
                                                        : "something";
    return std::string("is ") + what + ", not a regular file";
}

std::string openFailure(int error)
{
    if (error == EACCES || error == EPERM) return "cannot be written (permission denied)";
    if (error == EMFILE || error == ENFILE) return "cannot be opened (too many files open)";
    if (error == ENXIO) return notRegular(S_IFIFO);
    if (error == ELOOP) return notRegular(S_IFLNK);
    return std::string("cannot be opened (") + std::strerror(error) + ")";
}

// Why the log took no text, and whether only for want of a free descriptor: the process soon has one back (a
// line about running out of them is written once the call that ran out lets its own go), so the next line tries.
struct LogRefusal {
    std::string why;
    bool noDescriptor = false;
};

// The log file `entry` of `folder` opened to write (created when missing; emptied first for the banner), never
// through a link at its name: a link, FIFO, device, socket or folder there is never opened, nor written into when
// one is swapped in (the descriptor is checked), and nothing waits. A file with other names (a hard link to
// another file) is neither emptied nor written into. A log the user made read-only (no write bit) takes no banner
// and no line, even in a process that could write it. -1 with why.
int openLogAt(int folder, const std::string& entry, bool emptied, LogRefusal& refused)
{
    struct stat st{};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        refused.why = notRegular(st.st_mode);
        return -1;
    }
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (emptied ? 0 : O_APPEND);
    const int fd = ::openat(folder, entry.c_str(), flags, 0666);
    if (fd < 0) {
        const int error = errno;
        refused.why = openFailure(error);
        refused.noDescriptor = error == EMFILE || error == ENFILE;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refused.why = notRegular(st.st_mode);
        ::close(fd);
        return -1;
    }
    if (st.st_nlink > 1) {
        refused.why = "has other names (a hard link)";
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 0222) == 0 || (emptied && ::ftruncate(fd, 0) != 0)) {
        refused.why = openFailure((st.st_mode & 0222) == 0 ? EACCES : errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The log's file opened in its held folder; a name that reached no folder says why.
int openHeldLog(const rt::WriteTarget& log, bool emptied, LogRefusal& refused)
{
    if (!log.held()) {
        refused.why = "cannot be opened (" + log.reason() + ")";
        return -1;
    }
    return openLogAt(log.folder(), log.entry(), emptied, refused);
}

// The log opened through the folder its name was ruled to (one descriptor, which a line about running out of
// them still finds), or through the folder of that name made again when the held one was removed.
int openLogFile(DebugLogHold& hold, bool emptied, LogRefusal& refused)
{
    const int fd = openHeldLog(hold.target(), emptied, refused);
    if (fd >= 0 || !hold.ruleAgainIfFolderGone()) return fd;
    return openHeldLog(hold.target(), emptied, refused);
}

// Writes the text into the log: appended as a line, or (the banner) in place of all it held, through one
// descriptor and no temporary file, so an exit at any moment leaves nothing beside the log.
bool writeLog(DebugLogHold& hold, const std::string& text, bool emptied, LogRefusal& refused)
{
    const int fd = openLogFile(hold, emptied, refused);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            refused.why = std::string("cannot be written (") + std::strerror(n < 0 ? errno : ENOSPC) + ")";
            break;
        }
        done += size_t(n);
    }
    ::close(fd);
    return done == text.size();
}

} // namespace

std::string LogBanner()
{
    const std::string hashes(51, '#');
    std::string b;
    b += hashes + "\r\n";
    b += "#           Quillmaren3D Log file                 #\r\n";
    b += framed("           www.quillmaren3d.org") + "\r\n";
    b += hashes + "\r\n";
    b += hashes + "\r\n";
    b += framed(" Please report bug : bugs@quillmaren3d.org") + "\r\n";
    b += hashes + "\r\n";
    b += hashes + "\r\n";
    b += "            Engine Version : " + std::to_string(kEngineMajor) + "." + std::to_string(kEngineMinor) +
         std::to_string(kEngineRevision) + "\r\n";
    b += hashes + "\r\n";
    b += "\r\n";
    b += "    Engine started at " + rt::logDateTimeNow() + "\r\n";
    b += "\r\n";
    return b;
}

void WriteLog(const std::string& text, bool header)
{
    try {
        CoreState& core = engineState().core;
        const std::string& name = core.DebugFileName;
        // A log refused a moment ago loses the line without a try.
        if (name.empty() || !core.DebugLog.due(name, header)) return;
        LogRefusal refused;
        const bool written = header ? writeLog(core.DebugLog, LogBanner(), true, refused)
                                    : writeLog(core.DebugLog, rt::logDateTimeNow() + " | " + text + "\r\n", false, refused);
        if (written) {
            core.DebugLog.taken();
            core.DebugFileRefused.clear();
        } else {
            if (!refused.noDescriptor) core.DebugLog.refused();
            sayLogRefused(name, refused.why);
        }
    } catch (...) {
        // The log never fails its caller.
    }
}

void ReleaseTextureAndMaterialTables()
{
    WriteLog("MATERIAL FACTORY : Desallocate Materials Memory");
    releaseMaterialTable();
    WriteLog("TEXTURE FACTORY : Desallocate Textures Memory");
    releaseTextureTable();
}

void UpdateFrustumPlanes()
{
    const CoreState& core = engineState().core;
    UpdateFrustumPlanes(core.ViewMatrix, core.ProjectionMatrix);
}

void UpdateFrustumPlanes(const QX_MATRIX& view, const QX_MATRIX& projection)
{
    engineState().core.FrustumPlanes = FrustumPlanesOf(view, projection);
}

std::array<QX_PLANE, 6> FrustumPlanesOf(const QX_MATRIX& view, const QX_MATRIX& projection)
{
    const QX_MATRIX m = Math3D::MatrixMultiply(view, projection);
    const auto column = [&m](int j) { return QX_PLANE{m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}; };
    const auto add = [](const QX_PLANE& a, const QX_PLANE& b) {
        return QX_PLANE{a.a + b.a, a.b + b.b, a.c + b.c, a.d + b.d};
    };
    const auto sub = [](const QX_PLANE& a, const QX_PLANE& b) {
        return QX_PLANE{a.a - b.a, a.b - b.b, a.c - b.c, a.d - b.d};
    };
    const QX_PLANE c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
    const QX_PLANE planes[6] = {add(c4, c1), sub(c4, c1), sub(c4, c2), add(c4, c2), add(c4, c3), sub(c4, c3)};
    std::array<QX_PLANE, 6> out;
    for (size_t i = 0; i < 6; ++i) out[i] = Math3D::PlaneNormalize(planes[i]);
    return out;
}

int16_t SphereInPlanes(const std::array<QX_PLANE, 6>& planes, const QX_VECTOR3& centre, float radius,
                       const QX_MATRIX& world)
{
    // Written out (the same arithmetic as the coordinate transform and the plane dot product):
    // this runs for every drawn object every frame.
    const auto& w = world.m;
    const float x = centre.x, y = centre.y, z = centre.z;
    const float tw = x * w[0][3] + y * w[1][3] + z * w[2][3] + w[3][3];
    const float cx = (x * w[0][0] + y * w[1][0] + z * w[2][0] + w[3][0]) / tw;
    const float cy = (x * w[0][1] + y * w[1][1] + z * w[2][1] + w[3][1]) / tw;
    const float cz = (x * w[0][2] + y * w[1][2] + z * w[2][2] + w[3][2]) / tw;
    const float limit = -(radius + 30.0f);
    for (const QX_PLANE& p : planes) {
        if (p.a * cx + p.b * cy + p.c * cz + p.d < limit) return 0;
    }
    return 1;
}

int16_t SphereInFrustumMatrix(const QX_VECTOR3& centre, float radius, const QX_MATRIX& world)
{
    return SphereInPlanes(engineState().core.FrustumPlanes, centre, radius, world);
}

int16_t SphereInFrustum(const QX_VECTOR3& centre, float radius)
{
    const CoreState& core = engineState().core;
    return SphereInPlanes(core.FrustumPlanes, centre, radius, core.DeviceWorldTransform);
}

bool IntersectTriangleCulled(const QX_VECTOR3& v0, const QX_VECTOR3& v1, const QX_VECTOR3& v2,
                             const QX_VECTOR3& direction, const QX_VECTOR3& origin, float& t, float& u, float& v,
                             bool store)
{
    QX_VECTOR3 normal, impact;
    if (!RayTriangle::culled(v0, v1, v2, direction, origin, t, u, v, &normal, &impact)) return false;
    if (store) {
        CoreState& core = engineState().core;
        core.CollisionNormal = normal;
        core.CollisionImpactPoint = impact;
    }
    return true;
}

bool FileExists(const std::string& fileName)
{
    try {
        // The door's answer to the client's name, opened and let go: a FIFO or device is never opened to read.
        return findClientFile(fileName).found();
    } catch (...) {
        return false;
    }
}

namespace {

// A folder that is a drive alone ("c:", "c:\\") names the current folder: a name in it is the name itself.
bool driveAlone(const std::string& folder)
{
    const char letter = folder.empty() ? '\0' : rt::upperAscii(folder[0]);
    return folder.size() >= 2 && folder.size() <= 3 && letter >= 'A' && letter <= 'Z' && folder[1] == ':' &&
           (folder.size() == 2 || folder[2] == '\\' || folder[2] == '/');
}

} // namespace

std::string ResolveTexturePath(std::string& fileName, const std::string& folder, bool retried)
{
    // An empty name (a shader naming no image) is passed over.
    if (fileName.empty()) return fileName;
    // A refused candidate ends the search: the name is given back, refused once.
    bool refused = false;
    const auto reaches = [&refused](const std::string& name) {
        const NamedFile file = findNamedFile(name);
        refused = file.status == NamedFile::Status::Refused;
        return file.status != NamedFile::Status::Missing;
    };
    // The name behind the current folder's drive is the name itself, not looked up again (a path of another
    // machine behind it would hold a drive in a later part).
    const bool inFolder = !driveAlone(folder);
    const auto places = [&](bool withSeparator) {
        std::vector<std::string> out{fileName};
        if (inFolder) out.push_back(folder + fileName);
        if (inFolder && withSeparator) out.push_back(folder + "\\" + fileName);
        return out;
    };
    for (const std::string& place : places(true))
        if (reaches(place)) return refused ? fileName : place;
    const size_t tail = fileName.size() >= 3 ? fileName.size() - 3 : 0;
    if (rt::upperCase(fileName.substr(tail)) == "TGA") {
        const std::string original = fileName;
        fileName.replace(tail, std::string::npos, "JPG");
        for (const std::string& place : places(false)) {
            if (!reaches(place)) continue;
            if (refused) fileName = original;
            return refused ? fileName : place;
        }
        fileName = original;
    }
    for (const std::string& place : places(false)) {
        const NamedFile image = findImage(place);
        if (image.status == NamedFile::Status::Missing) continue;
        return image.found() ? image.asNamed : fileName;
    }
    const size_t separator = fileName.find_last_of("/\\");
    if (!retried && separator != std::string::npos) {
        std::string base = fileName.substr(separator + 1);
        return ResolveTexturePath(base, folder, true);
    }
    return fileName;
}

namespace {

int16_t& element(std::vector<int16_t>& array, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= array.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "QuickSort", "Subscript out of range");
    }
    return array[static_cast<size_t>(index)];
}

} // namespace

void QuickSort(std::vector<int16_t>& keys, std::vector<int16_t>& values, int16_t low, int16_t high)
{
    // The index sum is taken in 32 bits: two high indices would overflow a 16-bit sum.
    const int32_t middle = static_cast<int32_t>(rt::roundHalfEven((static_cast<int32_t>(low) + high) / 2.0));
    const int16_t pivot = element(keys, middle);
    int32_t i = low, j = high;
    do {
        while (element(keys, i) < pivot) ++i;
        while (pivot < element(keys, j)) --j;
        if (i <= j) {
            std::swap(element(keys, i), element(keys, j));
            std::swap(element(values, i), element(values, j));
            ++i;
            --j;
        }
    } while (i <= j);
    if (low < j) QuickSort(keys, values, low, static_cast<int16_t>(j));
    if (i < high) QuickSort(keys, values, static_cast<int16_t>(i), high);
}

void GetKeyNeighbours(int32_t index, int32_t count, int32_t& k0, int32_t& k1, int32_t& k2, int32_t& k3)
{
    k0 = k1 = k2 = k3 = index;
    if (index > 0) {
        k0 = index - 2;
        k1 = index - 1;
    }
    if (index == 1) {
        k0 = 0;
        k1 = 0;
    }
    if (index < count - 1) k3 = index + 1;
}

Texture8 GetTextureByName(const std::string& name) { return Texture8{textureSlotByName(name)}; }

void ClearDevice()
{
    const gfx::DevicePtr& device = engineState().device.Device3D;
    if (!device) throw Error(QX_ERR_OBJECT_MISSING, "QuillmarenGlobal.ClearDevice", "there is no device");
    device->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
}

} // namespace qx::QuillmarenGlobal
