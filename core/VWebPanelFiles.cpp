/*
 * Holds the fixed table of web panel files as folder and file name pairs, and hands every caller
 * the same read-only list; it opens no file and checks no resource.
 */
#include "core/VWebPanelFiles.h"

namespace VUtility
{
// Returns a reference, not a copy: the list lives until the program's static objects are
// destroyed, so callers may keep it or pointers into it.
const std::vector<VWebPanelFile>& VgetWebPanelFiles()
{
    // Built once, on the first call, even when several threads make that call together. Entry
    // order is the sending order, so a new file belongs within its folder's run, and the counts
    // stated in the header (24 + 11 + 5 = 40) change with it.
    static const std::vector<VWebPanelFile> files {
        { "styles", "Dial10X.png" }, { "styles", "Dial1X.png" }, { "styles", "Dial5X.png" },
        { "styles", "DialDown.png" }, { "styles", "DialUp.png" }, { "styles", "HMeterMask.png" },
        { "styles", "HorizontalThumb.png" }, { "styles", "Image.png" }, { "styles", "RotateThumb.png" },
        { "styles", "ToggleButtonOff.png" }, { "styles", "ToggleButtonOn.png" }, { "styles", "VerticalThumb.png" },
        { "styles", "VMeterMask.png" }, { "styles", "VButton.css" }, { "styles", "VHome.css" },
        { "styles", "VImage.css" }, { "styles", "VLabel.css" }, { "styles", "VMeter.css" },
        { "styles", "VOption.css" }, { "styles", "VPresetButton.css" }, { "styles", "VRectangle.css" },
        { "styles", "VSlider.css" }, { "styles", "VTextDial.css" }, { "styles", "VLed.css" },
        { "javascript", "VBaseCore.js" }, { "javascript", "VButton.js" }, { "javascript", "VImage.js" },
        { "javascript", "VLabel.js" }, { "javascript", "VMeter.js" }, { "javascript", "VOption.js" },
        { "javascript", "VPresetButton.js" }, { "javascript", "VRectangle.js" }, { "javascript", "VSlider.js" },
        { "javascript", "VTextDial.js" }, { "javascript", "VLed.js" },
        { "cgi", "VDSPRead.php" }, { "cgi", "VDSPReadPage.php" }, { "cgi", "VDSPUpdate.php" },
        { "cgi", "VDSPWrite.php" }, { "cgi", "VLogin.php" }
    };
    return files;
}
} // namespace VUtility
