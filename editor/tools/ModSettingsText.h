// How the tool settings dialogs show numbers and read them back, with their silent corrections.
#pragma once

#include <optional>
#include <string>

namespace ModSettingsText {

// Shortest text with at most seven significant digits (70, 0.5).
std::string FloatText(float value);
// The factor shown as a percentage: value times 100, taken as a 32-bit float (0.7 shows as 70).
std::string PercentText(float factor);

// A typed percentage as a factor: |number| / 100, kept within 0.01 to 100.
float ReadPercentFactor(const std::string& text);
// A typed magnitude: |number|; none when it cannot be held in a 32-bit float.
std::optional<float> ReadMagnitude(const std::string& text);
// A typed signed percentage as a factor: number / 100, no bounds; none when beyond a 32-bit float.
std::optional<float> ReadSignedPercent(const std::string& text);

} // namespace ModSettingsText
