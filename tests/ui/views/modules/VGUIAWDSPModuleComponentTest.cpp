// The AW DSP module view: built by the factory for its module, the block's sizes
// and colours, the type name and channel text it shows, and the editor it asks for.
#include "compiler/modules/VAWDSPModuleComponent.h"
#include "model/containers/VUndoableContainer.h"
#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "support/VViewRenderHarness.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/modules/VGUIAWDSPModuleComponent.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t mixerType = 2057;   ///< an AW module with an AW definition
constexpr int32_t routerType = 2068;  ///< an AW module whose definition is of another class

class AWModuleView : public VTempDataFolder
{
protected:
    // The library manager is one shared instance, so it is emptied first in case earlier
    // definitions are still in it. Both definitions must be registered before a module of their
    // type is created.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        manager().VclearAllLibraries();
        VbuildSharedDrawingResources();

        auto mixer = juce::parseXML ("<DEFINITION ID=\"2057\" NAME=\"AW_MIXER\" CHANNEL_PARAM=\"numInputs\"/>");
        auto aw = std::make_unique<VAWDSPModuleDefinition>();
        // VloadXML returns the ID it read, so this confirms that the XML and the constant name the
        // same type.
        ASSERT_EQ (aw->VloadXML (mixer.get()), mixerType);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::awdspLibrary).vaddDefinition (std::move (aw)));

        auto router = juce::parseXML ("<DEFINITION ID=\"2068\" NAME=\"NOT_AW\"><IO G_1_T_0_IN=\"1\"/></DEFINITION>");
        auto dsp = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (dsp->VloadXML (router.get()), routerType);
        // This definition goes into the DSP library as a plain VDSPModuleDefinition, although its
        // type creates an AW module. It supplies the case in which the view finds no AW
        // definition.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (dsp)));

        area.VsetContainerSize (1000, 600);
    }

    // The editor goes first because it refers to the area and its modules. The drawing resources
    // follow once the views are gone, and the log is closed late so that it still covers the
    // clean-up.
    void TearDown() override
    {
        editor.reset();
        area.VremoveAllChildren();
        VreleaseSharedDrawingResources();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** An AW module of the type in the area, `NUM_CH` as given. */
    VAWDSPModuleComponent* addModule (int32_t type, int32_t channels)
    {
        auto* module = dynamic_cast<VAWDSPModuleComponent*> (VBaseObject::VcreateObject (type, &area, nullptr));
        EXPECT_NE (module, nullptr);
        module->VsetName ("Module");
        module->VsetChannelCount (channels);
        module->VsetPosition (100, 100);
        area.VaddChild (module);
        return module;
    }

    /** The editor makes the views through the object factory. */
    VGUIAWDSPModuleComponent* viewOf (const VComponent* model)
    {
        // The editor is made on the first call, from the children the area has by then. Tests
        // therefore add all their modules before they ask for a view.
        if (editor == nullptr)
        {
            editor = std::make_unique<VBaseEditor> (&area);
            editor->VinstantiateContainerGUIComponent();
        }
        return dynamic_cast<VGUIAWDSPModuleComponent*> (editor->VgetChildByCompID (model->VgetObjectID()));
    }

    std::unique_ptr<VLogCapture> log;
    VTestUndoableContainer area;
    // Declared after the area it points to, so it is destroyed before it.
    std::unique_ptr<VBaseEditor> editor;
};
} // namespace

// Covers the lower bound of the channel number and the text without a usable definition. For the
// router the type name is empty, but its line break stays, so the text begins with one.
TEST_F (AWModuleView, ShowsTheTypeNameAndAtLeastOneChannel)
{
    struct Case { const char* what; int32_t type, channels; juce::String text; };
    const Case cases[] = {
        { "no channels", mixerType, 0, "AW_MIXER\nChannel: 1" },
        { "eight channels", mixerType, 8, "AW_MIXER\nChannel: 8" },
        { "a definition of another class", routerType, 3, "\nChannel: 3" },
    };
    std::vector<VAWDSPModuleComponent*> modules;
    // All modules are added in this loop, before viewOf creates the editor in the next.
    for (const auto& c : cases)
        modules.push_back (addModule (c.type, c.channels));
    for (size_t i = 0; i < modules.size(); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        auto* view = viewOf (modules[i]);
        ASSERT_NE (view, nullptr) << "the factory builds the view of type 500008";
        EXPECT_EQ (view->VgetInfoText(), cases[i].text);
    }

    // The model changes: the view follows with its next refresh.
    modules[0]->VsetChannelCount (-4);
    viewOf (modules[0])->VrefreshFromDataModel();
    // The refresh applies the same lower bound as the first display: -4 becomes 1.
    EXPECT_EQ (viewOf (modules[0])->VgetChannelCount(), 1);
}

TEST_F (AWModuleView, AGreyBlockOfItsOwnSizesWithWhiteText)
{
    auto* module = addModule (mixerType, 2);
    // Deliberately below the minimum of 100 x 50, to show that the view corrects the size and that
    // the model receives the corrected value.
    module->VsetSize (20, 20);
    auto* view = viewOf (module);
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (100, 100, 100, 50)) << "raised to its minimum";
    EXPECT_EQ (module->VgetBounds().getWidth(), 100) << "and written back";
    EXPECT_EQ (view->VgetMaximumWidth(), 300);
    EXPECT_EQ (view->VgetMaximumHeight(), 400);

    const auto image = VViewRenderHarness::Vrender (*view);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 5, 30), 0xff555555u) << "the body";
    int white = 0;
    // Rows 15 to 49 leave out the name bar, whose own text would otherwise be counted. The exact
    // number of white pixels depends on the font, so a small lower bound is enough.
    for (int y = 15; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            if (VViewRenderHarness::Vargb (image, x, y) == 0xffffffffu)
                ++white;
    EXPECT_GT (white, 10) << "the text below the name bar";
}

TEST_F (AWModuleView, ADoubleClickAsksTheEditorForTheAWParameterEditor)
{
    auto* module = addModule (mixerType, 2);
    auto* view = viewOf (module);
    ASSERT_NE (view, nullptr);
    VRecordingEditorListener panel;
    editor->VaddEditorListener (&panel);

    // The last argument is the click count, and the press and release points are the same, so this
    // is a double click without a drag.
    view->mouseDoubleClick (VeditorMouseEvent (*view, { 10.0f, 10.0f }, { 10.0f, 10.0f }, editorLeftButton, 2));
    // Comparing the whole list also proves that exactly one request was made. It carries the
    // module's object ID, and the object passed along is the model, not the view.
    ASSERT_EQ (panel.requests, (std::vector<std::string> { "aw " + std::to_string (module->VgetObjectID()) }));
    EXPECT_EQ (panel.objects[0], module);
}
