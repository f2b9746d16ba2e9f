// The Device Management menu's USB recoveries and boots: the questions, the model
// and port choices, the recovery pair, and a main-board upload to a simulated boot
// loader on a pseudo-terminal.
#include "app/VConsoleRecovery.h"
#include "app/VConsoleTestRig.h"
#include "core/VChecksum.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "peers/VSimulatedMarwenBootLoader.h"
#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"

using namespace VConsoleTesting;

namespace
{
// Device models by boot ID, and the first-line definitions their names stand for.
// 0x2077 names only other editions' models (and one that is no first-line
// definition); 0x2078 one model for every edition, one for this edition, one for
// another and one undefined; 0x2079 a model defined only under its "-ND" name.
const char* const recoveryModels =
    "<DEFINITION ID=\"249001\" NAME=\"MODEL_T1\" OEM=\"ALL\" BOOT_ID=\"0x2077\" T_1=\"BX-1\" T_2=\"BX-2\" T_3=\"BX-PLAIN\"/>"
    "<DEFINITION ID=\"249002\" NAME=\"MODEL_T2\" OEM=\"ALL\" BOOT_ID=\"0x2078\" T_1=\"BY-1\" T_2=\"BY-2\" T_3=\"BY-3\" T_4=\"BY-4\"/>"
    "<DEFINITION ID=\"249003\" NAME=\"MODEL_T3\" OEM=\"ALL\" BOOT_ID=\"0x2079\" T_1=\"BZ\"/>"
    "<DEFINITION ID=\"249004\" NAME=\"MODEL_T4\" OEM=\"ALL\" BOOT_ID=\"0x1234\" T_1=\"MX-1\"/>"
    "<DEFINITION ID=\"249005\" NAME=\"MODEL_T5\" OEM=\"ALL\" BOOT_ID=\"0x6120\" T_1=\"DORIN-1\"/>"
    "<DEFINITION ID=\"249006\" NAME=\"MODEL_T6\" OEM=\"ALL\" BOOT_ID=\"0x6123\" T_1=\"ZUV-XLR\"/>"
    "<DEFINITION ID=\"249007\" NAME=\"MODEL_T7\" OEM=\"ALL\" BOOT_ID=\"0x3999\"/>"
    "<DEFINITION ID=\"249008\" NAME=\"MODEL_T8\" OEM=\"ALL\" BOOT_ID=\"0x207A\" T_1=\"BW-1\"/>";

// OEM lists the editions a definition belongs to, parted by spaces; ALL stands for every edition.
// MARWEN_HB is named by no entry in the model table, because the logic board, front panel and boot
// commands take it by name. BW-1 leaves out BOOT_ID on purpose, which the refusal test at the end
// depends on.
const char* const recoveryDevices =
    "<DEFINITION ID=\"709001\" NAME=\"BX-1\" OEM=\"OEM_OTHER\" BOOT_ID=\"0x2077\"/>"
    "<DEFINITION ID=\"709002\" NAME=\"BX-2\" OEM=\"OEM_OTHER OEM_THIRD\" BOOT_ID=\"0x2077\"/>"
    "<DEFINITION ID=\"709003\" NAME=\"BY-1\" OEM=\"ALL\" BOOT_ID=\"0x2078\"/>"
    "<DEFINITION ID=\"709004\" NAME=\"BY-2\" OEM=\"OEM_OTHER OEM_MINE\" BOOT_ID=\"0x2078\"/>"
    "<DEFINITION ID=\"709005\" NAME=\"BY-3\" OEM=\"OEM_OTHER\" BOOT_ID=\"0x2078\"/>"
    "<DEFINITION ID=\"709006\" NAME=\"BZ-ND\" OEM=\"ALL\" BOOT_ID=\"0x2079\"/>"
    "<DEFINITION ID=\"709007\" NAME=\"MX-1\" OEM=\"ALL\" BOOT_ID=\"0x1234\"/>"
    "<DEFINITION ID=\"709008\" NAME=\"MARWEN_HB\" OEM=\"ALL\" BOOT_ID=\"0x3000\"/>"
    "<DEFINITION ID=\"709009\" NAME=\"DORIN-1\" OEM=\"ALL\" BOOT_ID=\"0x6120\"/>"
    "<DEFINITION ID=\"709010\" NAME=\"ZUV-XLR\" OEM=\"ALL\" BOOT_ID=\"0x6123\"/>"
    "<DEFINITION ID=\"709011\" NAME=\"BW-1\" OEM=\"ALL\"/>";

// The definitions go in as raw XML, so both tables must already be well-formed and escaped.
juce::String libraryOf (const juce::String& definitions)
{
    return "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>" + definitions + "</LIBRARY></PELORA>";
}

// Each port is keyed by the part after its last slash, so "/dev/ttyUSB0" becomes the pair
// "ttyUSB0" and "/dev/ttyUSB0". Two ports with the same last part would collapse into one entry,
// the later path replacing the earlier.
juce::StringPairArray portList (const juce::StringArray& ports)
{
    juce::StringPairArray list;
    for (const auto& port : ports)
        list.set (port.fromLastOccurrenceOf ("/", false, false), port);
    return list;
}

// Fixture for the tests below: it swaps the definition libraries, the edition token and the serial
// port list for fixed ones, so no result depends on the machine's own ports or data.
class ConsoleRecovery : public ConsoleRig
{
protected:
    void SetUp() override
    {
        ConsoleRig::SetUp();
        auto& manager = VDefinitionLibraryManager::VgetInstance();
        // The manager is shared by the whole process, so whatever an earlier test loaded has to go
        // before the two small tables come in.
        manager.VclearAllLibraries();
        ASSERT_TRUE (manager.VgetLibrary (VDefinitionLibraryManager::deviceModelLibrary)
                         .VloadLibraryText (libraryOf (recoveryModels), "recovery models"));
        ASSERT_TRUE (manager.VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary)
                         .VloadLibraryText (libraryOf (recoveryDevices), "recovery devices"));
        makeNotFirstRun();
        makeConsole();
        // The recovery state belongs to the Console, so its two sources can only be replaced once
        // makeConsole has run.
        auto& state = console->VgetRecovery();
        state.VsetEditionTokenSource ([] { return juce::String ("OEM_MINE"); });
        // Each read takes the next list; the last one stays.
        state.VsetSerialPortLister ([this] {
            // With two lists, reads 0, 1 and 2 take lists 0, 1 and 1. The list must hold at least
            // one entry, since an empty one would turn the index into -1 before the cast.
            const auto& list = portLists[(size_t) juce::jmin (portReads, (int) portLists.size() - 1)];
            ++portReads;
            return portList (list);
        });
    }

    // These definitions must not reach the next test through the shared manager. They go last,
    // after the rig has done its own teardown.
    void TearDown() override
    {
        ConsoleRig::TearDown();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    }

    juce::File dataFile (const juce::String& name) const { return VAppDataFolder::VgetDataFolder().getChildFile (name); }

    /** A second-line image: hex lines, then the trailer whose third and fourth
        numbers make the boot ID. */
    juce::File image (const juce::String& name, uint16_t bootID)
    {
        const auto file = dataFile (name);
        // Boot ID 0x2078 gives the ending 0001 0014 20 78 00. The padding keeps a byte below 0x10
        // at two digits; without it the digits after it would shift by one. Hex letters are put in
        // upper case when the text is written.
        const auto text = juce::String ("00112233445566778899") + "0001" + "0014"
                          + juce::String::toHexString ((int) (bootID >> 8)).paddedLeft ('0', 2)
                          + juce::String::toHexString ((int) (bootID & 0xff)).paddedLeft ('0', 2) + "00";
        // EXPECT is needed here because the ASSERT macros return without a value, which a function
        // that returns a file cannot do.
        EXPECT_TRUE (VTestFiles::VwriteText (file, text.toUpperCase()));
        return file;
    }

    /** A first-line firmware file: the check value, the boot ID, the body. */
    juce::File firmware (const juce::String& name, uint16_t bootID, size_t bodySize = 16, bool badCheck = false)
    {
        // The block is not zeroed, but every byte gets a value: 0 to 3 the check value, 4 and 5
        // the boot ID, 6 onwards the body.
        juce::MemoryBlock bytes (6 + bodySize);
        auto* data = static_cast<uint8_t*> (bytes.getData());
        // The high byte comes first, so 0x1234 is stored as 12 34.
        data[4] = (uint8_t) (bootID >> 8);
        data[5] = (uint8_t) bootID;
        // The body runs 3, 10, 17 and so on, wrapping at 256, so that neighbouring bytes differ
        // and a shifted or lost byte would change the check value.
        for (size_t i = 0; i < bodySize; ++i)
            data[6 + i] = (uint8_t) (i * 7 + 3);
        // The check value is the complement of the CRC over everything after its own four bytes,
        // 18 bytes for the default body. It must therefore be computed after the boot ID and the
        // body are in place.
        auto check = ~VUtility::VcalculateCRC32 (data + 4, (int) bytes.getSize() - 4);
        // One flipped bit is enough to make the file damaged while its boot ID stays readable.
        if (badCheck)
            check ^= 1u;
        // The shifts are 24, 16, 8 and 0, so the check value is also stored with its high byte
        // first.
        for (int i = 0; i < 4; ++i)
            data[i] = (uint8_t) (check >> (24 - 8 * i));
        const auto file = dataFile (name);
        EXPECT_TRUE (VTestFiles::Vwrite (file, bytes.getData(), bytes.getSize()));
        return file;
    }

    void answer (std::initializer_list<int> buttons)
    {
        // Answers are button indexes, used up in the order queued. They have to be queued before
        // the step that asks, as the prompts are answered while that step runs.
        for (int b : buttons)
            prompts.service.VqueueAlertAnswer (b);
    }

    VScriptedDialogLauncher::Record* openDialog()
    {
        // The dialog opened last is the one returned. Tests ask again after each step instead of
        // keeping the pointer, because a choice can close one dialog and open another.
        auto open = dialogs.launcher.VgetOpenDialogs();
        return open.empty() ? nullptr : open.back();
    }

    /** Picks entry `index` of the open selection dialog with its Ok button. */
    void choose (int index)
    {
        auto* dialog = VAsyncUserSelectionDialog::VgetExistingInstance();
        // A failed ASSERT leaves only this helper; the calling test goes on to its next line.
        ASSERT_NE (dialog, nullptr);
        // Selecting without a notification leaves the click on Ok as the only event that the
        // dialog acts on.
        dialog->VgetChoiceBox().setSelectedItemIndex (index, juce::dontSendNotification);
        dialog->buttonClicked (&dialog->VgetOkButton());
    }

    juce::StringArray shownChoices()
    {
        // With no dialog open the list stays empty, so a comparison with expected entries fails
        // instead of reading through a null pointer.
        juce::StringArray texts;
        if (auto* dialog = VAsyncUserSelectionDialog::VgetExistingInstance())
            for (int i = 0; i < dialog->VgetChoiceBox().getNumItems(); ++i)
                texts.add (dialog->VgetChoiceBox().getItemText (i));
        return texts;
    }

    juce::String lastPromptText() const
    {
        return prompts.service.prompts.empty() ? juce::String() : prompts.service.prompts.back().text;
    }

    juce::String pairModel()
    {
        // Three results can be told apart: an empty text when there is no proxy, "(none)" when the
        // proxy has no definition, and otherwise the definition's name.
        auto* proxy = console->VgetRecovery().VgetProxy();
        if (proxy == nullptr)
            return {};
        const auto definition = proxy->VgetDeviceDefinitionCache();
        return definition != nullptr ? definition->VgetName() : juce::String ("(none)");
    }

    // A test that replaces these lists after a read has happened must also set portReads back to
    // 0, or it starts in the middle of the new lists.
    std::vector<juce::StringArray> portLists { { "/dev/ttyUSB0", "/dev/ttyUSB1" } };
    int portReads = 0;
};
} // namespace

//==============================================================================
TEST_F (ConsoleRecovery, SecondLineRecoveryOffersOnlyThisEditionsFirstLineModels)
{
    struct Case
    {
        uint16_t bootID;
        juce::StringArray choices; // empty: no selection dialog at all
    };
    const Case cases[] = {
        { 0x2077, {} },                   // other editions' models and a name of no first-line model
        { 0x2078, { "BY-1", "BY-2" } },   // every edition, this edition; not another's or an undefined one
        { 0x3999, {} },                   // a model that names nothing
        { 0x4444, {} },                   // no model with that boot ID
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bootID);
        // Launches pile up over the rounds, so they are cleared to let the emptiness check below
        // speak for this boot ID alone.
        dialogs.launcher.launches.clear();
        const auto file = image ("second.img", c.bootID);
        answer ({ 0, 0 });
        prompts.service.VqueueFileAnswer (file);
        console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2060));

        // One run adds three prompts, two alerts and the file request, so the third from the end
        // is the first question of this run.
        EXPECT_EQ (prompts.service.prompts[prompts.service.prompts.size() - 3].text, VUtility::VgetMessageText (244));
        EXPECT_EQ (prompts.service.fileRequests.back().patterns, "*.img");
        EXPECT_EQ (VSystemSettings::get().lastUsedFolder, file.getParentDirectory());
        // The ID read from the trailer is kept even when no model matches it, as with 0x4444.
        EXPECT_EQ (console->VgetRecovery().deviceTypeID, c.bootID);
        if (c.choices.isEmpty())
        {
            EXPECT_TRUE (dialogs.launcher.launches.empty());
            continue;
        }
        ASSERT_NE (openDialog(), nullptr);
        EXPECT_EQ (openDialog()->dialogID, Console::recoveryModelDialogID);
        EXPECT_EQ (openDialog()->title, VUtility::VgetCaptionText (682));
        // BY-1 passes through ALL and BY-2 because its list includes OEM_MINE. BY-3 belongs only
        // to OEM_OTHER, and BY-4 has no first-line definition.
        EXPECT_EQ (shownChoices(), c.choices);
        // Closing the model question ends this run, so the next round starts with no dialog open.
        dialogs.launcher.VpressCloseButton();
    }
    // A model question alone must not create a pair; that waits for a port, which no round here
    // reaches.
    EXPECT_EQ (console->VgetRecovery().VgetProxy(), nullptr);
}

TEST_F (ConsoleRecovery, ImagesWithoutATrailerEndTheSecondLineRecoverySilently)
{
    const auto noTrailer = dataFile ("short.img");
    ASSERT_TRUE (VTestFiles::VwriteText (noTrailer, "0011"));
    const auto notHex = dataFile ("text.img");
    ASSERT_TRUE (VTestFiles::VwriteText (notHex, "this is not a firmware image at all"));
    const auto empty = dataFile ("empty.img");
    ASSERT_TRUE (VTestFiles::Vwrite (empty, "", 0));
    // The four files fail in different ways: too short for a trailer, not hex, zero bytes long,
    // and never written at all.
    for (const auto& file : { noTrailer, notHex, empty, dataFile ("missing.img") })
    {
        SCOPED_TRACE (file.getFileName());
        answer ({ 0, 0 });
        prompts.service.VqueueFileAnswer (file);
        const auto promptsBefore = prompts.service.prompts.size();
        console->VrecoverBorelineFirmware();
        // The three are the two questions and the file request. A fourth prompt would mean that
        // the failure was reported to the user.
        EXPECT_EQ (prompts.service.prompts.size(), promptsBefore + 3);
        EXPECT_TRUE (dialogs.launcher.launches.empty());
    }
}

TEST_F (ConsoleRecovery, SecondLinePairIsMadeOnlyOnceAPortIsChosenAndFallsBackToTheDashNames)
{
    // The diagnostic load: the normal image names the model, the diagnostic image is
    // what goes to the device.
    const auto normal = image ("normal.img", 0x2079);
    // Both images carry 0x2079, so the check of firmwarePath below is what tells which of the two
    // was kept for sending.
    const auto diagnostic = image ("diagnostic.img", 0x2079);
    answer ({ 0, 0 });
    prompts.service.VqueueFileAnswer (normal);
    answer ({ 0 });
    prompts.service.VqueueFileAnswer (diagnostic);
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2061));

    auto& state = console->VgetRecovery();
    EXPECT_EQ (state.kind, VConsoleRecovery::borelineDiagnostic);
    EXPECT_EQ (state.firmwarePath, diagnostic.getFullPathName());
    ASSERT_NE (openDialog(), nullptr);
    // The model is offered as "BZ" although only "BZ-ND" is defined, so the edition filter has to
    // accept the fallback name as well.
    EXPECT_EQ (shownChoices(), juce::StringArray ("BZ"));
    choose (0);
    EXPECT_EQ (state.modelName, "BZ");
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->dialogID, Console::recoveryPortDialogID);
    EXPECT_EQ (openDialog()->title, VUtility::VgetCaptionText (679));
    EXPECT_EQ (VAsyncUserSelectionDialog::VgetExistingInstance()->VgetPromptLabel().getText(), VUtility::VgetMessageText (245));
    EXPECT_EQ (shownChoices(), juce::StringArray ({ "/dev/ttyUSB0", "/dev/ttyUSB1" }));
    EXPECT_EQ (state.VgetProxy(), nullptr);

    // The image is no second-line image: the device's refusal is shown, with the pair
    // made for the "-ND" model.
    answer ({ 0 });
    // Counted after the two questions and both file requests, so only the refusal can add to it.
    const auto promptsBefore = prompts.service.prompts.size();
    choose (1);
    EXPECT_EQ (pairModel(), "BZ-ND");
    auto* device = dynamic_cast<VBorelinePhysicalDevice*> (state.VgetDevice());
    ASSERT_NE (device, nullptr);
    // A refused image must not stay on the device as its last firmware.
    EXPECT_TRUE (device->VgetLastFirmware().isVoid());
    ASSERT_EQ (prompts.service.prompts.size(), promptsBefore + 1);
    EXPECT_EQ (prompts.service.prompts.back().kind, "alert");
    EXPECT_TRUE (lastPromptText().isNotEmpty());
    EXPECT_EQ (VConsoleDeviceUSBUpgradeDialog::VgetExistingInstance(), nullptr);
}

TEST_F (ConsoleRecovery, BoardRecoveryFindsItsModelByBootIDOrTakesTheFixedOne)
{
    struct Case
    {
        const char* what;
        int command;
        uint16_t bootID;
        bool badCheck;
        const char* model; // null: message 298 and nothing made
    };
    // Only the main board command looks its model up by boot ID, so 0x1234 gives MX-1 there but
    // MARWEN_HB for the front panel. The other boards accept an unknown ID such as 0x5555, yet
    // still turn down ID 0 and a wrong check value.
    const Case cases[] = {
        { "main board of a known model", 0x2062, 0x1234, false, "MX-1" },
        { "main board of an unknown boot ID", 0x2062, 0x5555, false, nullptr },
        { "logic board of an unknown boot ID", 0x2064, 0x5555, false, "MARWEN_HB" },
        { "front panel of another model", 0x2065, 0x1234, false, "MARWEN_HB" },
        { "boot ID 0", 0x2064, 0, false, nullptr },
        { "damaged file", 0x2065, 0x1234, true, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs.launcher.launches.clear();
        const auto file = firmware ("board.vfw", c.bootID, 16, c.badCheck);
        answer ({ 0, 0 });
        prompts.service.VqueueFileAnswer (file);
        // The third answer closes the box with message 298. It is queued only for rows that expect
        // the box, so that no spare answer is left for the next round.
        if (! c.model)
            answer ({ 0 });
        console->perform (juce::ApplicationCommandTarget::InvocationInfo (c.command));

        auto& state = console->VgetRecovery();
        // The kinds are numbered like the commands: 0x2062 gives 2 and 0x2065 gives 5.
        EXPECT_EQ (state.kind, c.command - 0x2060);
        EXPECT_EQ (prompts.service.fileRequests.back().patterns, "*.vfw");
        if (! c.model)
        {
            EXPECT_EQ (lastPromptText(), VUtility::VgetMessageText (298));
            EXPECT_TRUE (dialogs.launcher.launches.empty());
            continue;
        }
        EXPECT_EQ (pairModel(), c.model);
        EXPECT_NE (dynamic_cast<VMarwenDeviceProxy*> (state.VgetProxy()), nullptr);
        EXPECT_NE (dynamic_cast<VMarwenPhysicalDevice*> (state.VgetDevice()), nullptr);
        ASSERT_NE (openDialog(), nullptr);
        EXPECT_EQ (openDialog()->dialogID, Console::boardRecoveryPortDialogID);
        dialogs.launcher.VpressCloseButton();
    }
}

TEST_F (ConsoleRecovery, CancelledOrVanishedPortLeavesThePairAndStartsNothing)
{
    struct Case
    {
        const char* what;
        int command;
        bool cancel;        // else the second port, gone when the list is read again
        bool pairExpected;
    };
    // Recoveries make their pair before asking for the port, so it is there even after a cancel.
    // Boots make theirs only once a port is settled, so they leave none.
    const Case cases[] = {
        { "board, cancelled", 0x2064, true, true },
        { "board, port unplugged", 0x2064, false, true },
        { "peripheral, port unplugged", 0x2069, false, true },
        { "recovery boot, port unplugged", 0x206B, false, false },
        { "diagnostic boot, cancelled", 0x206D, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without this, a pair left by an earlier row would satisfy or spoil the check for the
        // device in this one.
        console->VgetRecovery().VdeletePair();
        dialogs.launcher.launches.clear();
        // The first list fills the dialog and the second is what the read after the choice finds.
        // Entry 1, /dev/ttyUSB1, is then no longer there.
        portLists = { { "/dev/ttyUSB0", "/dev/ttyUSB1" }, { "/dev/ttyUSB0" } };
        portReads = 0;
        answer ({ 0 });
        // Commands below 0x206B are recoveries, which ask a second question and want a firmware
        // file; the boots from 0x206B on ask one question and take no file.
        if (c.command < 0x206B)
        {
            answer ({ 0 });
            prompts.service.VqueueFileAnswer (firmware ("device.vfw", 0x1234));
        }
        console->perform (juce::ApplicationCommandTarget::InvocationInfo (c.command));
        ASSERT_NE (openDialog(), nullptr);
        const auto promptsBefore = prompts.service.prompts.size();
        if (c.cancel)
            dialogs.launcher.VpressCloseButton();
        else
            choose (1);

        // Board and peripheral devices both pass this cast, so one check of the last firmware
        // serves every row.
        auto* device = dynamic_cast<VBorelinePhysicalDevice*> (console->VgetRecovery().VgetDevice());
        EXPECT_EQ (device != nullptr, c.pairExpected);
        if (device != nullptr)
            EXPECT_TRUE (device->VgetLastFirmware().isVoid());
        // The single launch is the port question itself; a second one would be the USB dialog of a
        // transfer that should not have started.
        EXPECT_EQ (dialogs.launcher.launches.size(), 1u);
        EXPECT_EQ (prompts.service.prompts.size(), promptsBefore);
    }
}

TEST_F (ConsoleRecovery, PeripheralRecoveryMakesThePairOfItsDeviceClass)
{
    struct Case
    {
        int command;
        const char* model; // null: no model with that type ID
    };
    // 0x6120 and 0x6123 have models in the tables above, while 0x206A leads to 0x6124, which has
    // none.
    const Case cases[] = { { 0x2066, "DORIN-1" }, { 0x2069, "ZUV-XLR" }, { 0x206A, nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        dialogs.launcher.launches.clear();
        answer ({ 0, 0 });
        // The file's boot ID 0x7777 belongs to no model, which shows that the device type comes
        // from the command and not from the file.
        prompts.service.VqueueFileAnswer (firmware ("panel.vfw", 0x7777));
        if (! c.model)
            answer ({ 0 });
        console->perform (juce::ApplicationCommandTarget::InvocationInfo (c.command));

        auto& state = console->VgetRecovery();
        // Type IDs run in step with the commands from 0x2066: command 0x2069 is 3 further on and
        // gives 0x6123.
        EXPECT_EQ (state.deviceTypeID, 0x6120 + c.command - 0x2066);
        if (! c.model)
        {
            EXPECT_EQ (lastPromptText(), VUtility::VgetMessageText (298));
            EXPECT_TRUE (dialogs.launcher.launches.empty());
            continue;
        }
        EXPECT_EQ (pairModel(), c.model);
        if (c.command == 0x2066)
        {
            EXPECT_NE (dynamic_cast<VQDPDorinDeviceProxy*> (state.VgetProxy()), nullptr);
            EXPECT_NE (dynamic_cast<VQDPDorinPhysicalDevice*> (state.VgetDevice()), nullptr);
        }
        else
        {
            EXPECT_NE (dynamic_cast<VMarwenQDPIODeviceProxy*> (state.VgetProxy()), nullptr);
            EXPECT_NE (dynamic_cast<VMarwenQDPIOPhysicalDevice*> (state.VgetDevice()), nullptr);
        }
        ASSERT_NE (openDialog(), nullptr);
        EXPECT_EQ (openDialog()->dialogID, Console::peripheralRecoveryPortDialogID);
        dialogs.launcher.VpressCloseButton();
    }
}

TEST_F (ConsoleRecovery, ALostFirmwareFileIsLoggedAndNotSent)
{
    VLogCapture log (4);
    const auto file = firmware ("lost.vfw", 0x1234);
    answer ({ 0, 0 });
    prompts.service.VqueueFileAnswer (file);
    console->VrecoverMarwenBoard (VConsoleRecovery::marwenMainBoard);
    // The file goes only after the port question is open, so it was there for the first check and
    // is missing when the port choice is about to send it.
    ASSERT_TRUE (file.deleteFile());
    choose (0);
    EXPECT_TRUE (log.contains ("Console->VmodalDialogResultCallback Cannot locate Marwen firmware file: " + file.getFullPathName()));
    // Only the port question was launched; no USB dialog follows when there is nothing to send.
    EXPECT_EQ (dialogs.launcher.launches.size(), 1u);
}

TEST_F (ConsoleRecovery, CommandsDoNothingWhileAProjectIsOpen)
{
    ASSERT_TRUE (console->VnewEmptyProject());
    // Taken after the project exists, so prompts from making it do not count. No answers are
    // queued because no command in the range may ask anything.
    const auto promptsBefore = prompts.service.prompts.size();
    for (int command = Console::cmdRecoveryFirst; command <= Console::cmdRecoveryLast; ++command)
        console->perform (juce::ApplicationCommandTarget::InvocationInfo (command));
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore);
}

TEST_F (ConsoleRecovery, MainBoardRecoveryUploadsToTheBootLoaderAndFollowsItInTheUSBDialog)
{
    VSimulatedMarwenBootLoader::Options options;
    options.recoveryType = VConsoleRecovery::marwenMainBoard;
    VSimulatedMarwenBootLoader loader (options);
    ASSERT_TRUE (loader.VisReady());
    // The simulated loader's port is the only one listed, so entry 0 is certain to reach it.
    portLists = { { loader.VgetPortPath() } };

    // Two pieces give a body of 2 * 4098 + 256 = 8452 bytes and a file of 8458. Then (8458 - 256)
    // / 4096 is 2 with the remainder dropped, so the extra bytes do not add a piece.
    constexpr int pieces = 2;
    // The piece count comes from the size: (size - 256) / 4096.
    const auto file = firmware ("main.vfw", 0x1234, (size_t) pieces * 4098 + 256);
    answer ({ 0, 0 });
    prompts.service.VqueueFileAnswer (file);
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2062));
    ASSERT_NE (openDialog(), nullptr);
    ASSERT_EQ (shownChoices(), juce::StringArray (loader.VgetPortPath()));
    // The outcome box the USB dialog shows when the device reports the end.
    answer ({ 0 });
    choose (0);

    auto& state = console->VgetRecovery();
    auto* proxy = state.VgetProxy();
    ASSERT_NE (proxy, nullptr);
    // The selection code, the boot ID's low byte, then the first piece.
    EXPECT_TRUE (loader.VwaitForReceived (3 + 4098, 20000));
    // The loader counts a piece after it has taken its bytes in.
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    // The wait sleeps on the test's own thread without running messages, so the upload has to
    // progress on its worker thread. The time limit stops a stalled upload from hanging the test.
    while (loader.VgetPiecesReceived() < 1 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    // The second piece may already have arrived by now, so only a lower bound can be checked here;
    // the exact count is checked after the transfer ends.
    EXPECT_GE (loader.VgetPiecesReceived(), 1);

    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->dialogID, VConsoleDeviceUSBUpgradeDialog::dialogID);
    EXPECT_EQ (openDialog()->title, VUtility::VgetCaptionText (681));
    auto* upgrade = VConsoleDeviceUSBUpgradeDialog::VgetExistingInstance();
    ASSERT_NE (upgrade, nullptr);
    EXPECT_EQ (openDialog()->content, upgrade);
    // The dialog must follow the very device of the pair, not another one made for the same model.
    EXPECT_EQ (upgrade->VgetTarget(), state.VgetDevice());
    EXPECT_EQ (upgrade->VgetComponentKind(), VConsoleRecovery::marwenMainBoard);
    // Nobody but the dialog listens for its end.
    EXPECT_FALSE (VisModalDialogResultListener (console.get()));

    // The whole image goes, and the dialog tells the outcome.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] {
        return ! proxy->VisUSBLoading() && lastPromptText() == VConsoleDeviceUSBUpgradeDialog::VgetSuccessMessage (2);
    }, 30000)) << lastPromptText();
    EXPECT_EQ (loader.VgetPiecesReceived(), pieces);
    // The worker lets go of the proxy: the pair can go with the Console.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return proxy->VgetProxyUseCount() == 0; }, 10000));
}

TEST_F (ConsoleRecovery, DiagnosticBootSendsTheBootCommandOverTheChosenPort)
{
    VSimulatedMarwenBootLoader loader ({});
    ASSERT_TRUE (loader.VisReady());
    // A port without a text is not shown, and must not shift the choice onto another port.
    portLists = { { "", "/dev/ttyUSB9", loader.VgetPortPath() } };
    answer ({ 0 });
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x206C));
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->dialogID, Console::bootPortDialogID);
    EXPECT_EQ (lastPromptText(), VUtility::VgetMessageText (333));
    // The entries shown are /dev/ttyUSB9 and the loader's port, so 1 means the loader. Counted in
    // the unfiltered list of three, 1 would be /dev/ttyUSB9, and the wait for an open port below
    // would fail.
    choose (1);

    auto& state = console->VgetRecovery();
    EXPECT_EQ (state.kind, VConsoleRecovery::marwenQuickDiagnostic);
    auto* proxy = dynamic_cast<VMarwenDeviceProxy*> (state.VgetProxy());
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (pairModel(), "MARWEN_HB");
    EXPECT_NE (dynamic_cast<VBorelinePhysicalDevice*> (state.VgetDevice()), nullptr);
    auto* upgrade = VConsoleDeviceUSBUpgradeDialog::VgetExistingInstance();
    ASSERT_NE (upgrade, nullptr);
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->content, upgrade);
    EXPECT_EQ (upgrade->VgetTarget(), state.VgetDevice());
    EXPECT_EQ (upgrade->VgetComponentKind(), VConsoleRecovery::marwenQuickDiagnostic);

    // The boot console opened the chosen port; the user's cancel ends its wait.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return loader.VcountPortDescriptors() > 0; }, 10000));
    // The cancel ends in a box with message 256, and its answer has to be waiting before the abort
    // is requested.
    answer ({ 0 });
    proxy->VrequestUSBAbort();
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] {
        return proxy->VgetProxyUseCount() == 0 && lastPromptText() == VUtility::VgetMessageText (256);
    }, 20000)) << lastPromptText();
}

TEST_F (ConsoleRecovery, ANewRecoveryStopsTheTransferOfTheEarlierPair)
{
    // The boot console waits for the boot loader's prompt without a limit; this peer
    // never sends it.
    VSimulatedMarwenBootLoader loader ({});
    ASSERT_TRUE (loader.VisReady());
    portLists = { { loader.VgetPortPath() } };
    answer ({ 0 });
    console->VbootMarwenRecovery();
    choose (0);
    ASSERT_NE (console->VgetRecovery().VgetProxy(), nullptr);
    // The port must be seen open first. Otherwise the later wait for zero descriptors could pass
    // before the earlier worker had opened anything.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return loader.VcountPortDescriptors() > 0; }, 10000));

    // A board recovery replaces the pair before its port question: the earlier
    // worker ends and closes the port.
    answer ({ 0, 0 });
    prompts.service.VqueueFileAnswer (firmware ("logic.vfw", 0x1234));
    console->VrecoverMarwenBoard (VConsoleRecovery::marwenLogicBoard);
    EXPECT_EQ (pairModel(), "MARWEN_HB");
    // The new pair uses MARWEN_HB as well, so its name cannot show that the old one has gone; the
    // closed port does.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return loader.VcountPortDescriptors() == 0; }, 20000));
    // Closing the port question leaves the second recovery without a transfer of its own.
    dialogs.launcher.VpressCloseButton();
}

TEST_F (ConsoleRecovery, ARefusalWithoutATextOfItsOwnStillSaysWhy)
{
    // The model's definition carries no boot ID: the device refuses without a text.
    answer ({ 0, 0 });
    // 0x207A leads to the model BW-1, which is offered because its first-line definition exists,
    // even though that definition lacks a boot ID.
    prompts.service.VqueueFileAnswer (image ("model.img", 0x207A));
    console->VrecoverBorelineFirmware();
    // The first choice picks the model and the second, below, the port; the refusal comes only
    // after the port is chosen.
    choose (0);
    answer ({ 0 });
    choose (0);
    EXPECT_EQ (pairModel(), "BW-1");
    // Message 214 stands in when the device gives no reason, so the user does not get an empty
    // box.
    EXPECT_EQ (lastPromptText(), VUtility::VgetMessageText (214));
    EXPECT_EQ (VConsoleDeviceUSBUpgradeDialog::VgetExistingInstance(), nullptr);
}
