#pragma once

class VSystemSettings;
class VLookAndFeel;
class QuenbyLookAndFeel;

/**
    The five look-and-feels the settings keep for the whole run: one `VLookAndFeel`,
    one `QuenbyLookAndFeel` and one each of its small, medium and large label
    variants.

    The settings layer sits below the user interface, so it reaches them through its
    look-and-feel hook: `VinstallLookAndFeelHook` (called by the main component before
    it prepares the application folders) makes the settings' preparation call
    `VcreateLookAndFeels`, which creates the five and applies the current language's
    stored font name and size level. The main component deletes them at exit with
    `VdeleteLookAndFeels`; any still alive when JUCE shuts down are deleted then.

    Deleting them first hands JUCE its own default look-and-feel back when one of
    them is the default, so no component is left drawing with a deleted one.
    Message thread only.
*/
namespace VLookAndFeels
{
    /** Makes `VSystemSettings::VprepareApplicationFolders` create the look-and-feels. */
    void VinstallLookAndFeelHook();

    /** Creates the five (replacing earlier ones) and applies the font settings of
        `settings.language`: with no stored font name the preferred font is picked and
        stored with its size level; a stored name that differs from the current
        default is applied (failing that, the preferred font is picked and its name
        stored); finally a stored size level that differs from the current one is
        applied. */
    void VcreateLookAndFeels (VSystemSettings& settings);

    /** Deletes the five; JUCE's own default comes back when one of them was the default. */
    void VdeleteLookAndFeels();

    /** The instances; null before `VcreateLookAndFeels` and after `VdeleteLookAndFeels`. */
    VLookAndFeel* VgetLookAndFeel();
    QuenbyLookAndFeel* VgetQuenbyLookAndFeel();
    QuenbyLookAndFeel* VgetQuenbySmallLabelLookAndFeel();
    QuenbyLookAndFeel* VgetQuenbyMediumLabelLookAndFeel();
    QuenbyLookAndFeel* VgetQuenbyLargeLabelLookAndFeel();
}
