// Export settings, brush texture settings and the last export path; the .MAP brush writers and export
// driver, and the commands Export To .MAP, Export .MAP Again and Export To .BMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DocumentUi;
class ExportWindow;

namespace ModExport {

inline std::string ExportType = "Best Fit";
inline int16_t ExportPosition = 0;
inline bool AddHint = true;
inline bool AddSky = true;
inline std::string TopTexture = "OUT_DIRT1";
inline float TopScaleX = 2;
inline float TopScaleY = 2;
inline std::string SideTexture = "OUT_RK3";
inline float SideScaleX = 2;
inline float SideScaleY = 2;
inline std::string HintTexture = "hint";
inline std::string SkipTexture = "skip";
inline std::string SkyTexture = "sky";
inline std::string LastExportPath = "";

// Every setting of this module back to its default.
void ResetDefaults();

// The brush writers. Each appends one brush ("    {", face lines, "    }", CRLF line ends) to out.
// Points are point numbers of ModVariables::Points; low and high are the export's bounds.
void WriteTriangleBrush1(std::string& out, float p1, float p2, float p3, float low, float high);
void WriteTriangleBrush2(std::string& out, float p1, float p2, float p3, float low, float high);
void WriteTriangleBrush3(std::string& out, float p1, float p2, float p3, float low, float high);
void WriteTriangleBrush4(std::string& out, float p1, float p2, float p3, float low, float high);
void WriteQuadBrush(std::string& out, float p1, float p2, float p3, float p4, float low, float high);
void WriteHintBrush(std::string& out, float p1, float p2, float p3, float p4, float low, float high);
void WriteSkyBrush(std::string& out, float x1, float x2, float y1, float y2, float z1, float z2);

// The heights' extremes widened by Grid, from the seeds 4096 and -4096.
struct Bounds {
    float low = 0;
    float high = 0;
};
Bounds ComputeBounds();

// The whole .MAP text of the shown terrain with the current settings. Reports its progress to the
// window when one is given; draws from the random source for the "Random" split.
std::string BuildMapText(ExportWindow* window = nullptr);

// The same text written to the file `path` names (qx::nameForWrite) through a temporary file, in pieces as it
// is made (a large map's text is never held whole). With the same progress and random draws as BuildMapText;
// false with the error when the file could not be written.
bool WriteMapFile(const std::string& path, ExportWindow* window, std::string* error);

// "" when every texture name the export would write can stand in a face line; otherwise a message
// naming the setting (a name must not be empty or hold blanks, quotes or control characters, and a
// scale must be a finite number).
std::string TextureProblem();

// Whether a terrain is there to export (a map exists and its arrays match its counts).
bool MapReady();

// Writes the map to path through a temporary file, with the hourglass, progress and status text, then
// restarts the main loop. A failure is shown and everything is given back. True when written.
bool ExportMap(DocumentUi& ui, ExportWindow& window, const std::string& path);

// Export To .MAP: asks for a name (proposed from the last export, the document or the recent files).
void cmdExport_Click(DocumentUi& ui, ExportWindow& window);
// Export .MAP Again: to LastExportPath when it names a .map file, else as Export To .MAP.
void cmdExportAgain_Click(DocumentUi& ui, ExportWindow& window);

// The grey value of a height: Round(Y / 32 + 128) in single precision, held within 0 to 255.
uint8_t HeightGrey(float height);
// One grey value per point, rows of PointsPerRow from the first point.
std::vector<uint8_t> HeightImage();
// Export To .BMP: asks for a name and writes the grey-scale height image.
void cmdExportBMP_Click(DocumentUi& ui, ExportWindow& window);

} // namespace ModExport
