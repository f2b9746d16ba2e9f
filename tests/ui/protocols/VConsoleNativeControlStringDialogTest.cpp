// The native control string viewer over panel controls bound to first-line DSP
// parameters, with the value proxies the controls take when they load.
#include "control/panel/VControlBaseComponent.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VDeviceID.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsoleNativeControlStringDialog.h"
#include "ui/protocols/VConsoleNativeControlStringScreen.h"

#include <gtest/gtest.h>
#include <vector>

/** Every modal-dialog result, in order. */
struct NativeResultCatcher : VModalDialogResultListener
{
    ~NativeResultCatcher() override { VremoveModalDialogResultListener (this); }
    // The ID comes first, then the answer. This dialog reports { 6, 1 } for its Ok button.
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

namespace
{
// Must match the ID in the definition that SetUp loads. VloadXML returns the ID it read, and SetUp
// compares the two.
constexpr int32_t nativeGainModuleType = 66302;

/** A first-line parameter of the test module on device 77: `MT` 1 for a meter. */
juce::String nativeParameterChild (int moduleType, int parameter)
{
    // The caller has to pass a module type that agrees with the MODTYPE of the chosen parameter in
    // the definition: 3 with parameter 1, the gain, or 1 with parameter 2, the meter.
    return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"NativeGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"" + juce::String (moduleType)
         + "\" C=\"0\" A=\"0\" P=\"" + juce::String (parameter) + "\"/>";
}
} // namespace

// Fixture that registers one DSP module with a gain and a meter, then loads controls bound to
// them. Loading creates the value proxies, and the viewer builds its "Set" and "Get" texts from
// those.
class NativeControlStringViewer : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        manager().VclearAllLibraries();
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66302\" NAME=\"NativeGain\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"2\" D_MIN=\"0\" D_MAX=\"100\" D_STEP=\"1\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Meter\" MODTYPE=\"1\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), nativeGainModuleType);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
        VaddModalDialogResultListener (&catcher);
    }

    // Dialogs go before the controls they show, and the controls before the proxy singletons.
    // Since members are destroyed only after this function, the device the proxies were aimed at
    // is still alive while they are deleted.
    void TearDown() override
    {
        VremoveModalDialogResultListener (&catcher);
        VdeleteAllDialogs();
        controls.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    // Empty children are allowed and give a control without any proxy, which one test needs.
    VControlBaseComponent* loadControl (const juce::String& children)
    {
        auto element = juce::parseXML ("<COMPONENT>" + children + "</COMPONENT>");
        EXPECT_NE (element, nullptr);
        auto* control = controls.add (new VControlBaseComponent());
        control->VobjectInitialize();
        EXPECT_TRUE (control->VloadXML (*element));
        return control;
    }

    /** The control's first proxy, aimed at a known device so that it can build texts. */
    VDSPPeloraProxy* aimedProxyOf (VControlBaseComponent& control)
    {
        if (control.VgetDSPProxies().empty())
            return nullptr;
        auto* proxy = dynamic_cast<VDSPPeloraProxy*> (control.VgetDSPProxies().front());
        // The proxy is given the address of the fixture's device, so that member has to stay alive
        // as long as the proxy does.
        if (proxy != nullptr)
            proxy->VsetTargetDevice (&device);
        return proxy;
    }

    // Takes a pointer because null is a valid case: the viewer then opens with no control. Each
    // call reuses the shared dialog, so screen references from earlier calls stay usable.
    VConsoleNativeControlStringScreen& open (VControlBaseComponent* control)
    {
        dialog = VConsoleNativeControlStringDialog::VgetInstance();
        dialog->VgetScreen()->VsetControlObject (control);
        VlaunchModalDialog (dialog, "Control Object Native Control String", true, false, VConsoleNativeControlStringDialog::dialogID);
        return *dialog->VgetScreen();
    }

    VScriptedDialogLauncher::Guard launcher;
    NativeResultCatcher catcher;
    VConsoleNativeControlStringDialog* dialog = nullptr;
    VDeviceID device; // outlives the proxies, which the tear-down deletes first
    juce::OwnedArray<VControlBaseComponent> controls;
};

TEST_F (NativeControlStringViewer, WriteAndReadTextsAreTheDevicesOwnRequests)
{
    auto* gain = loadControl (nativeParameterChild (3, 1));
    auto* proxy = aimedProxyOf (*gain);
    ASSERT_NE (proxy, nullptr);
    gain->VsetValueFromVar (5);
    // The expected texts are built from the proxy's own path, so the test pins the format around
    // it, "Set path:value" and "Get path:", without fixing how the path is composed.
    const auto path = proxy->VgetParameterPath();
    ASSERT_TRUE (path.isNotEmpty());

    auto& screen = open (gain);
    EXPECT_EQ (dialog->getWidth(), 600);
    EXPECT_EQ (dialog->getHeight(), 340);
    EXPECT_TRUE (screen.VisWriteShown());
    EXPECT_TRUE (screen.VisReadShown());
    // The form is stacked in steps of 90: the header takes 0 to 90, the write section 90 to 180
    // and the read section 180 to 270, which is the full height.
    EXPECT_EQ (screen.VgetWriteTop(), 90);
    EXPECT_EQ (screen.VgetReadTop(), 180);
    EXPECT_EQ (screen.getHeight(), 270);
    EXPECT_EQ (screen.VgetWriteBox().getText(), "Set " + path + ":5");
    EXPECT_EQ (screen.VgetReadBox().getText(), "Get " + path + ":");

    // The boxes show their text but take nothing: no input, no selection.
    for (auto* box : { &screen.VgetWriteBox(), &screen.VgetReadBox() })
    {
        EXPECT_TRUE (box->isVisible());
        EXPECT_FALSE (box->isEnabled());
        EXPECT_TRUE (box->isReadOnly());
        const auto before = box->getText();
        // Sends the key straight to the box, past the focus handling, so the text must hold
        // because of the box's own state.
        box->keyPressed (juce::KeyPress ('x'));
        EXPECT_EQ (box->getText(), before);
    }

    dialog->VgetOkButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    // Ok answers 1 in this viewer.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 6, 1 } }));
}

TEST_F (NativeControlStringViewer, SectionsFollowTheModuleTypeAndTextsNeverCarryOver)
{
    auto* meter = loadControl (nativeParameterChild (1, 2));
    ASSERT_TRUE (meter->VgetModuleTypeOne());
    ASSERT_NE (aimedProxyOf (*meter), nullptr);
    auto& screen = open (meter);
    EXPECT_FALSE (screen.VisWriteShown());
    EXPECT_FALSE (screen.VgetWriteBox().isVisible());
    // The write box is taken out of its parent and not just made invisible.
    EXPECT_EQ (screen.VgetWriteBox().getParentComponent(), nullptr);
    EXPECT_TRUE (screen.VisReadShown());
    // The read section moves up into the place of the missing write section, so its top is 90 and
    // the form ends at 90 + 90 = 180.
    EXPECT_EQ (screen.VgetReadTop(), 90);
    EXPECT_EQ (screen.getHeight(), 180);
    EXPECT_TRUE (screen.VgetReadText().startsWith ("Get "));
    EXPECT_TRUE (screen.VgetWriteText().isEmpty());

    // A control without proxies right after one with them: empty texts, both sections.
    auto* unbound = loadControl ({});
    ASSERT_TRUE (unbound->VgetDSPProxies().empty());
    open (unbound);
    EXPECT_TRUE (screen.VisWriteShown());
    EXPECT_EQ (screen.getHeight(), 270);
    // The meter shown before had left a "Get" text in this box, so an empty text proves that the
    // form was cleared for the new control.
    EXPECT_EQ (screen.VgetReadBox().getText(), "");
    EXPECT_EQ (screen.VgetWriteBox().getText(), "");

    // No control: both sections hidden.
    open (nullptr);
    EXPECT_FALSE (screen.VisWriteShown());
    EXPECT_FALSE (screen.VisReadShown());
    EXPECT_FALSE (screen.VgetReadBox().isVisible());
    // Only the header remains when both sections are hidden.
    EXPECT_EQ (screen.getHeight(), 90);

    // A destroyed control is forgotten.
    open (unbound);
    // Deletes the control while the viewer still shows it. The screen has to drop its pointer by
    // itself, since nobody calls VsetControlObject here.
    controls.removeObject (unbound);
    EXPECT_EQ (screen.VgetControl(), nullptr);
}
