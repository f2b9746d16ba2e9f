#pragma once

#include "ui/widgets/VListenerArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What a clickable label reports: its mouse releases and presses. The event's
    component is the label. */
class VClickableLabelListener
{
public:
    virtual ~VClickableLabelListener() = default;
    virtual void VclickableLabelMouseUp (const juce::MouseEvent&) {}
    virtual void VclickableLabelMouseDown (const juce::MouseEvent&) {}
};

/**
    A JUCE label that reports its mouse presses and releases to its listeners, the
    most recently added first, in place of the label's own click handling: a single
    click never opens the editor (a double-click still does when the label is
    editable on double-click), and without listeners a click does nothing.

    Made with multi-line editing, its editor takes several lines and Return starts a
    new line (the edit then ends on focus loss or Escape). Listeners are not owned.
    Message thread only.
*/
class VClickableLabel : public juce::Label
{
public:
    /** An empty label that edits on a single line. */
    VClickableLabel();
    /** An empty label whose editor takes several lines. The flag only tells the two
        constructors apart. */
    struct MultiLineEditing {};
    explicit VClickableLabel (MultiLineEditing);
    ~VClickableLabel() override;

    /** Null and listeners already present are ignored. */
    void VaddListener (VClickableLabelListener* listener)        { listeners.Vadd (listener); }
    void VremoveListener (VClickableLabelListener* listener)     { listeners.Vremove (listener); }
    bool VisMultiLineEditing() const noexcept                    { return multiLineEditing; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    VListenerArray<VClickableLabelListener> listeners;
    bool multiLineEditing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VClickableLabel)
};
