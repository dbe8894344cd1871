// XAnimationKeys: one X animation key track stored into a key set.
#include "engine/formats/XAnimationKeys.h"

#include "engine/formats/XMeshData.h"
#include "engine/core/VectorRecord.h"

#include "runtime/BinaryRecord.h"
#include "runtime/LoadBudget.h"

namespace qx {

namespace {

// There is no code 3. Like any other value, it reaches the default case and leaves the keys
// untouched.
enum KeyType : uint32_t { KEY_ROTATION = 0, KEY_SCALE = 1, KEY_POSITION = 2, KEY_MATRIX = 4 };

// The time, then the value count the reader steps over.
int32_t keyTime(rt::BinaryReader& in)
{
    const int32_t time = in.readI32();
    // The per-key value count is skipped, because each case already knows how many values it
    // reads.
    in.skip(4);
    return time;
}

template <typename Key, typename Read>
void readTrack(rt::BinaryReader& in, uint32_t n, uint64_t bytesPerKey, int32_t& count, std::vector<Key>& out,
    Read read)
{
    // Checked before anything is allocated. The bytes per key are time 4 + count 4 + values:
    // rotation 16 gives 24, a vector 12 gives 20, a matrix 64 gives 72.
    in.requireRecords(n, bytesPerKey);
    // Charged at every read: a track named by many references is read as often.
    rt::chargeLoad(uint64_t(n) + 1, sizeof(Key));
    // One extra default key is kept. Example: n of 3 gives four elements, of which keys 0 to 2 are
    // read.
    std::vector<Key> keys(size_t(n) + 1);
    for (uint32_t k = 0; k < n; ++k) {
        keys[k].Frame = keyTime(in);
        read(in, keys[k]);
    }
    // The old track and its count are replaced only after every key has been read, so a throw
    // partway through leaves them as they were.
    out = std::move(keys);
    count = int32_t(n);
}

} // namespace

void readAnimationKeys(const xfile::XDataObject& track, KeyFrames& keys)
{
    rt::BinaryReader in(track.data());
    const uint32_t type = in.readU32();
    const uint32_t n = in.readU32();
    // Keeps n + 1 within int32. A larger count leaves the keys untouched.
    if (n > uint32_t(INT32_MAX) - 1) return;
    switch (type) {
    case KEY_ROTATION:
        readTrack(in, n, 24, keys.RotationKeyCount, keys.RotationKeys, [](rt::BinaryReader& r, RotationKey& key) {
            // The file stores w first; it is stored last and negated.
            const float w = r.readF32();
            key.Rotation.x = r.readF32();
            key.Rotation.y = r.readF32();
            key.Rotation.z = r.readF32();
            key.Rotation.w = -w;
        });
        break;
    case KEY_SCALE:
        readTrack(in, n, 20, keys.ScaleKeyCount, keys.ScaleKeys,
            [](rt::BinaryReader& r, ScaleKey& key) { key.Scale = readVector3(r); });
        break;
    case KEY_POSITION:
        readTrack(in, n, 20, keys.PositionKeyCount, keys.PositionKeys,
            [](rt::BinaryReader& r, PositionKey& key) { key.Position = readVector3(r); });
        break;
    case KEY_MATRIX:
        readTrack(in, n, 72, keys.MatrixKeyCount, keys.MatrixKeys, [](rt::BinaryReader& r, MatrixKey& key) {
            for (auto& row : key.Matrix.m)
                for (float& v : row) v = r.readF32();
        });
        break;
    default: break;
    }
}

} // namespace qx
