/*
 * Gives JUCE widgets a dark theme with white text and blue rounded outlines, in a font picked for
 * the system language. The constructor fills the colour table, then walks the language's row of
 * preferred fonts and keeps the first installed one in fontName. The font getters and the toggle
 * button drawing go through vmakeFont, which reads that name, so text drawn by them shares one
 * family and size. Buttons, toggles, editors and combo boxes get their frame from vdrawOutline,
 * called after their background is filled so that the frame stays on top.
 */
#include "ui/widgets/QuenbyLookAndFeel.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VPopupMenuPlacement.h"

namespace
{
// Rows are indexed by the language number and read from left to right, so a family further left
// wins when several are installed. Keep the row order in step with the language numbers. Names
// must be plain ASCII, because juce::String is built from a const char* here.
constexpr const char* quenbyPreferredFonts[VLookAndFeel::numLanguages][VLookAndFeel::numPreferredFonts] = {
    // The Windows families, then their Linux stand-ins in the same roles (Avenir has none).
    { "Avenir", "Arial Unicode MS", "Arial", "", "Noto Sans CJK SC", "Liberation Sans" },                     // English
    { "Arial Unicode MS", "Microsoft YaHei", "KaiTi", "Noto Sans CJK SC", "WenQuanYi Micro Hei", "AR PL UKai CN" }, // Simplified Chinese
    { "Arial Unicode MS", "Microsoft YaHei", "KaiTi", "Noto Sans CJK TC", "WenQuanYi Micro Hei", "AR PL UKai TW" }, // Traditional Chinese
    { "Arial", "Courier New", "Times New Roman", "Liberation Sans", "Liberation Mono", "Liberation Serif" },     // German
    { "Arial", "Times New Roman", "Courier", "Liberation Sans", "Liberation Serif", "Liberation Mono" },         // Italian
    { "Arial", "Times New Roman", "Courier", "Liberation Sans", "Liberation Serif", "Liberation Mono" },         // French
    { "Arial", "Times New Roman", "Courier", "Liberation Sans", "Liberation Serif", "Liberation Mono" },         // Spanish
};

// Shared by the constructor and the drawing methods: navy, for example, fills text buttons, menus
// and slider tracks as well as toggles that are on.
const juce::Colour navy (0xff001141);
const juce::Colour blue (0xff002d9c);
const juce::Colour outlineBlue (0xff0043ce);
} // namespace

//==============================================================================
QuenbyLookAndFeel::QuenbyLookAndFeel()
{
    using namespace juce;
    // The outline colours equal the black background, so the frame that JUCE's own combo box
    // drawing adds does not show beside the blue one from vdrawOutline.
    setColour (ComboBox::backgroundColourId, Colour (0xff000000));
    setColour (ComboBox::outlineColourId, Colour (0xff000000));
    setColour (ComboBox::focusedOutlineColourId, Colour (0xff000000));
    setColour (ComboBox::arrowColourId, blue);
    setColour (ComboBox::textColourId, Colour (0xffffffff));
    setColour (PopupMenu::backgroundColourId, navy);
    setColour (PopupMenu::textColourId, Colour (0xffffffff));
    setColour (TextButton::buttonColourId, navy);
    setColour (TextButton::textColourOnId, Colour (0xffffffff));
    setColour (TextButton::textColourOffId, Colour (0xffffffff));
    setColour (TextEditor::backgroundColourId, Colour (0xff000000));
    setColour (TextEditor::outlineColourId, Colour (0xff000000));
    setColour (TextEditor::focusedOutlineColourId, Colour (0xff000000));
    setColour (TextEditor::highlightColourId, Colour (0xffffffff));
    setColour (TextEditor::textColourId, Colour (0xffffffff));
    // The selection is filled with white, so selected text needs a dark colour; left white like
    // the normal text it would vanish.
    setColour (TextEditor::highlightedTextColourId, blue);
    setColour (CaretComponent::caretColourId, Colour (0xffffffff));
    setColour (ToggleButton::tickColourId, Colour (0xffffffff));
    setColour (ToggleButton::textColourId, Colour (0xffffffff));
    setColour (Slider::thumbColourId, blue);
    setColour (Slider::trackColourId, navy);
    setColour (ScrollBar::thumbColourId, outlineBlue);

    // The language is read once, here, so the choice made below reflects the setting at
    // construction time.
    const auto installed = VInstalledFonts::VgetNames();
    const int language = VSystemSettings::get().language;
    for (int i = 0; i < VLookAndFeel::numPreferredFonts; ++i)
    {
        // With language 0 and only Arial and Liberation Sans installed, indices 0 and 1 are
        // skipped and index 2, Arial, is taken. An out-of-range language yields an empty name each
        // time, so nothing is picked and fontName stays as it was.
        const auto name = VgetPreferredFontName (language, i);
        if (name.isEmpty() || ! installed.contains (name))
            continue;

        VUtility::VlogMessageString (3, "QuenbyLookAndFeel::QuenbyLookAndFeel: Pick preferred font for language :"
                                            + juce::String (language) + " Font name :" + name);
        fontName = name;
        // Also covers text that asks JUCE for its default sans-serif font instead of going through
        // vmakeFont.
        setDefaultSansSerifTypefaceName (name);
        // Without this a later, less preferred family would replace the one just found.
        break;
    }
}

QuenbyLookAndFeel::~QuenbyLookAndFeel() = default;

juce::String QuenbyLookAndFeel::VgetPreferredFontName (int language, int index)
{
    // Both indices are checked before the table is read; a bad one gives an empty string, which
    // the constructor treats as no candidate.
    if (language < 0 || language >= VLookAndFeel::numLanguages || index < 0 || index >= VLookAndFeel::numPreferredFonts)
        return {};
    return quenbyPreferredFonts[language][index];
}

juce::Font QuenbyLookAndFeel::vmakeFont (float height) const
{
    // No preferred family was found, so JUCE's default typeface is used at the same height.
    if (fontName.isEmpty())
        return juce::Font (height, juce::Font::plain);
    return juce::Font (fontName, height, juce::Font::plain);
}

void QuenbyLookAndFeel::vdrawOutline (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour) const
{
    g.setColour (colour);
    g.drawRoundedRectangle (bounds.toFloat(), outlineCorner, outlineThickness);
}

//==============================================================================
void QuenbyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool, bool)
{
    // The two unnamed flags are hover and pressed; ignoring them makes a button look the same in
    // both states unless the passed colour differs.
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), outlineCorner);
    vdrawOutline (g, button.getLocalBounds(), outlineBlue);
}

// The button height is ignored, so tall and short buttons have text of the same size.
juce::Font QuenbyLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return vmakeFont (fontHeight);
}

void QuenbyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto bounds = button.getLocalBounds();
    // The fill alone tells on from off, navy against black, since no tick box is drawn.
    g.setColour (button.getToggleState() ? navy : juce::Colour (0xff000000));
    g.fillRoundedRectangle (bounds.toFloat(), outlineCorner);
    vdrawOutline (g, bounds, outlineBlue);

    // isEnabled is false also when a parent is disabled.
    g.setColour (button.isEnabled() ? juce::Colour (0xffffffff) : juce::Colour (0xff555555));
    g.setFont (vmakeFont (fontHeight));
    g.drawText (button.getButtonText(), bounds, juce::Justification::centred, true);
}

// Left empty so that code which asks the look-and-feel for a tick box draws none.
void QuenbyLookAndFeel::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool)
{
}

void QuenbyLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // fillAll covers the whole clip region, which is why the width and height are not needed.
    g.fillAll (editor.findColour (juce::TextEditor::backgroundColourId));
    juce::ignoreUnused (width, height);
}

void QuenbyLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets no frame at all, unlike a disabled combo box, which keeps a grey one.
    if (editor.isEnabled())
        vdrawOutline (g, { 0, 0, width, height }, outlineBlue);
}

void QuenbyLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                           bool isHighlighted, bool, bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour* textColour)
{
    // Touch screens show no tick marks: every item is drawn unticked.
    juce::LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, false, hasSubMenu, text,
                                             shortcutKeyText, icon, textColour);
}

juce::Font QuenbyLookAndFeel::getPopupMenuFont()                   { return vmakeFont (fontHeight); }
juce::Font QuenbyLookAndFeel::getComboBoxFont (juce::ComboBox&)    { return vmakeFont (fontHeight); }
juce::Font QuenbyLookAndFeel::getLabelFont (juce::Label&)          { return vmakeFont (fontHeight); }

void QuenbyLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    // The base drawing fills the background, so it must come first or it would cover the outline.
    juce::LookAndFeel_V3::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    vdrawOutline (g, { 0, 0, width, height },
                  box.isEnabled() ? outlineBlue : juce::Colour (0xff303030));
}

void QuenbyLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int h = box.getHeight();
    // Keeps a square of the box's height free on both sides, which centres the text area and
    // leaves the right side for the arrow. A 200 x 30 box gets a label at x = 30 that is 140 wide.
    label.setBounds (h, 0, box.getWidth() - 2 * h, h);
    label.setFont (getComboBoxFont (box));
}

juce::Component* QuenbyLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // The component returned here becomes the menu's parent; with a null result JUCE opens the
    // menu as its own desktop window.
    return VPopupMenuPlacement::VwindowToOpenIn (options);
}
