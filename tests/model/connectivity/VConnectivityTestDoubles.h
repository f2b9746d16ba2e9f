/*
 * Lets connectivity tests build, link, save and reload a small document without the application's
 * own classes. A document creates modules, a module creates points and a point creates links, and
 * at each step the new object gets its type ID and parent before it is initialised. Saving nests
 * the same way: every class writes its tag around what its base class writes. The fixture
 * registers the module definition in the shared definition library, which has to happen before a
 * module is added, because a module's points are built from that definition.
 */
#pragma once

#include "support/VTestEnvironment.h"
#include "model/object/VFailingOutputStream.h"
#include "model/object/VModelLogCapture.h"

#include "core/VXmlEnvelope.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/connectivity/VModuleConnectivityComponent.h"
#include "model/containers/VDocumentContainer.h"
#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <gtest/gtest.h>

/**
    Stand-ins for the concrete point, link, module and document classes that later
    parts of the system build: they write element tags around the connectivity
    classes' content and create each other in place of the object factory.
*/
class VTestLink : public VLink
{
public:
    /* The opening tag is left without its closing bracket, because the base class writes the
       attributes next. The && chain stops at the first refused write, so one failure makes the
       whole save report false. */
    bool VsaveXML (juce::OutputStream& s, int mode, void* a, void* b) override
    {
        return VUtility::VwriteToStream (s, "\n<SA_LNK") && VLink::VsaveXML (s, mode, a, b)
            && VUtility::VwriteToStream (s, "\n</SA_LNK>");
    }
};

class VTestIO : public VIO
{
public:
    /* Any kind other than input or output gets the in-out tag. Saving calls this with the point's
       own kind, so the tag follows the kind and not the element the point was read from. */
    static juce::String tagFor (int kind)
    {
        return kind == inputKind ? "SA_IN" : kind == outputKind ? "SA_OUT" : "SA_INOUT";
    }

    bool VsaveXML (juce::OutputStream& s, int mode, void* a, void* b) override
    {
        const auto tag = tagFor (VgetPointKind());
        return VUtility::VwriteToStream (s, "\n<" + tag) && VIO::VsaveXML (s, mode, a, b)
            && VUtility::VwriteToStream (s, "\n</" + tag + ">");
    }

    /* Reads the point itself first, since its kind decides what follows: an input ignores nested
       link elements, an output puts them in its output list and an in-out point in its source
       list. One bad link fails the whole point. */
    bool VloadXML (const juce::XmlElement& e) override
    {
        if (! VIO::VloadXML (e))
            return false;
        if (VisInput())
            return true;
        for (auto* child : e.getChildWithTagNameIterator ("SA_LNK"))
        {
            /* The link stays owned here until the point's list has accepted it. On either early
               return it is deleted; after a successful add, release() hands it over so that it is
               not deleted twice. */
            std::unique_ptr<VLink> link (vcreateLinkObject());
            if (link == nullptr || ! link->VloadXML (*child))
                return false;
            if (! (VisOutput() ? VaddOutputLink (link.get()) : VaddInOutSourceLink (link.get())))
                return false;
            link.release();
        }
        return true;
    }

protected:
    /* Returns a new link that the caller must own. Its parent is this point. */
    VLink* vcreateLinkObject() override
    {
        auto* link = new VTestLink();
        link->VsetObjectTypeID (VgetLinkTypeID());
        link->VsetParent (this);
        link->VobjectInitialize();
        return link;
    }
};

/** Object-type ID of the test module; its definition is registered by the fixture. */
constexpr int32_t testModuleType = 66000;

/** A module that writes `COMPONENT` elements and builds test points. */
class VTestModule : public VModuleConnectivityComponent
{
public:
    void VobjectInitialize() override
    {
        VModuleConnectivityComponent::VobjectInitialize();
        /* The names are set after the base initialisation has run. */
        VsetElementNames (VIOElementNames::VgetDeviceNames());
    }

    bool VsaveXML (juce::OutputStream& s, int mode, void* a, void* b) override
    {
        return VUtility::VwriteToStream (s, "\n<COMPONENT") && VModuleConnectivityComponent::VsaveXML (s, mode, a, b)
            && VUtility::VwriteToStream (s, "\n</COMPONENT>");
    }

    using VModuleConnectivityComponent::vcreateObject;

protected:
    /* Accepts pointTypeIDBase up to and including pointTypeIDBase + 20 and returns null for other
       types. The distance from the base becomes the point type, so pointTypeIDBase + 4 gives a
       point of type 4. */
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        if (type < pointTypeIDBase || type > pointTypeIDBase + 20)
            return nullptr;
        auto* point = new VTestIO();
        point->VsetObjectTypeID (type);
        point->VsetParent (parent);
        point->VobjectInitialize();
        point->VsetPointType (type - pointTypeIDBase);
        return point;
    }
};

/** A document whose children are test modules. */
class VTestDocument : public VDocumentContainer
{
public:
    VTestDocument()
    {
        VsetObjectTypeID (130002);
        VobjectInitialize();
        /* This is the tag VTestModule writes, so a saved document can be read back with its
           modules. */
        vsetAcceptedChildElementNames ({ "COMPONENT" });
        VcreateUniqueRegistries (true, false);
    }

    /** A module of this document that is not placed yet. */
    VTestModule* VcreateModule()
    {
        /* The cast holds because vcreateObject answers testModuleType with a VTestModule. The
           caller owns the result until it is added to a document. */
        return static_cast<VTestModule*> (vcreateObject (testModuleType, this));
    }

    /* Needs defineModule to have run. The points are built before the module joins the document,
       so the returned module is ready for linking. */
    VTestModule* VaddModule (const juce::String& name = "M")
    {
        auto* module = VcreateModule();
        module->VsetName (name);
        module->VreConstructIOPointsFromDefinition();
        VaddChild (module);
        return module;
    }

    /* Gives null when the child is not a test module. */
    VTestModule* VgetModule (int index) const { return dynamic_cast<VTestModule*> (VgetChild (index)); }

protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        if (type != testModuleType)
            return VBaseObject::VcreateObject (type, parent, nullptr);
        auto* module = new VTestModule();
        module->VsetObjectTypeID (type);
        module->VsetParent (parent);
        module->VobjectInitialize();
        return module;
    }
};

/** Records the link notifications of a point. */
struct VRecordingIOListener : public VIOListener
{
    /* One text per notification, in call order. Creations read source ID:index>destination
       ID:index, so "created 1:1>2:0" is output 1 of object 1 going to input 0 of object 2. */
    juce::StringArray calls;
    void VIONewInputAndOutputSourceLinkCreatedHandler (VLink*, uint16_t s, int32_t si, uint16_t d, int32_t di) override
    {
        calls.add ("inout created " + juce::String (s) + ":" + juce::String (si) + ">" + juce::String (d) + ":" + juce::String (di));
    }
    void VIONewOutputSourceLinkCreatedHandler (VLink*, uint16_t s, int32_t si, uint16_t d, int32_t di) override
    {
        calls.add ("created " + juce::String (s) + ":" + juce::String (si) + ">" + juce::String (d) + ":" + juce::String (di));
    }
    void VIOInputAndOutputSourceLinkDeletedHandler (VLink*) override { calls.add ("inout deleted"); }
    void VIOOutputSourceLinkDeletedHandler (VLink*) override { calls.add ("deleted"); }
};

/** A fresh data folder, the log captured, empty definition libraries but for the
    test module's definition (given as the attributes of its `IO` element). */
class VConnectivityTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VModelLogCapture>();
        /* The library manager is one shared instance, so definitions left by an earlier test would
           otherwise still be there. */
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    }

    void TearDown() override
    {
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    /** Registers the module definition; e.g. `G_0_T_4_IN="2" G_0_T_4_OUT="2"`. */
    static void defineModule (const juce::String& ioAttributes)
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (testModuleType) + "\" NAME=\"TestModule\"><IO "
                                       + ioAttributes + "/></DEFINITION>");
        /* A failed ASSERT leaves only this function; the calling test carries on without the
           definition. */
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VConnectivityObjectDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), testModuleType);
        VDefinitionLibraryManager::VgetInstance()
            .VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary)
            .vaddDefinition (std::move (definition));
    }

    /* For a document the text starts with its attributes, with no tag name in front. Tests that
       parse it again therefore put "<DOC" before it and "</DOC>" after it. */
    static juce::String save (VBaseObject& object)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (object.VsaveXML (out, 1, nullptr, nullptr));
        return out.toString();
    }

    /* Counts log lines that contain the text, so a line with two occurrences counts once. */
    int errorsContaining (const juce::String& text) const
    {
        int n = 0;
        for (auto& line : log->VgetErrors())
            if (line.contains (text))
                ++n;
        return n;
    }

    std::unique_ptr<VModelLogCapture> log;
};
