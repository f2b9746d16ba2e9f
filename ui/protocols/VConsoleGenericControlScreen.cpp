/*
 * Loads a control's parameter into a working copy, lets lists and text fields edit that copy, and
 * writes it back on request. A load or a change of protocol takes the key definitions and message
 * items from the library, builds the rows, and shows a value only once its item or row exists. A
 * commit goes the other way: text or item ID into the working copy, then a refresh of the inputs
 * from it, which also puts back whatever was refused. Row i, keyDefinitions[i] and key attribute i
 * belong together by position alone.
 */
#include "ui/protocols/VConsoleGenericControlScreen.h"

#include "control/panel/VControlBaseComponent.h"
#include "core/VAddressUtil.h"
#include "core/VTextUtil.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/params/VParamXml.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "protocols/VKeyAttributeText.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/widgets/VLookAndFeel.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int genericLabelX = 70;
constexpr int genericLabelWidth = 100;
constexpr int genericFieldX = 175;
constexpr int genericFieldWidth = 200;
constexpr int genericRowHeight = 20;
constexpr int genericTypeWidth = 150;
constexpr int genericValueX = 345;

// Caption numbers in MessageList order, since the constructor pairs entry i with list i; a
// reordered enum needs the same change here.
const int genericMessageCaptions[VConsoleGenericControlScreen::numMessageLists] = { 630, 631, 632, 633 };

void setUpGenericLabel (juce::Component& owner, juce::Label& label, const juce::String& text,
                        juce::Justification justification = juce::Justification::centredRight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (gUIFontHeight15));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    owner.addAndMakeVisible (label);
}

void setUpGenericEditor (VTextEditor& editor)
{
    editor.setFont (juce::Font (gUIFontHeight15));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
}

/** The generic protocol with that ID, kept alive while the caller holds it; null when
    the library has none (or the ID names another kind). */
std::shared_ptr<const VGenericProtocolDefinition> findGenericProtocol (int protocolID)
{
    // 0 means that no protocol is bound, so the library is not asked.
    if (protocolID == 0)
        return {};
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary);
    return std::dynamic_pointer_cast<const VGenericProtocolDefinition> (library.VfindDefinitionByID (protocolID));
}

/** A range text rounded half up to a 32-bit integer. The text has passed the decimal
    number check, so a reading that fails with digits present is a number too large
    for a double: it stops at the nearer 32-bit limit like any other large number. */
int32_t roundGenericRangeText (const juce::String& text)
{
    double value = 0.0;
    if (! VParamXml::VtryParseDouble (text, value) && text.containsAnyOf ("0123456789"))
        value = text.startsWithChar ('-') ? -1.0e300 : 1.0e300;
    // Halves go upwards: 12.5 gives 13 and -12.5 gives -12. Both limits are tested on the double,
    // because casting one outside the 32-bit range is undefined; 5000000000 ends as 2147483647.
    const double rounded = std::floor (value + 0.5);
    // Written as a negated test so that NaN, which fails every comparison, also ends here and does
    // not reach the cast.
    if (! (rounded > (double) std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= (double) std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return (int32_t) rounded;
}
} // namespace

VConsoleGenericControlScreen::VConsoleGenericControlScreen()
    : working (std::make_unique<VDSPGenericParameterID>())
{
    setUpGenericLabel (*this, deviceIPLabel, VUtility::VgetCaptionText (429));
    setUpGenericLabel (*this, maxLabel, "Control Value Max");
    setUpGenericLabel (*this, minLabel, "Control Value Min");
    setUpGenericLabel (*this, decimalLabel, "Num of decimal");
    setUpGenericLabel (*this, protocolLabel, VUtility::VgetCaptionText (431));
    for (int i = 0; i < numMessageLists; ++i)
        setUpGenericLabel (*this, messageLabels[(size_t) i], VUtility::VgetCaptionText (genericMessageCaptions[i]));

    for (auto* editor : { &ipEditor, &maxEditor, &minEditor })
    {
        setUpGenericEditor (*editor);
        editor->addListener (this);
        addAndMakeVisible (*editor);
    }

    // ComboBox reserves ID 0 for "nothing selected", so the item ID is the number of decimals plus
    // one: 0 to 3 get the IDs 1 to 4, and comboBoxChanged subtracts the one again.
    for (int decimals = 0; decimals <= 3; ++decimals)
        decimalList.addItem (juce::String (decimals), decimals + 1);

    // The protocol list shows the library as it is now; it is not rebuilt later.
    protocolList.addItem (VUtility::VgetCaptionText (453), noProtocolItemID);
    {
        auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary);
        const juce::ScopedReadLock sl (library.VgetLock()); // both lists from one state
        const auto ids = library.VgetDefinitionIDList();
        const auto descriptions = library.VgetDefinitionDescriptionList();
        // ID 0 cannot be an item and ID 1 is taken by the entry added above, so a protocol with
        // either could not be told apart in vprotocolChosen and is left out, as is one without a
        // description.
        for (int i = 0; i < ids.size() && i < descriptions.size(); ++i)
            if (ids[i] != 0 && ids[i] != noProtocolItemID && descriptions[i].isNotEmpty())
                protocolList.addItem (descriptions[i], ids[i]);
    }

    for (auto* box : { &decimalList, &protocolList })
    {
        box->addListener (this);
        addAndMakeVisible (*box);
    }
    for (auto& box : messageLists)
    {
        box.addListener (this);
        addAndMakeVisible (box);
    }

    setSize (765, 370);
}

VConsoleGenericControlScreen::~VConsoleGenericControlScreen()
{
    vreleaseControl();
    // A field that loses the keyboard focus commits its text. Members are destroyed in reverse
    // order of declaration, the key rows and key definitions before the three fixed fields, so a
    // late callback would work on members already gone.
    for (auto* editor : valueEditors)
        editor->removeListener (this);
    for (auto* editor : { &ipEditor, &maxEditor, &minEditor })
        editor->removeListener (this);
}

//==============================================================================
void VConsoleGenericControlScreen::VcomponentDestroyed (VComponent* component)
{
    // A notice about any other component is ignored. The working copy is kept, so the form still
    // shows the last values, but without a target vcommitText returns at once and VapplyToControl
    // copies nothing.
    if (control != nullptr && component == control)
    {
        // The parameter belongs to the control.
        control = nullptr;
        target = nullptr;
    }
}

void VConsoleGenericControlScreen::vreleaseControl()
{
    if (control != nullptr)
        control->VremoveDestroyedListener (this);
    control = nullptr;
}

void VConsoleGenericControlScreen::VsetControlObject (VControlBaseComponent* newControl, VDSPGenericParameterID* parameter)
{
    // The old control must be left before the pointer is replaced, or it would go on notifying
    // this form. Loading the same control again removes and adds the listener, so no second
    // registration piles up.
    vreleaseControl();
    control = newControl;
    if (control != nullptr)
        control->VaddDestroyedListener (this);
    target = parameter;

    // The key attributes are taken as stored; unlike in vprotocolChosen they are not initialised
    // from the protocol, so a load shows the values the parameter already has.
    if (target != nullptr)
        working->VcopyFrom (target);
    else
        working = std::make_unique<VDSPGenericParameterID>();

    if (working->VgetProtocolID() == 0)
    {
        keyDefinitions.clear();
        vresetMessageLists (453);
    }
    else
    {
        vloadProtocol (working->VgetProtocolID(), 453);
    }

    VrebuildParameterRows();
    VrefreshSelections();
    VrefreshValueEditors();
    vsetHeightForRows();
}

bool VConsoleGenericControlScreen::vloadProtocol (int protocolID, int emptyCaption)
{
    const auto protocol = findGenericProtocol (protocolID);
    if (protocol == nullptr)
    {
        keyDefinitions.clear();
        vresetMessageLists (emptyCaption);
        return false;
    }

    keyDefinitions.clear();
    for (auto* definition : protocol->VgetProtocolDescription().VgetKeyParameters())
        keyDefinitions.push_back ({ definition->VgetName(), definition->VgetDataType() });

    juce::Array<int> ids;
    juce::StringArray descriptions;
    protocol->VgetMessageIDAndDescriptionLists (ids, descriptions);
    for (auto& box : messageLists)
    {
        box.clear (juce::dontSendNotification);
        box.addItem (VUtility::VgetCaptionText (453), noMessageItemID);
        // ComboBox cannot hold an item with ID 0, and -1 is the entry added above, which
        // comboBoxChanged turns into message 0.
        for (int i = 0; i < ids.size() && i < descriptions.size(); ++i)
            if (ids[i] != 0 && ids[i] != noMessageItemID && descriptions[i].isNotEmpty())
                box.addItem (descriptions[i], ids[i]);
    }
    return true;
}

void VConsoleGenericControlScreen::vresetMessageLists (int caption)
{
    for (auto& box : messageLists)
    {
        box.clear (juce::dontSendNotification);
        box.addItem (VUtility::VgetCaptionText (caption), noMessageItemID);
    }
}

void VConsoleGenericControlScreen::vsetHeightForRows()
{
    // Only the height changes here; the width is left to the dialog, which sets it in its own
    // resized.
    setSize (getWidth(), baseHeight + rowPitch * (int) keyDefinitions.size());
}

//==============================================================================
void VConsoleGenericControlScreen::VrebuildParameterRows()
{
    // The three row arrays stay equally long. Going from four keys to two relabels rows 0 and 1
    // and deletes rows 3 and 2; going back to four makes two new rows. Reused value fields keep
    // their old text, so VrefreshValueEditors has to follow, as it does in VsetControlObject and
    // comboBoxChanged.
    const int count = (int) keyDefinitions.size();
    for (int i = 0; i < count; ++i)
    {
        if (i >= valueEditors.size())
        {
            auto* name = nameLabels.add (new juce::Label());
            auto* type = typeLabels.add (new juce::Label());
            setUpGenericLabel (*this, *name, {});
            setUpGenericLabel (*this, *type, {}, juce::Justification::centredLeft);
            auto* editor = valueEditors.add (new VTextEditor());
            setUpGenericEditor (*editor);
            editor->addListener (this);
            addAndMakeVisible (editor);
        }
        const auto& definition = keyDefinitions[(size_t) i];
        nameLabels[i]->setText (definition.name + " :", juce::dontSendNotification);
        typeLabels[i]->setText (VKeyAttributeText::VgetTypeName (definition.type), juce::dontSendNotification);
    }

    while (valueEditors.size() > count)
    {
        const int last = valueEditors.size() - 1;
        // No commit from a field on its way out.
        valueEditors[last]->removeListener (this);
        removeChildComponent (valueEditors[last]);
        removeChildComponent (nameLabels[last]);
        removeChildComponent (typeLabels[last]);
        valueEditors.removeLast();
        nameLabels.removeLast();
        typeLabels.removeLast();
    }

    // setSize runs resized only when the size really changes, so the rows are placed here even if
    // the height comes out as before.
    resized();
    repaint();
}

void VConsoleGenericControlScreen::VrefreshSelections()
{
    // setText selects the item with the same text; a stored number outside 0 to 3 has no item and
    // is still shown as plain text.
    decimalList.setText (juce::String (working->VgetDSPDecimal()), juce::dontSendNotification);
    protocolList.setSelectedId (working->VgetProtocolID() == 0 ? noProtocolItemID : working->VgetProtocolID(),
                                juce::dontSendNotification);

    const int ids[numMessageLists] = { working->VgetWriteMsgID(), working->VgetWriteReplyID(),
                                       working->VgetReadMsgID(), working->VgetReadReplyID() };
    // An ID for which the current protocol has no item selects nothing, yet it stays in the
    // working copy until another item is chosen.
    for (int i = 0; i < numMessageLists; ++i)
        messageLists[(size_t) i].setSelectedId (ids[i] == 0 ? noMessageItemID : ids[i], juce::dontSendNotification);
}

void VConsoleGenericControlScreen::VrefreshValueEditors()
{
    ipEditor.setText (working->VgetIPAddressText(), false);
    maxEditor.setText (juce::String (working->VgetDSPMax()), false);
    minEditor.setText (juce::String (working->VgetDSPMin()), false);

    // Checked against both counts, since vloadProtocol changes the definitions before
    // VrebuildParameterRows changes the rows.
    for (int i = 0; i < valueEditors.size() && i < (int) keyDefinitions.size(); ++i)
        valueEditors[i]->setText (VKeyAttributeText::VformatValue (working->VgetKeyAttributes(), i,
                                                                   keyDefinitions[(size_t) i].type,
                                                                   VKeyAttributeText::Rule::lowBits),
                                  false);
}

//==============================================================================
void VConsoleGenericControlScreen::comboBoxChanged (juce::ComboBox* box)
{
    bool changed = false;
    if (box == &decimalList)
    {
        // The item ID minus one is the number of decimals: ID 3 stands for 2. With nothing
        // selected the ID is 0, which must not become -1 decimals.
        const int chosen = decimalList.getSelectedId();
        if (chosen != 0 && chosen - 1 != working->VgetDSPDecimal())
            working->VsetDSPDecimal (chosen - 1, changed);
    }
    else if (box == &protocolList)
    {
        vprotocolChosen();
    }
    else
    {
        for (int i = 0; i < numMessageLists; ++i)
        {
            if (box != &messageLists[(size_t) i])
                continue;
            const int chosen = box->getSelectedId();
            if (chosen == 0)
                break; // nothing chosen
            const int messageID = chosen == noMessageItemID ? 0 : chosen;
            switch (i)
            {
                case writeMessage:      working->VsetWriteMsgID (messageID, changed); break;
                case writeReplyMessage: working->VsetWriteReplyMessageID (messageID, changed); break;
                case readMessage:       working->VsetReadMessageID (messageID, changed); break;
                // Only readReplyMessage is left for this case, as i stays below numMessageLists.
                default:                working->VsetReadReplyMessageID (messageID, changed); break;
            }
        }
    }

    // Shows what the working copy holds now, whether or not a setter took the choice. The lists
    // are set without notification, so this does not lead back here. The second call also fills
    // the key rows that vprotocolChosen has just rebuilt.
    VrefreshSelections();
    VrefreshValueEditors();
}

void VConsoleGenericControlScreen::vprotocolChosen()
{
    const int chosen = protocolList.getSelectedId();
    if (chosen == 0)
        return; // nothing chosen
    const int protocolID = chosen == noProtocolItemID ? 0 : chosen;
    // Choosing the bound protocol again ends here; going on would run VinitializeDSPKeyAttributes
    // over key values already entered.
    if (protocolID == working->VgetProtocolID())
        return;

    bool changed = false;
    working->VsetProtocolID (protocolID, changed);
    if (protocolID == 0)
    {
        keyDefinitions.clear();
        protocolList.setSelectedId (noProtocolItemID, juce::dontSendNotification);
        vresetMessageLists (60);
    }
    else if (vloadProtocol (protocolID, 453))
    {
        // Looked up a second time because vloadProtocol gives back only a bool; the null test
        // covers a library that changed in between.
        if (auto protocol = findGenericProtocol (protocolID))
            protocol->VinitializeDSPKeyAttributes (working.get());
        vrekeyWorkingCopy();
        // The message IDs stay: one the new protocol also has stays selected.
        VrefreshSelections();
    }

    // keyDefinitions was cleared or refilled above, so rows and height must follow on each path.
    // If the library no longer holds the chosen protocol, no key rows remain.
    VrebuildParameterRows();
    vsetHeightForRows();
}

//==============================================================================
void VConsoleGenericControlScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    vcommitText (editor);
}

void VConsoleGenericControlScreen::textEditorFocusLost (juce::TextEditor& editor)
{
    vcommitText (editor);
}

void VConsoleGenericControlScreen::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Every field goes back to its stored value, not just the one being edited, and nothing is
    // committed.
    VrefreshValueEditors();
}

void VConsoleGenericControlScreen::vcommitText (juce::TextEditor& editor)
{
    // Without a parameter the text is neither checked nor stored, and it stays in the field as
    // typed.
    if (target == nullptr)
        return;

    const auto text = editor.getText();
    if (&editor == &ipEditor)
    {
        // An empty text is dropped without a warning and the refresh at the end shows the stored
        // address again. A text whose address value is 0 is refused with message 53.
        if (text.isNotEmpty())
        {
            if (VUtility::VgetIPAddressValue (text) != 0)
            {
                working->VsetIPAddressText (text);
                vrekeyWorkingCopy();
            }
            else
            {
                VshowWarningOkCancelBox (VUtility::VgetMessageText (53));
            }
        }
    }
    else if (&editor == &maxEditor || &editor == &minEditor)
    {
        vcommitRange (&editor == &maxEditor, text);
    }
    else
    {
        // The -1 that vrowOf gives for a field outside the key rows fails the range test, so
        // nothing is stored for it. The key is recomputed only when VstoreValue reports success.
        const int row = vrowOf (editor);
        if (juce::isPositiveAndBelow (row, (int) keyDefinitions.size())
            && VKeyAttributeText::VstoreValue (working->VgetKeyAttributes(), row, keyDefinitions[(size_t) row].type, text,
                                               VKeyAttributeText::Rule::lowBits))
            vrekeyWorkingCopy();
    }

    VrefreshValueEditors();
}

int VConsoleGenericControlScreen::vrowOf (const juce::TextEditor& editor) const
{
    for (int row = 0; row < valueEditors.size(); ++row)
        if (valueEditors[row] == &editor)
            return row;
    return -1;
}

void VConsoleGenericControlScreen::vcommitRange (bool maximum, const juce::String& text)
{
    // A text that is not a decimal number is dropped without a message, and vcommitText then
    // restores the field. Messages 145 and 146 are for a number that the working copy's setter
    // refuses.
    if (! VUtility::VisDecimalNumberText (text))
        return;

    const auto value = roundGenericRangeText (text);
    bool changed = false;
    const bool accepted = maximum ? working->VsetDSPMax (value, changed) : working->VsetDSPMin (value, changed);
    if (! accepted)
        VshowWarningOkCancelBox (VUtility::VgetMessageText (maximum ? 145 : 146));
    else if (changed)
        VrefreshSelections();
}

void VConsoleGenericControlScreen::vrekeyWorkingCopy()
{
    // Changes of range, decimals or message IDs do not lead here, nor does a switch to no
    // protocol. VapplyToControl therefore runs this once more before it copies.
    working->VcomputeParameterKey();
    working->VcomputeParameterHash();
}

//==============================================================================
void VConsoleGenericControlScreen::VapplyToControl()
{
    // The order matters: key and hash are recomputed before the copy, the value table is looked up
    // with the IDs the target holds after it, and only then does the control rebuild its keys. A
    // parameter loaded without a control is still updated.
    if (target != nullptr)
    {
        vrekeyWorkingCopy();
        target->VcopyFrom (working.get());

        // Conversions go through the value table of the protocol and messages now bound;
        // the table of a previous binding must not stay.
        std::shared_ptr<const VGenericValueTable> table;
        // The table pointer is built with shared_ptr's aliasing constructor: it points at the
        // table but shares ownership of the protocol it came from, so whoever holds the table
        // keeps that protocol alive, even after the library drops it. With no protocol or no
        // matching table the pointer stays null and is set as such.
        if (auto protocol = findGenericProtocol (target->VgetProtocolID()))
            if (auto* found = protocol->VgetValueTableForMessages (target->VgetWriteMsgID(), target->VgetWriteReplyID(),
                                                                  target->VgetReadMsgID(), target->VgetReadReplyID()))
                table = std::shared_ptr<const VGenericValueTable> (protocol, found);
        target->VsetValueTable (std::move (table));

        if (control != nullptr)
            control->VrebuildParameterKeys();
    }

    // Fills the control's own maximum, minimum and step where they are unset (a generic
    // control bound to a generic parameter only) and marks it modified when it did.
    if (control != nullptr)
        control->VinitControlRangeFromParameter();
}

//==============================================================================
void VConsoleGenericControlScreen::paint (juce::Graphics& g)
{
    g.fillAll (VConsolePreferenceLook::panelBackground);
    const int frameWidth = getWidth() - 100;
    // Keeps the last frame in step with vsetHeightForRows: with three keys it is 30 + 75 = 105
    // high and, starting at 330, ends at 435, the form's height of 360 + 75.
    const int rowsHeight = 30 + rowPitch * (int) keyDefinitions.size();
    VConsolePreferenceLook::VdrawSection (g, { 50, deviceSectionTop, frameWidth, 55 }, VUtility::VgetCaptionText (634));
    VConsolePreferenceLook::VdrawSection (g, { 50, formatSectionTop, frameWidth, 80 }, VUtility::VgetCaptionText (428));
    VConsolePreferenceLook::VdrawSection (g, { 50, protocolSectionTop, frameWidth, 155 }, VUtility::VgetCaptionText (635));
    VConsolePreferenceLook::VdrawSection (g, { 50, parameterSectionTop, frameWidth, rowsHeight }, VUtility::VgetCaptionText (636));
}

void VConsoleGenericControlScreen::resized()
{
    const int w = getWidth();
    // Rows start 20 below the top of their section and are 25 apart. The fourth message list, row
    // 4 of the protocol section, is at 165 + 20 + 100 = 285 and ends at 305, inside the frame that
    // ends at 320.
    auto rowY = [] (int top, int row) { return top + 20 + rowPitch * row; };

    deviceIPLabel.setBounds (genericLabelX, rowY (deviceSectionTop, 0), genericLabelWidth, genericRowHeight);
    ipEditor.setBounds (genericFieldX, rowY (deviceSectionTop, 0), genericFieldWidth, genericRowHeight);

    maxLabel.setBounds (genericLabelX, rowY (formatSectionTop, 0), genericLabelWidth, genericRowHeight);
    maxEditor.setBounds (genericFieldX, rowY (formatSectionTop, 0), genericFieldWidth, genericRowHeight);
    // The second column starts from the middle and keeps the first column's 105 between label and
    // field: at a width of 825 the label is at 432 and the field at 537.
    minLabel.setBounds (w / 2 + 20, rowY (formatSectionTop, 0), genericLabelWidth, genericRowHeight);
    minEditor.setBounds (w / 2 + 125, rowY (formatSectionTop, 0), genericFieldWidth, genericRowHeight);
    decimalLabel.setBounds (genericLabelX, rowY (formatSectionTop, 1), genericLabelWidth, genericRowHeight);
    decimalList.setBounds (genericFieldX, rowY (formatSectionTop, 1), genericFieldWidth, genericRowHeight);

    protocolLabel.setBounds (genericLabelX, rowY (protocolSectionTop, 0), genericLabelWidth, genericRowHeight);
    protocolList.setBounds (genericFieldX, rowY (protocolSectionTop, 0), genericFieldWidth, genericRowHeight);
    for (int i = 0; i < numMessageLists; ++i)
    {
        messageLabels[(size_t) i].setBounds (genericLabelX, rowY (protocolSectionTop, i + 1), genericLabelWidth, genericRowHeight);
        messageLists[(size_t) i].setBounds (genericFieldX, rowY (protocolSectionTop, i + 1), genericFieldWidth, genericRowHeight);
    }

    for (int i = 0; i < valueEditors.size(); ++i)
    {
        const int y = rowY (parameterSectionTop, i);
        nameLabels[i]->setBounds (genericLabelX, y, genericLabelWidth, genericRowHeight);
        typeLabels[i]->setBounds (genericFieldX, y, genericTypeWidth, genericRowHeight);
        // The field takes the width that is left, up to 20 before the right edge, since 345 + (w -
        // 365) = w - 20. The lower bound of 0 avoids a negative width on a form narrower than 365.
        valueEditors[i]->setBounds (genericValueX, y, juce::jmax (0, w - 365), genericRowHeight);
    }
}
