#include "ui/widgets/VLookAndFeel.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "ui/widgets/VFontLayer.h"
#include "ui/widgets/VPopupMenuPlacement.h"

#include <atomic>
#include <iostream>

//==============================================================================
float gUIFontScale = 1.0f;
float gUIFontHeight30 = 30.0f;
float gUIFontHeight18 = 18.0f;
float gUIFontHeight15 = 15.0f;
float gUIFontHeight12 = 12.0f;
float gUIFontHeight11 = 11.0f;
float gUIFontHeight10 = 10.0f;

namespace
{
// Scales of the font size levels 0 to 5; level 1 is the normal size.
constexpr float levelScales[VLookAndFeel::numFontSizeLevels] = { 1.3f, 1.0f, 0.9f, 0.8f, 1.2f, 1.1f };

struct PreferredFont
{
    const char* name;
    int sizeLevel;
};

// Three Windows families per language, then the Linux families in the same roles, in
// the same order. "Arial Unicode MS" draws Latin and Chinese alike: its stand-in is a
// family with both, of the language's script (Simplified for English, whose names may
// be typed in Chinese). The CJK families' line is taller than their letters (their
// height holds room for the ideographs), so they take a larger size level to draw
// Latin letters at the size the other families do.
constexpr PreferredFont preferredFonts[VLookAndFeel::numLanguages][VLookAndFeel::numPreferredFonts] = {
    { { "Arial Unicode MS", 2 }, { "Arial", 2 },           { "Times New Roman", 2 },   // English
      { "Noto Sans CJK SC", 4 }, { "Liberation Sans", 2 }, { "Liberation Serif", 2 } },
    { { "Arial Unicode MS", 2 }, { "Microsoft YaHei", 2 }, { "KaiTi", 2 },             // Simplified Chinese
      { "Noto Sans CJK SC", 4 }, { "WenQuanYi Micro Hei", 4 }, { "AR PL UKai CN", 4 } },
    { { "Arial Unicode MS", 2 }, { "Microsoft YaHei", 2 }, { "KaiTi", 2 },             // Traditional Chinese
      { "Noto Sans CJK TC", 4 }, { "WenQuanYi Micro Hei", 4 }, { "AR PL UKai TW", 4 } },
    { { "Arial", 2 },            { "Courier New", 2 },     { "Times New Roman", 2 },   // German
      { "Liberation Sans", 2 },  { "Liberation Mono", 2 }, { "Liberation Serif", 2 } },
    { { "Arial", 2 },            { "Times New Roman", 2 }, { "Courier", 2 },           // Italian
      { "Liberation Sans", 2 },  { "Liberation Serif", 2 }, { "Liberation Mono", 2 } },
    { { "Arial", 2 },            { "Times New Roman", 2 }, { "Courier", 2 },           // French
      { "Liberation Sans", 2 },  { "Liberation Serif", 2 }, { "Liberation Mono", 2 } },
    { { "Arial", 2 },            { "Times New Roman", 2 }, { "Courier", 2 },           // Spanish
      { "Liberation Sans", 2 },  { "Liberation Serif", 2 }, { "Liberation Mono", 2 } },
};

std::function<juce::StringArray()>& installedFontsSource()
{
    static std::function<juce::StringArray()> source;
    return source;
}

std::atomic<bool>& missingFaceTold()
{
    static std::atomic<bool> told { false };
    return told;
}

// Whole part of a product of an integer and a float scale. The scales are not exact
// in binary (30 x 1.3f is 38.99999...), so a hair is added before truncating.
int wholePart (float value)
{
    return (int) std::floor (value + 1.0e-4f);
}
} // namespace

//==============================================================================
juce::StringArray VInstalledFonts::VgetNames()
{
    if (auto& source = installedFontsSource())
        return source();
    VFontLayer::VprepareInstalledFonts();
    return juce::Font::findAllTypefaceNames();
}

void VInstalledFonts::VsetSource (std::function<juce::StringArray()> source)
{
    installedFontsSource() = std::move (source);
}

//==============================================================================
VLookAndFeel::VLookAndFeel()
    : installedFonts (VInstalledFonts::VgetNames())
{
    // The shared heights follow the level this look-and-feel starts with.
    VsetFontSizeLevel (1);
    if (! vpickPerferredFonts())
    {
        VUtility::VlogMessage (2, "VLookAndFeel::VLookAndFeel: Preferred font not found. Use system default font");
        vreportMissingChineseFace (VSystemSettings::get().language);
    }
}

void VLookAndFeel::VforgetMissingFaceReport()
{
    missingFaceTold() = false;
}

void VLookAndFeel::vreportMissingChineseFace (int language)
{
    if (language != 1 && language != 2)
        return;
    // Once per run, however many look-and-feels are made.
    if (missingFaceTold().exchange (true))
        return;
    const juce::String text = juce::String ("No font face for ") + (language == 1 ? "Simplified" : "Traditional")
                              + " Chinese was found: the texts show in the default face. The package "
                              + VFontLayer::chineseFontPackage + " brings one.";
    std::cerr << text << std::endl;
    VUtility::VlogMessageString (2, "VLookAndFeel::VLookAndFeel: " + text);
}

VLookAndFeel::~VLookAndFeel() = default;

bool VLookAndFeel::vpickPerferredFonts()
{
    const int language = VSystemSettings::get().language;
    if (language < 0 || language >= numLanguages)
        return false;

    for (const auto& entry : preferredFonts[language])
    {
        const juce::String name (entry.name);
        if (! installedFonts.contains (name)) // exact, case-sensitive
            continue;

        VUtility::VlogMessageString (3, "VLookAndFeel::vpickPerferredFonts: Pick preferred font for language :"
                                            + juce::String (language) + " Font name :" + name);
        defaultFontName = name;
        VsetFontSizeLevel (entry.sizeLevel);
        vuseTypefaceName (name);
        return true;
    }
    return false;
}

bool VLookAndFeel::VsetDefaultFontTypeFaceName (const juce::String& name)
{
    if (! installedFonts.contains (name))
        return false;

    VUtility::VlogMessageString (3, "VLookAndFeel::VsetDefaultFontTypeFaceName: Switching font for language :"
                                        + juce::String (VSystemSettings::get().language) + " Font name :" + name);
    defaultFontName = name;
    vuseTypefaceName (name);
    return true;
}

void VLookAndFeel::vuseTypefaceName (const juce::String& name)
{
    // Fonts made with the default sans-serif name resolve to this typeface through
    // getTypefaceForFont while this look-and-feel is the default one.
    setDefaultSansSerifTypefaceName (name);
    customTypeface = nullptr;
}

void VLookAndFeel::VsetFontSizeLevel (int level)
{
    fontSizeLevel = level;
    const float scale = VgetFontScaleForSizeLevel (level);
    if (scale > 0.0f)
        gUIFontScale = scale;

    gUIFontHeight30 = 30.0f * gUIFontScale;
    gUIFontHeight18 = 18.0f * gUIFontScale;
    gUIFontHeight15 = 15.0f * gUIFontScale;
    gUIFontHeight12 = 12.0f * gUIFontScale;
    gUIFontHeight11 = 11.0f * gUIFontScale;
    gUIFontHeight10 = 10.0f * gUIFontScale;
}

float VLookAndFeel::VgetFontScaleForSizeLevel (int level)
{
    return level >= 0 && level < numFontSizeLevels ? levelScales[level] : -1.0f;
}

float VLookAndFeel::VgetFontHeightForSizeLevel (int level)
{
    const float scale = VgetFontScaleForSizeLevel (level);
    return 15.0f * (scale > 0.0f ? scale : levelScales[2]);
}

juce::String VLookAndFeel::VgetPreferredFontName (int language, int index)
{
    if (language < 0 || language >= numLanguages || index < 0 || index >= numPreferredFonts)
        return {};
    return preferredFonts[language][index].name;
}

//==============================================================================
juce::Typeface::Ptr VLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (useCustomTypeface && customTypeface != nullptr)
        return customTypeface;
    return juce::LookAndFeel_V3::getTypefaceForFont (font);
}

juce::Font VLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::jmin (15.0f, 0.6f * (float) wholePart ((float) buttonHeight * gUIFontScale)), juce::Font::plain);
}

juce::Font VLookAndFeel::getPopupMenuFont()
{
    return juce::Font (17.0f * gUIFontScale, juce::Font::plain);
}

juce::Font VLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int, const juce::String&)
{
    return juce::Font (0.7f * (float) menuBar.getHeight() * gUIFontScale, juce::Font::plain);
}

int VLookAndFeel::getMenuBarItemWidth (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText)
{
    const auto font = getMenuBarFont (menuBar, itemIndex, itemText);
    return juce::jmax (40, (int) font.getStringWidthFloat (itemText) + menuBar.getHeight());
}

juce::Font VLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (0.8f * (float) box.getHeight() * gUIFontScale, juce::Font::plain);
}

juce::Label* VLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = juce::LookAndFeel_V3::createComboBoxTextBox (box);
    label->setMinimumHorizontalScale (0.5f);
    return label;
}

juce::Component* VLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    return VPopupMenuPlacement::VwindowToOpenIn (options);
}
