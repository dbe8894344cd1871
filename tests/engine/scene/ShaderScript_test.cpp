// The shader script reader: texture blocks, shader bodies, stage keywords, line endings, malformed scripts, bounds.
#include "SceneTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/Shader8.h"
#include "engine/scene/ShaderScript.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/TestLoad.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace scenetest {
namespace {

class ShaderScript : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().shader = ShaderState{};
        useRecordingDevice();
    }
    void TearDown() override
    {
        engineState().shader = ShaderState{};
        SceneTest::TearDown();
    }

    std::string writeScript(const std::string& name, const std::string& text)
    {
        const std::string path = folder() + "/" + name;
        // Binary mode writes "\r" and "\r\n" byte for byte, which the line-ending test needs. The
        // temporary stream is closed at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads one body (after "SHADER s") in lookup mode and gives its record.
    static const ShaderRecord& parse(const std::string& body, bool load = false)
    {
        const qxtest::TestLoad script; // a script's load, around its lines
        ScriptLines lines(body);
        // The lines start just after the SHADER line, so the body begins at the shader's opening
        // brace. The returned slot indexes ShaderTable directly.
        const int16_t slot = QuillmarenGlobalTypes::ParseShader(lines, "s", load);
        return engineState().shader.ShaderTable.at(static_cast<size_t>(slot));
    }

    // Wraps the lines in two braces: the first opens the shader, the second its only stage. Stages
    // are counted from 1, so the stage read here is at index 1.
    static const ShaderStage& firstStage(const std::string& stageLines)
    {
        return parse("{\n{\n" + stageLines + "\n}\n}\n").Stages.at(1);
    }

    static int materialsInUse()
    {
        // Counts every record whose InUse is nonzero. A re-read that left earlier stage materials
        // in use would raise the count.
        int n = 0;
        for (const MaterialRecord& r : engineState().scene.MaterialTable)
            n += r.InUse != 0 ? 1 : 0;
        return n;
    }
};

TEST(ScriptLines, SplitsAtCrLfAndCrLfAlike)
{
    const std::vector<std::string> expected = {"a", "", "b", "c"};
    const qxtest::TestLoad load;
    // The same four lines come from LF, CR and CRLF endings and from a mix of them. A final ending
    // adds no empty line, and a missing final ending still yields "c". In the mixed text, "\n"
    // followed by "\r\n" gives the empty second line.
    for (const char* text : {"a\n\nb\nc\n", "a\r\rb\rc\r", "a\r\n\r\nb\r\nc", "a\n\r\nb\rc"}) {
        ScriptLines lines(text);
        std::vector<std::string> got;
        std::string line;
        while (lines.next(line))
            got.push_back(line);
        EXPECT_EQ(got, expected) << testing::PrintToString(std::string(text));
    }
    // Empty text holds no lines at all, not one empty line.
    EXPECT_EQ(ScriptLines("").count(), 0u);
}

TEST(ShaderWords, StripTabsAndSplitWords)
{
    std::string t = " \ta\t b \t";
    // StripTabs changes its argument in place and returns the same text: the leading and trailing
    // blanks go, and "\t " inside becomes one space.
    EXPECT_EQ(QuillmarenGlobalTypes::StripTabs(t), "a b");
    EXPECT_EQ(t, "a b");
    std::vector<std::string> w(3);
    // Each single space separates words, so the two spaces give an empty middle word. The trailing
    // tab makes no fourth word. The return value is the number of words found.
    EXPECT_EQ(QuillmarenGlobalTypes::SplitWords("SCALE  2\t", w), 3);
    EXPECT_EQ(w, (std::vector<std::string>{"SCALE", "", "2"}));
    std::vector<std::string> two(2);
    // More words than the vector holds throws, and the words that did fit are kept.
    EXPECT_THROW(QuillmarenGlobalTypes::SplitWords("a b c", two), Error);
    EXPECT_EQ(two, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ShaderScript, StageKeywords)
{
    // The textures are loaded first so that the names a and b resolve to real slots in the cases
    // below.
    TextureFactory8 f;
    const int16_t a = f.LoadTexture(writeBmp("a.bmp", 4, 4, 0xFF0000), "a").GetIndex();
    const int16_t b = f.LoadTexture(writeBmp("b.bmp", 4, 4, 0x00FF00), "b").GetIndex();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    struct Case {
        std::string lines;
        std::vector<int16_t> frames;
        int16_t kind;
        int32_t flags, source, dest;
    };
    // Frames keeps a 0 at index 0. {0, -1} is a stage with no map, and "$texture" gives the same.
    // An unknown name (c) gives 0 and "$lightmap" gives -2. Name lookup ignores case, since "A"
    // finds a. "blendfunc filter" yields the same values as GL_DST_COLOR GL_ZERO.
    const std::vector<Case> cases = {
        {"", {0, -1}, 0, 0, -1, 0},
        {"ANIM 10 a b c", {0, a, b, 0}, 2, 8, -1, 0},
        {"map $lightmap", {0, -2}, 1, 16, -1, 0},
        {"MAP $texture", {0, -1}, 0, 0, -1, 0},
        {"map A", {0, a}, 0, 0, -1, 0},
        {"BLENDFUNC GL_DST_COLOR GL_ZERO", {0, -1}, 0, 1, 9, 1},
        {"blendfunc filter", {0, -1}, 0, 1, 9, 1},
        {"BLENDFUNC GL_ONE", {0, -1}, 0, 1, 2, 0},
        {"BLEND alpha", {0, -1}, 0, 1, 5, 6},
        {"BLEND add\nDEPTHWRITE\nNOLOOP", {0, -1}, 0, 1 | 4 | 1024, 2, 2},
        {"\tmap\tb", {0, -1}, 0, 0, -1, 0}, // keyword and argument run together: not recognised
    };
    for (const Case& c : cases) {
        const ShaderStage& s = firstStage(c.lines);
        EXPECT_EQ(s.Frames, c.frames) << c.lines;
        // FrameCount leaves out the placeholder at index 0, so {0, a, b, 0} counts 3.
        EXPECT_EQ(s.FrameCount, static_cast<int16_t>(c.frames.size() - 1)) << c.lines;
        EXPECT_EQ(s.Kind, c.kind) << c.lines;
        EXPECT_EQ(s.Flags, c.flags) << c.lines;
        EXPECT_EQ(s.SourceBlend, c.source) << c.lines;
        EXPECT_EQ(s.DestBlend, c.dest) << c.lines;
    }
    EXPECT_FLOAT_EQ(firstStage("ANIM 10 a b c").Frequency, 10.0f);
}

TEST_F(ShaderScript, BlendFuncSourceAloneKeepsAnEarlierDestination)
{
    // The second line sets only the source, so the destination 6 from the first line stays. A lone
    // BLENDFUNC on a fresh stage leaves the destination at 0.
    const ShaderStage& s = firstStage("BLENDFUNC GL_ONE GL_ONE_MINUS_SRC_ALPHA\nBLENDFUNC GL_ZERO");
    EXPECT_EQ(s.SourceBlend, 1);
    EXPECT_EQ(s.DestBlend, 6);
}

TEST_F(ShaderScript, TcModStoresScaleAndScroll)
{
    // Keywords match in any case. A SCALE with one value sets ScaleU only and leaves ScaleV at 0.
    const ShaderStage& s = firstStage("TCMOD SCROLL 0.5 -1\ntcmod scale 2");
    EXPECT_EQ(s.Flags, 2 | 64 | 128);
    EXPECT_FLOAT_EQ(s.ScrollU, 0.5f);
    EXPECT_FLOAT_EQ(s.ScrollV, -1.0f);
    EXPECT_FLOAT_EQ(s.ScaleU, 2.0f);
    EXPECT_FLOAT_EQ(s.ScaleV, 0.0f);
    // More than eleven words: the first eleven count.
    EXPECT_FLOAT_EQ(firstStage("TCMOD SCALE 3 4 5 6 7 8 9 10 11 12 13 14").ScaleV, 4.0f);
}

TEST_F(ShaderScript, SurfaceParmSkyOnlyAtShaderDepth)
{
    // The sky flag is taken at depth one, inside the shader. The same line one brace deeper,
    // inside a stage, sets nothing.
    EXPECT_EQ(parse("{\nsurfaceparm sky\n}\n").Flags, 512);
    EXPECT_EQ(parse("{\n{\nSURFACEPARM SKY\n}\n}\n").Flags, 0);
}

TEST_F(ShaderScript, BodyStopsAfterItsClosingBraceAndAtTheEnd)
{
    const qxtest::TestLoad load;
    // A comment and a blank line come before the opening brace and are passed over. The braces
    // reach depth three.
    ScriptLines lines("// c\n\n{\n{\n{\nmap $lightmap\n}\n}\n}\nSHADER next\n");
    const int16_t slot = QuillmarenGlobalTypes::ParseShader(lines, "s", false);
    const ShaderRecord& r = engineState().shader.ShaderTable.at(static_cast<size_t>(slot));
    // The depth-three block is not a second stage. Its map line does not change the stage it sits
    // in.
    EXPECT_EQ(r.StageCount, 1);
    EXPECT_EQ(r.Stages.at(1).Kind, 0); // depth 3 is read for its braces only
    std::string rest;
    // The reader stops right after the shader's closing brace, so the next SHADER line is still
    // unread.
    ASSERT_TRUE(lines.next(rest));
    EXPECT_EQ(rest, "SHADER next");
    // Cut off: the stages read so far stay.
    EXPECT_EQ(parse("{\n{\nmap $lightmap\n").Stages.at(1).Kind, 1);
}

TEST_F(ShaderScript, ScriptWithEachLineEndingReadsAlike)
{
    // The script has tab indents, a texture line with no spaces around ">", and a SHADER with no
    // name.
    const std::string text = "// sky and water\nTEXTURES 2\nsky.bmp > sky\nwave1.bmp>wave1\nSHADER water\n{\n"
                             "\t{\n\t\tmap wave1\n\t\tblend alpha\n\t}\n\t{\n\tmap sky\n\t}\n}\nSHADER\n{\n}\n";
    writeBmp("sky.bmp", 4, 4, 0x0000FF);
    writeBmp("wave1.bmp", 4, 4, 0x00FF00);
    const char* endings[] = {"\n", "\r", "\r\n"};
    for (const char* eol : endings) {
        engineState().shader = ShaderState{};
        std::string t = text;
        // The search resumes past the inserted ending so a "\n" just written is not found again.
        // For example, after "\r\n" replaces the "\n" at p, the next search starts at p + 2.
        for (size_t p = t.find('\n'); p != std::string::npos; p = t.find('\n', p + std::strlen(eol)))
            t.replace(p, 1, eol);
        std::string script = writeScript("s.txt", t);
        // Texture file names are relative to the current folder.
        const auto old = std::filesystem::current_path();
        std::filesystem::current_path(folder());
        Scene8::create()->LoadShaders(script);
        std::filesystem::current_path(old);
        const ShaderState& st = engineState().shader;
        ASSERT_EQ(st.ShaderCount, 2);
        const ShaderRecord& w = st.ShaderTable.at(1);
        EXPECT_EQ(w.Name, "water");
        ASSERT_EQ(w.StageCount, 2);
        // Comparing against the slot found by name, and checking that it is positive, shows the
        // texture was loaded rather than left at 0.
        EXPECT_EQ(w.Stages[1].Frames[1], textureSlotByName("wave1"));
        EXPECT_GT(w.Stages[1].Frames[1], 0);
        EXPECT_EQ(w.Stages[1].SourceBlend, 5);
        EXPECT_EQ(w.Stages[2].Frames[1], textureSlotByName("sky"));
        EXPECT_EQ(st.ShaderTable.at(2).Name, ""); // SHADER without a name
        // Shader lookup ignores case. A name that was never read gives an empty handle.
        auto handle = Globals8{}.GetShader("WATER");
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->GetIndex(), 1);
        EXPECT_FALSE(Globals8{}.GetShader("fire"));
    }
}

TEST_F(ShaderScript, ReadingTwiceReusesSlotsAndMaterials)
{
    const std::string script = writeScript("s.txt", "SHADER a\n{\n{\n}\n{\n}\n}\nSHADER b\n{\n{\n}\n}\n");
    auto scene = Scene8::create();
    scene->LoadShaders(script);
    // The material count and the number in use are taken after the first read. The next two reads
    // must leave both unchanged.
    const int16_t count = engineState().scene.MaterialCount;
    const int inUse = materialsInUse();
    const auto handle = Globals8{}.GetShader("a");
    scene->LoadShaders(script);
    scene->LoadShaders(script);
    EXPECT_EQ(engineState().shader.ShaderCount, 2);
    EXPECT_EQ(engineState().scene.MaterialCount, count);
    EXPECT_EQ(materialsInUse(), inUse);
    // A re-read finds each shader's old slot instead of appending it again.
    EXPECT_EQ(Globals8{}.GetShader("a")->GetIndex(), handle->GetIndex());
    EXPECT_EQ(engineState().scene.MaterialTable.at(
                  static_cast<size_t>(engineState().shader.ShaderTable.at(1).Stages.at(1).Material)).Name,
        "MatShader");
}

TEST_F(ShaderScript, AnimMapLoadsUpperCasedNamesFromFilesOfAnyCase)
{
    writeBmp("a.bmp", 4, 4, 0xFF0000);
    writeBmp("b.jpg", 4, 4, 0x00FF00); // a BMP under a JPG name: the loader reads by content
    // ANIMMAP words are image files, not names from a TEXTURES block. Each is loaded and kept
    // under its upper-cased spelling.
    const std::string script = writeScript("s.txt", "SHADER s\n{\n{\nANIMMAP 5 a.bmp b.tga\n}\n}\n");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    Scene8::create()->LoadShaders(script);
    std::filesystem::current_path(old);
    const ShaderStage& s = engineState().shader.ShaderTable.at(1).Stages.at(1);
    ASSERT_EQ(s.FrameCount, 2);
    EXPECT_EQ(s.Frames[1], textureSlotByName("A.BMP"));
    EXPECT_GT(s.Frames[1], 0);
    EXPECT_EQ(engineState().scene.TextureTable.at(static_cast<size_t>(s.Frames[1])).Name, "A.BMP");
    EXPECT_EQ(s.Frames[2], textureSlotByName("B.TGA")); // loaded from b.jpg
    EXPECT_GT(s.Frames[2], 0);
}

TEST_F(ShaderScript, MalformedScriptsFailClearly)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t code;
    };
    // A code of 0 means the script is read without throwing. Noise, a cut-off body and stray
    // braces are all accepted. The huge texture count fails for running past the end of the input,
    // not for its size. The explicit length of 35 keeps the leading NUL, which a plain C string
    // would stop at.
    const std::vector<Case> cases = {
        {"empty", "", QX_ERR_INPUT_PAST_END},
        {"texture count beyond the end", "TEXTURES 3\nx.bmp > x\n", QX_ERR_INPUT_PAST_END},
        {"texture line without mark", "TEXTURES 1\nx.bmp\n", QX_ERR_INVALID_CALL},
        {"huge texture count", "TEXTURES 1e30\n", QX_ERR_INPUT_PAST_END},
        {"binary noise", std::string("\0{\xff\r}\n{\n{\nMAP\nANIM\nTCMOD\nBLENDFUNC\n", 35), 0},
        {"shader cut off", "SHADER s\n{\n{\nmap x\n", 0},
        {"stray closing braces", "SHADER s\n}\n}\n{\n", 0},
    };
    for (const Case& c : cases) {
        const std::string path = writeScript("bad.txt", c.text);
        EXPECT_EQ(errorCode([&] { Scene8::create()->LoadShaders(path); }), c.code) << c.name;
    }
    // A path with no file behind it gives its own code, separate from the script errors above.
    EXPECT_EQ(errorCode([&] { Scene8::create()->LoadShaders(folder() + "/missing.txt"); }), QX_ERR_FILE_NOT_FOUND);
}

// An animated stage naming `words` textures (one-letter names, two bytes each) in one shader script.
std::string animatedScript(int words)
{
    std::string anim = "anim 1";
    for (int i = 0; i < words; ++i)
        anim += " a";
    // Header of 13 bytes, "anim 1" of 6, two bytes per word, and 5 closing bytes. So 3,000 words
    // make 6,024 bytes.
    return "SHADER s\n{\n{\n" + anim + "\n}\n}\n";
}

int32_t loadFails(const std::string& path)
{
    // Returns 0 when nothing is thrown. Exceptions other than Error pass through to the test.
    try {
        QuillmarenGlobalTypes::LoadShaderScript(path);
    } catch (const Error& e) {
        return e.code();
    }
    return 0;
}

TEST_F(ShaderScript, TextureWordsAreReadUpToWhatTheScriptsSizeAllows)
{
    // 200 words (each a lookup in the texture table) in a 430-byte script: read.
    ASSERT_EQ(loadFails(writeScript("few.txt", animatedScript(200))), 0);
    ASSERT_EQ(engineState().shader.ShaderCount, 1);
    EXPECT_EQ(engineState().shader.ShaderTable.at(1).Stages.at(1).FrameCount, 200);
    // 3,000 in 6 KB: 12 MB of lookups where 4.1 MB are allowed.
    engineState().shader = ShaderState{};
    const std::string many = animatedScript(3000);
    ASSERT_LT(many.size(), 6100u);
    EXPECT_EQ(loadFails(writeScript("many.txt", many)), QX_ERR_OUT_OF_MEMORY);
}

TEST_F(ShaderScript, AFileOfEmptyLinesPastItsBoundIsRefusedBeforeAnyShaderIsRead)
{
    // Each empty line is kept as a 32-byte string: 400,000 of them are 12.8 MB where 10.5 MB are allowed.
    EXPECT_EQ(loadFails(writeScript("empty.txt", "SHADER first\n{\n}\n" + std::string(400000, '\n'))),
              QX_ERR_OUT_OF_MEMORY);
    // The file is refused as a whole, so even the shader on its first lines is not kept.
    EXPECT_EQ(engineState().shader.ShaderCount, 0);
    // 100,000 fit.
    EXPECT_EQ(loadFails(writeScript("fits.txt", "SHADER first\n{\n}\n" + std::string(100000, '\n'))), 0);
    // The same shader after 100,000 empty lines is read normally.
    EXPECT_EQ(engineState().shader.ShaderCount, 1);
}

TEST_F(ShaderScript, NamesOfOneImageShareItsDecodeAndTheScriptsNamesKeepTheirSlots)
{
    std::filesystem::create_directories(folder() + "/t");
    writeBmp("t/i.bmp", 4, 2, 0xFF0000);
    // Grass is named twice with two spellings of one path. Rock uses a backslash and upper case.
    // Out leaves the folder, and three names share one missing file.
    std::string text = "TEXTURES 7\nt/i.bmp > Grass\n./t/i.bmp > Grass\nT\\I.BMP > Rock\n../outside.bmp > Out\n"
                       "missing.bmp > M1\nmissing.bmp > M2\nmissing.bmp > M3\nSHADER s\n{\n{\nANIMMAP 5";
    for (const std::string& word : qxtest::spellingsOf("t", "i.bmp")) text += " " + word;
    text += "\n}\n}\n";
    const std::string script = writeScript("s.txt", text);
    // Pointing the debug log at a file lets the test count the messages. The name is cleared at
    // the end so later tests do not log there.
    engineState().core.DebugFileName = folder() + "/debug.txt";
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    Scene8::create()->LoadShaders(script);
    std::filesystem::current_path(old);
    const ShaderStage& s = engineState().shader.ShaderTable.at(1).Stages.at(1);
    // spellingsOf supplies the ANIMMAP words; the count of 6 says how many it gives. All of them
    // resolve to the same slot.
    ASSERT_EQ(s.FrameCount, 6);
    EXPECT_GT(s.Frames[1], 0);
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(s.Frames[size_t(k)], s.Frames[1]) << k;
    const int16_t grass = textureSlotByName("Grass"), rock = textureSlotByName("Rock");
    EXPECT_GT(grass, 0);
    EXPECT_GT(rock, 0);
    // Grass and Rock each keep their own slot even though both name the same image.
    EXPECT_EQ(qxtest::texturesInUse(), 3) << "Grass, Rock and the stage's image";
    EXPECT_EQ(qxtest::deviceTexturesMade(), 2u) << "at 256 x 256 for the script's names, at its own size for the stage";
    std::ifstream in(folder() + "/debug.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    const auto count = [&](const std::string& part) {
        int n = 0;
        // The search moves on by one character, so every occurrence is counted, overlapping ones
        // included.
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    // Each refusal is logged once: the outside path once, and the missing file once for its three
    // names.
    EXPECT_EQ(count("FILE NAMES : ../outside.bmp leads outside the load's folders; not opened"), 1);
    EXPECT_EQ(count("TEXTURE FACTORY : ERROR missing.bmp texture NOT FOUND ! "), 1);
    engineState().core.DebugFileName.clear();
}

} // namespace
} // namespace scenetest
