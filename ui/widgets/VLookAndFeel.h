#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

//==============================================================================
/** The shared font scale of the current font size level and the six font heights
    derived from it (30, 18, 15, 12, 11 and 10 times the scale). Every view and
    dialog takes its font heights from these. Written only by
    `VLookAndFeel::VsetFontSizeLevel`; read on the message thread. */
extern float gUIFontScale;
extern float gUIFontHeight30;
extern float gUIFontHeight18;
extern float gUIFontHeight15;
extern float gUIFontHeight12;
extern float gUIFontHeight11;
extern float gUIFontHeight10;

//==============================================================================
/**
    The names of the typefaces installed on this computer, as the look-and-feels see
    them. By default JUCE's list (`Font::findAllTypefaceNames`); tests script their
    own list through `VsetSource`, so that the font choice does not depend on the
    machine. Message thread only.
*/
namespace VInstalledFonts
{
    /** The installed typeface names (the scripted list when one is set). */
    juce::StringArray VgetNames();

    /** Replaces the list with what `source` returns; an empty function restores
        JUCE's list. */
    void VsetSource (std::function<juce::StringArray()> source);
}

//==============================================================================
/**
    The application's look-and-feel, made the desktop's default by the main
    component. It picks the default typeface from six preferred fonts per language (three
    Windows families and their Linux stand-ins)
    and scales the fonts of buttons, menus and combo boxes by the shared font scale.

    The settings keep one instance for the whole run (see `VLookAndFeels`). The
    installed font list is read once, in the constructor. A typeface name that is
    not installed (exact, case-sensitive comparison) is refused and changes nothing.
    Message thread only.
*/
class VLookAndFeel : public juce::LookAndFeel_V3
{
public:
    static constexpr int numLanguages = 7;
    static constexpr int numPreferredFonts = 6;
    static constexpr int numFontSizeLevels = 6;

    /** Reads the installed fonts, starts at size level 1 and picks a preferred font;
        without one it logs a warning and JUCE's default typeface stays in use. */
    VLookAndFeel();
    ~VLookAndFeel() override;

    /** Tries the current language's preferred fonts in order; the first one
        installed becomes the default typeface and its size level is applied. False,
        changing nothing, when none is installed. */
    bool vpickPerferredFonts();

    /** Says once per run, on standard error and in the log, that a Chinese language
        found no face of its own and which package brings one. */
    static void vreportMissingChineseFace (int language);
    /** Lets the next missing face be told again (a test's fresh run). */
    static void VforgetMissingFaceReport();

    /** Makes an installed typeface the default one; false, changing nothing, when
        the name is not installed. The size level stays. */
    bool VsetDefaultFontTypeFaceName (const juce::String& name);

    /** Stores the level; levels 0 to 5 set the shared scale (any other level keeps
        it), then the six shared heights are computed again. */
    void VsetFontSizeLevel (int level);

    const juce::StringArray& VgetInstalledFonts() const noexcept   { return installedFonts; }
    juce::String VgetDefaultFontName() const                       { return defaultFontName; }
    int VgetFontSizeLevel() const noexcept                         { return fontSizeLevel; }

    /** The height `gUIFontHeight15` has at that level (13.5 for an unknown level). */
    static float VgetFontHeightForSizeLevel (int level);

    /** The scale of a size level, or a negative value for an unknown level. */
    static float VgetFontScaleForSizeLevel (int level);

    /** Entry `index` (0 to 5: three Windows families, then their Linux stand-ins) of a language's preferred fonts; empty when out of range. */
    static juce::String VgetPreferredFontName (int language, int index);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText) override;
    int getMenuBarItemWidth (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    /** A combo box's text squeezes to half its width before it is cut: the narrow
        value column of the property panel shows a whole card name. */
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    /** Every menu opens inside the window it was opened from
        (`VPopupMenuPlacement::VwindowToOpenIn`). */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

private:
    void vuseTypefaceName (const juce::String& name);

    juce::Typeface::Ptr customTypeface;
    bool useCustomTypeface = false;
    juce::StringArray installedFonts;
    juce::String defaultFontName;
    int fontSizeLevel = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLookAndFeel)
};
