// The height-map stage and the preview it samples: images shown stretched in a fixed-size preview,
// whose grey levels become added heights.
#include "editor/terrain/HeightMapImage.h"

#include "editor/terrain/ModVariables.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"
#include "runtime/Rounding.h"
#include "runtime/TextCase.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <span>
#include <vector>

namespace HeightMapImage {

namespace {

// Image files larger than this are not read (the preview shrinks them anyway).
constexpr uint64_t kMaxImageBytes = 64ull << 20;

// What a picture may build for each byte of its file: a run-length BMP of a kilobyte can declare 5000 x 5000.
// The allowance takes a 4096 x 4096 map whatever its file.
constexpr rt::ExpansionBound kPictureBound{128, uint64_t(128) << 20};

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A position in the preview's pixels: nearest pixel, kept inside the image.
int pixelAt(float position, int extent)
{
    const double p = rt::roundHalfEven(position);
    return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(extent - 1)));
}

int32_t colourAt(const QImage& image, int x, int y)
{
    const QRgb rgb = image.pixel(x, y);
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

// One row of the preview: read straight from its pixels where they are stored as QRgb values.
class PreviewRow {
public:
    PreviewRow(const QImage& image, int y)
        : image_(image), y_(y),
          line_(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                    ? reinterpret_cast<const QRgb*>(image.constScanLine(y))
                    : nullptr)
    {
    }
    int32_t colour(int x) const
    {
        if (line_ == nullptr) return colourAt(image_, x, y_);
        const QRgb rgb = line_[x];
        return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
    }

private:
    const QImage& image_;
    int y_;
    const QRgb* line_;
};

} // namespace

uint8_t ExtractR(int32_t currentColor) { return static_cast<uint8_t>(currentColor % 256); }
uint8_t ExtractG(int32_t currentColor) { return static_cast<uint8_t>((currentColor / 256) & 0xFF); }
uint8_t ExtractB(int32_t currentColor) { return static_cast<uint8_t>((currentColor / 65536) & 0xFF); }

bool SupportedName(const std::string& path)
{
    const std::string u = rt::upperCase(path);
    return endsWith(u, ".BMP") || endsWith(u, ".GIF") || endsWith(u, ".JPG") || endsWith(u, ".JPEG");
}

QImage StretchToPreview(const QImage& picture)
{
    if (picture.isNull()) return {};
    return picture.convertToFormat(QImage::Format_RGB32)
        .scaled(kPreviewInner, kPreviewInner, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage LoadPicture(const std::string& path)
{
    if (!SupportedName(path)) return {};
    const auto bytes = rt::readWholeFile(rt::mapPath(path), kMaxImageBytes);
    if (!bytes || bytes->empty()) return {};
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    // The picture its header declares, and the preview's copy of it, are charged before it is decoded.
    const QSize size = reader.size();
    try {
        rt::LoadBudget budget("height map image", std::span<const uint8_t>(*bytes), kPictureBound);
        budget.charge(uint64_t(std::max(0, size.width())) * uint64_t(std::max(0, size.height())), 2 * 4);
    } catch (const rt::FormatError&) {
        return {};
    }
    QImage picture;
    if (!reader.read(&picture)) return {};
    return picture;
}

namespace {

// Red, green and blue of a colour added up: 0 to 765.
constexpr int kChannelSums = 3 * 255 + 1;

// The height a pixel adds for each sum of its channels: the same steps for every pixel, taken once.
std::vector<float> heightsBySum()
{
    namespace V = ModVariables;
    const double multi = V::BitMapHeightMulti;
    std::vector<float> heights(kChannelSums);
    for (int sum = 0; sum < kChannelSums; ++sum) {
        const float grey = static_cast<float>(sum / 3.0);
        const float v = static_cast<float>((grey * (257.0 / 256.0) - 128.0) * multi);
        heights[static_cast<size_t>(sum)] = static_cast<float>(static_cast<double>(V::GridRound(v)) * V::BitMapInvertColors);
    }
    return heights;
}

// Adds the preview's grey levels to points 1 to rows x nx, row by row.
template <typename Points>
void addGreyLevels(const QImage& preview, Points& points, int32_t count, GenerationProgress& progress)
{
    namespace V = ModVariables;
    const int32_t nx = V::X;
    const int w = preview.width();
    const int h = preview.height();
    const float sx = static_cast<float>((w - 1.0) / (nx - 1.0));
    const float sz = static_cast<float>((h - 1.0) / (V::Y - 1.0));
    // Every row samples the same pixel columns.
    std::vector<int> columns(static_cast<size_t>(std::max(nx, 0)));
    for (int32_t j = 1; j <= nx; ++j) columns[static_cast<size_t>(j - 1)] = pixelAt(static_cast<float>(j - 1) * sx, w);
    const std::vector<float> heights = heightsBySum();
    float row = 0;
    for (int32_t i = 1; i <= count; i += nx) {
        const PreviewRow line(preview, pixelAt(row * sz, h));
        for (int32_t j = 1; j <= nx; ++j) {
            const int32_t colour = line.colour(columns[static_cast<size_t>(j - 1)]);
            const int sum = (colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF);
            float& y = points[i + j - 1].Y;
            y = static_cast<float>(static_cast<double>(heights[static_cast<size_t>(sum)]) + y);
        }
        row += 1;
        progress.reportValue(static_cast<float>(i));
    }
}

} // namespace

void Run(const QImage& preview, GenerationProgress& progress)
{
    namespace V = ModVariables;
    const int32_t nx = V::X;
    const int32_t count = V::PointTotal();
    progress.setValue(0);
    progress.setMax(V::PointCount);
    progress.setStatus("Generating Height Map...");
    if (preview.isNull()) return;
    // The last point reached is the end of the row that holds point count.
    const int64_t reach = count < 1 || nx < 1 ? 0 : (static_cast<int64_t>(count - 1) / nx + 1) * nx;
    if (nx < 1 || static_cast<uint64_t>(reach) > V::Points.size()) {
        addGreyLevels(preview, V::Points, count, progress);
        return;
    }
    auto points = V::Points.unchecked();
    addGreyLevels(preview, points, count, progress);
}

} // namespace HeightMapImage
