/*
 * Edits an IP text and a list of typed parameter values through text fields. VsetMappingData
 * copies the input, builds one row per definition and fills the fields; after that the held
 * values, not the fields, are the state. A commit goes through VacceptFieldText, which stores the
 * text if it is acceptable and then reloads the fields from the held values. Nothing reaches the
 * caller's list until VapplyKeyAttributes runs. A row number is at once the index of its labels,
 * its field, its definition and its entry in the working list.
 */
#include "ui/setup/VConsoleDeviceIPMappingScreen.h"

#include "core/VAddressUtil.h"
#include "model/definitions/VDeviceParameterDefinition.h"
#include "protocols/VKeyAttributeText.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
void setUpMappingLabel (juce::Component& owner, juce::Label& label, const juce::String& text,
                        juce::Justification justification = juce::Justification::centredRight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (gUIFontHeight15));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, VConsolePreferenceLook::titleColour);
    owner.addAndMakeVisible (label);
}

void setUpMappingField (VTextEditor& field)
{
    field.setFont (juce::Font (gUIFontHeight15));
    field.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
}
} // namespace

VConsoleDeviceIPMappingScreen::VConsoleDeviceIPMappingScreen()
{
    setUpMappingLabel (*this, deviceIPLabel, VUtility::VgetCaptionText (429));
    setUpMappingField (ipField);
    ipField.addListener (this);
    addAndMakeVisible (ipField);
    setSize (560, 150);
}

VConsoleDeviceIPMappingScreen::~VConsoleDeviceIPMappingScreen()
{
    // The listeners go first, so a field that loses focus while it is being destroyed cannot
    // commit into this object.
    ipField.removeListener (this);
    for (auto* field : valueFields)
        field->removeListener (this);
}

//==============================================================================
void VConsoleDeviceIPMappingScreen::VsetMappingData (const juce::String& newIPText, VDeviceGenericParameterID* newOwnerList,
                                                     const juce::OwnedArray<VDeviceParameterDefinition>* newDefinitions)
{
    // Names and types are copied, so the caller's definitions need not outlive this call. Null
    // entries get no row.
    definitions.clear();
    if (newDefinitions != nullptr)
        for (auto* definition : *newDefinitions)
            if (definition != nullptr)
                definitions.push_back ({ definition->VgetName(), definition->VgetDataType() });

    ipText = newIPText;
    ownerList = newOwnerList;
    if (ownerList != nullptr)
        working.VcopyFrom (ownerList);
    parameterCount = (int) definitions.size();

    // The rows are built from the definitions set above, and the texts need the fields to exist,
    // so the order of these steps matters.
    VbuildParameterRows();
    VloadFieldTexts();
    hasParameters = parameterCount > 0;
    // Three definitions give 75 + 75 + 30 = 180. The width stays as the dialog set it.
    setBounds (0, 0, getWidth(), hasParameters ? parameterSectionTop + rowPitch * parameterCount + 30 : heightWithoutParameters);
}

void VConsoleDeviceIPMappingScreen::VclearMappingData()
{
    definitions.clear();
    // From here on VapplyKeyAttributes does nothing. parameterCount and hasParameters keep their
    // values, so the painted frame still fits the rows left on screen.
    ownerList = nullptr;
}

void VConsoleDeviceIPMappingScreen::VapplyKeyAttributes()
{
    if (ownerList != nullptr)
        ownerList->VcopyFrom (&working);
}

//==============================================================================
void VConsoleDeviceIPMappingScreen::VbuildParameterRows()
{
    const int count = (int) definitions.size();
    for (int n = 0; n < count; ++n)
    {
        // Existing rows are reused and only missing ones are made. The labels start empty because
        // the lines below set their text for new and reused rows alike.
        if (n >= valueFields.size())
        {
            setUpMappingLabel (*this, *nameLabels.add (new juce::Label()), {});
            setUpMappingLabel (*this, *typeLabels.add (new juce::Label()), {});
            auto* field = valueFields.add (new VTextEditor());
            setUpMappingField (*field);
            addAndMakeVisible (field);
            field->addListener (this);
        }
        const auto& definition = definitions[(size_t) n];
        nameLabels[n]->setText (definition.name + " :", juce::dontSendNotification);
        typeLabels[n]->setText (VKeyAttributeText::VgetTypeName (definition.type), juce::dontSendNotification);
    }

    // Surplus rows go from the end, so the remaining indices stay valid: from three rows to one,
    // row 2 goes first, then row 1.
    while (valueFields.size() > count)
    {
        const int last = valueFields.size() - 1;
        // No commit from a field on its way out.
        valueFields[last]->removeListener (this);
        removeChildComponent (valueFields[last]);
        removeChildComponent (nameLabels[last]);
        removeChildComponent (typeLabels[last]);
        // OwnedArray deletes what it removes. The three arrays shrink together because they share
        // the row index.
        valueFields.removeLast();
        nameLabels.removeLast();
        typeLabels.removeLast();
    }

    // New rows have no bounds yet, and a later setBounds lays them out only if the size changes.
    resized();
    repaint();
}

void VConsoleDeviceIPMappingScreen::VloadFieldTexts()
{
    // The change message sent here ends in textEditorTextChanged, which does nothing, so loading
    // never commits.
    ipField.setText (ipText, true);
    // Both limits are needed: after VclearMappingData the fields are still there but the
    // definitions are gone.
    for (int n = 0; n < valueFields.size() && n < (int) definitions.size(); ++n)
        valueFields[n]->setText (VKeyAttributeText::VformatValue (working, n, definitions[(size_t) n].type,
                                                                  VKeyAttributeText::Rule::clampToRange),
                                 false);
}

void VConsoleDeviceIPMappingScreen::VacceptFieldText (juce::TextEditor& field)
{
    const auto text = field.getText();
    if (&field == &ipField)
    {
        // An empty address is ignored without a warning, and the reload at the end brings the held
        // one back.
        if (text.isNotEmpty())
        {
            uint32_t address = 0;
            // An address that parses to 0 is refused like one that does not parse. An accepted
            // text is kept as typed.
            if (VUtility::VparseIPAddress (text, address) && address != 0)
                ipText = text;
            else
                VshowWarningOkCancelBox (VUtility::VgetMessageText (53));
        }
    }
    else
    {
        const int n = vrowOf (field);
        // Stops both an editor that is no row (-1) and a row whose definition has been cleared.
        if (juce::isPositiveAndBelow (n, (int) definitions.size()))
            VKeyAttributeText::VstoreValue (working, n, definitions[(size_t) n].type, text,
                                            VKeyAttributeText::Rule::clampToRange);
    }
    // Refused input disappears here, and a stored value shows as VformatValue writes it, which may
    // differ from what was typed.
    VloadFieldTexts();
}

int VConsoleDeviceIPMappingScreen::vrowOf (const juce::TextEditor& field) const
{
    for (int n = 0; n < valueFields.size(); ++n)
        if (valueFields[n] == &field)
            return n;
    return -1;
}

//==============================================================================
void VConsoleDeviceIPMappingScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    VacceptFieldText (editor);
}

void VConsoleDeviceIPMappingScreen::textEditorFocusLost (juce::TextEditor& editor)
{
    // Leaving a field after Return commits a second time, now with the reloaded text.
    VacceptFieldText (editor);
}

void VConsoleDeviceIPMappingScreen::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Only uncommitted typing is lost; values committed earlier stay in the working list.
    VloadFieldTexts();
}

// Left empty on purpose of the commit rule: acting on each keystroke would test half-typed
// addresses and overwrite the text during typing.
void VConsoleDeviceIPMappingScreen::textEditorTextChanged (juce::TextEditor&)
{
}

//==============================================================================
void VConsoleDeviceIPMappingScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (VConsolePreferenceLook::panelBackground);

    auto frame = [&g] (juce::Rectangle<int> bounds)
    {
        g.setColour (VConsolePreferenceLook::frameColour);
        g.drawRoundedRectangle (bounds.toFloat(), 5.0f, 1.0f);
    };
    auto title = [&g] (const juce::String& text, int y, int width)
    {
        g.setColour (VConsolePreferenceLook::titleColour);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (text, 55, y, width, 15, juce::Justification::centredLeft);
    };

    // This frame ends at 10 + 55 = 65, the screen's height without parameters.
    frame ({ 50, ipSectionTop, w - 100, 55 });
    title (VUtility::VgetCaptionText (641), ipSectionTop + 2, 500);
    if (hasParameters)
    {
        // With three rows the frame runs from 75 to 180, and the rows at 95, 120 and 145 end at
        // 165 inside it.
        frame ({ 50, parameterSectionTop, w - 100, rowPitch * parameterCount + 30 });
        title (VUtility::VgetCaptionText (656), parameterSectionTop + 2, 400);
    }
}

void VConsoleDeviceIPMappingScreen::resized()
{
    const int w = getWidth();
    deviceIPLabel.setBounds (70, 30, 100, 20);
    // The address field and the value fields share the right edge w - 70, which is 20 inside the
    // frame; at width 620 that is 550. jmax keeps a narrow screen from giving a negative width.
    ipField.setBounds (175, 30, juce::jmax (0, w - 245), 20);
    for (int n = 0; n < valueFields.size(); ++n)
    {
        const int y = parameterSectionTop + 20 + rowPitch * n;
        nameLabels[n]->setBounds (70, y, 100, 20);
        typeLabels[n]->setBounds (175, y, 150, 20);
        valueFields[n]->setBounds (345, y, juce::jmax (0, w - 415), 20);
    }
}
