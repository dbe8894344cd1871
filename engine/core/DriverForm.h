// The driver selection dialog's logic: its lists, check box and buttons, read from and written to
// the driver settings store. Any view (the engine's own window, or a client's handler) drives it.
#pragma once

#include "engine/core/AdapterModes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// A drop-down list: its entries, their item data and the selected position (-1 none).
struct DriverFormList {
    std::vector<std::string> items;
    std::vector<int32_t> itemData;
    int32_t ListIndex = -1;
};

class DriverForm {
public:
    // The lists of Combo1.
    enum ListIndexes : int16_t { ADAPTERS = 0, DEVICE_TYPES = 1, VIDEO_MODES = 2 };
    // The buttons of Command1.
    enum Buttons : int16_t { OK = 0, CANCEL = 1 };

    static constexpr const char* kCaption = "Quillmaren8 3D - 5.7 : Driver Dialog";
    // Modes smaller than this are never listed.
    static constexpr int32_t kMinWidth = 640;
    static constexpr int32_t kMinHeight = 400;

    explicit DriverForm(AdapterModes& adapters);

    // Reads the choice from the store and fills the lists. A stored adapter or device type that the
    // lists do not hold selects their first entry, so that the dialog can repair the setting.
    void Form_Load();
    // Fills the adapter and device-type lists and selects the current choice.
    void UpdateAdapter();
    // Fills the video-mode list and ModeList for one adapter; modes that cannot be read are passed over.
    void UpdateVideoModes(int32_t adapter);

    // What the user does: select an entry of a list (throws qx::Error for a position it does not
    // hold), tick the check box, press a button.
    void SelectListItem(int16_t index, int32_t position);
    void SetCheck(bool ticked);
    // OK writes the choice to the store (qx::Error when it cannot be written) and hides the dialog;
    // Cancel only hides it.
    void Command1_Click(int16_t index);

    const DriverFormList& Combo1(int16_t index) const;
    bool Check1() const { return check1_; }
    // "OK" after OK, else empty.
    const std::string& Tag() const { return tag_; }
    // False once OK or Cancel hid the dialog.
    bool Visible() const { return visible_; }

    int32_t SelectedAdapter() const { return selectedAdapter_; }
    int32_t SelectedVideoMode() const { return selectedVideoMode_; }
    int32_t SelectedDeviceType() const { return selectedDeviceType_; }
    bool UseHardwareTL() const { return useHardwareTL_; }
    const gfx::DisplayMode& SelectedMode() const { return selectedMode_; }
    // Positions 0 to the adapter's mode count.
    const std::vector<gfx::DisplayMode>& ModeList() const { return modeList_; }

private:
    void Combo1_Click(int16_t index);
    void Check1_Click();
    // Sets a list's selection as the dialog itself does: it counts as a click.
    void selectPosition(int16_t index, int32_t position);

    AdapterModes& adapters_;
    std::array<DriverFormList, 3> combo1_;
    bool check1_ = false;
    std::string tag_;
    bool visible_ = true;

    int32_t selectedAdapter_ = 0;
    int32_t selectedVideoMode_ = 0;
    int32_t selectedDeviceType_ = 0;
    bool useHardwareTL_ = false;
    gfx::DisplayMode selectedMode_{};
    std::vector<gfx::DisplayMode> modeList_;
};

} // namespace qx
