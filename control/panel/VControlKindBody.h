#pragma once

#include <juce_core/juce_core.h>

class VControlBaseComponent;
class VObjectPropertyTable;

/**
    What the value controls (button, dial with its sliders, meter, LED, preset
    button) do alike beside the base: the frame of their entry in a web panel's page
    script, the fixed-value rows of the property display and the end of a property
    edit. Each kind keeps its own fields, rows and texts and calls these for the rest.

    Stateless; message thread only, as the controls it is handed.
*/
struct VControlKindBody
{
    /** Opens the control's `G_objectList` entry: checks the streams and the three
        contexts (page map, page number, object index), takes the next object index,
        writes the entry's head with the web object type, the common block and the
        base's page-map registration. False (logged as `kind`'s export when a stream
        or context is missing) when the entry cannot be written; the kind then stops. */
    static bool VopenWebEntry (VControlBaseComponent& control, const char* kind, const juce::String& objectType,
                               juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                               void* contextC);
    /** Ends the entry with the kind's own properties (`tail`, which closes the entry)
        and writes the kind's HTML block. True. */
    static bool VcloseWebEntry (juce::OutputStream& html, juce::OutputStream& script, const juce::String& tail,
                                const juce::String& htmlBlock);

    /** The fixed value typed as a number in the value-text row, converted as the
        control converts a displayed number; false (nothing taken) for any other
        text, `changed` false when the value was held already. */
    static bool VtakeFixedValueText (VControlBaseComponent& control, const juce::var& typed, bool& changed);
    /** The fixed value shown as its value text in a choice row that lists the
        definition's value labels. */
    static void VfillLabelChoiceRow (VControlBaseComponent& control, VObjectPropertyTable& table, int row, bool locked);
    /** Ends a kind's property edit: a change marks the control modified. Whether the
        edit was taken. */
    static bool VfinishEdit (VControlBaseComponent& control, bool changed);
};
