#pragma once

// Small panel items for the page tests: the kinds of items a page treats apart
// (labels, pictures, mini controls, graphs) are built by later classes; these stand
// in for them through the same interfaces.
#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "compiler/data/VBorelinePanelImageConfig.h"
#include "control/panel/VBandCountElement.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VDynamicLabelElement.h"
#include "control/panel/VMiniPanelControl.h"
#include "control/panel/VPanelImageElement.h"
#include "model/connectivity/VExpandableComponent.h"
#include "model/object/VBaseObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <memory>

/** A label that records the cells it was expanded for. */
class VTestPanelLabel : public VExpandableComponent,
                        public VDynamicLabelElement
{
public:
    void VexpandDynamicLabelText (int32_t count, int32_t inputIndex, int32_t outputIndex,
                                  const juce::StringArray* inputNames, const juce::StringArray* outputNames) override
    {
        cell = juce::String (count) + ":" + juce::String (inputIndex) + ":" + juce::String (outputIndex);
        shownName = inputNames != nullptr ? (*inputNames)[inputIndex] : juce::String();
        (void) outputNames;
    }
    juce::String cell, shownName;
};

/** A picture element: registers its bytes, reports a name without bytes, or refuses. */
class VTestPanelPicture : public VSizableComponent,
                          public VPanelImageElement
{
public:
    bool VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report) override
    {
        ++calls;
        if (refuse)
            return false;
        if (bytes.isEmpty())
        {
            if (warning == 0)
                warning = 1;
            report << "no bytes: " << name << "\n";
            return true;
        }
        name = images.VaddPanelImage (bytes);
        return true;
    }
    juce::MemoryBlock bytes;
    juce::String name;
    bool refuse = false;
    int calls = 0;
};

/** A mini control: one record per device of the list (or one of its own), or a failure. */
class VTestMiniControl : public VControlBaseComponent,
                         public VMiniPanelControl
{
public:
    bool VwriteMiniPanelRecord (const juce::Array<uint64_t>& deviceIDs, VBorelineMiniPanelConfig& buffer) override
    {
        seenDevices = deviceIDs;
        if (fail)
            return false;
        uint8_t record[64];
        std::fill (std::begin (record), std::end (record), marker);
        return buffer.VappendData (record, sizeof (record));
    }
    juce::Array<uint64_t> seenDevices;
    uint8_t marker = 0x42;
    bool fail = false;
};

/** A graph control: remembers the band count it was given. */
class VTestGraphControl : public VControlBaseComponent,
                          public VBandCountElement
{
public:
    void VsetBandCount (int32_t count) override { bands = count; }
    int32_t bands = -1;
};

/** Builds an object as the factory does (type, parent, initialisation). */
template <class Object>
Object* VmakePanelItem (int32_t typeID, VBaseObject* parent)
{
    auto* object = new Object();
    object->VsetObjectTypeID (typeID);
    object->VsetParent (parent);
    object->VobjectInitialize();
    return object;
}

/** A page of a kind built by the factory, or null. */
template <class Page = VControlPanelContainer>
std::unique_ptr<Page> VmakePanelPage (int32_t typeID)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (typeID, nullptr, nullptr));
    auto* page = dynamic_cast<Page*> (object.get());
    if (page != nullptr)
        object.release();
    return std::unique_ptr<Page> (page);
}

/** What an object writes as its XML. */
inline juce::String VsavedPanelText (VBaseObject& object)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (object.VsaveXML (out, 0, nullptr, nullptr));
    return out.toString();
}
