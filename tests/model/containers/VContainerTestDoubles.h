#pragma once

#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VDocumentContainer.h"
#include "model/object/VXmlAttribute.h"

#include <gtest/gtest.h>

/**
    Small stand-ins for the container tests: a named (so also sizable) child
    component that counts its deletions and carries a value that clones copy, and
    containers whose factory builds these children. The containers know what a
    child is by its class, as they know every child.
*/
class VTestChild : public VNamedComponent
{
public:
    VTestChild()                { ++alive(); }
    ~VTestChild() override      { --alive(); }

    static int& alive()         { static int count = 0; return count; }

    int value = 0;

    bool VloadXMLAttribute (const juce::XmlElement& e) override
    {
        if (! VNamedComponent::VloadXMLAttribute (e))
            return false;
        value = e.getIntAttribute ("VALUE");
        return ! e.getBoolAttribute ("FAIL");
    }

    void VobjectClone (VBaseObject* target, bool deep) override
    {
        VNamedComponent::VobjectClone (target, deep);
        if (auto* t = dynamic_cast<VTestChild*> (target))
            t->value = value;
    }
};

/** Object-type IDs the test factory builds. */
enum VTestType : int32_t
{
    testChildType = 70001,
    testLineType = 70016,
    testReceiverType = 70020,
    testContainerType = 120001
};

/** Builds test objects in place of the object factory; other IDs give nothing. */
template <class ContainerClass>
class VWithTestFactory : public ContainerClass
{
public:
    static VBaseObject* create (int32_t type, VBaseObject* parent);

    void vsetAcceptedChildElementNamesForTest (const juce::StringArray& names)
    {
        this->vsetAcceptedChildElementNames (names);
    }

protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override { return create (type, parent); }
};

using VTestNamedContainer = VWithTestFactory<VNamedContainer>;
using VTestUndoableContainer = VWithTestFactory<VUndoableContainer>;
using VTestDocumentContainer = VWithTestFactory<VDocumentContainer>;

template <class ContainerClass>
VBaseObject* VWithTestFactory<ContainerClass>::create (int32_t type, VBaseObject* parent)
{
    if (type == VBaseContainer::editingAttributesTypeID)
        return VBaseObject::VcreateObject (type, parent, nullptr);

    VBaseObject* object = nullptr;
    if (type == testChildType || type == testLineType || type == testReceiverType)
        object = new VTestChild();
    else if (type == testContainerType)
        object = new VTestNamedContainer();
    if (object == nullptr)
        return nullptr;

    object->VsetObjectTypeID (type);
    object->VsetParent (parent);
    object->VobjectInitialize();
    return object;
}

/** A named test child of type 70001, not yet in any container. */
inline VTestChild* makeChild (const juce::String& name = {}, VBaseObject* parent = nullptr)
{
    auto* child = static_cast<VTestChild*> (VTestNamedContainer::create (testChildType, parent));
    child->VsetName (name);
    return child;
}

/** Records what a container tells its listeners, in order. */
class VRecordingListener : public VContainerListener
{
public:
    explicit VRecordingListener (juce::String tag = {}, juce::StringArray* sharedLog = nullptr)
        : name (std::move (tag)), log (sharedLog != nullptr ? sharedLog : &ownLog) {}

    void VchildAdded (VBaseObject* c) override                       { log->add (name + "added " + juce::String (c->VgetObjectID())); }
    void VchildRemoved (VBaseObject* c) override                     { log->add (name + "removed " + juce::String (c->VgetObjectID())); }
    void VsizeChanged (int w, int h) override                       { log->add (name + "size " + juce::String (w) + "x" + juce::String (h)); }
    void VbackgroundChanged (const juce::String&, const juce::String&) override {}
    void VundoStarted() override                                    { log->add (name + "undo started"); }
    void VundoFinished() override                                   { log->add (name + "undo finished"); }

    juce::String name;
    juce::StringArray ownLog;
    juce::StringArray* log;
};
