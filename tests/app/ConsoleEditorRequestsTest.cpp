// The project window's editor opening what its devices ask for: a device dropped
// into a new project and double-clicked in the window opens the panel of its kind.
#include "app/VConsoleTestRig.h"
#include "app/panels/VProjectEditorPanel.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/devices/console/VBorConsoleDevice.h"
#include "model/devices/dante/VDanteDevice.h"
#include "project/VProjectContainer.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/views/core/VGUISizableComponent.h"

using namespace VConsoleTesting;

namespace
{
/** Drops a device of the definition into the window's project as the palette does. */
VComponent* dropDevice (VProjectEditorPanel& panel, int32_t definitionID, int x)
{
    auto* editor = panel.VgetEditor();
    auto* object = VBaseObject::VcreateObject (definitionID, dynamic_cast<VComponent*> (editor->VgetContainer()), nullptr);
    auto* device = dynamic_cast<VComponent*> (object);
    auto* sizable = dynamic_cast<VSizableComponent*> (object);
    if (device == nullptr || sizable == nullptr)
    {
        delete object;
        return nullptr;
    }
    sizable->VsetPosition (x, 100);
    if (! editor->VdropOrPasteComponentToContainer (device))
    {
        delete object;
        return nullptr;
    }
    return device;
}

/** Double-clicks the device's view in the window's editor; false without one. */
bool doubleClick (VProjectEditorPanel& panel, VComponent& device)
{
    auto* editor = panel.VgetEditor();
    for (int i = 0; i < editor->VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUISizableComponent*> (editor->VgetChild (i)); view != nullptr && view->VgetModelObject() == &device)
        {
            juce::Component& clicked = *view;
            clicked.mouseDoubleClick (VeditorMouseEvent (clicked, { 5.0f, 5.0f }, { 5.0f, 5.0f }, editorLeftButton, 2));
            return true;
        }
    return false;
}
} // namespace

// A touch-panel console device opens its pages as the touch panel does, a Dante
// device asks for its control pages (none here: the panel stays closed, nothing
// else opens) and closing its editor through the view closes nothing else.
TEST_F (ConsoleRig, DevicesDoubleClickedInTheProjectWindowOpenWhatTheirKindOpens)
{
    auto& started = startedConsole();
    started.setSize (1000, 700);
    juce::String errorText;
    ASSERT_TRUE (started.VnewProject ({}, errorText)) << errorText;
    auto* panel = started.VgetProjectPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->VgetEditor(), nullptr);

    auto* dropped = dropDevice (*panel, 200160, 100);
    auto* console = dynamic_cast<VBorConsoleDevice*> (dropped);
    ASSERT_NE (console, nullptr);
    ASSERT_EQ (console->VgetKind(), VBorConsoleDevice::touchKind);
    ASSERT_TRUE (doubleClick (*panel, *dropped));
    auto* pages = panel->VgetChildEditorPanel (VEditorPanel::VmakeChildKey (console->VgetObjectID(), 0));
    ASSERT_NE (pages, nullptr) << "the touch console's pages open";
    ASSERT_NE (pages->VgetEditor(), nullptr);
    EXPECT_EQ (dynamic_cast<VBaseObject*> (pages->VgetEditor()->VgetContainer()), console->VgetChild (0));

    auto* dante = dropDevice (*panel, 900001, 400);
    ASSERT_NE (dynamic_cast<VDanteDevice*> (dante), nullptr);
    ASSERT_NE (dante, nullptr);
    const int before = panel->VgetChildEditorPanelCount();
    ASSERT_TRUE (doubleClick (*panel, *dante));
    EXPECT_EQ (panel->VgetChildEditorPanelCount(), before) << "a Dante device has no editor of its own";
    EXPECT_EQ (panel->VgetDeviceControlPanel (dante->VgetObjectID()), nullptr) << "it supplies no control page";
}
