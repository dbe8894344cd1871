// The driver selection dialog's logic over the driver settings store.
#include "engine/core/DriverForm.h"

#include "engine/core/DriverSettings.h"
#include "engine/core/Error.h"
#include "runtime/NumberText.h"
#include "runtime/Rounding.h"
#include "runtime/TextCase.h"

#include <algorithm>

namespace qx {

namespace {

// Passed as the first argument of every store write and as the place named in every Error the form
// throws.
constexpr const char* kMethod = "ShowDriverDialog";

// A stored number that no 32-bit integer holds matches no list entry.
int32_t storedNumber(const std::string& key, const std::string& fallback)
{
    const double value = DriverSettings::readNumber(key, fallback);
    // A value outside the 32-bit range becomes -1, which holds() rejects as a position and no
    // video-mode item data equals, so it falls back the same way as a missing list entry.
    return rt::fitsInt32(value) ? rt::toInt32(value) : -1;
}

bool storedBoolean(const std::string& key)
{
    // Reads "true" or "false" in any case first, and otherwise takes the text's number, with
    // non-zero meaning true. The "-1" that Command1_Click writes for a ticked box reads back as
    // true, and "0" reads back as false.
    const std::string text = DriverSettings::read(key, "True");
    if (rt::equalNoCase(text, "true")) return true;
    if (rt::equalNoCase(text, "false")) return false;
    return rt::val(text) != 0;
}

// The bit depth shown for a display format: 32 for R8G8B8, A8R8G8B8 and X8R8G8B8.
int32_t bitDepth(int32_t format)
{
    // Every other format counts as 16, so an entry reads, for example, "1024x768x32" or
    // "800x600x16".
    return format == gfx::FMT_R8G8B8 || format == gfx::FMT_A8R8G8B8 || format == gfx::FMT_X8R8G8B8 ? 32 : 16;
}

bool holds(const DriverFormList& list, int32_t position)
{
    // True only for positions 0 to size-1, so the -1 of "no selection" never passes.
    return position >= 0 && static_cast<size_t>(position) < list.items.size();
}

} // namespace

DriverForm::DriverForm(AdapterModes& adapters) : adapters_(adapters) {}

void DriverForm::Form_Load()
{
    // The stored choices are read before the lists are filled, because the selections that
    // UpdateAdapter makes go through Combo1_Click and overwrite these fields with the positions
    // actually chosen.
    selectedAdapter_ = storedNumber("Adapter", "0");
    selectedVideoMode_ = storedNumber("VideoMode", "1");
    selectedDeviceType_ = storedNumber("Direct3D", "0");
    useHardwareTL_ = storedBoolean("T&L");
    if (useHardwareTL_) {
        check1_ = true;
        // Setting the box through its click handler keeps useHardwareTL_ and the shown tick in
        // step.
        Check1_Click();
    }
    UpdateAdapter();
    // When the adapter list is empty, no adapter click has run, so this is the only time the
    // video-mode list is filled.
    UpdateVideoModes(selectedAdapter_);
}

void DriverForm::UpdateAdapter()
{
    DriverFormList& adapters = combo1_[ADAPTERS];
    adapters = {};
    const int32_t count = adapters_.GetAdapterCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = adapters_.GetAdapterDescription(i);
        // Keeps only the text before the first NUL, so "Card\0\0" becomes "Card". Text with no NUL
        // is kept whole.
        adapters.items.push_back(text.substr(0, text.find('\0')));
        // Adapters need no item data, because a list position is the adapter number itself.
        adapters.itemData.push_back(0);
    }
    // A stored adapter that is not present any more falls back to the first one.
    if (!adapters.items.empty()) selectPosition(ADAPTERS, holds(adapters, selectedAdapter_) ? selectedAdapter_ : 0);

    DriverFormList& types = combo1_[DEVICE_TYPES];
    types = {{"HAL (Hardware)", "REF (Software)"}, {0, 0}, -1};
    // A stored device type other than 0 or 1 selects HAL.
    selectPosition(DEVICE_TYPES, holds(types, selectedDeviceType_) ? selectedDeviceType_ : 0);
}

void DriverForm::UpdateVideoModes(int32_t adapter)
{
    DriverFormList& modes = combo1_[VIDEO_MODES];
    modes = {};
    int32_t count = 0;
    try {
        // The count is clamped to 0..32766, so a negative count lists nothing and count + 1 cannot
        // overflow.
        count = std::clamp(adapters_.GetAdapterModeCount(adapter), 0, static_cast<int32_t>(INT16_MAX) - 1);
    } catch (const Error&) {
        // An adapter whose modes cannot be counted lists none.
    }
    // The extra entry at position count stays zeroed. A mode that fails to read also stays zeroed.
    modeList_.assign(static_cast<size_t>(count) + 1, gfx::DisplayMode{});
    for (int32_t i = 0; i < count; ++i) {
        try {
            modeList_[static_cast<size_t>(i)] = adapters_.EnumAdapterModes(adapter, i);
        } catch (const Error&) {
            continue; // a mode that cannot be read is not listed
        }
        const gfx::DisplayMode& mode = modeList_[static_cast<size_t>(i)];
        // For example, 640x350 is skipped. Once any mode is skipped, list positions and mode
        // numbers no longer match, which is why item data keeps the mode number.
        if (mode.Width < kMinWidth || mode.Height < kMinHeight) continue;
        modes.items.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "x" +
                              std::to_string(bitDepth(mode.Format)));
        modes.itemData.push_back(i);
    }
    // The stored video mode is a mode number, so it is looked up in the item data. When no entry
    // matches, nothing is selected and selectedMode_ keeps its earlier value.
    const auto found = std::find(modes.itemData.begin(), modes.itemData.end(), selectedVideoMode_);
    if (found != modes.itemData.end())
        selectPosition(VIDEO_MODES, static_cast<int32_t>(found - modes.itemData.begin()));
}

void DriverForm::SelectListItem(int16_t index, int32_t position)
{
    // Combo1 rejects a list index outside 0..2 with its own Error before the position is checked.
    if (!holds(Combo1(index), position))
        throw Error(QX_ERR_INVALID_CALL, kMethod, "the list holds no entry " + std::to_string(position));
    selectPosition(index, position);
}

void DriverForm::SetCheck(bool ticked)
{
    check1_ = ticked;
    Check1_Click();
}

void DriverForm::selectPosition(int16_t index, int32_t position)
{
    // Positions reach this point only after holds() checks or a find() in item data, so the
    // video-mode branch of Combo1_Click always indexes a real entry.
    combo1_[static_cast<size_t>(index)].ListIndex = position;
    Combo1_Click(index);
}

void DriverForm::Combo1_Click(int16_t index)
{
    const DriverFormList& list = combo1_[static_cast<size_t>(index)];
    switch (index) {
    case ADAPTERS:
        selectedAdapter_ = list.ListIndex;
        // Choosing an adapter refills the video-mode list from that adapter's modes.
        UpdateVideoModes(selectedAdapter_);
        break;
    case DEVICE_TYPES:
        selectedDeviceType_ = list.ListIndex;
        break;
    default:
        selectedVideoMode_ = list.itemData[static_cast<size_t>(list.ListIndex)];
        // Item data holds indexes below the mode count, so the lookup always falls inside
        // modeList_.
        selectedMode_ = modeList_[static_cast<size_t>(selectedVideoMode_)];
        break;
    }
}

void DriverForm::Check1_Click() { useHardwareTL_ = check1_; }

void DriverForm::Command1_Click(int16_t index)
{
    // Only 0 (OK) and 1 (Cancel) are buttons.
    if (index != OK && index != CANCEL) throw Error(QX_ERR_SUBSCRIPT, kMethod, "no button " + std::to_string(index));
    if (index == OK) {
        tag_ = "OK";
        DriverSettings::write(kMethod, "VideoMode", std::to_string(selectedVideoMode_));
        DriverSettings::write(kMethod, "Direct3D", std::to_string(selectedDeviceType_));
        DriverSettings::write(kMethod, "Adapter", std::to_string(selectedAdapter_));
        // Written as "-1" or "0", which storedBoolean reads back through its number case.
        DriverSettings::write(kMethod, "T&L", useHardwareTL_ ? "-1" : "0");
        DriverSettings::write(kMethod, "Width", std::to_string(selectedMode_.Width));
        DriverSettings::write(kMethod, "Height", std::to_string(selectedMode_.Height));
        DriverSettings::write(kMethod, "Format", std::to_string(selectedMode_.Format));
    }
    visible_ = false;
}

const DriverFormList& DriverForm::Combo1(int16_t index) const
{
    if (index < ADAPTERS || index > VIDEO_MODES)
        throw Error(QX_ERR_SUBSCRIPT, kMethod, "no list " + std::to_string(index));
    return combo1_[static_cast<size_t>(index)];
}

} // namespace qx
