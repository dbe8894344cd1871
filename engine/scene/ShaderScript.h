// The shader script reader: texture blocks and shader bodies into the texture and shader tables.
//
// A script is text, one item a line (CR, LF or CR LF). Outside shader bodies:
//   // comment            skipped, as are empty lines
//   TEXTURES n           (also TEXTURETABLE, TEXTURESTABLE) the next n lines are "file > name"
//   SHADER name          followed by a braced body: "{" at depth 1 opens the shader, a "{" at depth 2
//                        opens a stage; "{" and "}" stand alone on their lines
// Depth 1 knows SURFACEPARM SKY; a stage knows MAP, ANIM, ANIMMAP, BLEND, BLENDFUNC, TCMOD, DEPTHWRITE,
// NOLOOP. Keywords ignore case; unknown ones are ignored.
#pragma once

#include "engine/scene/ScriptLines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::QuillmarenGlobalTypes {

// Reads one shader body from the lines, starting at the next line, and leaves them after the body's
// closing "}". Texture words are texture names (LoadTextureFiles false) or files to load. Failing steps
// are passed over. A body cut off by the end of the lines is logged and kept as read so far.
int16_t ParseShader(ScriptLines& lines, const std::string& ShaderName, bool LoadTextureFiles);

// The slot of the shader of that exact name, or the first free slot (the table grows by one when there
// is none), reset to an empty shader of that name with a new handle. The materials of the stages it
// held are freed.
int16_t FindShader(const std::string& Name);

// Stores the words of Line (split at each blank; two blanks give an empty word; the last word loses its
// tabs) from element 0 of Words upward and returns how many were stored. More words than Words holds fail
// with a subscript error after those that fit were stored.
int16_t SplitWords(const std::string& Line, std::vector<std::string>& Words);

// Removes every tab and the blanks at both ends; Text receives the result too.
std::string StripTabs(std::string& Text);

// Reads a whole shader script (what Scene8.LoadShaders does). A file that cannot be read, a texture line
// without ">" or a script that ends where a line is needed fails; what was read before stays.
void LoadShaderScript(const std::string& Filename);
// The same for a script already split into lines.
void ReadShaderScript(ScriptLines& lines);

} // namespace qx::QuillmarenGlobalTypes
