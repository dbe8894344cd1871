// The scenes a client draws with real data: an OpenArena level with a player walking its starts, a
// landscape under its sky, a Half-Life room with a studio model, a skinned X actor, particles and the 2D
// layer. Each is set up once and then drawn frame after frame by its draw(n).
#pragma once

#include "EngineRun.h"

#include "engine/actors/Actor8.h"
#include "engine/landscape/Landscape8.h"
#include "engine/levels/AI8.h"
#include "engine/levels/BSPTree8.h"
#include "engine/levels/Path8.h"
#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/Mesh8.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/overlay/Screen8.h"
#include "engine/overlay/UserInterface8.h"
#include "engine/overlay/UserInterfaceObject.h"
#include "engine/platform/gfx/BmpImage.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"
#include "tests/engine/levels/LevelTestSupport.h"
#include "runtime/Paths.h"
#include "tests/support/GameFolder.h"
#include "tests/support/SampleData.h"
#include "tests/support/ZipMember.h"

#include <cmath>
#include <fstream>
#include <set>

namespace e2etest {

inline const char* kMapsPak = "games/openarena/baseoa/pak1-maps.pk3";
inline const char* kDataPak = "games/openarena/baseoa/pak0.pk3";
inline const char* kTexturesPak = "games/openarena/baseoa/pak4-textures.pk3";

// The log lines of the images q3dm6ish names that no package holds: found neither in
// openarena-081-textures nor in the game data. Every other image of the level is drawn.
inline const std::vector<std::string> kMissingGameTextures = {
    "Error loading surface : noshader no found.",
};

// Writes a 24-bit BMP of w x h pixels coloured by colour(x, y) (0xRRGGBB) into folder.
inline std::string writeImage(const std::string& folder, const std::string& name, int32_t w, int32_t h,
                              const std::function<uint32_t(int, int)>& colour)
{
    gfx::SurfaceData s;
    s.width = w;
    s.height = h;
    s.format = gfx::FMT_X8R8G8B8;
    s.pitch = w * 4;
    s.bytes.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = s.bytes.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 255;
        }
    const std::string path = folder + "/" + name;
    gfx::BmpImage::write(path, s);
    return path;
}

// The distinct texts of the log's lines that report an image not found, without their time prefix.
inline std::set<std::string> missingImageLines(const std::string& logFile)
{
    std::set<std::string> out;
    std::ifstream in(logFile);
    for (std::string line; std::getline(in, line);) {
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (upper.find("NOT FOUND") == std::string::npos && upper.find("NO FOUND") == std::string::npos) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t bar = line.find(" | ");
        out.insert(bar == std::string::npos ? line : line.substr(bar + 3));
    }
    return out;
}

// The OpenArena level q3dm6ish with its game textures, a waypoint node at every player start and Sarge
// walking from start to start along the routes the graph finds.
struct Quake3Walk {
    std::shared_ptr<Scene8> scene = Scene8::create();
    std::shared_ptr<BSPTree8> level;
    std::unique_ptr<AI8> ai = std::make_unique<AI8>();
    std::vector<QX_VECTOR3> starts;
    std::vector<QX_VECTOR3> route;
    std::shared_ptr<Actor8> lower, upper, head;

    explicit Quake3Walk(Quillmaren8& engine, const std::string& folder)
    {
        std::string map = qxtest::zipMember(qxtest::sampleFile(kMapsPak), "maps/q3dm6ish.bsp");
        if (map.empty()) return;
        // The game folder as a client ships it: the scripts, the player model and the images the level
        // names, directly or through its shaders, from the textures package first and the game data after.
        qxtest::GameFolder game(folder + "/baseoa", {qxtest::sampleFile(kTexturesPak), qxtest::sampleFile(kDataPak)});
        for (const char* prefix : {"scripts/", "models/players/sarge/", "models/players/grism/enkiskin"})
            game.addPrefix(prefix);
        std::set<std::string> shaders;
        for (const Q3Shader& s : readQuake3Level(rt::readWholeFile(map).value_or(std::vector<uint8_t>{})).Shaders) {
            const std::string name = s.Name.substr(0, s.Name.find('\0'));
            shaders.insert(name);
            game.addImage(name);
        }
        for (const std::string& image : game.scriptImages(shaders)) game.addImage(image);
        std::string root = game.root();
        engine.SetSearchDirectory(root);
        scene->SetViewFrustum(70, 20000);
        level = BSPTree8::create();
        std::string scripts = "scripts";
        level->LoadShaderDirectory(scripts);
        level->Load(map);
        // OpenArena levels have no node entities: the player starts are the waypoints.
        std::string text = level->GetEntityText();
        while (text.size() >= 10) {
            const EntitySearchResult found = level->FindNextEntityBlock("classname", "info_player_deathmatch", text);
            if (found.Block.empty()) break;
            QX_VECTOR3 origin = BSPTree8::ParseVector(BSPTree8::GetEntityValue(found.Block, "origin"));
            starts.push_back(level->LevelToWorld(origin));
            text = found.Rest;
        }
        for (const QX_VECTOR3& s : starts) ai->AddNode(s);
        // The starts lie far apart: links reach across a room, and a step down a stair is allowed.
        ai->SetFindPathParameters(1200, 200);
        ai->CreateAIGraph();
        for (size_t k = 1; k < starts.size() && route.size() < 2; ++k) {
            std::shared_ptr<Path8> path;
            if (!ai->FindPath(starts[0], starts[k], path) || !path) continue;
            route.clear();
            // The route repeats its ends where they are nodes themselves.
            for (int32_t i = 1; i <= path->GetNodeCount(); ++i) {
                const QX_VECTOR3 p = path->GetNode(i);
                if (route.empty() || std::abs(p.x - route.back().x) + std::abs(p.y - route.back().y) +
                                             std::abs(p.z - route.back().z) > 1.0f)
                    route.push_back(p);
            }
        }
        lower = loadPart("lower");
        upper = loadPart("upper");
        head = loadPart("head");
        upper->AttachTo(lower, 0);
        head->AttachTo(upper, 1);
        // The frames are set by hand: the legs' walk cycle (frames 98 to 109 of lower.md3, after
        // animation.cfg's torso frames) and the torso standing. The model stands along its z axis.
        for (auto* part : {&lower, &upper, &head}) (*part)->SetSpeed(0);
        upper->SetFrame(151);
    }

    // A part of the model with the image its default skin file names (lines "surface,image").
    std::shared_ptr<Actor8> loadPart(const std::string& part)
    {
        auto a = Actor8::create();
        a->Load("models/players/sarge/" + part + ".md3");
        std::ifstream skin("models/players/sarge/" + part + "_default.skin");
        for (std::string line; std::getline(skin, line);) {
            const size_t comma = line.find(',');
            std::string image = comma == std::string::npos ? "" : line.substr(comma + 1);
            while (!image.empty() && std::isspace(static_cast<unsigned char>(image.back()))) image.pop_back();
            if (image.empty()) continue;
            a->SetMD3Texture(TextureFactory8().LoadTexture(image));
            break;
        }
        return a;
    }

    // Where the player stands at frame n: along the route, a quarter of a leg a frame.
    QX_VECTOR3 playerAt(int n) const
    {
        if (route.size() < 2) return starts.empty() ? QX_VECTOR3{} : starts[0];
        const float t = float(n) / 4.0f;
        const size_t leg = std::min(size_t(t), route.size() - 2);
        const float f = std::min(t - float(leg), 1.0f);
        const QX_VECTOR3 a = route[leg], b = route[leg + 1];
        return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    }

    void draw(int n)
    {
        if (!level || !lower) return; // the sample data was missing
        const QX_VECTOR3 p = playerAt(n), next = playerAt(n + 1);
        const float heading = std::atan2(next.x - p.x, next.z - p.z) * 180.0f / 3.14159265f;
        lower->SetPosition(p.x, p.y, p.z);
        lower->SetRotation(-90, heading, 0);
        lower->SetFrame(98.0f + float(n % 12));
        // The camera follows behind and above the player.
        const float dx = std::sin(heading * 3.14159265f / 180.0f), dz = std::cos(heading * 3.14159265f / 180.0f);
        scene->SetCamera(p.x - 90 * dx, p.y + 50, p.z - 90 * dz, p.x, p.y + 10, p.z);
        level->Render();
        lower->Render();
        upper->Render();
        head->Render();
    }
};

// A landscape from a height image with water, under a sky: sun, a moving cloud layer and the lens flare toward
// the sun.
struct LandscapeSky {
    std::shared_ptr<Scene8> scene = Scene8::create();
    std::shared_ptr<Landscape8> land = Landscape8::create();

    explicit LandscapeSky(const std::string& folder)
    {
        scene->SetViewFrustum(60, 20000);
        scene->SetSceneBackGround(0.35f, 0.55f, 0.85f);
        const std::string heights = writeImage(folder, "heights.bmp", 65, 65, [](int x, int y) {
            const double h = 90 + 60 * std::sin(x * 0.19) * std::cos(y * 0.15);
            const uint32_t v = uint32_t(std::clamp(h, 0.0, 255.0));
            return (v << 16) | (v << 8) | v;
        });
        TextureFactory8 textures;
        const Texture8 ground = textures.LoadTexture(writeImage(folder, "ground.bmp", 32, 32, [](int x, int y) {
            return ((x / 8 + y / 8) % 2) != 0 ? 0x3C8C32u : 0x5AA046u;
        }));
        const Texture8 sun = textures.LoadTexture(writeImage(folder, "sun.bmp", 16, 16, [](int, int) { return 0xFFF0C0u; }));
        const Texture8 clouds = textures.LoadTexture(writeImage(folder, "clouds.bmp", 64, 64, [](int x, int y) {
            return ((x / 16 + y / 16) % 2) != 0 ? 0xF0F0F0u : 0x7090D0u;
        }));
        const Texture8 ring = textures.LoadTexture(writeImage(folder, "flare.bmp", 16, 16, [](int x, int y) {
            const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            return d < 40 ? 0xC0A060u : 0u;
        }));
        land->GenerateTerrain(heights, QX_PRECISION_AVERAGE, 0, 0, "hills");
        land->SetTexture(ground);
        land->InitSun(sun, {4000, 1200, 4000}, 1.0f);
        land->InitClouds(clouds, QX_CLOUD_MOVE, 600);
        land->SetCloudVelocity(0, 40, 25);
        land->InitLensFlare(3);
        for (int16_t i = 1; i <= 3; ++i) land->SetLensFlare(i, 8.0f * i, ring, 25.0f * i, -1, -1);
        addWater();
    }

    // Water floods the valleys in view: its altitude lies between the lowest and highest ground there.
    void addWater()
    {
        float lowest = 1e30f, highest = -1e30f;
        for (float x = 100; x <= 1000; x += 50)
            for (float z = 100; z <= 1000; z += 50) {
                lowest = std::min(lowest, land->GetHeight(x, z));
                highest = std::max(highest, land->GetHeight(x, z));
            }
        land->SetWaterAltitude(lowest + 0.45f * (highest - lowest));
        land->SetWaterColor(0.1f, 0.3f, 0.8f, 1.0f);
        land->SetWaterEnable(true);
    }

    void draw(int n)
    {
        // Moving and turning toward the sun.
        const float x = 20 + 10 * float(n);
        scene->SetCamera(x, 220, 20, x + 1000, 120, 1000 + 60 * float(n));
        land->Render();
        if (flare) land->RenderLensFlare();
    }

    bool flare = true;
};

// The room of the level tests as a Half-Life level with its WAD3 pack, and a studio model walking in it.
struct HalfLifeRoom {
    std::shared_ptr<Scene8> scene = Scene8::create();
    std::shared_ptr<BSPTree8> level = BSPTree8::create();
    std::shared_ptr<Actor8> man = Actor8::create();

    explicit HalfLifeRoom(const std::string& folder)
    {
        scene->SetViewFrustum(75, 5000);
        const std::string bsp = folder + "/room.bsp", wad = folder + "/room.wad";
        leveltest::writeFile(bsp, leveltest::roomFixture().bytes());
        leveltest::writeFile(wad, leveltest::wadPack({{"FLOOR", {200, 40, 40}}, {"wall", {40, 180, 60}}}));
        level->OpenPackWAD(wad);
        std::string name = bsp;
        level->Load(name);
        man->Load(qxtest::sampleFile("assimp/models/MDL/MDL (HL1)/man.mdl"));
        man->SetSpeed(1.0f);
        man->SetScale(5.0f, 5.0f, 5.0f); // the sample's man is 13 units tall; the room 128
    }

    void draw(int n)
    {
        const float x = -20 + 8 * float(n);
        scene->SetCamera(x - 30, 70, -45, x, 25, 10); // inside the room, whose walls stand at +-64
        man->SetPosition(x, 0, 10);
        man->SetRotation(0, 30 * float(n), 0);
        level->Render();
        man->Render();
    }
};

// An X file's skinned, animated actor (assimp's anim_test.x), lit.
struct SkinnedActor {
    std::shared_ptr<Scene8> scene = Scene8::create();
    LightEngine8 lights;
    Mesh8 actor;

    SkinnedActor()
    {
        scene->SetViewFrustum(60, 5000);
        scene->SetSceneBackGround(0.2f, 0.2f, 0.25f);
        lights.CreateDirectionalLight({0.3f, -0.5f, 1}, 1, 1, 1, 1);
        actor = scene->CreateMeshBuilder("skinned");
        std::string file = qxtest::sampleFile("assimp/models/X/anim_test.x");
        actor.LoadSkinMesh(file);
    }

    void draw(int n)
    {
        // The file's cylinder stands 10 high around the origin; its keys run from 1 to 24.
        scene->SetCamera(3, 2, -16, 0, 0, 0);
        actor.GetKeyFrameClass()->SetKeyFrame(1.0f + 6.0f * float(n));
        actor.SetPosition(float(n) - 1.5f, 0, 0);
        scene->RenderAllMeshes();
    }
};

// Billboard particles the client places: a ring that turns a little every frame.
struct Particles {
    static constexpr int16_t kCount = 24;
    std::shared_ptr<Scene8> scene = Scene8::create();
    ParticleSystem8 particles;

    explicit Particles(const std::string& folder)
    {
        scene->SetViewFrustum(60, 1000);
        scene->SetCamera(0, 0, -60, 0, 0, 0);
        const Texture8 dot = TextureFactory8().LoadTexture(writeImage(folder, "dot.bmp", 8, 8, [](int x, int y) {
            return (x - 4) * (x - 4) + (y - 4) * (y - 4) < 12 ? 0xFFE060u : 0u;
        }));
        particles.CreateBillboardSystem(kCount, kCount, 5.0f, {0, 0, 0}, 0, dot);
    }

    void draw(int n)
    {
        for (int16_t i = 1; i <= kCount; ++i) {
            const float a = float(i) * 6.2831853f / kCount + 0.2f * float(n);
            particles.SetParticlePosition({18 * std::cos(a), 18 * std::sin(a), 0}, Variant(i));
        }
        particles.RenderParticles();
    }
};

// The 2D layer over a cleared scene: a panel, boxes and text that moves.
struct Layer2D {
    std::shared_ptr<Scene8> scene = Scene8::create();
    std::shared_ptr<Screen8> screen = std::make_shared<Screen8>();
    UserInterface8 ui;
    std::shared_ptr<UserInterfaceObject> panel;

    explicit Layer2D(const std::string& folder)
    {
        scene->SetSceneBackGround(0.05f, 0.05f, 0.1f);
        writeImage(folder, "panel.bmp", 16, 16, [](int x, int y) { return (x + y) % 4 < 2 ? 0x2050C0u : 0x3060D0u; });
        panel = ui.CreateUserInterfaceObject("status", 20, 20, 200, 90);
        panel->LoadBackground(folder + "/panel.bmp");
        panel->BorderStyle = QX_BORDER_UP;
        panel->LightBorderColor = static_cast<int32_t>(0xFFFFFFFFu);
        panel->DarkBorderColor = static_cast<int32_t>(0xFF404040u);
        panel->Visible = true;
    }

    void draw(int n)
    {
        screen->Begin2D();
        ui.RenderAllUserInterfaceObjects();
        screen->DrawFilledBox(240, 30, 300, 90, static_cast<int32_t>(0xFFE0A020u));
        screen->DrawText("Quillmaren3D frame " + std::to_string(n), 30 + 12 * n, 140, static_cast<int32_t>(0xFFFFFFFFu));
        screen->End2D();
    }
};

} // namespace e2etest
