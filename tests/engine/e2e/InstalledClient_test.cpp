// The engine as a client programmer meets it: installed under a --prefix in the build tree, the sample
// client of tests/e2e/client (a folder the test programs leave out) built with pkg-config alone, run
// offscreen, and its screenshot read back.
#include "EngineRun.h"
#include "engine/platform/image/Image.h"
#include "tests/e2e/X11Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kToolLimit{240000};

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A finished run: its exit and what it wrote (stdout and stderr together).
struct Finished {
    bool ok = false;
    std::string output;
};

Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& log)
{
    std::error_code ec;
    fs::remove(log, ec);
    e2e::Process p(argv, environment, log.string());
    Finished r;
    r.ok = p.started() && p.finish(kToolLimit) && WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0;
    r.output = readFile(log);
    return r;
}

// The words pkg-config prints, split at blanks.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

int red(uint32_t c) { return int((c >> 16) & 255); }
int green(uint32_t c) { return int((c >> 8) & 255); }
int blue(uint32_t c) { return int(c & 255); }

class InstalledClient : public ::testing::Test {
protected:
    // One install per test program: each test runs in a process of its own, so the folder carries the id.
    static void SetUpTestSuite()
    {
        const fs::path bin = env("QX_BUILD_BIN");
        ASSERT_FALSE(bin.empty()) << "QX_BUILD_BIN is not set";
        build = bin.parent_path();
        work = build / ("e2e-client-" + std::to_string(::getpid()));
        prefix = work / "prefix";
        fs::create_directories(work);
        const Finished install = run({"cmake", "--install", build.string(), "--prefix", prefix.string(), "--component",
                                 "Quillmaren3D"},
                                {}, work / "install.txt");
        ASSERT_TRUE(install.ok) << install.output;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(work, ec);
    }

    // pkg-config's answer for the package installed under root.
    static Finished pkgConfig(const fs::path& root, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"pkg-config"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("quillmaren3d");
        const fs::path pcDir = pcFolder(root);
        e2e::Process p(argv, {"PKG_CONFIG_PATH=" + pcDir.string(), "PKG_CONFIG_LIBDIR=" + pcDir.string()});
        Finished r;
        r.ok = p.started() && p.finish(kToolLimit, &r.output) && WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0;
        r.output = e2e::trim(r.output);
        return r;
    }

    // The folder of the installed .pc file.
    static fs::path pcFolder(const fs::path& root)
    {
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.path().filename() == "quillmaren3d.pc") return entry.path().parent_path();
        return root;
    }

    static inline fs::path build, work, prefix;
};

TEST_F(InstalledClient, PkgConfigFileFollowsItsInstallWherever)
{
    const fs::path pcDir = pcFolder(prefix);
    ASSERT_TRUE(fs::exists(pcDir / "quillmaren3d.pc"));
    EXPECT_NE(readFile(pcDir / "quillmaren3d.pc").find("${pcfiledir}"), std::string::npos);
    // A copy of the whole install elsewhere still names its own files.
    const fs::path moved = work / "moved";
    fs::copy(prefix, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const fs::path& root : {prefix, moved}) {
        SCOPED_TRACE(root.string());
        const Finished libdir = pkgConfig(root, {"--variable=libdir"});
        ASSERT_TRUE(libdir.ok) << libdir.output;
        EXPECT_TRUE(fs::exists(fs::path(libdir.output) / "libquillmaren3d.so")) << libdir.output;
        EXPECT_TRUE(fs::equivalent(fs::path(libdir.output), root / pcDir.parent_path().lexically_relative(prefix)))
            << libdir.output;
        const Finished cflags = pkgConfig(root, {"--cflags"});
        ASSERT_TRUE(cflags.ok) << cflags.output;
        const std::vector<std::string> flags = words(cflags.output);
        ASSERT_FALSE(flags.empty());
        EXPECT_TRUE(fs::exists(fs::path(flags.front().substr(2)) / "engine/core/Quillmaren8.h")) << cflags.output;
    }
}

TEST_F(InstalledClient, CMakePackageHandsCxx20ToItsConsumers)
{
    fs::path targets;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (entry.path().filename() == "Quillmaren3DTargets.cmake") targets = entry.path();
    ASSERT_FALSE(targets.empty());
    const std::string text = readFile(targets);
    EXPECT_NE(text.find("INTERFACE_COMPILE_FEATURES \"cxx_std_20\""), std::string::npos)
        << "a consumer on its compiler's default standard must get C++20 from the target";
}

TEST_F(InstalledClient, BuildsFromTheInstallAloneAndDrawsALitTeapot)
{
    const Finished flags = pkgConfig(prefix, {"--cflags", "--libs"});
    ASSERT_TRUE(flags.ok) << flags.output;
    const Finished libdir = pkgConfig(prefix, {"--variable=libdir"});
    ASSERT_TRUE(libdir.ok);
    const fs::path client = work / "minimal_client";
    std::vector<std::string> compile{"c++", env("QX_SOURCE_DIR") + "/tests/e2e/client/minimal_client.cc", "-o",
                                     client.string()};
#if defined(__SANITIZE_ADDRESS__)
    // The library of a sanitizer build needs its runtime in the program too.
    compile.push_back("-fsanitize=address,undefined");
#endif
    for (const std::string& w : words(flags.output)) compile.push_back(w);
    compile.push_back("-Wl,-rpath," + libdir.output);
    const Finished built = run(compile, {}, work / "compile.txt");
    ASSERT_TRUE(built.ok) << built.output;

    // Its own settings store and home: a client's run must not touch the user's.
    const fs::path home = work / "home";
    fs::create_directories(home / "config");
    const fs::path shot = work / "client.bmp";
    const Finished ran = run({"env", "-C", home.string(), client.string(), shot.string()},
                        {"XDG_CONFIG_HOME=" + (home / "config").string(), "HOME=" + home.string(), "QX_HEADLESS=1"},
                        work / "client.txt");
    ASSERT_TRUE(ran.ok) << ran.output;

    const std::optional<qx::image::Image> loaded = qx::image::loadImageFile(shot.string());
    ASSERT_TRUE(loaded) << "no screenshot";
    const e2etest::Picture img = e2etest::pictureOf(loaded->argb, loaded->width, loaded->height);
    ASSERT_EQ(img.width, 800);
    ASSERT_EQ(img.height, 600);
    const uint32_t corner = qxtest::rgb32(img, 10, 10);
    // The clear colour (0.1, 0.1, 0.3) around the teapot.
    EXPECT_NEAR(red(corner), 26, 12);
    EXPECT_NEAR(blue(corner), 77, 12);
    // Lit from the camera: red, bright where it faces the light, darker where it turns away, and never
    // the flat white of a new material.
    int teapot = 0, brightest = 0, darkest = 255;
    for (int y = 150; y < 450; y += 2) {
        for (int x = 200; x < 600; x += 2) {
            const uint32_t c = qxtest::rgb32(img, x, y);
            if (red(c) <= blue(c) + 20) continue;
            ++teapot;
            brightest = std::max(brightest, red(c));
            darkest = std::min(darkest, red(c));
            EXPECT_LT(green(c), 160) << x << ", " << y;
        }
    }
    EXPECT_GT(teapot, 1000) << "the teapot fills the middle of the frame";
    EXPECT_GT(brightest, 200);
    EXPECT_LT(darkest + 60, brightest) << "the light shades the teapot";
}

} // namespace
