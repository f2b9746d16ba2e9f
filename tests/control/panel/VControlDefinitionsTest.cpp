// Every control kind the program makes has a built-in definition: the kinds the
// component palette offers, the kinds the built-in panel pages and templates hold,
// and the kinds panel loaders make from files (the update-preset button that the
// processors' panel pages carry, the wall-controller, CAN and mini items). A control
// made without one has nothing to read its name and kind from (web export, palette,
// properties).
#include "model/definitions/VDefinitionTestSupport.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VDrawingComponent.h"
#include "core/VEmbeddedResources.h"
#include "model/object/VBaseObject.h"
#include "model/object/VComponent.h"
#include "ui/panels/VComponentSelectionDisplay.h"
#include "ui/widgets/VTreeBranchItem.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
/** Whether the factory makes the kind into a control or drawing element of a panel;
    the object is handed back for the definition check (null otherwise). */
std::unique_ptr<VBaseObject> makeControl (int kind)
{
    std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (kind, nullptr, nullptr));
    if (dynamic_cast<VControlBaseComponent*> (made.get()) == nullptr && dynamic_cast<VDrawingComponent*> (made.get()) == nullptr)
        return nullptr;
    return made;
}

/** The definition IDs of the palette leaves below an item. */
void collectLeaves (juce::TreeViewItem* item, std::set<int>& kinds)
{
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
    {
        auto* sub = item->getSubItem (i);
        if (auto* leaf = dynamic_cast<VPaletteLeafItem*> (sub))
            kinds.insert (leaf->VgetDefinitionID());
        collectLeaves (sub, kinds);
    }
}

/** Every DEF_ID below an element, with the resource that holds it. */
void collectDefIDs (const juce::XmlElement& element, const juce::String& resource, std::map<int, juce::String>& kinds)
{
    if (element.hasAttribute ("DEF_ID"))
        kinds.emplace (element.getIntAttribute ("DEF_ID"), resource);
    for (auto* child : element.getChildIterator())
        collectDefIDs (*child, resource, kinds);
}

class ControlDefinitionsTest : public VDefinitionTest
{
protected:
    void SetUp() override
    {
        VDefinitionTest::SetUp();
        ASSERT_TRUE (manager().VloadAllDefinitions());
    }
};
} // namespace

TEST_F (ControlDefinitionsTest, EveryControlKindThePaletteTheBuiltInPagesAndTheLoadersMakeHasItsDefinition)
{
    std::map<int, juce::String> kinds;   // kind -> where it comes from

    // The palette's panel-control and controller trees.
    {
        VComponentSelectionDisplay palette;
        palette.VbuildLibraryTree (false);
        std::set<int> offered;
        collectLeaves (palette.VgetPanelRoot(), offered);
        collectLeaves (palette.VgetControllerRoot(), offered);
        for (int kind : offered)
            kinds.emplace (kind, "the palette");
    }

    // The built-in pages and templates.
    for (const auto& name : VUtility::VgetEmbeddedResourceNames())
    {
        const auto text = VUtility::VgetEmbeddedResourceText (name);
        if (text.trimStart().startsWithChar ('<'))
            if (auto root = juce::parseXML (text))
                collectDefIDs (*root, name, kinds);
    }

    // The kinds panel loaders make from the items of their files: the update-preset
    // button of the processors' pages, the wall-controller item, the CAN button and
    // dial, the mini button and dial, the page and logout buttons and the drawing
    // elements.
    for (int kind : { 112015, 113003, 113004, 113005, 113000, 113001, 112016, 112022, 112023, 112100, 112101, 112102, 112103,
                      112104, 112105 })
        kinds.emplace (kind, "a panel file");

    int controls = 0;
    for (const auto& [kind, source] : kinds)
    {
        auto made = makeControl (kind);
        if (made == nullptr)
        {
            EXPECT_NE (source, "a panel file") << kind << " is no panel control";
            continue;
        }
        ++controls;
        SCOPED_TRACE (juce::String (kind) + " from " + source);
        auto* definition = manager().VgetDefinition (kind);
        ASSERT_NE (definition, nullptr);
        EXPECT_TRUE (definition->VgetName().isNotEmpty());
        auto* component = dynamic_cast<VComponent*> (made.get());
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->VgetDefinition(), definition);
    }
    EXPECT_GE (controls, 20);
}

TEST_F (ControlDefinitionsTest, TheKindsWithoutAPlaceInThePaletteStayOutOfIt)
{
    VComponentSelectionDisplay palette;
    palette.VbuildLibraryTree (false);
    std::set<int> offered;
    collectLeaves (palette.VgetPanelRoot(), offered);
    collectLeaves (palette.VgetControllerRoot(), offered);
    for (int hidden : { 112015, 113003, 113004, 113005 })
        EXPECT_EQ (offered.count (hidden), 0u) << hidden;
}
