#pragma once

// Shared by the input box and table cell tests: a listener that records what boxes
// send, and the user's actions on real JUCE components. The components post their
// text-change, Return, Escape, focus-loss and click reports as messages, so every
// action runs the message loop briefly afterwards, as the application would between
// two key presses.
#include "support/VTestEnvironment.h"
#include "ui/widgets/VPropertyInputBox.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace VInputBoxTest
{
/** Records every committed value with its property ID. */
struct Recorder : public VPropertyInputBoxListener
{
    void VpropertyInputBoxValueChanged (int propertyID, const juce::var& value) override
    {
        ids.push_back (propertyID);
        values.push_back (value);
    }

    size_t count() const { return values.size(); }
    void clear() { ids.clear(); values.clear(); }

    std::vector<int> ids;
    std::vector<juce::var> values;
};

/** Delivers what the components posted. */
inline void deliver() { VTestEnvironment::VrunMessageLoop (10); }

/** Presses one key on the component and delivers its reports. */
inline void press (juce::Component& c, const juce::KeyPress& key)
{
    c.keyPressed (key);
    deliver();
}

inline void pressReturn (juce::Component& c)   { press (c, juce::KeyPress (juce::KeyPress::returnKey)); }
inline void pressEscape (juce::Component& c)   { press (c, juce::KeyPress (juce::KeyPress::escapeKey)); }
inline void pressHome (juce::Component& c)     { press (c, juce::KeyPress (juce::KeyPress::homeKey)); }
inline void pressEnd (juce::Component& c)      { press (c, juce::KeyPress (juce::KeyPress::endKey)); }
inline void pressUp (juce::Component& c)       { press (c, juce::KeyPress (juce::KeyPress::upKey)); }
inline void pressDown (juce::Component& c)     { press (c, juce::KeyPress (juce::KeyPress::downKey)); }
inline void selectAll (juce::Component& c)     { press (c, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)); }

/** Types the text one key at a time, the reports of each key delivered before the next. */
inline void type (juce::Component& c, const juce::String& text)
{
    for (auto ch : text)
        press (c, juce::KeyPress ((int) ch, juce::ModifierKeys(), ch));
}

/** Pastes the text at the caret in one change, as the clipboard does. */
inline void paste (juce::TextEditor& editor, const juce::String& text)
{
    editor.insertTextAtCaret (text);
    deliver();
}

/** The editor gives up the keyboard focus (a click elsewhere). */
inline void loseFocus (juce::Component& c)
{
    c.focusLost (juce::Component::focusChangedByMouseClick);
    deliver();
}

/** Clicks a button as the mouse would (ignored while the button is disabled). */
inline void click (juce::Button& button)
{
    button.triggerClick();
    deliver();
}

/** The user's choice from a combo box's popup: the popup hands the chosen ID to the
    combo box exactly like this, with an asynchronous change report. */
inline void chooseFromPopup (juce::ComboBox& combo, int itemID)
{
    combo.setSelectedId (itemID);
    deliver();
}

inline juce::Colour colourOf (const juce::Component& c, int colourID) { return c.findColour (colourID); }
} // namespace VInputBoxTest
