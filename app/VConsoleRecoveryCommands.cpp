/*
 * Builds the device management menu and runs its recovery and diagnostic commands for devices
 * outside a project. A command is a chain, not one call: it asks its questions, launches a
 * selection dialog and returns, and VdialogEnded takes the chain up again when that dialog reports
 * its result. What the steps need from one another (kind, firmware file, model, device pair) stays
 * in the console's VConsoleRecovery, so a step must store its part before the next dialog opens.
 * Firmware chains end in vstartRecoveryUpload, while the boot commands send a command through the
 * proxy. A cancelled or refused step returns, and nothing after it runs.
 */
#include "app/VConsoleRecoveryCommands.h"
#include "app/Console.h"
#include "app/VConsoleRecovery.h"

#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "firmware/VFirmwareFileVersion.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDeviceModelDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"

namespace
{
/** The model names the device model of a boot ID stands for (empty without one). */
juce::StringArray recoveryModelsOfBootID (uint16_t bootID)
{
    // Zero is how the callers' readers report "no boot ID", so it must not reach the library as a
    // real key.
    if (bootID == 0)
        return {};
    const auto model = VDefinitionLibraryManager::VgetInstance().VgetSharedDeviceModelDefinitionByBootID (bootID);
    if (model == nullptr)
        return {};
    // The selection dialog leaves empty texts out: the list must match what it shows.
    auto names = model->VgetTypeList();
    // The type list was copied by the auto above, so dropping texts here leaves the library's
    // definition unchanged. With the names "A", "" and "B" the dialog shows two entries, and index
    // 1 must give "B", not the empty text.
    names.removeEmptyStrings();
    return names;
}

/** The texts of the current serial ports, as the selection dialog shows them. */
juce::StringArray recoveryPortTexts (const VConsoleRecovery& recovery)
{
    // This one function both fills the port dialog and resolves its answer, so the two lists are
    // built by the same rule and in the same order. Any filter or sorting added here applies to
    // both sides.
    auto texts = recovery.VreadSerialPorts().getAllValues();
    texts.removeEmptyStrings();
    return texts;
}

/** A proxy of class `Proxy` on a new identity of class `Identity`, initialised and
    given the definition, and a physical device of class `Device` on it. */
template <typename Proxy, typename Identity, typename Device>
void makeRecoveryPair (VConsoleRecovery& recovery, const VSharedDefinition& definition)
{
    // The proxy is a raw pointer with no owner until VsetPair takes it at the end, so an early
    // return added between these lines would leak it. It is released through
    // VBaseProxy::VreleaseProxy later, never deleted, because a running transfer may still hold
    // it.
    auto* proxy = new Proxy (new Identity());
    proxy->VobjectInitialize();
    // The definition is put on the proxy before the device is created on it, so the device's own
    // initialisation already finds the model's definition there.
    proxy->VsetDeviceDefinitionCache (definition);
    auto device = std::make_unique<Device> (proxy);
    device->VobjectInitialize();
    // VsetPair gives up whatever pair the state still holds before it stores this one, so the
    // recovery state has at most one pair at a time.
    recovery.VsetPair (proxy, std::move (device));
}
} // namespace

VConsoleRecoveryCommands::VConsoleRecoveryCommands (Console& owner)
    : console (owner)
{
}

// The numeric IDs used here are the ones VstartCommand switches on; a new entry needs a case there
// as well. Many entries share caption 753, so the submenu title or the prefix is what tells the
// user which device is meant.
juce::PopupMenu VConsoleRecoveryCommands::VbuildDeviceManagementMenu (juce::ApplicationCommandManager* cm)
{
    auto caption = [] (int number) { return VUtility::VgetCaptionText (number); };
    const auto& settings = VSystemSettings::get();
    const bool superUser = settings.superUser || settings.factoryMode;
    // Three levels result. A plain user gets the firmware manager and the main board update.
    // Advanced management alone adds the Marwen and second-line submenus. Super user or factory
    // mode includes all of that and adds the front panel and logic board updates and the Dorin,
    // Zuv and Tovil submenus.
    const bool advanced = superUser || settings.advancedManagement;

    juce::PopupMenu menu;
    menu.addCommandItem (cm, Console::cmdFirmwareManager, caption (701) + " ...");
    menu.addSeparator();

    juce::PopupMenu update;
    update.addCommandItem (cm, 0x2062, caption (752));
    if (superUser)
    {
        update.addCommandItem (cm, 0x2065, caption (830));
        update.addCommandItem (cm, 0x2064, caption (754));
    }
    menu.addSubMenu (VUtility::VgetEditionText (VEditionTable::systemUpdateTitle), update);

    // The CPU board entry (0x2063) sits here and not beside the other board updates; in
    // VstartCommand it still runs the same method as they do, with another kind.
    if (advanced)
    {
        juce::PopupMenu advancedMenu;
        juce::PopupMenu marwen;
        marwen.addCommandItem (cm, 0x2063, caption (753));
        marwen.addSeparator();
        marwen.addCommandItem (cm, 0x206B, caption (765));
        marwen.addCommandItem (cm, 0x206C, caption (766) + " (Quick Test)");
        marwen.addCommandItem (cm, 0x206D, caption (766) + " (Full Test)");
        advancedMenu.addSubMenu ("Marwen", marwen);
        if (superUser)
        {
            juce::PopupMenu dorin, zuv, tovil;
            dorin.addCommandItem (cm, 0x2066, caption (753));
            zuv.addCommandItem (cm, 0x2067, "Zuv BT " + caption (753));
            zuv.addCommandItem (cm, 0x2068, "Zuv USB " + caption (753));
            zuv.addCommandItem (cm, 0x2069, "Zuv XLR " + caption (753));
            tovil.addCommandItem (cm, 0x206A, caption (753));
            advancedMenu.addSubMenu ("Dorin", dorin);
            advancedMenu.addSubMenu ("Zuv", zuv);
            advancedMenu.addSubMenu ("Tovil", tovil);
        }
        juce::PopupMenu secondLine;
        secondLine.addCommandItem (cm, 0x2060, caption (753));
        secondLine.addCommandItem (cm, 0x2061, caption (788));
        advancedMenu.addSubMenu (VUtility::VgetEditionText (VEditionTable::secondLineRecoveryTitle), secondLine);
        menu.addSubMenu ("Advanced (Recovery/Diagnostics)", advancedMenu);
    }
    return menu;
}

// Turns a menu ID into a method call and, for boards and peripherals, a recovery kind. With a
// project open the call does nothing and tells the user nothing; an unknown ID is ignored too.
void VConsoleRecoveryCommands::VstartCommand (int commandID)
{
    // The commands stand for devices outside any project.
    if (console.VgetProject() != nullptr)
        return;
    switch (commandID)
    {
        case 0x2060: VrecoverBorelineFirmware(); break;
        case 0x2061: VloadBorelineDiagnosticFirmware(); break;
        case 0x2062: VrecoverMarwenBoard (VConsoleRecovery::marwenMainBoard); break;
        case 0x2063: VrecoverMarwenBoard (VConsoleRecovery::marwenCPUBoard); break;
        case 0x2064: VrecoverMarwenBoard (VConsoleRecovery::marwenLogicBoard); break;
        case 0x2065: VrecoverMarwenBoard (VConsoleRecovery::marwenFrontPanel); break;
        case 0x2066: VrecoverPeripheralFirmware (VConsoleRecovery::dorinPanel); break;
        case 0x2067: VrecoverPeripheralFirmware (VConsoleRecovery::zuvBT); break;
        case 0x2068: VrecoverPeripheralFirmware (VConsoleRecovery::zuvUSB); break;
        case 0x2069: VrecoverPeripheralFirmware (VConsoleRecovery::zuvXLR); break;
        case 0x206A: VrecoverPeripheralFirmware (VConsoleRecovery::tovilAmplifier); break;
        case 0x206B: VbootMarwenRecovery(); break;
        case 0x206C: VbootMarwenDiagnostic (false); break;
        case 0x206D: VbootMarwenDiagnostic (true); break;
        default: break;
    }
}

//==============================================================================
// Shared steps

bool VConsoleRecoveryCommands::vchooseRecoveryFile (const juce::String& pattern, juce::File& chosen)
{
    // The folder is remembered only after a real choice, so a cancelled dialog leaves the earlier
    // one in place. When a command asks for two files, the second dialog therefore starts in the
    // folder of the first.
    auto& settings = VSystemSettings::get();
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (215), settings.lastUsedFolder, pattern, false, chosen)
        || chosen == juce::File())
        return false;
    settings.lastUsedFolder = chosen.getParentDirectory();
    return true;
}

// Opens the port selection and returns at once; the answer comes back through the console to
// VdialogEnded. The dialog ID is the only thing that tells which chain asked, so each caller
// passes the ID whose handler continues its work. The dialog opens even when there are no ports,
// and vchosenRecoveryPort then finds no valid index.
void VConsoleRecoveryCommands::vaskForRecoveryPort (int dialogID)
{
    const auto ports = recoveryPortTexts (console.VgetRecovery());
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    dialog->VsetChoices (VUtility::VgetMessageText (245), ports);
    VaddModalDialogResultListener (&console);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (679), true, false, dialogID);
}

// Turns the port dialog's answer into a port text, and leaves `port` untouched when it returns
// false. The dialog result 0 means accepted; any other value ends the chain without a message.
bool VConsoleRecoveryCommands::vchosenRecoveryPort (int result, juce::String& port)
{
    if (result != 0)
        return false;
    auto* dialog = VAsyncUserSelectionDialog::VgetExistingInstance();
    const int index = dialog != nullptr ? dialog->VgetSelectedIndex() : -1;
    // The list is read again: a device unplugged meanwhile takes its port along, and
    // the index then names another port or none.
    const auto ports = recoveryPortTexts (console.VgetRecovery());
    // If three ports were shown and the third was picked, the index is 2; with one port gone
    // since, the new list has two entries, 2 >= 2 holds and the choice is refused.
    if (index < 0 || index >= ports.size())
        return false;
    port = ports[index];
    return true;
}

void VConsoleRecoveryCommands::vshowRecoveryProgress()
{
    // The device must already be in the recovery state, since the dialog is given its pointer and
    // the kind. When that device is deleted later, it tells the dialog that it goes.
    auto& state = console.VgetRecovery();
    auto* upgrade = VConsoleDeviceUSBUpgradeDialog::VgetInstance();
    upgrade->VsetUpgradeTarget (state.VgetDevice(), state.kind);
    // The dialog follows the device itself; its result is nobody's business here.
    VlaunchModalDialog (upgrade, VUtility::VgetCaptionText (681), true, false, VConsoleDeviceUSBUpgradeDialog::dialogID);
}

// The common end of the firmware chains. Kind, firmware path and device are read from the recovery
// state and must belong to the same command by now; only the port arrives as an argument. Without
// a device, or with one that lacks the line protocol, it returns silently.
void VConsoleRecoveryCommands::vstartRecoveryUpload (const juce::String& port)
{
    auto& state = console.VgetRecovery();
    auto* device = state.VgetDevice();
    if (device == nullptr || ! device->VhasCapability (VDeviceCapability::lineProtocol))
        return;
    juce::String errorText;
    // A false result means that the upload was refused, and the progress dialog must not open, as
    // there would be nothing to follow.
    if (! device->VloadDeviceUSBFirmware (state.kind, port, state.firmwarePath, errorText))
    {
        // Some refusals come without a text of their own (a model without a boot ID).
        VshowWarningOkCancelBox (errorText.isNotEmpty() ? errorText : VUtility::VgetMessageText (214));
        return;
    }
    vshowRecoveryProgress();
}

void VConsoleRecoveryCommands::VdialogEnded (int dialogID, int result)
{
    // Board and peripheral ports share one handler, which uses the ID just to word its log line.
    // Results of other dialogs fall through to the default and are ignored.
    switch (dialogID)
    {
        case Console::recoveryModelDialogID:          vrecoveryModelChosen (result); break;
        case Console::recoveryPortDialogID:           vborelineRecoveryPortChosen (result); break;
        case Console::boardRecoveryPortDialogID:
        case Console::peripheralRecoveryPortDialogID: vmarwenRecoveryPortChosen (dialogID, result); break;
        case Console::bootPortDialogID:               vbootPortChosen (result); break;
        default: break;
    }
}

//==============================================================================
// Second line

void VConsoleRecoveryCommands::VrecoverBorelineFirmware()
{
    // The questions are joined so that cancelling the first one skips the second.
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (244))
        || ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (215)))
        return;
    juce::File file;
    if (! vchooseRecoveryFile ("*.img", file))
        return;
    // These checks come before the recovery state is touched, so an unusable file leaves the
    // values of the last command as they were.
    if (! file.existsAsFile() || file.getSize() <= 0 || ! file.hasReadAccess())
        return;

    auto& state = console.VgetRecovery();
    state.firmwarePath = file.getFullPathName();
    state.kind = VConsoleRecovery::borelineRecovery;
    uint16_t bootID = 0;
    // The ID is built from the last two version numbers: a third number of 1 and a fourth of 44
    // give 1 × 256 + 44 = 300. A trailer with zero in both is well formed but names no device,
    // hence the second test.
    if (! VConsoleRecovery::VreadImageBootID (file, bootID) || bootID == 0)
        return;
    state.deviceTypeID = bootID;
    const auto models = recoveryModelsOfBootID (bootID);
    if (models.isEmpty())
        return;

    // Only this edition's first-line models: an image whose boot ID stands for other
    // editions' models alone offers nothing.
    state.modelList = VConsoleRecovery::VfilterModelChoices (models, state.VgetEditionToken());
    if (state.modelList.isEmpty())
        return;
    // The shown list is exactly `modelList`, because vrecoveryModelChosen looks the chosen index
    // up in it.
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    dialog->VsetChoices (VUtility::VgetMessageText (258), state.modelList);
    VaddModalDialogResultListener (&console);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (682), true, false, Console::recoveryModelDialogID);
}

void VConsoleRecoveryCommands::VloadBorelineDiagnosticFirmware()
{
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (244))
        || ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (221)))
        return;
    juce::File normal;
    if (! vchooseRecoveryFile ("*.img", normal))
        return;
    if (! normal.existsAsFile() || normal.getSize() <= 0 || ! normal.hasReadAccess())
        return;

    // The normal image serves to identify the device: its boot ID gives the models offered. Its
    // path is not kept.
    auto& state = console.VgetRecovery();
    uint16_t bootID = 0;
    if (! VConsoleRecovery::VreadImageBootID (normal, bootID) || bootID == 0)
        return;
    state.deviceTypeID = bootID;
    // The edition filter of the recovery command is not applied here, so every non-empty name of
    // the boot ID is offered.
    state.modelList = recoveryModelsOfBootID (bootID);
    if (state.modelList.isEmpty())
        return;

    // The second file is asked for only once the first has led to at least one model.
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (355)))
        return;
    juce::File diagnostic;
    if (! vchooseRecoveryFile ("*.img", diagnostic))
        return;
    // This is the file that vstartRecoveryUpload hands to the device, together with the diagnostic
    // kind.
    state.firmwarePath = diagnostic.getFullPathName();
    state.kind = VConsoleRecovery::borelineDiagnostic;
    if (! diagnostic.existsAsFile())
        return;
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    dialog->VsetChoices (VUtility::VgetMessageText (258), state.modelList);
    VaddModalDialogResultListener (&console);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (682), true, false, Console::recoveryModelDialogID);
}

// Both second-line commands arrive here, and what differs between them is already in the state
// (kind and firmware path). The model name is taken before the port question, which fills the
// selection dialog with new choices.
void VConsoleRecoveryCommands::vrecoveryModelChosen (int result)
{
    if (result != 0)
        return;
    auto& state = console.VgetRecovery();
    auto* dialog = VAsyncUserSelectionDialog::VgetExistingInstance();
    const int index = dialog != nullptr ? dialog->VgetSelectedIndex() : -1;
    if (index < 0 || index >= state.modelList.size())
        return;
    state.modelName = state.modelList[index];
    vaskForRecoveryPort (Console::recoveryPortDialogID);
}

// The last step of the second-line chain. Here the pair is made after the port is known, whereas
// the board and peripheral commands make theirs before asking.
void VConsoleRecoveryCommands::vborelineRecoveryPortChosen (int result)
{
    juce::String port;
    if (! vchosenRecoveryPort (result, port))
        return;
    auto& state = console.VgetRecovery();
    // The file was checked when it was chosen, but two dialogs have been open since, and it may
    // have been moved or removed meanwhile.
    if (state.firmwarePath.isEmpty() || ! juce::File (state.firmwarePath).existsAsFile())
    {
        VUtility::VlogMessageString (4, "Console->VmodalDialogResultCallback Cannot locate firmware file: " + state.firmwarePath);
        return;
    }
    // VsetPair would drop the old pair as well, but only after the new proxy and device exist.
    // Dropping it first asks a running transfer to stop before anything new is set up, and leaves
    // no stale device if the lookup below fails.
    state.VdeletePair();
    // For a model "ABC" this tries "ABC", then "ABC-N", then "ABC-ND", and the first definition
    // found wins. The first-line commands look up the exact name only.
    const auto definition = VConsoleRecovery::VfindModelDefinition (state.modelName);
    if (definition == nullptr)
    {
        VUtility::VlogMessageString (4, "Console->VmodalDialogResultCallback Cannot obtain device definition for model : "
                                            + state.modelName);
        return;
    }
    makeRecoveryPair<VBorelineDeviceProxy, VBorelineDeviceID, VBorelinePhysicalDevice> (state, definition);
    vstartRecoveryUpload (port);
}

//==============================================================================
// First line: boards and peripherals

void VConsoleRecoveryCommands::VrecoverMarwenBoard (int kind)
{
    // Only kinds 2 to 5 are boards; the handling of the file later distinguishes nothing but these
    // four.
    if (kind < VConsoleRecovery::marwenMainBoard || kind > VConsoleRecovery::marwenFrontPanel)
        return;
    // The CPU board has a question of its own in front of the two that all boards share.
    if (kind == VConsoleRecovery::marwenCPUBoard && ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (478)))
        return;
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (350))
        || ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (215)))
        return;
    juce::File file;
    if (! vchooseRecoveryFile ("*.vfw", file) || ! file.existsAsFile())
        return;
    vmarwenFirmwareChosen (kind, file);
}

void VConsoleRecoveryCommands::vmarwenFirmwareChosen (int kind, const juce::File& file)
{
    auto& state = console.VgetRecovery();
    state.firmwarePath = file.getFullPathName();
    state.kind = kind;
    // The type ID comes from the file itself, and 0 means that none could be read. This check also
    // holds for the logic board and front panel, although their model does not depend on the
    // value.
    state.deviceTypeID = VUtility::VreadFirmwareFileVersion (state.firmwarePath);
    if (state.deviceTypeID == 0)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (298));
        return;
    }

    // The logic board and the front panel take any first-line file: they recover
    // through the fixed model whatever the boot ID says.
    if (kind == VConsoleRecovery::marwenLogicBoard || kind == VConsoleRecovery::marwenFrontPanel)
        state.modelName = VConsoleRecovery::marwenRecoveryModel;
    else
    {
        const auto models = recoveryModelsOfBootID (state.deviceTypeID);
        if (models.isEmpty())
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (298));
            return;
        }
        // The first name is taken without asking, and the check above guarantees that there is
        // one. The second-line commands let the user choose instead.
        state.modelName = models[0];
    }

    state.VdeletePair();
    const auto definition = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (state.modelName);
    if (definition == nullptr)
    {
        VUtility::VlogMessageString (4, "Console->VrecoverMarwenBoard Cannot obtain device definition for model : " + state.modelName);
        return;
    }
    // The pair is ready before the port dialog opens, so vmarwenRecoveryPortChosen has only to
    // check it and start the upload.
    makeRecoveryPair<VMarwenDeviceProxy, VMarwenDeviceID, VMarwenPhysicalDevice> (state, definition);
    vaskForRecoveryPort (Console::boardRecoveryPortDialogID);
}

void VConsoleRecoveryCommands::VrecoverPeripheralFirmware (int kind)
{
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (479))
        || ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (215)))
        return;
    juce::File file;
    if (! vchooseRecoveryFile ("*.vfw", file) || ! file.existsAsFile())
        return;

    auto& state = console.VgetRecovery();
    state.firmwarePath = file.getFullPathName();
    state.kind = kind;
    // The type follows from the menu command and not from the file: kind 9 gives 0x6120, and kind
    // 13 gives 0x6120 + 4 = 0x6124. A kind outside 9 to 13 gives 0 and is refused, which is the
    // range check of this method.
    state.deviceTypeID = VConsoleRecovery::VgetPeripheralTypeID (kind);
    if (state.deviceTypeID == 0)
    {
        VshowWarningOkCancelBox ("Invalid device model.");
        return;
    }
    const auto models = recoveryModelsOfBootID (state.deviceTypeID);
    if (models.isEmpty())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (298));
        return;
    }
    state.modelName = models[0];

    state.VdeletePair();
    const auto definition = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (state.modelName);
    if (definition == nullptr)
    {
        VUtility::VlogMessageString (4, "Console->VrecoverPeripheralFirmware Cannot obtain device definition for model : "
                                            + state.modelName);
        return;
    }
    // The wall panel has its own proxy and device classes; the three I/O devices and the amplifier
    // share the other pair. All of them use the same identity class.
    if (kind == VConsoleRecovery::dorinPanel)
        makeRecoveryPair<VQDPDorinDeviceProxy, VMarwenDeviceID, VQDPDorinPhysicalDevice> (state, definition);
    else
        makeRecoveryPair<VMarwenQDPIODeviceProxy, VMarwenDeviceID, VMarwenQDPIOPhysicalDevice> (state, definition);
    vaskForRecoveryPort (Console::peripheralRecoveryPortDialogID);
}

void VConsoleRecoveryCommands::vmarwenRecoveryPortChosen (int dialogID, int result)
{
    juce::String port;
    if (! vchosenRecoveryPort (result, port))
        return;
    auto& state = console.VgetRecovery();
    // A missing device ends up in the same log line as a missing file, so the text may speak of
    // the firmware file when the pair is what is absent.
    if (state.firmwarePath.isEmpty() || ! juce::File (state.firmwarePath).existsAsFile() || state.VgetDevice() == nullptr)
    {
        VUtility::VlogMessageString (4, juce::String ("Console->VmodalDialogResultCallback Cannot locate ")
                                            + (dialogID == Console::boardRecoveryPortDialogID ? "Marwen" : "Dorin")
                                            + " firmware file: " + state.firmwarePath);
        return;
    }
    vstartRecoveryUpload (port);
}

//==============================================================================
// First line: boots

void VConsoleRecoveryCommands::VbootMarwenRecovery()
{
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (493)))
        return;
    // A boot uploads no file, so the kind is all that has to survive until the port is chosen. A
    // firmware path left from an earlier command stays in the state and is not read by
    // vbootPortChosen.
    console.VgetRecovery().kind = VConsoleRecovery::marwenRecoveryBoot;
    vaskForRecoveryPort (Console::bootPortDialogID);
}

void VConsoleRecoveryCommands::VbootMarwenDiagnostic (bool fullTest)
{
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (333)))
        return;
    // The full test stores kind 8 and the quick one kind 7; that number is what the proxy later
    // receives as the boot kind.
    console.VgetRecovery().kind = fullTest ? VConsoleRecovery::marwenFullDiagnostic : VConsoleRecovery::marwenQuickDiagnostic;
    vaskForRecoveryPort (Console::bootPortDialogID);
}

// Finishes all three boot commands. The model is always the fixed one, since no file is there to
// tell the device type, and the stored kind alone separates recovery, quick test and full test.
void VConsoleRecoveryCommands::vbootPortChosen (int result)
{
    juce::String port;
    if (! vchosenRecoveryPort (result, port))
        return;
    auto& state = console.VgetRecovery();
    state.VdeletePair();
    const auto definition = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (VConsoleRecovery::marwenRecoveryModel);
    if (definition == nullptr)
    {
        VUtility::VlogMessageString (4, juce::String ("Console->VmodalDialogResultCallback Cannot obtain device definition for model : ")
                                            + VConsoleRecovery::marwenRecoveryModel);
        return;
    }
    makeRecoveryPair<VMarwenDeviceProxy, VMarwenDeviceID, VBorelinePhysicalDevice> (state, definition);
    // The proxy's boot command reads the port first, then the boot kind.
    if (! state.VgetProxy()->VprocessRemoteCommand (0, 30, port, (int) state.kind))
        return;
    // Reached only when the proxy accepted the command. After a refusal the new pair stays in the
    // recovery state until the next command replaces it or the state goes.
    vshowRecoveryProgress();
}
