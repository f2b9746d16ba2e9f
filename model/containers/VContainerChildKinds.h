#pragma once

#include <juce_graphics/juce_graphics.h>

class VBaseObject;
class VComponent;
class VUndoableContainer;

/**
    What a container needs to know of its children beyond `VComponent`: whether a
    child is a named component (and its name), a sizable component (and its
    bounds), a connectivity component (whose links are re-connected after loading
    and whose tagged links are checked for names), or a link (whose changes are
    undone through its IO points).

    The connectivity classes answer these questions; they provide their answers by
    deriving from this class and becoming the installed instance (see `Vinstall`).
    Until then every child is a plain component: no name, no bounds, no links.
    Tests install their own answers for test doubles. Message thread only.
*/
class VContainerChildKinds
{
public:
    virtual ~VContainerChildKinds() = default;

    //==============================================================================
    // Named components
    virtual bool VisNamed (const VComponent& child) const;
    virtual juce::String VgetName (const VComponent& child) const;
    /** Renames the child as `VNamedComponent::VsetName` does. */
    virtual void VsetName (VComponent& child, const juce::String& name) const;

    //==============================================================================
    // Sizable components
    virtual bool VisSizable (const VComponent& child) const;
    /** Position and size of a sizable child. */
    virtual juce::Rectangle<int> VgetBounds (const VComponent& child) const;

    //==============================================================================
    // Connectivity components
    virtual bool VisConnectivity (const VComponent& child) const;
    /** `VConnectivityComponent::VreConnectComponentLinks`; true for other children. */
    virtual bool VreConnectLinks (VComponent& child) const;
    /** False when one of the child's output points other than the excluded one is
        not an output point (logged) or has a tagged link named `tagName`. */
    virtual bool VcheckLinkTagName (VComponent& child, const juce::String& tagName,
                                    const VBaseObject* excludedOutputPoint) const;

    //==============================================================================
    // Links
    virtual bool VisLink (const VComponent& object) const;
    /** Whether two links join the same points (`SRCID`, `SRCIDX`, `DSTID`, `DSTIDX`). */
    virtual bool VisSameLink (const VComponent& a, const VComponent& b) const;
    /** Reverts one recorded change of a link (kind 1 added, 2 modified, 3 removed)
        in the container, logging its own failures. The link object of kinds 1 and 2
        is consumed (deleted or restored); a kind-3 link goes back to its points or
        is deleted. The base logs and deletes it. */
    virtual void VundoLinkChange (VUndoableContainer& container, VComponent* link, int kind) const;

    //==============================================================================
    /** The installed answers, or the plain-component answers of this base. */
    static const VContainerChildKinds& get();

    /** Installs answers (not owned; nullptr restores the base's). */
    static void Vinstall (const VContainerChildKinds* kinds);

    /** Installs answers for the lifetime of a scope (tests). */
    struct ScopedInstall
    {
        explicit ScopedInstall (const VContainerChildKinds& kinds) : previous (&get()) { Vinstall (&kinds); }
        ~ScopedInstall() { Vinstall (previous); }
        const VContainerChildKinds* previous;
    };
};
