/*
 * Creates, hands out and deletes the application's look-and-feels as one set, and brings the main
 * one into line with the font name and size level stored for the current language. A call to
 * VcreateLookAndFeels, directly or through the hook, deletes the old set, builds a new one and
 * then applies the settings, which may write a newly picked font back into them. The getters read
 * the same global pointer and give null while no set exists.
 */
#include "ui/widgets/VLookAndFeels.h"

#include "core/VSystemSettings.h"
#include "ui/widgets/QuenbyLookAndFeel.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
/** Owns the five; a `DeletedAtShutdown` so that a set nobody deleted goes before
    JUCE's desktop does. */
struct LookAndFeelSet : public juce::DeletedAtShutdown
{
    LookAndFeelSet();
    ~LookAndFeelSet() override;

    // Declared in creation order; deleted in reverse by the destructor.
    std::unique_ptr<VLookAndFeel> main;
    std::unique_ptr<QuenbyLookAndFeel> quenby;
    std::unique_ptr<QuenbyLookAndFeel> quenbySmall;
    std::unique_ptr<QuenbyLookAndFeel> quenbyMedium;
    std::unique_ptr<QuenbyLookAndFeel> quenbyLarge;
};

// An owning raw pointer, because JUCE may delete the set itself at shut-down; the destructor then
// clears it, so a later VdeleteLookAndFeels deletes null instead of the same set twice.
LookAndFeelSet* currentSet = nullptr;

LookAndFeelSet::LookAndFeelSet()
{
    // The desktop must exist first, so that JUCE's shut-down deletes this set before it.
    juce::Desktop::getInstance();
    main = std::make_unique<VLookAndFeel>();
    quenby = std::make_unique<QuenbyLookAndFeel>();
    quenbySmall = std::make_unique<QuenbySmallLabelLookAndFeel>();
    quenbyMedium = std::make_unique<QuenbyMediumLabelLookAndFeel>();
    quenbyLarge = std::make_unique<QuenbyLargeLabelLookAndFeel>();
}

// Takes the default role away from a member before any is deleted; passing nullptr makes JUCE fall
// back to its own look-and-feel.
LookAndFeelSet::~LookAndFeelSet()
{
    // JUCE refuses to delete a look-and-feel that is still its default.
    const auto* current = &juce::LookAndFeel::getDefaultLookAndFeel();
    for (juce::LookAndFeel* own : { static_cast<juce::LookAndFeel*> (main.get()),
                                    static_cast<juce::LookAndFeel*> (quenby.get()),
                                    static_cast<juce::LookAndFeel*> (quenbySmall.get()),
                                    static_cast<juce::LookAndFeel*> (quenbyMedium.get()),
                                    static_cast<juce::LookAndFeel*> (quenbyLarge.get()) })
        if (own != nullptr && own == current)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    quenbyLarge.reset();
    quenbyMedium.reset();
    quenbySmall.reset();
    quenby.reset();
    main.reset();

    // A set that is not the current one leaves the pointer alone.
    if (currentSet == this)
        currentSet = nullptr;
}

// Settles the name first and the level last, since picking a preferred font also sets that font's
// level. Example: "Arial" with level 3 is stored but not installed, and "Liberation Sans" is
// picked with level 2. The stored name becomes "Liberation Sans", level 3 is applied again, and
// gUIFontHeight15 ends at 15 x 0.8 = 12.
void applyFontSettings (VSystemSettings& settings, VLookAndFeel& lookAndFeel)
{
    const int language = settings.language;
    if (language < 0 || language >= VSystemSettings::numLanguages)
        return;

    // References into the settings: assigning to them changes what is stored for this language.
    auto& storedName = settings.selectedFont[language];
    auto& storedLevel = settings.fontSizeLevel[language];

    if (storedName.isEmpty())
    {
        // With no name stored, the picked font's own level replaces the stored one. If no
        // preferred font is installed, the name stays empty and the stored level is still applied
        // below.
        if (lookAndFeel.vpickPerferredFonts())
        {
            storedName = lookAndFeel.VgetDefaultFontName();
            storedLevel = lookAndFeel.VgetFontSizeLevel();
        }
    }
    else if (storedName != lookAndFeel.VgetDefaultFontName())
    {
        // A stored font that is no longer installed gives way to a preferred one;
        // the stored size level stays the user's choice.
        if (! lookAndFeel.VsetDefaultFontTypeFaceName (storedName) && lookAndFeel.vpickPerferredFonts())
            storedName = lookAndFeel.VgetDefaultFontName();
    }

    if (storedLevel != lookAndFeel.VgetFontSizeLevel())
        lookAndFeel.VsetFontSizeLevel (storedLevel);
}
} // namespace

//==============================================================================
void VLookAndFeels::VinstallLookAndFeelHook()
{
    VSystemSettings::VlookAndFeelHook() = [] (VSystemSettings& settings) { VcreateLookAndFeels (settings); };
}

// Pointers obtained from the getters before this call dangle after it, so they have to be fetched
// again.
void VLookAndFeels::VcreateLookAndFeels (VSystemSettings& settings)
{
    VdeleteLookAndFeels();
    // currentSet is assigned only once the constructor has finished, so the getters return null
    // while the members are being built.
    currentSet = new LookAndFeelSet();
    applyFontSettings (settings, *currentSet->main);
}

void VLookAndFeels::VdeleteLookAndFeels()
{
    delete currentSet; // clears currentSet
    currentSet = nullptr;
}

VLookAndFeel* VLookAndFeels::VgetLookAndFeel()                          { return currentSet != nullptr ? currentSet->main.get() : nullptr; }
QuenbyLookAndFeel* VLookAndFeels::VgetQuenbyLookAndFeel()               { return currentSet != nullptr ? currentSet->quenby.get() : nullptr; }
QuenbyLookAndFeel* VLookAndFeels::VgetQuenbySmallLabelLookAndFeel()     { return currentSet != nullptr ? currentSet->quenbySmall.get() : nullptr; }
QuenbyLookAndFeel* VLookAndFeels::VgetQuenbyMediumLabelLookAndFeel()    { return currentSet != nullptr ? currentSet->quenbyMedium.get() : nullptr; }
QuenbyLookAndFeel* VLookAndFeels::VgetQuenbyLargeLabelLookAndFeel()     { return currentSet != nullptr ? currentSet->quenbyLarge.get() : nullptr; }
