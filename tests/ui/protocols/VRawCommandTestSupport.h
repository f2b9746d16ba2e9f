/*
 * Lets a test run the raw-command editor without a real window or user. A test builds a control
 * from XML with `rawControl` and passes it to `open`, which binds the dialog, launches it and
 * returns its screen. The static helpers then set a widget silently and call the screen's listener
 * method directly, so the effect is there when the helper returns. Outcomes are read back from the
 * catcher, the scripted prompts and the control itself. TearDown undoes the setup in an order that
 * lets dialogs, service and controls go before what they use.
 */
#pragma once

// The raw-command editor and its test dialog over panel controls loaded from XML,
// with the raw-command service started on loopback (short waits) and installed for
// the test threads. Warnings go to a scripted prompt service, dialogs to a scripted
// launcher.
#include "control/panel/VControlBaseComponent.h"
#include "devices/thirdparty/V3rdPartyService.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsole3rdPartyDialog.h"
#include "ui/protocols/VConsole3rdPartyScreen.h"
#include "ui/protocols/VConsole3rdPartyTestDialog.h"
#include "ui/protocols/VConsole3rdPartyTestScreen.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

/** Every modal-dialog result, in order. */
struct RawCommandResultCatcher : VModalDialogResultListener
{
    // In the fixture this runs after TearDown has already removed the catcher, so removal has to
    // accept a listener that is no longer registered.
    ~RawCommandResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

class RawCommandScreens : public VTempDataFolder
{
protected:
    using Command = VConsole3rdPartyScreen::Command;

    // The service is installed after both starts, so code asking VDSPServices for it finds a
    // started one.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        service.VstartClients();
        service.VstartService();
        VDSPServices::VsetThirdPartyService (&service);
        VaddModalDialogResultListener (&catcher);
    }

    void TearDown() override
    {
        VremoveModalDialogResultListener (&catcher);
        // The dialogs end the tests of their parameters before the service goes.
        VdeleteAllDialogs();
        // Uninstalled before the stop, so nothing new reaches the service through VDSPServices
        // while it shuts down.
        VDSPServices::VsetThirdPartyService (nullptr);
        service.VstopService();
        service.VstopClients();
        // The dialogs held raw pointers to these controls, so the controls go after them, and
        // before the two singletons deleted next.
        controls.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    // Called by the initializer of `service`, before the other members exist, so it must stay
    // independent of fixture state.
    static VTCPClientTimings shortTimings()
    {
        VTCPClientTimings timings;
        timings.connectTimeoutMs = 1000;
        timings.writeWaitMs = 1000;
        timings.replyLimitMs = 20000; // a silent peer is only left by a stop
        return timings;
    }

    /** A raw-command control (type 2) whose parameter has these attributes. */
    VControlBaseComponent* rawControl (const juce::String& parameterAttributes)
    {
        // The attributes are pasted in unescaped: pass complete NAME="value" pairs.
        auto element = juce::parseXML ("<COMPONENT THIRD_PARTY=\"TRUE\"><THIRD_PARTY_CONTROL " + parameterAttributes
                                       + "/></COMPONENT>");
        EXPECT_NE (element, nullptr);
        auto* control = controls.add (new VControlBaseComponent());
        control->VobjectInitialize();
        EXPECT_TRUE (control->VloadXML (*element));
        // Wipes whatever loading did to the flag, so a flag found set later comes from the edit
        // under test.
        control->VsetModified (false);
        return control;
    }

    static VDSP3rdPartyParameterID* parameterOf (VControlBaseComponent& control)
    {
        // Gives null when the first parameter is of another class; `open` passes that on as it is.
        return dynamic_cast<VDSP3rdPartyParameterID*> (control.VgetFirstParameterID());
    }

    /** The editor loaded with the control and opened as the control views open it. */
    VConsole3rdPartyScreen& open (VControlBaseComponent& control, bool readAllowed = true, bool writeAllowed = true)
    {
        dialog = VConsole3rdPartyDialog::VgetInstance();
        dialog->VsetControlObject (&control, parameterOf (control), readAllowed, writeAllowed);
        VlaunchModalDialog (dialog, "3rd Party Control Device Config", true, false, VConsole3rdPartyDialog::dialogID);
        return *dialog->VgetScreen();
    }

    static VConsole3rdPartyTestScreen& testScreen()
    {
        return *VConsole3rdPartyTestDialog::VgetInstance()->VgetScreen();
    }

    /** Typed and committed with Return. */
    static void commit (VConsole3rdPartyScreen& screen, juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, false);
        screen.textEditorReturnKeyPressed (editor);
    }

    /** Typed into a command field (each change commits). */
    static void type (VConsole3rdPartyScreen& screen, Command which, const juce::String& text)
    {
        auto& editor = screen.VgetCommandEditor (which);
        editor.setText (text, false);
        screen.textEditorTextChanged (editor);
    }

    static void choose (juce::ComboBox& box, int id)
    {
        // The synchronous notification runs the listeners before the call returns. Choosing the
        // item already selected notifies nobody.
        box.setSelectedId (id, juce::sendNotificationSync);
    }

    static void click (VConsole3rdPartyScreen& screen, juce::Button& button)
    {
        // A real click flips a toggle before its listeners hear of it. Calling buttonClicked
        // directly skips that, so the state is flipped here, silently to avoid a second callback.
        if (dynamic_cast<juce::ToggleButton*> (&button) != nullptr)
            button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        screen.buttonClicked (&button);
    }

    static std::vector<int> itemIDs (juce::ComboBox& box)
    {
        std::vector<int> ids;
        for (int i = 0; i < box.getNumItems(); ++i)
            ids.push_back (box.getItemId (i));
        return ids;
    }

    /** The warnings shown since `from`, by text. */
    juce::StringArray warningsSince (size_t from) const
    {
        // Take `from` as the prompt count before the action: with 2 before and 3 after,
        // warningsSince (2) holds one text.
        juce::StringArray texts;
        for (size_t i = from; i < prompts.service.prompts.size(); ++i)
            texts.add (prompts.service.prompts[i].text);
        return texts;
    }

    static juce::String message (int number) { return VUtility::VgetMessageText (number); }
    static juce::String caption (int number) { return VUtility::VgetCaptionText (number); }

    static std::string hexOf (const juce::MemoryBlock& block)
    {
        return juce::String::toHexString (block.getData(), (int) block.getSize(), 1).toStdString();
    }

    static std::string hexOfCells (const std::vector<VRawCommandCells::Cell>& cells)
    {
        std::string text;
        // Cells 05 and 1b give "05 1b", the same spaced lower-case form as `hexOf`, so the two can
        // be compared.
        for (const auto& cell : cells)
            text += (text.empty() ? "" : " ") + juce::String::toHexString ((int) cell.byte).paddedLeft ('0', 2).toStdString();
        return text;
    }

    // Declared first and so destroyed last, after the controls and guards below.
    V3rdPartyService service { shortTimings() };
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard launcher;
    RawCommandResultCatcher catcher;
    VConsole3rdPartyDialog* dialog = nullptr;
    juce::OwnedArray<VControlBaseComponent> controls;
};
