// The shader script reader: texture blocks and shader bodies into the texture and shader tables.
#include "engine/scene/ShaderScript.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/NumberText.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qx::QuillmarenGlobalTypes {

namespace {

// Blend values.
constexpr int32_t kZero = 1, kOne = 2, kSrcColor = 3, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColor = 9;

// What one texture word costs a script's load: the lookup in the texture table, the files tried and the
// log lines (a texture the word loads is held to its own file's size by the image decoder).
constexpr uint64_t kTextureWordWork = 4096;

std::string trimBlanks(const std::string& t)
{
    const size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

std::string withoutTabs(std::string t)
{
    return StripTabs(t);
}

// Splits at the first blank: keyword before it, argument after it (trimmed).
void splitKeyword(const std::string& line, std::string& keyword, std::string& argument)
{
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        keyword = line;
        argument.clear();
        return;
    }
    keyword = line.substr(0, blank);
    argument = trimBlanks(line.substr(blank + 1));
}

// The blank-separated words of a text, empty ones dropped.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.find(' ', i), text.size());
        if (end > i) out.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

float number(const std::string& text)
{
    const double v = rt::val(text);
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

// A texture word loaded as a file, named by the word (or an image of another extension, as loadNamedTexture
// looks for one). A word found under none of them is reported once and tried under no other name.
int16_t loadedSlot(const std::string& word)
{
    auto& factory = engineState().core.CurrentTextureFactory;
    if (!factory) factory = std::make_shared<TextureFactory8>();
    return loadNamedTexture(word, word, QX_COLORKEY_BLACK).GetIndex();
}

// The texture slot a texture word names; 0 when there is none or the load failed.
int16_t textureWord(const std::string& word, bool load)
{
    try {
        if (!load) return QuillmarenGlobal::GetTextureByName(word).GetIndex();
        return loadedSlot(word);
    } catch (const Error&) {
        return 0;
    }
}

struct StageReader {
    ShaderStage& stage;
    bool load;

    void map(const std::string& argument)
    {
        stage.Kind = QX_STAGE_IMAGE;
        stage.FrameCount = 1;
        stage.Frames.assign({0, 0});
        const std::string key = rt::upperCase(argument);
        if (key == "$LIGHTMAP") {
            stage.Frames[1] = kFrameLightMap;
            stage.Flags |= QX_STAGE_LIGHTMAP;
            stage.Kind = QX_STAGE_LIGHTMAP_KIND;
        } else if (key == "$TEXTURE") {
            stage.Frames[1] = kFrameTexture;
        } else {
            rt::chargeLoad(1, kTextureWordWork);
            stage.Frames[1] = textureWord(argument, load);
        }
    }

    void anim(const std::string& argument, bool alwaysLoad)
    {
        stage.Flags |= QX_STAGE_ANIMATED;
        stage.Kind = QX_STAGE_ANIMATION;
        const std::vector<std::string> w = words(rt::upperCase(argument));
        stage.Frequency = w.empty() ? 0.0f : number(w[0]);
        stage.Frames.assign(1, 0);
        for (size_t i = 1; i < w.size() && stage.Frames.size() <= INT16_MAX; ++i) {
            rt::chargeLoad(1, sizeof(int16_t) + kTextureWordWork);
            stage.Frames.push_back(textureWord(w[i], load || alwaysLoad));
        }
        stage.FrameCount = static_cast<int16_t>(stage.Frames.size() - 1);
    }

    void tcmod(const std::string& argument)
    {
        stage.Flags |= QX_STAGE_TCMOD;
        std::vector<std::string> w(11);
        int16_t n = 0;
        try {
            n = SplitWords(rt::upperCase(argument), w);
        } catch (const Error&) {
            n = static_cast<int16_t>(w.size());
        }
        const auto at = [&](int16_t i) { return i < n ? number(w[static_cast<size_t>(i)]) : 0.0f; };
        if (n == 0) return;
        if (w[0] == "SCALE") {
            stage.Flags |= QX_STAGE_TCMOD_SCALE;
            stage.ScaleU = at(1);
            stage.ScaleV = at(2);
        } else if (w[0] == "SCROLL") {
            stage.Flags |= QX_STAGE_TCMOD_SCROLL;
            stage.ScrollU = at(1);
            stage.ScrollV = at(2);
        }
    }

    void blend(const std::string& argument)
    {
        stage.Flags |= QX_STAGE_BLEND;
        const std::string a = rt::upperCase(argument);
        if (a == "ADD") setPair(kOne, kOne);
        else if (a == "ALPHA") setPair(kSrcAlpha, kInvSrcAlpha);
        else if (a == "LIGHTMAP") setPair(kDestColor, kZero);
        else if (a == "COLOR") setPair(kSrcColor, kOne);
    }

    void blendFunc(const std::string& argument)
    {
        stage.Flags |= QX_STAGE_BLEND;
        std::string source, dest;
        splitKeyword(rt::upperCase(argument), source, dest);
        if (source == "BLEND") setPair(kOne, kOne);
        else if (source == "FILTER") setPair(kDestColor, kZero);
        else if (source == "ONE" || source == "GL_ONE") stage.SourceBlend = kOne;
        else if (source == "ZERO" || source == "GL_ZERO") stage.SourceBlend = kZero;
        else if (source == "COLOR" || source == "GL_SRC_COLOR") stage.SourceBlend = kSrcColor;
        else if (source == "DESTCOLOR" || source == "GL_DST_COLOR") stage.SourceBlend = kDestColor;
        else if (source == "ALPHA" || source == "GL_SRC_ALPHA") stage.SourceBlend = kSrcAlpha;
        else if (source == "INVALPHA" || source == "GL_ONE_MINUS_SRC_ALPHA") stage.SourceBlend = kInvSrcAlpha;
        if (dest.empty()) return;
        if (dest == "ONE" || dest == "GL_ONE") stage.DestBlend = kOne;
        else if (dest == "ZERO" || dest == "GL_ZERO") stage.DestBlend = kZero;
        else if (dest == "COLOR" || dest == "GL_DST_COLOR") stage.DestBlend = kDestColor;
        else if (dest == "SRCCOLOR") stage.DestBlend = kSrcColor;
        else if (dest == "ALPHA" || dest == "GL_DST_ALPHA") stage.DestBlend = kSrcAlpha;
        else if (dest == "INVALPHA" || dest == "GL_ONE_MINUS_SRC_ALPHA") stage.DestBlend = kInvSrcAlpha;
    }

    void setPair(int32_t source, int32_t dest)
    {
        stage.SourceBlend = source;
        stage.DestBlend = dest;
    }

    void apply(const std::string& keyword, const std::string& argument)
    {
        const std::string k = rt::upperCase(keyword);
        if (k == "MAP") map(argument);
        else if (k == "DEPTHWRITE") stage.Flags |= QX_STAGE_DEPTHWRITE;
        else if (k == "ANIM") anim(argument, false);
        else if (k == "ANIMMAP") anim(argument, true);
        else if (k == "TCMOD") tcmod(argument);
        else if (k == "NOLOOP") stage.Flags |= QX_STAGE_NOLOOP;
        else if (k == "BLEND") blend(argument);
        else if (k == "BLENDFUNC") blendFunc(argument);
    }
};

ShaderRecord& shaderRecord(int16_t slot)
{
    auto& table = engineState().shader.ShaderTable;
    if (slot < 1 || static_cast<size_t>(slot) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, "ParseShader", "shader slot outside the table");
    return table[static_cast<size_t>(slot)];
}

void openStage(ShaderRecord& rec)
{
    if (rec.StageCount == INT16_MAX) throw Error(QX_ERR_OVERFLOW, "ParseShader", "too many stages");
    // A body may open any number of stages: each one, and its material, is charged to the script's load.
    rt::chargeLoad(1, sizeof(ShaderStage) + sizeof(MaterialRecord));
    ShaderStage stage;
    try {
        stage.Material = MaterialFactory8{}.CreateMaterialQuick(1, 1, 1, 1, "MatShader");
    } catch (const Error&) {
        stage.Material = 0; // a full material table: the stage draws with the default material
    }
    rec.Stages.resize(static_cast<size_t>(rec.StageCount) + 1);
    rec.Stages.push_back(std::move(stage));
    rec.StageCount = static_cast<int16_t>(rec.StageCount + 1);
}

// Frees the stage materials of a shader about to be refilled, so that reading a script again reuses their
// slots. A slot that no longer holds a stage material (the table was reset) is left alone.
void freeStageMaterials(const ShaderRecord& rec)
{
    auto& table = engineState().scene.MaterialTable;
    for (size_t i = 1; i < rec.Stages.size() && i <= static_cast<size_t>(rec.StageCount); ++i) {
        const int16_t m = rec.Stages[i].Material;
        if (m <= 0 || static_cast<size_t>(m) >= table.size()) continue;
        MaterialRecord& r = table[static_cast<size_t>(m)];
        if (r.InUse != 0 && r.Name == "MatShader") MaterialFactory8{}.DeleteMaterial(m);
    }
}

std::string nextLine(ScriptLines& lines, const char* method)
{
    std::string line;
    if (!lines.next(line)) throw Error(QX_ERR_INPUT_PAST_END, method, "Input past end of file");
    return line;
}

void loadTextureBlock(ScriptLines& lines, const std::string& argument)
{
    const double n = std::nearbyint(rt::val(argument));
    if (!(n > 0)) return;
    for (double i = 0; i < n; ++i) {
        const std::string line = nextLine(lines, "Scene8.LoadShaders");
        rt::chargeLoad(1, kTextureWordWork);
        const size_t mark = line.find('>');
        if (mark == std::string::npos)
            throw Error(QX_ERR_INVALID_CALL, "Scene8.LoadShaders",
                        "texture line " + std::to_string(lines.lineNumber()) + " has no '>'");
        const std::string file = trimBlanks(line.substr(0, mark));
        const std::string name = trimBlanks(line.substr(mark + 1));
        // The script names its textures itself: the texture table's name rule holds.
        loadNamedTexture(file, name, QX_COLORKEY_BLACK, NamedTextureSlot::ByName, 256, 256);
    }
}

} // namespace

std::string StripTabs(std::string& Text)
{
    std::string t = trimBlanks(Text);
    t.erase(std::remove(t.begin(), t.end(), '\t'), t.end());
    Text = trimBlanks(t);
    return Text;
}

int16_t SplitWords(const std::string& Line, std::vector<std::string>& Words)
{
    std::string s = Line;
    size_t n = 0;
    while (!s.empty()) {
        if (n >= Words.size()) throw Error(QX_ERR_SUBSCRIPT, "SplitWords", "Subscript out of range");
        const size_t blank = s.find(' ');
        if (blank == std::string::npos) {
            Words[n++] = withoutTabs(s);
            s.clear();
        } else {
            Words[n++] = s.substr(0, blank);
            s.erase(0, blank + 1);
        }
    }
    return static_cast<int16_t>(n);
}

namespace {

auto shaderEntry()
{
    return inUseAndNameOf(engineState().shader.ShaderTable);
}

int32_t indexedShaders()
{
    const ShaderState& st = engineState().shader;
    return coveredSlots(st.ShaderCount, st.ShaderTable);
}

} // namespace

int16_t FindShader(const std::string& Name)
{
    ShaderState& st = engineState().shader;
    if (st.ShaderTable.empty()) st.ShaderTable.resize(1);
    // The first slot of that name or the first free one, whichever comes first; else a new one at the end.
    const int32_t named = st.ShaderSlots.lowestNamed(Name, indexedShaders(), shaderEntry());
    const int32_t free = st.ShaderSlots.lowestFree(indexedShaders(), shaderEntry());
    int32_t slot = named != 0 && (free == 0 || named < free) ? named : free;
    if (slot == 0) slot = st.ShaderCount + 1;
    if (slot > st.ShaderCount) {
        if (slot > INT16_MAX) throw Error(QX_ERR_OVERFLOW, "FindShader", "shader table full");
        st.ShaderSlots.follow(indexedShaders(), shaderEntry());
        st.ShaderCount = slot;
    }
    if (st.ShaderTable.size() <= static_cast<size_t>(slot)) st.ShaderTable.resize(static_cast<size_t>(slot) + 1);
    ShaderRecord& r = st.ShaderTable[static_cast<size_t>(slot)];
    freeStageMaterials(r);
    r.Name = Name;
    r.StageCount = 0;
    r.Flags = 0;
    r.Stages.assign(1, ShaderStage{});
    r.Handle = std::make_shared<Shader8>();
    r.Handle->SetIndex(static_cast<int16_t>(slot));
    r.InUse = -1;
    st.ShaderSlots.sync(slot, true, r.Name);
    return static_cast<int16_t>(slot);
}

int16_t ParseShader(ScriptLines& lines, const std::string& ShaderName, bool LoadTextureFiles)
{
    // A shader of the script is its record and its handle (the client's own FindShader is no load).
    rt::chargeLoad(1, sizeof(ShaderRecord) + sizeof(Shader8) + ShaderName.size());
    const int16_t slot = FindShader(ShaderName);
    int32_t depth = 0;
    std::string line, keyword, argument;
    while (lines.next(line)) {
        StripTabs(line);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        try {
            ShaderRecord& rec = shaderRecord(slot);
            if (line == "{" && ++depth == 2) openStage(rec);
            splitKeyword(line, keyword, argument);
            keyword = withoutTabs(keyword);
            argument = withoutTabs(argument);
            if (depth == 1 && rt::upperCase(keyword) == "SURFACEPARM" && rt::upperCase(argument) == "SKY")
                rec.Flags = kShaderSky;
            if (depth == 2 && rec.StageCount > 0)
                StageReader{rec.Stages[static_cast<size_t>(rec.StageCount)], LoadTextureFiles}.apply(keyword, argument);
        } catch (const Error&) {
            // a failing step is passed over
        }
        if (line == "}" && --depth == 0) return slot;
    }
    QuillmarenGlobal::WriteLog("SHADER : '" + ShaderName + "' ends before its closing brace.");
    return slot;
}

void LoadShaderScript(const std::string& Filename)
{
    ScriptLines lines = ScriptLines::fromFile(Filename, "Scene8.LoadShaders");
    ReadShaderScript(lines);
}

namespace {

void readScript(ScriptLines& lines)
{
    // An empty script fails as reading its first line would.
    if (lines.count() == 0) nextLine(lines, "Scene8.LoadShaders");
    std::string line, keyword, argument;
    while (lines.next(line)) {
        line = trimBlanks(line);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        splitKeyword(line, keyword, argument);
        const std::string k = rt::upperCase(keyword);
        if (k == "TEXTURES" || k == "TEXTURETABLE" || k == "TEXTURESTABLE") loadTextureBlock(lines, argument);
        else if (k == "SHADER") ParseShader(lines, argument, false);
    }
}

} // namespace

void ReadShaderScript(ScriptLines& lines)
{
    try {
        const rt::LoadBudget budget("shader script", lines.sourceBytes(), ScriptLines::kBound);
        const LoadNames names;
        readScript(lines);
    } catch (const rt::FormatError& e) {
        // What the script would build passed its bound: a failure like any other, what was read stays.
        throw Error(QX_ERR_OUT_OF_MEMORY, "Scene8.LoadShaders", e.what());
    }
}

} // namespace qx::QuillmarenGlobalTypes
