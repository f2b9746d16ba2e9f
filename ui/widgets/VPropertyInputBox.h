#pragma once

#include "ui/widgets/VListenerArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What a property input box reports: a value the user committed, with the
    property ID the box was given. */
class VPropertyInputBoxListener
{
public:
    virtual ~VPropertyInputBoxListener() = default;
    virtual void VpropertyInputBoxValueChanged (int propertyID, const juce::var& value) = 0;
};

/**
    The base of the small editor objects with which the property display and the
    dialog screens edit one value: a box owns one JUCE component, keeps the value it
    shows, checks what the user enters and, when the user commits a changed value,
    tells its listeners the property ID and the new value.

    A box may stand for several selected objects (`VsetMultipleValues`). When their
    values differ (the show-mixed-values condition) it shows the mark "<-->", and a
    commit notifies even when the value equals the last one, so that it reaches every
    object.

    The box holds no reference to the edited objects; the owner turns property ID and
    value into model changes and shows the result again. Visibility and bounds given
    to the box are stored and applied to its component. Listeners are not owned and
    are called from the most recently added to the first; one may remove itself or
    another during the call. Message thread only.
*/
class VPropertyInputBox
{
public:
    /** The mixed-values mark shown for several objects whose values differ. */
    static const juce::String mixedValuesText;

    /** The backgrounds of enabled and disabled editing components. */
    static constexpr juce::uint32 enabledColour = 0xffededed;
    static constexpr juce::uint32 disabledColour = 0xff9a9a9a;

    VPropertyInputBox() = default;

    virtual ~VPropertyInputBox() = default;
    virtual void VsetVisible (bool shouldBeVisible);
    virtual void VsetBounds (int newX, int newY, int newWidth, int newHeight);
    virtual void VsetSize (int newWidth, int newHeight);
    virtual void VsetPosition (int newX, int newY);
    virtual void VsetEnabled (bool enabled) = 0;
    virtual juce::Component* VgetComponent() = 0;
    virtual void VshowMixedValues() = 0;

    void VsetPropertyID (int newPropertyID) noexcept                { propertyID = newPropertyID; }
    int VgetPropertyID() const noexcept                             { return propertyID; }

    /** Says whether the box stands for several objects and whether their values are
        all the same; the owner calls this before giving a value. */
    void VsetMultipleValues (bool multipleObjects, bool sameValue) noexcept
    {
        multipleObjectsFlag = multipleObjects;
        sameValueFlag = sameValue;
    }

    /** Several objects whose values differ: the box shows "<-->" and every commit notifies. */
    bool VhasMixedValues() const noexcept                           { return multipleObjectsFlag && ! sameValueFlag; }

    void VaddListener (VPropertyInputBoxListener* listener)         { listeners.Vadd (listener); }
    void VremoveListener (VPropertyInputBoxListener* listener)      { listeners.Vremove (listener); }

    /** Calls `VpropertyInputBoxValueChanged (propertyID, value)` on every listener,
        the most recently added first. */
    void VnotifyListeners (const juce::var& value);

    bool VisVisible() const noexcept                                { return visible; }
    juce::Rectangle<int> VgetBounds() const noexcept                { return { x, y, width, height }; }

private:
    void vapplyBounds();

    int propertyID = 0;
    bool multipleObjectsFlag = false;
    bool sameValueFlag = false;
    bool visible = false;
    int x = 0, y = 0, width = 0, height = 0;
    VListenerArray<VPropertyInputBoxListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (VPropertyInputBox)
};
