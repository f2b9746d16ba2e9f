/*
 * Collects a page name, a panel resource and a bus ID. The accepted values live in three members,
 * and the controls only show them: a callback either takes the user's input into its member or
 * sets the control back. VsetConfigTarget has to run before each use, as it loads members and
 * controls for the new target. VgetConfigResult reads the members alone, and applying them to the
 * controller or page is left to the opener.
 */
#include "ui/dialogs/VAsyncCANPanelConfigDialog.h"

#include "control/panel/VCANControllerContainer.h"
#include "control/panel/VControlPanelCANContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

// The two arrays run in parallel: a type has the same index in both and that index + 1 as its item
// ID. A new type needs an entry in each and a higher typeCount.
const char* const VAsyncCANPanelConfigDialog::typeNames[typeCount] = { "4 Buttons 1 Knob", "4 Buttons", "1 Knob" };
const char* const VAsyncCANPanelConfigDialog::typeResources[typeCount] = { "CAN_S4K1_xml", "CAN_S4_xml", "CAN_K1_xml" };

VAsyncCANPanelConfigDialog::VAsyncCANPanelConfigDialog()
{
    for (int i = 0; i < typeCount; ++i)
        typeChoice.addItem (typeNames[i], i + 1);
    // A combo box keeps item ID 0 for "nothing selected", so bus ID 0 is item 1 and bus ID 15 is
    // item 16.
    for (int id = 0; id < VCANControllerContainer::busIDCount; ++id)
        busChoice.addItem (juce::String (id), id + 1);
    typeChoice.addListener (this);
    busChoice.addListener (this);
    addAndMakeVisible (typeChoice);
    addAndMakeVisible (busChoice);

    nameField.setFont (juce::Font (15.0f));
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffeeeeee));
    nameField.addListener (this);
    addAndMakeVisible (nameField);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setSize (500, 280);
}

VAsyncCANPanelConfigDialog::~VAsyncCANPanelConfigDialog()
{
    typeChoice.removeListener (this);
    busChoice.removeListener (this);
    nameField.removeListener (this);
}

void VAsyncCANPanelConfigDialog::VsetConfigTarget (VCANControllerContainer* newController, VControlPanelCANContainer* newPage,
                                                   const juce::String& proposedName)
{
    controller = newController;
    page = newPage;
    if (page != nullptr)
    {
        // The page's name carries its bus ID as a suffix; the field shows the bare name.
        pageName = page->VgetName().replace (" (ID:" + juce::String (page->VgetBusID()) + ")", {});
        // A page named "Wall (ID:3)" on bus 3 shows here as "Wall".
        nameField.setText (pageName, false);
        // An existing page keeps its panel type, so the choice is locked and the result carries
        // the page's own resource.
        typeChoice.setEnabled (false);
        resourceName = page->VgetTemplateResource();
        for (int i = 0; i < typeCount; ++i)
            if (resourceName == typeResources[i])
                typeChoice.setSelectedId (i + 1, juce::dontSendNotification);
        busID = page->VgetBusID();
    }
    else
    {
        pageName = proposedName;
        nameField.setText (pageName, false);
        typeChoice.setEnabled (true);
        typeChoice.setSelectedId (1, juce::dontSendNotification);
        resourceName = typeResources[0];
        // Without a controller there is nobody to ask for a free ID, so the marker for "none" is
        // stored.
        busID = (uint8_t) (controller != nullptr ? controller->VgetFreeCANBusID() : VCANControllerContainer::noFreeBusID);
    }
    // No notification is sent, because comboBoxChanged would treat this as the user's choice and
    // could refuse the page's own ID as used.
    busChoice.setSelectedId (busID + 1, juce::dontSendNotification);
}

void VAsyncCANPanelConfigDialog::VgetConfigResult (juce::String& name, juce::String& resource, uint8_t& id) const
{
    name = pageName;
    resource = resourceName;
    id = busID;
}

// A name the controller hands back unchanged is free and is taken at once. Otherwise the user is
// offered the controller's alternative: Yes stores it, No puts the last accepted name back in the
// field. Without a controller any name is taken.
void VAsyncCANPanelConfigDialog::vconfirmName()
{
    const auto typed = nameField.getText();
    const auto unique = controller != nullptr ? controller->VgetUniqueChildName (typed) : typed;
    if (unique == typed)
    {
        pageName = typed;
        return;
    }
    if (VshowYesNoQuestionBox (VUtility::VgetMessageText (121) + unique))
        pageName = unique;
    else
        nameField.setText (pageName, false);
}

void VAsyncCANPanelConfigDialog::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (juce::Colour (0xffbfc6cd));
    g.setColour (juce::Colour (0xff555555));
    g.drawRect (getLocalBounds(), 1);

    g.setColour (juce::Colour (0xff323232));
    g.setFont (18.0f);
    g.drawText (VUtility::VgetCaptionText (869), 75, 20, w - 150, 20, juce::Justification::centred, true);
    g.setFont (15.0f);
    g.drawText (VUtility::VgetCaptionText (114), 75, 70, 120, 20, juce::Justification::centredRight, true);
    g.drawText (VUtility::VgetCaptionText (115), 75, 95, 120, 20, juce::Justification::centredRight, true);
    g.drawText (VUtility::VgetCaptionText (870), 75, 120, 120, 20, juce::Justification::centredRight, true);
}

void VAsyncCANPanelConfigDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The rows at 70, 95 and 120 match the captions drawn in paint, which end at 75 + 120 = 195,
    // 30 pixels left of the fields. Move both together.
    nameField.setBounds (225, 70, 200, 20);
    typeChoice.setBounds (225, 95, 200, 20);
    busChoice.setBounds (225, 120, 200, 20);
    vplaceOkCancel (okButton, cancelButton, w / 2, h - 40);
}

void VAsyncCANPanelConfigDialog::buttonClicked (juce::Button* button)
{
    // The accepted values stay readable after Cancel too, so the opener has to go by the result
    // before using them.
    if (button == &okButton)
        VendDialog (*this, 0);
    else if (button == &cancelButton)
        VendDialog (*this, 1);
}

void VAsyncCANPanelConfigDialog::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &typeChoice)
    {
        const int id = typeChoice.getSelectedId();
        // With nothing selected the ID is 0, which would index before the array.
        if (id >= 1 && id <= typeCount)
            resourceName = typeResources[id - 1];
        return;
    }
    if (box != &busChoice)
        return;

    // Item 4 stands for bus ID 3; no selection gives -1 and is ignored.
    const int chosen = busChoice.getSelectedId() - 1;
    if (chosen < 0 || chosen > VCANControllerContainer::maxBusID)
        return;
    // Without a controller no ID can be checked, so the choice is refused.
    if (controller != nullptr && controller->VisCANBusIDFree ((uint8_t) chosen))
    {
        busID = (uint8_t) chosen;
        return;
    }
    VshowInformationMessageBox (VUtility::VgetMessageText (428));
    // busID still holds the last accepted ID. The message box does not wait, so the old choice is
    // back while the message still shows; sending no notification keeps this handler from running
    // again.
    busChoice.setSelectedId (busID + 1, juce::dontSendNotification);
}

void VAsyncCANPanelConfigDialog::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField)
        vconfirmName();
}

void VAsyncCANPanelConfigDialog::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField)
        nameField.setText (pageName, false);
}

void VAsyncCANPanelConfigDialog::textEditorFocusLost (juce::TextEditor& editor)
{
    // Leaving the field confirms the name just as Return does, so a name typed without Return is
    // not lost.
    if (&editor == &nameField)
        vconfirmName();
}
