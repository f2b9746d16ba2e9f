#pragma once

#include "model/containers/VContainerChildKinds.h"

/**
    What the containers need to know of named, sizable and connectivity children
    and of links: names, bounds, re-connection of links, tag-name checks, and the
    undo of link changes through their IO points. Installed for the whole process
    when this library is linked (tests may install their own for a scope).
*/
class VConnectivityChildKinds : public VContainerChildKinds
{
public:
    bool VisNamed (const VComponent& child) const override;
    juce::String VgetName (const VComponent& child) const override;
    void VsetName (VComponent& child, const juce::String& name) const override;
    bool VisSizable (const VComponent& child) const override;
    juce::Rectangle<int> VgetBounds (const VComponent& child) const override;
    bool VisConnectivity (const VComponent& child) const override;
    bool VreConnectLinks (VComponent& child) const override;
    bool VcheckLinkTagName (VComponent& child, const juce::String& tagName,
                            const VBaseObject* excludedOutputPoint) const override;
    bool VisLink (const VComponent& object) const override;
    bool VisSameLink (const VComponent& a, const VComponent& b) const override;
    /** Deletes a created link, restores a changed one, puts a removed one back. */
    void VundoLinkChange (VUndoableContainer& container, VComponent* link, int kind) const override;

    /** The process-wide instance. */
    static const VConnectivityChildKinds& VgetInstance();
};
