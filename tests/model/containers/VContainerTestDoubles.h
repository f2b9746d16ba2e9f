#pragma once

#include "model/containers/VContainerChildKinds.h"
#include "model/containers/VDocumentContainer.h"
#include "model/object/VXmlAttribute.h"

#include <gtest/gtest.h>

/**
    Small stand-ins for the container tests: a sizable, optionally named child
    component that counts its deletions, the answers the containers get about it,
    and containers whose factory builds these children.
*/
class VTestChild : public VComponent
{
public:
    VTestChild()                { ++alive(); }
    ~VTestChild() override      { --alive(); }

    static int& alive()         { static int count = 0; return count; }

    bool named = true;
    juce::String name;
    juce::Rectangle<int> bounds;
    bool failLoad = false;
    bool linksFail = false;
    int value = 0;

    bool VloadXMLAttribute (const juce::XmlElement& e) override
    {
        if (! VComponent::VloadXMLAttribute (e))
            return false;
        name = e.getStringAttribute ("NAME");
        value = e.getIntAttribute ("VALUE");
        return ! e.getBoolAttribute ("FAIL");
    }

    bool VsaveXMLAttribute (juce::OutputStream& s, void* a, void* b) override
    {
        return VComponent::VsaveXMLAttribute (s, a, b) && VXmlAttribute::VwriteEscaped (s, "NAME", name);
    }

    void VobjectClone (VBaseObject* target, bool deep) override
    {
        VComponent::VobjectClone (target, deep);
        if (auto* t = dynamic_cast<VTestChild*> (target))
        {
            t->name = name;
            t->bounds = bounds;
            t->value = value;
            t->named = named;
        }
    }
};

/** The answers a container gets about `VTestChild`: sizable, named when asked. */
class VTestChildKinds : public VContainerChildKinds
{
public:
    static const VTestChild* asChild (const VComponent& c) { return dynamic_cast<const VTestChild*> (&c); }

    bool VisNamed (const VComponent& c) const override              { auto* t = asChild (c); return t != nullptr && t->named; }
    juce::String VgetName (const VComponent& c) const override      { auto* t = asChild (c); return t != nullptr ? t->name : juce::String(); }
    void VsetName (VComponent& c, const juce::String& n) const override
    {
        if (auto* t = dynamic_cast<VTestChild*> (&c))
            t->name = n;
    }
    bool VisSizable (const VComponent& c) const override            { return asChild (c) != nullptr; }
    juce::Rectangle<int> VgetBounds (const VComponent& c) const override { return asChild (c)->bounds; }
    bool VisConnectivity (const VComponent& c) const override       { return asChild (c) != nullptr; }
    bool VreConnectLinks (VComponent& c) const override             { return ! asChild (c)->linksFail; }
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
    VBaseObject* object = nullptr;
    if (type == testChildType || type == testLineType || type == testReceiverType
        || type == VBaseContainer::editingAttributesTypeID)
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
    child->name = name;
    return child;
}

/** Records what a container tells its listeners, in order. */
class VRecordingListener : public VContainerListener
{
public:
    explicit VRecordingListener (juce::String tag = {}, juce::StringArray* sharedLog = nullptr)
        : name (std::move (tag)), log (sharedLog != nullptr ? sharedLog : &ownLog) {}

    void VchildAdded (VComponent* c) override                       { log->add (name + "added " + juce::String (c->VgetObjectID())); }
    void VchildRemoved (VComponent* c) override                     { log->add (name + "removed " + juce::String (c->VgetObjectID())); }
    void VsizeChanged (int w, int h) override                       { log->add (name + "size " + juce::String (w) + "x" + juce::String (h)); }
    void VbackgroundChanged (const juce::String&, const juce::String&) override {}
    void VundoStarted() override                                    { log->add (name + "undo started"); }
    void VundoFinished() override                                   { log->add (name + "undo finished"); }

    juce::String name;
    juce::StringArray ownLog;
    juce::StringArray* log;
};
