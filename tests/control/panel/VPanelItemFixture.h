#pragma once

// The fixture of the text box, preset and controller item tests: a fresh data folder,
// the log captured and one DSP module in the library, and the factory building
// items from their kinds.
#include "control/panel/VControlBaseComponent.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/connectivity/VSizableComponentWebPageMap.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VBaseObject.h"
#include "model/object/VObjectPropertyTable.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

/**
    The module "PanelItem" (66420): parameter 1 Level, 0 to 100 in steps of 1 with
    one decimal; parameter 2 Mode, 0 to 2, labelled "Low", "Mid" and "High".
*/
class VPanelItemFixture : public VTempDataFolder
{
protected:
    static constexpr int32_t moduleType = 66420;

    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        manager().VclearAllLibraries();
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66420\" NAME=\"PanelItem\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Level\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"100\""
            " D_STEP=\"1\" PRECISION=\"1\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Mode\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"2\" D_STEP=\"1\""
            " MAP_STR=\"TRUE\" STR_0=\"Low\" STR_1=\"Mid\" STR_2=\"High\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), moduleType);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    void TearDown() override
    {
        items.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A `DSP_CONTROL` child naming a parameter of "PanelItem" on device 77. */
    static juce::String child (int parameter, int channel = 0)
    {
        return "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelItem\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"" + juce::String (channel)
             + "\" A=\"0\" P=\"" + juce::String (parameter) + "\"/>";
    }

    /** An item of a kind made by the factory (kept by the fixture). */
    template <class Item>
    Item* create (int32_t kind, VBaseObject* parent = nullptr)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (kind, parent, nullptr));
        auto* item = dynamic_cast<Item*> (object.get());
        EXPECT_NE (item, nullptr) << "the factory builds kind " << kind;
        if (item == nullptr)
            return nullptr;
        object.release();
        items.add (item);
        return item;
    }

    /** An item of a kind made by the factory and loaded from a `COMPONENT` element. */
    template <class Item>
    Item* load (int32_t kind, const juce::String& attributes, const juce::String& children = {})
    {
        auto* item = create<Item> (kind);
        if (item == nullptr)
            return nullptr;
        auto element = juce::parseXML ("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        EXPECT_NE (element, nullptr) << attributes;
        EXPECT_TRUE (item->VloadXML (*element)) << attributes;
        return item;
    }

    /** The attributes an item writes after the base's. */
    template <class Item>
    static juce::String ownAttributes (Item& item)
    {
        juce::MemoryOutputStream all, base;
        EXPECT_TRUE (item.VsaveXMLAttribute (all, nullptr, nullptr));
        EXPECT_TRUE (item.VControlBaseComponent::VsaveXMLAttribute (base, nullptr, nullptr));
        EXPECT_TRUE (all.toString().startsWith (base.toString()));
        return all.toString().substring (base.toString().length());
    }

    /** The property numbers an item fills. */
    static juce::Array<int> rowsOf (VControlBaseComponent& item, VObjectPropertyTable& table, bool allowEdit = true)
    {
        table.VclearAll();
        EXPECT_TRUE (item.VfillObjectProperties (table, allowEdit, true));
        juce::Array<int> rows;
        for (int n = 0; n < VObjectPropertyTable::numProperties; ++n)
            if (table.VgetEntry (n).VisPresent())
                rows.add (n);
        return rows;
    }

    /** What one web export wrote. */
    struct Export
    {
        bool result = false;
        juce::String script, html;
    };

    static Export exportItem (VControlBaseComponent& item)
    {
        Export out;
        juce::MemoryOutputStream html, script;
        VWebPageMap pages;
        int32_t page = 1, index = 0;
        out.result = item.VgenerateWebFiles (&html, &script, &pages, &page, &index);
        out.script = script.toString();
        out.html = html.toString();
        return out;
    }

    std::unique_ptr<VLogCapture> log;
    juce::OwnedArray<VBaseObject> items;
};
