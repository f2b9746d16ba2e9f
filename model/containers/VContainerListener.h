#pragma once

#include <juce_core/juce_core.h>

class VBaseObject;

/**
    Told by a container of changes to its children, its size, its background and
    its undo steps. Editing displays register on both of a container's lists (the
    main list and the removal list) and unregister when they are destroyed. Called
    synchronously on the message thread, the most recently added listener first; a
    listener may remove itself while it is being called.
*/
class VContainerListener
{
public:
    virtual ~VContainerListener() = default;

    /** A child was added (main list): a component, or a view in a display. */
    virtual void VchildAdded (VBaseObject* child) = 0;
    /** A child was removed (removal list); it may be deleted right after the call. */
    virtual void VchildRemoved (VBaseObject* child) = 0;
    /** The container's size changed (main list). */
    virtual void VsizeChanged (int width, int height) = 0;
    /** The background of a panel page changed (main list). */
    virtual void VbackgroundChanged (const juce::String& colourText, const juce::String& imageName) = 0;
    /** An undo step is about to be performed (main list). */
    virtual void VundoStarted() = 0;
    /** The undo step has been performed (main list). */
    virtual void VundoFinished() = 0;
};
