#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Console;

/**
    The main component's device recovery and diagnostic boot commands: a device
    connected to the computer by USB gets firmware (or is booted into a recovery or
    diagnostic mode) through a stand-alone proxy and physical device made for its
    model. Each command asks its questions, keeps what was chosen in the main
    component's recovery state (`VConsoleRecovery`) and goes on when its selection
    dialog (11 to 15, launched with the main component as its result listener)
    closes. The commands stand for devices outside any project.

    Owned by the main component. Message thread only.
*/
class VConsoleRecoveryCommands
{
public:
    explicit VConsoleRecoveryCommands (Console& console);

    /** The Device Management entries the user's rights allow: the firmware manager, the
        first line's main board (with the front panel and logic board for a super user),
        and with advanced management the recovery and diagnostic entries. */
    static juce::PopupMenu VbuildDeviceManagementMenu (juce::ApplicationCommandManager* commandManager);

    /** A recovery command (0x2060 to 0x206D); nothing while a project is open. */
    void VstartCommand (int commandID);
    /** A selection dialog of these commands closed. */
    void VdialogEnded (int dialogID, int result);

    /** Second-line USB firmware recovery (kind 0, "*.img"). */
    void VrecoverBorelineFirmware();
    /** Second-line diagnostic firmware: the normal image for the model, then the
        diagnostic image (kind 1). */
    void VloadBorelineDiagnosticFirmware();
    /** First-line board recovery, kind 2 (main), 3 (CPU), 4 (logic) or 5 (front panel). */
    void VrecoverMarwenBoard (int kind);
    /** Wall panel, wall-panel I/O and amplifier recovery, kind 9 to 13. */
    void VrecoverPeripheralFirmware (int kind);
    /** First-line recovery boot (kind 6). */
    void VbootMarwenRecovery();
    /** First-line diagnostic boot: quick (kind 7) or full (kind 8). */
    void VbootMarwenDiagnostic (bool fullTest);

private:
    bool vchooseRecoveryFile (const juce::String& pattern, juce::File& chosen);
    void vaskForRecoveryPort (int dialogID);
    bool vchosenRecoveryPort (int result, juce::String& port);
    void vshowRecoveryProgress();
    void vstartRecoveryUpload (const juce::String& port);
    void vrecoveryModelChosen (int result);
    void vborelineRecoveryPortChosen (int result);
    void vmarwenFirmwareChosen (int kind, const juce::File& file);
    void vmarwenRecoveryPortChosen (int dialogID, int result);
    void vbootPortChosen (int result);

    Console& console;

    JUCE_DECLARE_NON_COPYABLE (VConsoleRecoveryCommands)
};
