#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The dark, large-type look-and-feel of the touch-panel screens: navy and black
    colours, 28-pixel fonts in a preferred typeface, and rounded outlines around
    buttons, toggle buttons, text editors and combo boxes.

    The constructor takes the first installed font of its preferred list for the
    current language (none installed: JUCE's default typeface). The three label
    variants differ only in the label font height. The settings keep one instance of
    each for the whole run (see `VLookAndFeels`). Message thread only.
*/
class QuenbyLookAndFeel : public juce::LookAndFeel_V3
{
public:
    static constexpr float fontHeight = 28.0f;
    static constexpr float outlineCorner = 10.0f;
    static constexpr float outlineThickness = 2.0f;

    QuenbyLookAndFeel();
    ~QuenbyLookAndFeel() override;

    /** The chosen typeface name; empty when none of the preferred fonts is installed. */
    juce::String VgetFontName() const { return fontName; }

    /** Entry `index` (0 to 5: three Windows families, then their Linux stand-ins) of a
        language's preferred fonts; empty when out of range. */
    static juce::String VgetPreferredFontName (int language, int index);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** Menus open inside their window, as with the application's look-and-feel. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

protected:
    /** A plain font of the chosen typeface (JUCE's default when none) at `height`. */
    juce::Font vmakeFont (float height) const;

private:
    void vdrawOutline (juce::Graphics&, juce::Rectangle<int> bounds, juce::Colour colour) const;

    juce::String fontName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenbyLookAndFeel)
};

/** `QuenbyLookAndFeel` with 20-pixel label fonts. */
class QuenbySmallLabelLookAndFeel : public QuenbyLookAndFeel
{
public:
    juce::Font getLabelFont (juce::Label&) override { return vmakeFont (20.0f); }
};

/** `QuenbyLookAndFeel` with 24-pixel label fonts. */
class QuenbyMediumLabelLookAndFeel : public QuenbyLookAndFeel
{
public:
    juce::Font getLabelFont (juce::Label&) override { return vmakeFont (24.0f); }
};

/** `QuenbyLookAndFeel` with 28-pixel label fonts. */
class QuenbyLargeLabelLookAndFeel : public QuenbyLookAndFeel
{
public:
    juce::Font getLabelFont (juce::Label&) override { return vmakeFont (28.0f); }
};
