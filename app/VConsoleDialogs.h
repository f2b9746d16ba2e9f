#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class VProjectContainer;

/**
    The console dialogs that the main menu's commands open without waiting for their
    results: each opens (or brings forward) its one instance. Those about a project do
    nothing without one. Message thread only.
*/
namespace VConsoleDialogs
{
void VopenPreferences();
void VopenProjectInformation (VProjectContainer* project);
void VopenProjectPassword (VProjectContainer* project);
void VopenPresetManager (VProjectContainer* project);
void VopenThirdPartyControlManager (VProjectContainer* project);
void VopenProjectPrint (VProjectContainer* project);
void VopenBillOfMaterial (VProjectContainer* project);
void VopenFirmwareManager();
void VopenAbout();
void VopenHelpUpdate();

/** The version checker's report, on the message thread: new software, firmware or help
    (missing or older than the server's) opens the new-version dialog as the settings
    say, and a new software version is remembered. */
void VversionReported (bool newSoftware, bool newFirmware, const juce::String& softwareVersion, const juce::String& helpFileVersion,
                       const juce::String& softwareUrl, const juce::String& releaseNote);

/** The version checker's report, on its thread: only the arguments travel, and the
    message thread decides, touches the settings and saves them (`VversionReported`),
    unless `owner` is gone by then. */
void VpostVersionReport (juce::Component* owner, bool newSoftware, bool newFirmware, const juce::String& softwareVersion,
                         const juce::String& helpFileVersion, const juce::String& softwareUrl, const juce::String& releaseNote);
/** The version checker fetched a new Lua driver list, on its thread: on the message
    thread, where the libraries are read, the list is reloaded and the notice (message
    439 and `note`) shown, unless `owner` is gone by then. */
void VpostLuaDriverListNotice (juce::Component* owner, const juce::String& note);

/** Opens the help file of the first or the second product line in the current language
    through `openUrl` (a "file://" URL with blanks as "%20"); a missing file warns
    (message 353). */
void VopenHelpFile (bool secondProductLine, const std::function<bool (const juce::String& url)>& openUrl);
/** The help version the Update Help entry names: the server's newer one, else the
    current language's. */
juce::String VhelpVersionText();

/** Lets every dialog that is bound to a physical device go of it, before the device
    managers delete their devices. */
void VreleaseDeviceDialogs();
} // namespace VConsoleDialogs
