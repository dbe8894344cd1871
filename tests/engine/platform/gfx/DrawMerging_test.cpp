// Dropping unchanged states and merging consecutive draws in the GL device: the pixels stay the same as
// when every call goes to GL at once, and writes after a held-back draw do not reach it.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/GlDevice.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace gfxtest;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

GlDevice& gl(const DevicePtr& d)
{
    return dynamic_cast<GlDevice&>(*d);
}

qx::QX_MATRIX translation(float x, float y, float z)
{
    qx::QX_MATRIX m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A quad as a four-vertex strip facing the camera, with a gentle slope so that lighting varies.
std::vector<NormalVertex> quadStrip(float x, float y, float z, float size)
{
    return {{x, y + size, z, 0.1f, 0.2f, -1, 0, 0, 0, 0},
            {x + size, y + size, z + 0.3f, 0.2f, 0.1f, -1, 1, 0, 0, 0},
            {x, y, z + 0.2f, -0.1f, 0.0f, -1, 0, 1, 0, 0},
            {x + size, y, z + 0.5f, 0.0f, -0.2f, -1, 1, 1, 0, 0}};
}

TexturePtr checker(Device& d, uint32_t a, uint32_t b)
{
    TexturePtr t = d.CreateTexture(4, 4, 1, FMT_A8R8G8B8);
    int32_t pitch = 0;
    auto bytes = t->LockRect(0, &pitch);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t c = ((x + y) & 1) ? a : b;
            std::memcpy(bytes.data() + y * pitch + x * 4, &c, 4);
        }
    t->UnlockRect(0);
    return t;
}

// A warm white directional light from above, so that the quads' slopes shade differently.
void lightSun(Device& d)
{
    Light sun;
    sun.Type = LIGHT_DIRECTIONAL;
    sun.Diffuse = {1, 0.9f, 0.8f, 1};
    sun.Ambient = {0.1f, 0.1f, 0.1f, 1};
    sun.Direction = {0.3f, -0.5f, 1};
    d.SetLight(0, sun);
    d.LightEnable(0, true);
}

// A scene of many small meshes in runs under shared states, with states set again between draws as a
// render pipeline does: textures, blending, fill and cull modes, world transforms, lights, materials,
// flat shading, strips, lists and fans, from buffers and from memory.
SurfaceData drawMixedScene(const DevicePtr& d)
{
    d->SetTransform(TS_PROJECTION, perspectiveFovLH(1.2f, 1.0f, 1.0f, 100.0f));
    d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
    d->BeginScene();
    const TexturePtr texA = checker(*d, 0xFFFF8000u, 0x80FFFFFFu);
    const TexturePtr texB = checker(*d, 0xFF00FF00u, 0xFF0000FFu);
    lightSun(*d);
    Material mats[2];
    mats[0].Diffuse = {1, 1, 1, 1};
    mats[0].Ambient = {0.5f, 0.5f, 0.5f, 1};
    mats[1].Diffuse = {0.3f, 0.6f, 1, 0.6f};
    mats[1].Ambient = {0.2f, 0.2f, 0.2f, 1};
    std::vector<VertexBufferPtr> keep;
    for (int i = 0; i < 48; ++i) {
        const int run = i / 6; // six meshes share their states
        const float x = -6.0f + static_cast<float>(i % 8) * 1.5f, y = -4.5f + static_cast<float>(i / 8) * 1.5f;
        d->SetTransform(TS_WORLD, run % 3 == 2 ? translation(0.25f, 0, 0) : qx::QX_MATRIX{});
        d->SetRenderState(RS_LIGHTING, run % 4 != 3);
        d->SetRenderState(RS_NORMALIZENORMALS, 1);
        d->SetRenderState(RS_ALPHABLENDENABLE, run % 2);
        d->SetRenderState(RS_SRCBLEND, run == 5 ? BLEND_ONE : BLEND_SRCALPHA);
        d->SetRenderState(RS_DESTBLEND, run == 5 ? BLEND_ONE : BLEND_INVSRCALPHA);
        d->SetRenderState(RS_CULLMODE, run == 4 ? CULL_CW : CULL_NONE);
        d->SetRenderState(RS_FILLMODE, run == 6 ? FILL_WIREFRAME : FILL_SOLID);
        d->SetRenderState(RS_SHADEMODE, run == 1 ? SHADE_FLAT : SHADE_GOURAUD);
        d->SetTexture(0, run % 3 == 0 ? nullptr : (run % 3 == 1 ? texA : texB));
        d->SetMaterial(mats[run % 2]);
        d->SetVertexShader(FVF_NORMALVERTEX);
        auto v = quadStrip(x, y, 10.0f + static_cast<float>(i % 5), 1.2f);
        if (i % 7 == 3) {
            d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v.data(), sizeof(NormalVertex));
            continue;
        }
        if (run == 7) { // lists and fans of the same corners
            const std::vector<NormalVertex> list = {v[0], v[1], v[2], v[2], v[1], v[3]};
            const std::vector<NormalVertex> fan = {v[0], v[1], v[3], v[2]};
            if (i % 2)
                d->DrawPrimitiveUP(PT_TRIANGLELIST, 2, list.data(), sizeof(NormalVertex));
            else
                d->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, fan.data(), sizeof(NormalVertex));
            continue;
        }
        VertexBufferPtr vb = d->CreateVertexBuffer(static_cast<int32_t>(6 * sizeof(NormalVertex)), FVF_NORMALVERTEX);
        auto out = vb->Lock(0, 0);
        std::memcpy(out.data() + sizeof(NormalVertex), v.data(), v.size() * sizeof(NormalVertex));
        vb->Unlock();
        d->SetStreamSource(0, vb, sizeof(NormalVertex));
        d->DrawPrimitive(PT_TRIANGLESTRIP, 1, 2);
        keep.push_back(vb);
    }
    d->EndScene();
    return d->ReadBackBuffer();
}

TEST(DrawMerging, MixedSceneGivesTheSamePixelsWithAndWithoutMerging)
{
    DevicePtr merged = offscreenDevice(96, 96);
    DevicePtr direct = offscreenDevice(96, 96);
    gl(direct).setDrawMerging(false);
    const SurfaceData a = drawMixedScene(merged);
    const SurfaceData b = drawMixedScene(direct);
    ASSERT_EQ(a.bytes.size(), b.bytes.size());
    EXPECT_TRUE(a.bytes == b.bytes);
    // Something was drawn, and merged.
    int drawn = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) drawn += pixel(a, x, y) != 0xFF203040u;
    EXPECT_GT(drawn, 96 * 96 / 8);
    EXPECT_LT(gl(merged).glDrawCount(), gl(direct).glDrawCount());
    // The batches kept from the first frame draw the same picture again.
    const SurfaceData again = drawMixedScene(merged);
    EXPECT_TRUE(again.bytes == a.bytes);
}

// Many strips under one state: one GL draw, kept for the next frame, refreshed when a buffer changes.
TEST(DrawMerging, KeptBatchFollowsChangesOfItsBuffers)
{
    DevicePtr d = offscreenDevice(64, 64);
    std::vector<VertexBufferPtr> buffers;
    for (int i = 0; i < 100; ++i) {
        const auto v = quadStrip(-5.0f + static_cast<float>(i % 10), -5.0f + static_cast<float>(i / 10), 10, 0.9f);
        VertexBufferPtr vb = d->CreateVertexBuffer(static_cast<int32_t>(4 * sizeof(NormalVertex)), FVF_NORMALVERTEX);
        auto out = vb->Lock(0, 0);
        std::memcpy(out.data(), v.data(), out.size());
        vb->Unlock();
        buffers.push_back(vb);
    }
    const auto frame = [&] {
        d->SetTransform(TS_PROJECTION, perspectiveFovLH(1.2f, 1.0f, 1.0f, 100.0f));
        d->SetRenderState(RS_LIGHTING, 0);
        d->SetRenderState(RS_CULLMODE, CULL_NONE);
        d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBlack, 1.0f, 0);
        d->BeginScene();
        d->SetVertexShader(FVF_NORMALVERTEX);
        for (const auto& vb : buffers) {
            d->SetStreamSource(0, vb, sizeof(NormalVertex));
            d->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
        }
        d->EndScene();
        return d->ReadBackBuffer();
    };
    const int64_t before = gl(d).glDrawCount();
    const SurfaceData first = frame();
    EXPECT_EQ(gl(d).glDrawCount() - before, 1);
    EXPECT_TRUE(frame().bytes == first.bytes);
    // Move the first quad far away: its corner of the picture turns black.
    const uint32_t corner = pixel(first, 10, 53);
    EXPECT_NE(corner, kBlack);
    auto out = buffers[0]->Lock(0, 0);
    for (size_t k = 0; k < 4; ++k) reinterpret_cast<NormalVertex*>(out.data())[k].x += 100.0f;
    buffers[0]->Unlock();
    EXPECT_EQ(pixel(frame(), 10, 53), kBlack);
}

// The states of the fields' frames below: a lit view without culling.
void setLitFieldStates(Device& d, float ambient)
{
    d.SetTransform(TS_PROJECTION, perspectiveFovLH(1.2f, 1.0f, 1.0f, 100.0f));
    lightSun(d);
    Material m;
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {ambient, ambient, ambient, 1};
    d.SetMaterial(m);
    d.SetRenderState(RS_CULLMODE, CULL_NONE);
}

// A field of lit quads, each in a buffer of its own between two unused vertices, drawn as one run of strips
// (enough draws for the device to keep their batch between frames).
struct QuadField {
    static constexpr int kQuads = 120;
    DevicePtr d;
    std::vector<VertexBufferPtr> buffers;
    std::vector<int32_t> starts, prims;

    explicit QuadField(bool merging) : d(offscreenDevice(80, 80))
    {
        gl(d).setDrawMerging(merging);
        for (int i = 0; i < kQuads; ++i) {
            buffers.push_back(d->CreateVertexBuffer(static_cast<int32_t>(6 * sizeof(NormalVertex)), FVF_NORMALVERTEX));
            write(i, 1, quadStrip(-6.0f + static_cast<float>(i % 12), -5.0f + static_cast<float>(i / 12), 10, 0.9f));
            starts.push_back(1);
            prims.push_back(2);
        }
    }
    void write(int i, int32_t start, const std::vector<NormalVertex>& v)
    {
        auto out = buffers[static_cast<size_t>(i)]->Lock(0, 0);
        std::memcpy(out.data() + static_cast<size_t>(start) * sizeof(NormalVertex), v.data(),
                    v.size() * sizeof(NormalVertex));
        buffers[static_cast<size_t>(i)]->Unlock();
    }
    SurfaceData frame()
    {
        setLitFieldStates(*d, 0.5f);
        d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBlack, 1.0f, 0);
        d->BeginScene();
        d->SetVertexShader(FVF_NORMALVERTEX);
        for (size_t i = 0; i < buffers.size(); ++i) {
            d->SetStreamSource(0, buffers[i], sizeof(NormalVertex));
            d->DrawPrimitive(PT_TRIANGLESTRIP, starts[i], prims[i]);
        }
        d->EndScene();
        return d->ReadBackBuffer();
    }
};

// A quad tilted and moved: its pixels change in place.
std::vector<NormalVertex> tiltedQuad(int i)
{
    auto v = quadStrip(-6.0f + static_cast<float>(i % 12) + 0.3f, -5.0f + static_cast<float>(i / 12), 10, 0.9f);
    for (NormalVertex& n : v) {
        n.nx = 0.7f;
        n.nz = -0.7f;
        n.z += 0.5f;
    }
    return v;
}

// Between two frames some buffers are rewritten, or the draws change where they read: the kept batch
// gives the same picture as drawing every call at once.
TEST(DrawMerging, KeptBatchAfterChangesGivesThePicturesOfUnmergedDraws)
{
    struct Case {
        const char* name;
        std::function<void(QuadField&)> change;
        bool sameLayout; // only contents changed: the kept batch is written in part
    };
    const Case cases[] = {
        {"a few buffers rewritten",
         [](QuadField& f) {
             for (int i : {3, 4, 40, 41, 42}) f.write(i, 1, tiltedQuad(i));
         },
         true},
        {"the first and the last buffer rewritten",
         [](QuadField& f) {
             for (int i : {0, QuadField::kQuads - 1}) f.write(i, 1, tiltedQuad(i));
         },
         true},
        {"a buffer freed",
         [](QuadField& f) {
             f.buffers.erase(f.buffers.begin() + 30);
             f.starts.pop_back();
             f.prims.pop_back();
         },
         false},
        {"a buffer replaced",
         [](QuadField& f) {
             f.buffers[30] = f.d->CreateVertexBuffer(static_cast<int32_t>(6 * sizeof(NormalVertex)), FVF_NORMALVERTEX);
             f.write(30, 1, tiltedQuad(30));
         },
         false},
        {"a draw reads from another offset",
         [](QuadField& f) {
             f.write(7, 2, tiltedQuad(7));
             f.starts[7] = 2;
         },
         false},
        {"a draw reads fewer vertices, another buffer rewritten",
         [](QuadField& f) {
             f.prims[8] = 1;
             f.write(9, 1, tiltedQuad(9));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadField merged(true), direct(false);
        const SurfaceData first = merged.frame();
        ASSERT_TRUE(first.bytes == direct.frame().bytes);
        const int64_t firstUpload = gl(merged.d).batchUploadBytes();
        ASSERT_GT(firstUpload, 0);
        // Unchanged, the kept batch is drawn without any upload.
        EXPECT_TRUE(merged.frame().bytes == first.bytes);
        EXPECT_EQ(gl(merged.d).batchUploadBytes(), firstUpload);
        c.change(merged);
        c.change(direct);
        const int64_t before = gl(merged.d).batchUploadBytes();
        const SurfaceData changed = merged.frame();
        const SurfaceData expected = direct.frame();
        ASSERT_EQ(changed.bytes.size(), expected.bytes.size());
        EXPECT_TRUE(changed.bytes == expected.bytes);
        EXPECT_FALSE(changed.bytes == first.bytes); // the change shows
        const int64_t sent = gl(merged.d).batchUploadBytes() - before;
        EXPECT_GT(sent, 0);
        if (c.sameLayout) EXPECT_LT(sent, firstUpload / 2); // part of the vertices, no indices
        else EXPECT_GE(sent, firstUpload * 9 / 10); // built again
        // The next frame keeps the refreshed batch.
        EXPECT_TRUE(merged.frame().bytes == expected.bytes);
        EXPECT_EQ(gl(merged.d).batchUploadBytes() - before, sent);
    }
}

// Only the changed sources and what lies close between them are written again, not the whole batch.
TEST(DrawMerging, KeptBatchWritesOnlyTheChangedSources)
{
    QuadField f(true);
    f.frame();
    const int64_t before = gl(f.d).batchUploadBytes();
    f.write(5, 1, tiltedQuad(5));
    f.frame();
    EXPECT_EQ(gl(f.d).batchUploadBytes() - before, static_cast<int64_t>(4 * sizeof(NormalVertex)));
    f.write(10, 1, tiltedQuad(10));
    f.write(12, 1, tiltedQuad(12));
    const int64_t two = gl(f.d).batchUploadBytes();
    f.frame();
    // Close together: one write from the first changed quad to the end of the last, the one between too.
    EXPECT_EQ(gl(f.d).batchUploadBytes() - two, static_cast<int64_t>(3 * 4 * sizeof(NormalVertex)));
}

// Strips of three to eight vertices, lit and flat shaded (each triangle takes its first vertex's colour),
// each in a buffer of its own: the kept batch holds them as a list of triangles.
struct StripField {
    static constexpr int kStrips = 96;
    DevicePtr d;
    std::vector<VertexBufferPtr> buffers;

    explicit StripField(bool merging) : d(offscreenDevice(96, 96))
    {
        gl(d).setDrawMerging(merging);
        for (int i = 0; i < kStrips; ++i) {
            const auto v = strip(i, 0.0f);
            buffers.push_back(d->CreateVertexBuffer(static_cast<int32_t>(v.size() * sizeof(NormalVertex)),
                                                    FVF_NORMALVERTEX));
            write(i, v);
        }
    }
    static int length(int i) { return 3 + i % 6; }
    // A zigzag along x; each vertex leans its normal another way, so that its lit colour differs.
    static std::vector<NormalVertex> strip(int i, float lean)
    {
        std::vector<NormalVertex> v;
        const float x = -6.0f + static_cast<float>(i % 12), y = -5.0f + static_cast<float>(i / 12) * 1.2f;
        for (int k = 0; k < length(i); ++k) {
            const float kx = static_cast<float>(k / 2) * 0.3f, ky = (k % 2) ? 0.0f : 0.9f;
            v.push_back({x + kx, y + ky, 10.0f + 0.1f * static_cast<float>(k), 0.3f * static_cast<float>(k % 3) + lean,
                         0.2f * static_cast<float>(k % 2), -1, 0, 0, 0, 0});
        }
        return v;
    }
    void write(int i, const std::vector<NormalVertex>& v)
    {
        auto out = buffers[static_cast<size_t>(i)]->Lock(0, 0);
        ASSERT_EQ(out.size(), v.size() * sizeof(NormalVertex));
        std::memcpy(out.data(), v.data(), out.size());
        buffers[static_cast<size_t>(i)]->Unlock();
    }
    SurfaceData frame()
    {
        setLitFieldStates(*d, 0.3f);
        d->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
        d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBlack, 1.0f, 0);
        d->BeginScene();
        d->SetVertexShader(FVF_NORMALVERTEX);
        for (int i = 0; i < kStrips; ++i) {
            d->SetStreamSource(0, buffers[static_cast<size_t>(i)], sizeof(NormalVertex));
            d->DrawPrimitive(PT_TRIANGLESTRIP, 0, length(i) - 2);
        }
        d->EndScene();
        return d->ReadBackBuffer();
    }
};

// Strips of several lengths rewritten in the middle of a kept batch, as a stroke rewrites a few blocks: the
// picture is that of unmerged drawing, and only the rewritten strips go to GL again.
TEST(DrawMerging, KeptStripsOfManyLengthsRewrittenInPartGiveThePictureOfUnmergedDraws)
{
    StripField merged(true), direct(false);
    const SurfaceData first = merged.frame();
    ASSERT_TRUE(first.bytes == direct.frame().bytes);
    const int64_t before = gl(merged.d).batchUploadBytes();
    int64_t rewritten = 0;
    for (int i : {5, 6, 49, StripField::kStrips - 1}) {
        merged.write(i, StripField::strip(i, -0.6f));
        direct.write(i, StripField::strip(i, -0.6f));
        rewritten += static_cast<int64_t>(StripField::length(i) * sizeof(NormalVertex));
    }
    const SurfaceData changed = merged.frame();
    const SurfaceData expected = direct.frame();
    ASSERT_EQ(changed.bytes.size(), expected.bytes.size());
    EXPECT_TRUE(changed.bytes == expected.bytes);
    EXPECT_FALSE(changed.bytes == first.bytes); // the change shows
    EXPECT_EQ(gl(merged.d).batchUploadBytes() - before, rewritten);
    EXPECT_TRUE(merged.frame().bytes == expected.bytes);
}

// A write to a buffer or a texture after a draw that is still held back does not reach that draw.
TEST(DrawMerging, WritesAfterAHeldBackDrawDoNotReachIt)
{
    for (bool merging : {true, false}) {
        DevicePtr d = offscreenDevice(32, 32);
        gl(d).setDrawMerging(merging);
        d->SetRenderState(RS_LIGHTING, 0);
        d->SetRenderState(RS_CULLMODE, CULL_NONE);
        const TexturePtr tex = checker(*d, 0xFFFF0000u, 0xFFFF0000u);
        d->Clear(CLEAR_TARGET, kBlack, 1.0f, 0);
        d->BeginScene();
        d->SetTexture(0, tex);
        d->SetVertexShader(FVF_SCREENVERTEX);
        const std::vector<ScreenVertex> left = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                                                {16, 0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                                                {0, 32, 0, 1, 0xFFFFFFFFu, 0, 0, 1},
                                                {16, 32, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
        VertexBufferPtr vb = d->CreateVertexBuffer(static_cast<int32_t>(4 * sizeof(ScreenVertex)), FVF_SCREENVERTEX);
        auto out = vb->Lock(0, 0);
        std::memcpy(out.data(), left.data(), out.size());
        vb->Unlock();
        d->SetStreamSource(0, vb, sizeof(ScreenVertex));
        d->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
        // Now the buffer moves right and the texture turns blue; the draw above keeps red on the left.
        out = vb->Lock(0, 0);
        for (size_t k = 0; k < 4; ++k) reinterpret_cast<ScreenVertex*>(out.data())[k].x += 16.0f;
        vb->Unlock();
        int32_t pitch = 0;
        auto texels = tex->LockRect(0, &pitch);
        for (size_t k = 0; k + 3 < texels.size(); k += 4) {
            const uint32_t blue = 0xFF0000FFu;
            std::memcpy(texels.data() + k, &blue, 4);
        }
        tex->UnlockRect(0);
        d->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
        d->EndScene();
        const SurfaceData s = d->ReadBackBuffer();
        EXPECT_EQ(pixel(s, 8, 16), 0xFFFF0000u) << merging;
        EXPECT_EQ(pixel(s, 24, 16), 0xFF0000FFu) << merging;
    }
}

TEST(DrawMerging, RecordingDeviceKeepsEveryCallItIsGiven)
{
    DevicePtr inner = offscreenDevice(16, 16);
    RecordingDevice rec(inner);
    rec.SetRenderState(RS_LIGHTING, 1);
    rec.SetRenderState(RS_LIGHTING, 1);
    rec.SetTexture(0, nullptr);
    rec.SetTexture(0, nullptr);
    rec.SetTransform(TS_WORLD, qx::QX_MATRIX{});
    rec.SetTransform(TS_WORLD, qx::QX_MATRIX{});
    EXPECT_EQ(rec.callsStartingWith("SetRenderState(137, 1)").size(), 2u);
    EXPECT_EQ(rec.callsStartingWith("SetTexture(0").size(), 2u);
    EXPECT_EQ(rec.callsStartingWith("SetTransform(256").size(), 2u);
    EXPECT_EQ(rec.GetRenderState(RS_LIGHTING), 1u);
}

// Drawing into a texture: the picture keeps its rows top first, culling keeps its sense, and the back
// buffer is untouched until the target is put back.
TEST(RenderTarget, TextureKeepsThePictureUprightAndTheBackBufferIsLeftAlone)
{
    DevicePtr d = offscreenDevice(32, 32);
    const TexturePtr target = d->CreateTexture(16, 8, 1, FMT_X8R8G8B8);
    d->SetRenderState(RS_LIGHTING, 0);
    d->Clear(CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    d->BeginScene();
    d->SetRenderTarget(target);
    EXPECT_EQ(d->GetRenderTarget(), target);
    EXPECT_EQ(d->GetViewport().Width, 16);
    EXPECT_EQ(d->GetViewport().Height, 8);
    EXPECT_THROW(d->SetViewport({0, 0, 20, 8, 0, 1}), qx::Error); // the viewport lies within the target
    d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBlack, 1.0f, 0);
    d->SetVertexShader(FVF_SCREENVERTEX);
    // A red marker in the top-left corner, wider than high; clockwise, so it survives culling of
    // counter-clockwise faces.
    d->SetRenderState(RS_CULLMODE, CULL_CCW);
    const std::vector<ScreenVertex> marker = {{0, 0, 0, 1, 0xFFFF0000u, 0, 0, 0},
                                              {6, 0, 0, 1, 0xFFFF0000u, 0, 0, 0},
                                              {0, 2, 0, 1, 0xFFFF0000u, 0, 0, 0},
                                              {6, 2, 0, 1, 0xFFFF0000u, 0, 0, 0}};
    d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, marker.data(), sizeof(ScreenVertex));
    d->SetRenderTarget(nullptr);
    EXPECT_EQ(d->GetViewport().Width, 32);
    d->EndScene();
    const SurfaceData t = target->ReadLevel(0);
    EXPECT_EQ(pixel(t, 1, 0) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(pixel(t, 5, 1) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(pixel(t, 1, 7) & 0xFFFFFFu, 0u);  // not at the bottom
    EXPECT_EQ(pixel(t, 14, 0) & 0xFFFFFFu, 0u); // not at the right
    EXPECT_EQ(pixel(d->ReadBackBuffer(), 1, 0), 0xFF00FF00u);
    // A lock reads what was drawn.
    int32_t pitch = 0;
    auto bytes = target->LockRect(0, &pitch);
    EXPECT_EQ(bytes[2], 0xFF); // red of the top-left texel
    target->UnlockRect(0);
}

} // namespace
