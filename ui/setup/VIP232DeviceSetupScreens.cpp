/*
 * Lets the user view and change a serial-over-IP adapter on three tabs that share one base class.
 * vrefresh() fills the widgets from the adapter, but leaves typed values alone while `editing` is
 * set. On the network and serial tabs, editing starts with a private copy of the identity in
 * `settings`; "Apply" checks the input, writes it into that copy, ends editing and sends the whole
 * copy. The write counts as done once the adapter announces the same values. The general tab
 * differs: it only stores a new name on this computer.
 */
#include "ui/setup/VIP232DeviceSetupScreens.h"

#include "core/VAddressUtil.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

#include <cstring>

namespace
{
const juce::Colour ip232EditableColour (juce::Colours::white);
const juce::Colour ip232ReadOnlyColour (0xffd8d8d8);
const juce::Colour ip232FrameColour (juce::Colours::black);
const juce::Colour ip232TextColour (juce::Colours::black);

juce::String ip232Caption (int number) { return VUtility::VgetCaptionText (number); }
juce::String ip232Message (int number) { return VUtility::VgetMessageText (number); }

/** The serial lists: shown text and code (the item ID is the code plus 1). */
struct Ip232Choice
{
    const char* text;
    int code;
};

// The code of a baud rate is the rate itself, so 9600 has item ID 9601.
const Ip232Choice ip232BaudRates[] = { { "600", 600 },     { "1200", 1200 },   { "2400", 2400 },   { "9600", 9600 },
                                       { "14400", 14400 }, { "19200", 19200 }, { "38400", 38400 }, { "56000", 56000 },
                                       { "57600", 57600 }, { "115200", 115200 } };
const Ip232Choice ip232DataSizes[] = { { "5 bits", 0 }, { "6 bits", 1 }, { "7 bits", 2 }, { "8 bits", 3 } };
// The codes of data size, stop bits and parity already sit at their bit positions and share no
// bits. They can therefore be added into one format byte: "8 bits" (3), "2 stop bits" (4) and
// "Even" (24) give 31.
const Ip232Choice ip232StopBits[] = { { "1 stop bit", 0 }, { "2 stop bits", 4 } };
const Ip232Choice ip232Parities[] = { { "None", 0 }, { "Odd", 8 }, { "Even", 24 }, { "Mark", 40 }, { "Clear", 56 } };

template <size_t count>
void ip232FillList (juce::ComboBox& list, const Ip232Choice (&choices)[count])
{
    // The plus 1 keeps code 0 usable, since ID 0 means "nothing selected" to JUCE: "5 bits" with
    // code 0 gets ID 1.
    for (const auto& choice : choices)
        list.addItem (choice.text, choice.code + 1);
}

/** The code of a list's choice, or `fallback` when nothing is chosen. */
int ip232ChosenCode (const juce::ComboBox& list, int fallback)
{
    const int id = list.getSelectedId();
    return id > 0 ? id - 1 : fallback;
}

constexpr int ip232Mode1 = 1, ip232Mode3 = 3;
constexpr int descriptionHeight = 60; // the longer description takes three lines
} // namespace

//==============================================================================
VIP232DeviceSetupTabScreen::VIP232DeviceSetupTabScreen() = default;

VIP232DeviceSetupTabScreen::~VIP232DeviceSetupTabScreen() = default;

// Null for no device and for a device of another kind alike; the tabs then hide their sections.
VIP232PhysicalDevice* VIP232DeviceSetupTabScreen::VgetAdapter() const
{
    return dynamic_cast<VIP232PhysicalDevice*> (VgetPhysicalDevice());
}

VDeviceProxy* VIP232DeviceSetupTabScreen::VgetAdapterProxy() const
{
    auto* adapter = VgetAdapter();
    auto* proxy = adapter != nullptr ? adapter->VgetDeviceProxy() : nullptr;
    // A proxy without the serial bridge capability counts as none, so callers need only one null
    // test before they use its identity.
    return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::serialBridge) ? proxy : nullptr;
}

bool VIP232DeviceSetupTabScreen::VisAdapterOnline() const
{
    auto* adapter = VgetAdapter();
    if (adapter == nullptr)
        return false;
    auto* proxy = adapter->VgetDeviceProxy();
    // The proxy's state decides when there is one; the device's own state is used only without a
    // proxy.
    return proxy != nullptr ? proxy->VisProxyOnline() : adapter->VisDeviceOnline();
}

void VIP232DeviceSetupTabScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    // A write still waited for ends in the log only.
    commandWait.Vabandon();
    // Editing has to end before the base class swaps the device, because an override of
    // vendEditing() may read the current adapter, as the general tab does for its name. With
    // `editing` cleared, vrefresh() below then loads the new device's values into the fields.
    if (editing)
        vendEditing();
    VDeviceSetupScreen::VsetPhysicalDevice (device);
    vtakePrivateSettings();
    vrefresh();
}

void VIP232DeviceSetupTabScreen::VclearPhysicalDevice()
{
    commandWait.Vabandon();
    if (editing)
        vendEditing(); // nothing is sent: the edits are dropped
    VDeviceSetupScreen::VclearPhysicalDevice();
}

void VIP232DeviceSetupTabScreen::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool)
{
    // The tab stays as it is while the user edits; values that arrive meanwhile are shown by a
    // later vrefresh().
    if (! editing)
        vrefresh();
    repaint();
}

void VIP232DeviceSetupTabScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! editing)
        vrefresh();
}

// Edits are made on this copy and not on the proxy's identity, so dropping them needs no undo. A
// null `settings` means there was no identity to copy, and the apply methods then refuse to write.
bool VIP232DeviceSetupTabScreen::vtakePrivateSettings()
{
    auto* proxy = VgetAdapterProxy();
    VIP232DeviceID::Ptr copy (new VIP232DeviceID());
    if (proxy == nullptr || ! proxy->VcopyIdentityTo (*copy))
    {
        // Drops an older copy too, so that the settings of a previous adapter cannot be sent to
        // this one.
        settings = nullptr;
        return false;
    }
    settings = copy;
    return true;
}

// Starts the write of the private copy and returns at once. The result tells only whether the
// write started; how it ended is reported later through `finished`.
bool VIP232DeviceSetupTabScreen::vsendPrivateSettings()
{
    auto* adapter = VgetAdapter();
    bool started = false;
    if (adapter != nullptr && settings != nullptr)
    {
        // The worker reads its own copy while this tab may go on editing.
        VIP232DeviceID::Ptr outgoing (new VIP232DeviceID());
        outgoing->VcopyFrom (*settings, false);
        auto* proxy = adapter->VgetDeviceProxy();
        // Taken before the write starts, so that visAnnounced() can tell a new announcement from
        // one already heard. With a count of 7 here, nothing is accepted until the proxy's count
        // differs from 7.
        const uint32_t reportsBefore = proxy != nullptr ? proxy->VgetOnlineReportCount() : 0;

        VSetupCommandWait::Command command;
        command.description = "configuration write of adapter \"" + adapter->VgetDeviceName() + "\"";
        // The adapter is looked up again when the step runs, because the tab may have changed its
        // device by then; without an adapter the step returns false. The captured pointer keeps
        // the outgoing copy alive for as long as the step exists.
        command.steps.push_back ([this, outgoing] (VCommandDone done)
        {
            auto* target = VgetAdapter();
            return target != nullptr && target->VsendIP232Config (juce::var (outgoing.get()), std::move (done));
        });
        // The wait uses this test to learn that the adapter has taken over the values.
        command.heard = [this, outgoing, reportsBefore] { return visAnnounced (*outgoing, reportsBefore); };
        // After a success the widgets already show the values that were sent. With any other
        // ending, the refresh puts the adapter's own values back.
        command.finished = [this] (VSetupCommandWait::Ending ending)
        {
            VSetupCommandWait::VtellEnding (ending, 54, 55);
            if (ending != VSetupCommandWait::Ending::succeeded)
                vrefresh();
        };
        started = commandWait.Vstart (std::move (command));
    }

    // Reached with no adapter, with no private copy, or when the wait did not accept the command.
    // `finished` is not relied on here, so the message and the refresh are done directly.
    if (! started)
    {
        VshowInformationMessageBox (ip232Message (55));
        vrefresh();
    }
    return started;
}

// True only when a new announcement has come in and repeats each value compared below. A new
// announcement that still carries the old settings does not end the wait.
bool VIP232DeviceSetupTabScreen::visAnnounced (const VIP232DeviceID& sent, uint32_t reportsBefore) const
{
    auto* proxy = VgetAdapterProxy();
    VIP232DeviceID heard;
    if (proxy == nullptr || proxy->VgetOnlineReportCount() == reportsBefore || ! proxy->VcopyIdentityTo (heard))
        return false;
    // The addresses are arrays of four bytes, so their contents must be compared; == would compare
    // the pointers.
    const auto same = [] (const uint8_t* a, const uint8_t* b) { return std::memcmp (a, b, 4) == 0; };
    return same (heard.VgetIPAddress(), sent.VgetIPAddress()) && same (heard.VgetSubnetMask(), sent.VgetSubnetMask())
           && same (heard.VgetGateway(), sent.VgetGateway()) && heard.VgetDevicePort() == sent.VgetDevicePort()
           && heard.VgetMode() == sent.VgetMode() && heard.VgetBaudRate() == sent.VgetBaudRate()
           && heard.VgetSerialParameters() == sent.VgetSerialParameters()
           && same (heard.VgetTargetIP(), sent.VgetTargetIP()) && heard.VgetTargetPort() == sent.VgetTargetPort();
}

void VIP232DeviceSetupTabScreen::vwarnInvalidEntry()
{
    VshowWarningOkCancelBox (ip232Message (53));
}

bool VIP232DeviceSetupTabScreen::vparseAddress (const juce::String& text, uint8_t* result)
{
    return VUtility::VparseIPAddress (text.trim(), result);
}

bool VIP232DeviceSetupTabScreen::vparsePort (const juce::String& text, uint16_t& result)
{
    const auto digits = text.trim();
    // At most five digits keeps the number at 99999 or less, well within an int, before the range
    // test. "65536" and "0" pass here and fail below, while "00080" gives 80. `result` is written
    // only for a valid port.
    if (digits.isEmpty() || digits.length() > 5 || ! digits.containsOnly ("0123456789"))
        return false;
    const int value = digits.getIntValue();
    if (value < 1 || value > 65535)
        return false;
    result = (uint16_t) value;
    return true;
}

void VIP232DeviceSetupTabScreen::vsetFieldEditable (juce::TextEditor& field, bool editable)
{
    field.setEnabled (editable);
    field.setReadOnly (! editable);
    field.setColour (juce::TextEditor::backgroundColourId, editable ? ip232EditableColour : ip232ReadOnlyColour);
    field.setColour (juce::TextEditor::textColourId, ip232TextColour);
    // Setting the text colour affects only text added later, so the text already in the field is
    // recoloured separately.
    field.applyColourToAllText (ip232TextColour);
}

// A hidden child is taken out of the parent and not just made invisible. Repeated calls with the
// same state do no harm, which lets the refresh methods call this freely.
void VIP232DeviceSetupTabScreen::vshowChild (juce::Component& child, bool shown)
{
    if (shown)
    {
        addAndMakeVisible (child);
    }
    else
    {
        removeChildComponent (&child);
        child.setVisible (false);
    }
}

juce::Rectangle<int> VIP232DeviceSetupTabScreen::vrowBounds (const Section& section, int row, int width) const
{
    // A negative width asks for the standard one, the tab's width less 265: a tab 600 wide gives
    // 335. Row numbers start at 0 within the section.
    return { controlX, section.top + section.firstRowOffset + row * rowStep, width >= 0 ? width : getWidth() - 265,
             rowHeight };
}

// Places the shown sections one below the other by writing their `top`; hidden ones take no room
// and keep their old value. Returns the bottom of the last shown section without the gap after it.
// With no section shown the result has no meaning as a bottom, and the callers then set a height
// of 0.
int VIP232DeviceSetupTabScreen::vstackSections (std::initializer_list<Section*> order) const
{
    int y = firstSectionTop;
    for (auto* section : order)
    {
        if (! section->shown)
            continue;
        section->top = y;
        y += section->height + sectionGap;
    }
    return y - sectionGap;
}

// Uses the `top` values left by vstackSections(), so a change of `shown` needs a new stacking
// before the next repaint.
void VIP232DeviceSetupTabScreen::paint (juce::Graphics& g)
{
    for (auto* section : paintedSections)
        if (section->shown)
            vpaintSection (g, *section);
}

void VIP232DeviceSetupTabScreen::vpaintSection (juce::Graphics& g, const Section& section) const
{
    g.setColour (ip232FrameColour);
    g.drawRoundedRectangle (juce::Rectangle<float> ((float) sectionX, (float) section.top, (float) (getWidth() - 100),
                                                    (float) section.height),
                            5.0f, 1.0f);

    g.setColour (ip232TextColour);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (ip232Caption (section.titleCaption), titleX, section.top + 3, getWidth() - 110, 18,
                juce::Justification::centredLeft);

    g.setFont (juce::Font (14.0f));
    // Uses the same row formula as vrowBounds(), which keeps each label level with its control;
    // change both together.
    for (int row = 0; row < section.labels.size(); ++row)
        g.drawText (section.labels[row], labelX, section.top + section.firstRowOffset + row * rowStep, labelWidth, rowHeight,
                    juce::Justification::centredLeft);
}

//==============================================================================
// General

VIP232DeviceSetupGeneralScreen::VIP232DeviceSetupGeneralScreen()
{
    nameSection.titleCaption = 131;
    nameSection.height = 55;
    nameSection.labels = { ip232Caption (188) };
    identitySection.titleCaption = 196;
    identitySection.height = 105;
    identitySection.labels = { ip232Caption (21), ip232Caption (23), ip232Caption (192) };
    paintedSections = { &nameSection, &identitySection };

    nameField.setFont (juce::Font (15.0f));
    vsetFieldEditable (nameField, false);
    nameField.addListener (this);
    modifyButton.setButtonText (ip232Caption (220));
    cancelButton.setButtonText (ip232Caption (80));
    modifyButton.addListener (this);
    cancelButton.addListener (this);
    for (auto& label : identityValues)
        label.setColour (juce::Label::textColourId, ip232TextColour);
}

VIP232DeviceSetupGeneralScreen::~VIP232DeviceSetupGeneralScreen()
{
    nameField.removeListener (this);
    // Must happen here: the base method calls vendEditing(), and once this destructor has
    // finished, this class's override can no longer be reached.
    VIP232DeviceSetupGeneralScreen::VclearPhysicalDevice();
}

juce::String VIP232DeviceSetupGeneralScreen::vcurrentName() const
{
    auto* proxy = VgetAdapterProxy();
    return proxy != nullptr ? proxy->VgetDeviceName() : juce::String();
}

juce::StringArray VIP232DeviceSetupGeneralScreen::VgetIdentityTexts() const
{
    return { identityValues[0].getText(), identityValues[1].getText(), identityValues[2].getText() };
}

void VIP232DeviceSetupGeneralScreen::vrefresh()
{
    auto* proxy = VgetAdapterProxy();
    // Without an adapter both sections are hidden, their children are removed and the height
    // becomes 0, so the tab is empty.
    nameSection.shown = identitySection.shown = VgetAdapter() != nullptr;
    const int bottom = vstackSections ({ &nameSection, &identitySection });

    vshowChild (nameField, nameSection.shown);
    vshowChild (modifyButton, nameSection.shown);
    vshowChild (cancelButton, nameSection.shown && editing);
    for (auto& label : identityValues)
        vshowChild (label, identitySection.shown);

    if (! editing)
    {
        nameField.setText (vcurrentName(), false);
        vsetFieldEditable (nameField, false);
        modifyButton.setButtonText (ip232Caption (220));
    }
    // While editing, this button acts as "Apply" and stays enabled even if the adapter goes
    // offline, so the user can still finish. Otherwise it needs an online adapter.
    modifyButton.setEnabled (nameSection.shown && (editing || VisAdapterOnline()));

    identityValues[0].setText (proxy != nullptr ? VUtility::VgetMACAddressString (proxy->VgetDeviceMac()) : juce::String(),
                               juce::dontSendNotification);
    identityValues[1].setText (proxy != nullptr ? proxy->VgetDeviceModelName() : juce::String(), juce::dontSendNotification);
    identityValues[2].setText (proxy != nullptr ? proxy->VgetDeviceVersionText() : juce::String(), juce::dontSendNotification);

    setSize (getWidth(), nameSection.shown ? bottom + sectionGap : 0);
    resized();
    repaint();
}

void VIP232DeviceSetupGeneralScreen::resized()
{
    const int w = getWidth();
    // At a width of 600 the name field is 230 wide, and the two buttons stand side by side at x
    // 430 and 480, each 50 wide.
    const auto row = vrowBounds (nameSection, 0, w - 370);
    nameField.setBounds (row);
    modifyButton.setBounds (w - 170, row.getY() - 2, 50, 25);
    cancelButton.setBounds (w - 120, row.getY() - 2, 50, 25);
    for (int i = 0; i < 3; ++i)
        identityValues[i].setBounds (vrowBounds (identitySection, i));
}

void VIP232DeviceSetupGeneralScreen::vstartEditing()
{
    editing = true;
    // The same button now applies the name; buttonClicked() tells the two roles apart by
    // `editing`.
    modifyButton.setButtonText (ip232Caption (225));
    vsetFieldEditable (nameField, true);
    vshowChild (cancelButton, true);
    // A component that is not showing cannot take the keyboard focus, and JUCE asserts on the
    // attempt.
    if (nameField.isShowing())
        nameField.grabKeyboardFocus();
}

// Also called by the base class when the device changes or is removed. It puts the stored name
// back into the field, so a typed name has to be read before this runs.
void VIP232DeviceSetupGeneralScreen::vendEditing()
{
    editing = false;
    vsetFieldEditable (nameField, false);
    modifyButton.setButtonText (ip232Caption (220));
    vshowChild (cancelButton, false);
    nameField.setText (vcurrentName(), false);
}

void VIP232DeviceSetupGeneralScreen::VcancelEditing()
{
    vendEditing();
    vrefresh();
}

bool VIP232DeviceSetupGeneralScreen::VapplyDeviceName()
{
    auto* proxy = VgetAdapterProxy();
    const auto newName = nameField.getText();
    const auto current = vcurrentName();

    // Zero means the name may be stored, a positive value is the number of the warning to show,
    // and -1 (no proxy) ends without a message. The first matching reason wins: an unchanged name
    // gives 101 before the later tests run, and a name of blanks gives 51. Without a device
    // manager, uniqueness is not tested.
    int refusal = 0;
    if (proxy == nullptr)
        refusal = -1;
    else if (newName == current)
        refusal = 101;
    else if (newName.trim().isEmpty())
        refusal = 51;
    else if (auto* manager = VPhysicalDeviceManager::VfindInstance(); manager != nullptr && ! manager->VisDeviceNameUnique (newName))
        refusal = 52;

    bool renamed = false;
    if (refusal > 0)
        VshowWarningOkCancelBox (ip232Message (refusal));
    else if (refusal == 0
             && VshowYesNoQuestionBox (ip232Message (103) + "\"" + newName + "\"" + ip232Message (36)))
    {
        // The name lives on this computer only: the proxy keeps it through later
        // announcements and the device list stores it.
        proxy->VstoreDeviceName (newName);
        renamed = true;
    }

    vendEditing(); // shows the stored name: the new one on Yes, the old one otherwise
    vrefresh();
    return renamed;
}

void VIP232DeviceSetupGeneralScreen::buttonClicked (juce::Button* button)
{
    if (button == &modifyButton)
    {
        // Applying is allowed whatever the online state; starting an edit needs an adapter that is
        // online.
        if (editing)
            VapplyDeviceName();
        else if (VgetAdapter() != nullptr && VisAdapterOnline())
            vstartEditing();
    }
    else if (button == &cancelButton)
    {
        VcancelEditing();
    }
}

void VIP232DeviceSetupGeneralScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField && editing)
        VapplyDeviceName();
}

void VIP232DeviceSetupGeneralScreen::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField && editing)
        VcancelEditing();
}

//==============================================================================
// Network

VIP232DeviceSetupNetworkScreen::VIP232DeviceSetupNetworkScreen()
{
    section.titleCaption = 604;
    // Title space, one step per field and 40 more for the button row, which resized() places 5
    // below the last field with a height of 25.
    section.height = 25 + numFields * rowStep + 40;
    section.labels = { ip232Caption (22), ip232Caption (612), ip232Caption (231), ip232Caption (232) };
    paintedSections = { &section };

    for (auto& field : fields)
    {
        field.setFont (juce::Font (14.0f));
        vsetFieldEditable (field, false);
        field.addListener (this);
    }
    // This limits typing only. "99999" can still be entered, so vparsePort() checks the range.
    fields[portField].setInputRestrictions (5, "0123456789");
    changeButton.setButtonText (ip232Caption (228));
    applyButton.setButtonText (ip232Caption (225));
    cancelButton.setButtonText (ip232Caption (80));
    for (auto* button : { &changeButton, &applyButton, &cancelButton })
        button->addListener (this);
}

VIP232DeviceSetupNetworkScreen::~VIP232DeviceSetupNetworkScreen()
{
    for (auto& field : fields)
        field.removeListener (this);
    // Done while the fields, the buttons and this class's vendEditing() are still there for the
    // base method to use.
    VIP232DeviceSetupNetworkScreen::VclearPhysicalDevice();
}

juce::String VIP232DeviceSetupNetworkScreen::vadapterText (Field field) const
{
    auto* adapter = VgetAdapter();
    // The port comes from the adapter object, the three addresses from its proxy. Whichever is
    // missing gives 0.
    auto* proxy = adapter != nullptr ? adapter->VgetDeviceProxy() : nullptr;
    switch (field)
    {
        case ipField:      return VUtility::VgetIPAddressString (proxy != nullptr ? proxy->VgetDeviceIP() : 0u);
        case portField:    return juce::String (adapter != nullptr ? adapter->VgetDevicePort() : 0);
        case maskField:    return VUtility::VgetIPAddressString (proxy != nullptr ? proxy->VgetDeviceSubnetMask() : 0u);
        case gatewayField: return VUtility::VgetIPAddressString (proxy != nullptr ? proxy->VgetDeviceGateway() : 0u);
        default:           return {};
    }
}

void VIP232DeviceSetupNetworkScreen::vrefresh()
{
    section.shown = VgetAdapter() != nullptr;
    const int bottom = vstackSections ({ &section });
    for (int i = 0; i < numFields; ++i)
    {
        vshowChild (fields[i], section.shown);
        // Typed values survive a refresh during editing; only the layout and the buttons are
        // brought up to date.
        if (! editing)
        {
            fields[i].setText (vadapterText ((Field) i), false);
            vsetFieldEditable (fields[i], false);
        }
    }
    vshowButtons();
    setSize (getWidth(), section.shown ? bottom + sectionGap : 0);
    resized();
    repaint();
}

void VIP232DeviceSetupNetworkScreen::vshowButtons()
{
    vshowChild (changeButton, section.shown && ! editing);
    vshowChild (applyButton, section.shown && editing);
    vshowChild (cancelButton, section.shown && editing);
    // The online state matters only for starting an edit. "Apply" and "Cancel" stay usable if the
    // adapter goes offline meanwhile.
    changeButton.setEnabled (section.shown && VisAdapterOnline());
}

void VIP232DeviceSetupNetworkScreen::resized()
{
    const int w = getWidth();
    for (int i = 0; i < numFields; ++i)
        fields[i].setBounds (vrowBounds (section, i));
    const int buttonY = section.top + section.firstRowOffset + numFields * rowStep + 5;
    // "Change" shares its row and some of its area with the other two: at a width of 600 it spans
    // 225 to 375, "Apply" 170 to 250 and "Cancel" 350 to 430. vshowButtons() shows either the one
    // or the pair.
    changeButton.setBounds ((w - 150) / 2, buttonY, 150, 25);
    applyButton.setBounds (w / 2 - 130, buttonY, 80, 25);
    cancelButton.setBounds (w / 2 + 50, buttonY, 80, 25);
}

void VIP232DeviceSetupNetworkScreen::VstartEditing()
{
    if (VgetAdapter() == nullptr || ! VisAdapterOnline())
        return;
    // A fresh copy at the start of the edit matters because the whole configuration is written:
    // the serial settings in it go out as they were at this moment.
    vtakePrivateSettings();
    editing = true;
    for (auto& field : fields)
        vsetFieldEditable (field, true);
    vshowButtons();
}

void VIP232DeviceSetupNetworkScreen::vendEditing()
{
    editing = false;
    for (auto& field : fields)
        vsetFieldEditable (field, false);
    vshowButtons();
}

void VIP232DeviceSetupNetworkScreen::VcancelEditing()
{
    vendEditing();
    vrefresh();
}

// A valid entry is left in the matching member (`address`, `port`, `mask` or `gateway`), from
// where VapplyNetworkSettings() takes it. An invalid one brings a warning, and the field returns
// to the adapter's value.
bool VIP232DeviceSetupNetworkScreen::VcheckField (Field field)
{
    auto& editor = fields[field];
    bool valid = false;
    switch (field)
    {
        case ipField:      valid = vparseAddress (editor.getText(), address); break;
        case portField:    valid = vparsePort (editor.getText(), port); break;
        case maskField:    valid = vparseAddress (editor.getText(), mask); break;
        case gatewayField: valid = vparseAddress (editor.getText(), gateway); break;
        default:           return false;
    }
    if (valid)
        return true;

    vwarnInvalidEntry();
    editor.setText (vadapterText (field), false);
    return false;
}

bool VIP232DeviceSetupNetworkScreen::VapplyNetworkSettings()
{
    if (! editing)
        return false;

    bool valid = true;
    // Stops at the first invalid field, so the user gets one warning and not one per field. The
    // other typed values are then dropped as well, since the edit ends.
    for (int i = 0; i < numFields && valid; ++i)
        valid = VcheckField ((Field) i);

    bool taken = false;
    if (valid && settings != nullptr)
    {
        settings->VsetIPAddress (address);
        settings->VsetSubnetMask (mask);
        // The broadcast address depends on the address and the mask, so it is updated once both
        // new values are in place.
        settings->VupdateBroadcastAddress();
        settings->VsetGateway (gateway);
        settings->VsetDevicePort (port);
        // Editing must end before the send: if the send fails, vrefresh() reloads the fields only
        // when `editing` is false.
        vendEditing();
        taken = vsendPrivateSettings();
    }
    else
    {
        if (valid)
            VshowInformationMessageBox (ip232Message (55)); // an adapter without identity cannot be written
        vendEditing();
        vrefresh();
    }
    return taken;
}

void VIP232DeviceSetupNetworkScreen::buttonClicked (juce::Button* button)
{
    // Keeps the buttons from starting or ending an edit while the tab is busy.
    if (VisBusy())
        return;
    if (button == &changeButton)
        VstartEditing();
    else if (button == &applyButton)
        VapplyNetworkSettings();
    else if (button == &cancelButton)
        VcancelEditing();
}

void VIP232DeviceSetupNetworkScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return only checks the one field; the settings are sent by "Apply" alone.
    if (! editing)
        return;
    for (int i = 0; i < numFields; ++i)
        if (&editor == &fields[i])
            VcheckField ((Field) i);
}

//==============================================================================
// Serial interface

VIP232DeviceSetupSerialScreen::VIP232DeviceSetupSerialScreen()
{
    modeSection.titleCaption = 606;
    modeSection.height = 25 + rowStep + descriptionHeight + 5;
    // The empty text stands for row 0, where resized() puts the mode list at the label's position.
    modeSection.labels = { juce::String() };
    serialSection.titleCaption = 605;
    serialSection.height = 25 + 4 * rowStep + 5;
    serialSection.labels = { ip232Caption (607), ip232Caption (608), ip232Caption (609), ip232Caption (610) };
    targetSection.titleCaption = 611;
    targetSection.height = 25 + 2 * rowStep + 5;
    targetSection.labels = { ip232Caption (616), ip232Caption (612) };
    paintedSections = { &modeSection, &serialSection, &targetSection };

    // The IDs come from the mode numbers and not from the positions: mode 3 is listed first with
    // ID 4, mode 1 second with ID 2.
    lists[modeList].addItem (ip232Caption (613), ip232Mode3 + 1);
    lists[modeList].addItem (ip232Caption (614), ip232Mode1 + 1);
    ip232FillList (lists[baudList], ip232BaudRates);
    ip232FillList (lists[dataList], ip232DataSizes);
    ip232FillList (lists[stopList], ip232StopBits);
    ip232FillList (lists[parityList], ip232Parities);
    for (auto& list : lists)
        list.addListener (this);

    for (auto& field : fields)
    {
        field.setFont (juce::Font (14.0f));
        vsetFieldEditable (field, false);
        field.addListener (this);
    }
    fields[targetPortField].setInputRestrictions (5, "0123456789");

    modeDescription.setJustificationType (juce::Justification::topLeft);
    modeDescription.setColour (juce::Label::textColourId, ip232TextColour);
    // Stops the label from squeezing long text sideways, so the description wraps within its
    // height.
    modeDescription.setMinimumHorizontalScale (1.0f);
    modeDescription.setFont (juce::Font (13.0f));

    modifyButton.setButtonText (ip232Caption (615));
    applyButton.setButtonText (ip232Caption (225));
    cancelButton.setButtonText (ip232Caption (80));
    for (auto* button : { &modifyButton, &applyButton, &cancelButton })
        button->addListener (this);
    vsetListsEnabled (false);
}

VIP232DeviceSetupSerialScreen::~VIP232DeviceSetupSerialScreen()
{
    for (auto& list : lists)
        list.removeListener (this);
    for (auto& field : fields)
        field.removeListener (this);
    // The base method may end an edit, which uses the lists, the fields and this class's override,
    // so it runs before they go.
    VIP232DeviceSetupSerialScreen::VclearPhysicalDevice();
}

void VIP232DeviceSetupSerialScreen::vsetListsEnabled (bool enabled)
{
    for (auto& list : lists)
    {
        list.setEnabled (enabled);
        list.setColour (juce::ComboBox::backgroundColourId, enabled ? ip232EditableColour : ip232ReadOnlyColour);
        list.setColour (juce::ComboBox::textColourId, ip232TextColour);
        list.setColour (juce::ComboBox::arrowColourId, ip232TextColour);
    }
    for (auto& field : fields)
        vsetFieldEditable (field, enabled);
}

// The list decides when something is chosen. A mode it does not offer, such as 2, selects nothing;
// the mode then comes from the private copy during editing and from the last refresh otherwise.
int VIP232DeviceSetupSerialScreen::vshownMode() const
{
    return ip232ChosenCode (lists[modeList], settings != nullptr && editing ? settings->VgetMode() : loadedMode);
}

void VIP232DeviceSetupSerialScreen::vrefresh()
{
    auto* adapter = VgetAdapter();
    modeSection.shown = serialSection.shown = adapter != nullptr;

    if (! editing)
    {
        // The adapter's values, or the settings of an adapter nobody has heard from.
        loadedMode = adapter != nullptr ? adapter->VgetBridgeMode() : (uint8_t) ip232Mode1;
        // Without an adapter the fallbacks are mode 1, 600 baud and format 3, which reads as 8
        // bits, 1 stop bit and no parity.
        const uint32_t rate = adapter != nullptr ? adapter->VgetBaudRate() : 600u;
        const uint8_t format = adapter != nullptr ? adapter->VgetSerialParameters() : (uint8_t) 3;
        VUtility::VsetIPAddressBytes (adapter != nullptr ? adapter->VgetTargetIP() : 0u, targetAddress);
        targetPort = adapter != nullptr ? adapter->VgetTargetPort() : (uint16_t) 0;

        lists[modeList].setSelectedId (loadedMode + 1, juce::dontSendNotification);
        // The cap keeps the rate plus 1 within an int. A rate that is not listed, such as 4800,
        // leaves the list blank, and "Apply" then falls back to the rate in the private copy.
        lists[baudList].setSelectedId ((int) juce::jmin (rate, 0x00ffffffu) + 1, juce::dontSendNotification);
        // The masked bits are used without a shift, because the list codes hold them in the same
        // positions.
        lists[dataList].setSelectedId ((format & dataBitsMask) + 1, juce::dontSendNotification);
        lists[stopList].setSelectedId ((format & stopBitsMask) + 1, juce::dontSendNotification);
        lists[parityList].setSelectedId ((format & parityMask) + 1, juce::dontSendNotification);
        fields[targetIPField].setText (VUtility::VgetIPAddressString (targetAddress), false);
        fields[targetPortField].setText (juce::String (targetPort), false);
        vsetListsEnabled (false);
    }

    for (auto& list : lists)
        vshowChild (list, modeSection.shown);
    vshowChild (modeDescription, modeSection.shown);
    // vshowMode() does the rest of the refresh: the target section, the button row, the height and
    // the repaint.
    vshowMode (vshownMode());
}

// Lays the tab out for a mode and is also called when the user picks another mode.
// `modeSection.shown` must be set beforehand, as the target section and the height depend on it.
void VIP232DeviceSetupSerialScreen::vshowMode (int mode)
{
    targetSection.shown = modeSection.shown && mode == ip232Mode1;
    modeDescription.setText (mode == ip232Mode1 ? ip232Message (206) : mode == ip232Mode3 ? ip232Message (205) : juce::String(),
                             juce::dontSendNotification);
    for (auto& field : fields)
        vshowChild (field, targetSection.shown);

    // The target section takes part only in mode 1; in other modes the buttons move up into its
    // place. `buttonTop` has to be set before resized() uses it.
    const int bottom = vstackSections ({ &modeSection, &serialSection, &targetSection });
    buttonTop = bottom + sectionGap;
    vshowButtons();
    setSize (getWidth(), modeSection.shown ? buttonTop + 25 + sectionGap : 0);
    resized();
    repaint();
}

void VIP232DeviceSetupSerialScreen::vshowButtons()
{
    vshowChild (modifyButton, modeSection.shown && ! editing);
    vshowChild (applyButton, modeSection.shown && editing);
    vshowChild (cancelButton, modeSection.shown && editing);
    modifyButton.setEnabled (modeSection.shown && VisAdapterOnline());
}

void VIP232DeviceSetupSerialScreen::resized()
{
    const int w = getWidth();
    lists[modeList].setBounds (vrowBounds (modeSection, 0, w - 190).withX (labelX));
    modeDescription.setBounds (labelX, modeSection.top + modeSection.firstRowOffset + rowStep, w - 190, descriptionHeight);
    // The lists from `baudList` on fill rows 0, 1, 2 and so on, so their enum order must match the
    // labels of the serial section.
    for (int i = baudList; i < numLists; ++i)
        lists[i].setBounds (vrowBounds (serialSection, i - baudList));
    for (int i = 0; i < numFields; ++i)
        fields[i].setBounds (vrowBounds (targetSection, i));
    modifyButton.setBounds ((w - 150) / 2, buttonTop, 150, 25);
    applyButton.setBounds (w / 2 - 130, buttonTop, 80, 25);
    cancelButton.setBounds (w / 2 + 50, buttonTop, 80, 25);
}

void VIP232DeviceSetupSerialScreen::VstartEditing()
{
    if (VgetAdapter() == nullptr || ! VisAdapterOnline())
        return;
    // The copy also carries the network settings, which go out unchanged with the serial ones.
    vtakePrivateSettings();
    editing = true;
    vsetListsEnabled (true);
    vshowButtons();
}

void VIP232DeviceSetupSerialScreen::vendEditing()
{
    editing = false;
    vsetListsEnabled (false);
    vshowButtons();
}

void VIP232DeviceSetupSerialScreen::VcancelEditing()
{
    vendEditing();
    vrefresh();
}

// Adds the three chosen codes into one byte, which works because they share no bits: 3 + 4 + 24 =
// 31. A list with no choice contributes the bits of the private copy, so a setting the list cannot
// show is kept; without a copy the base value is 3.
uint8_t VIP232DeviceSetupSerialScreen::VgetChosenSerialParameters() const
{
    const int current = settings != nullptr ? settings->VgetSerialParameters() : 3;
    return (uint8_t) (ip232ChosenCode (lists[dataList], current & dataBitsMask)
                      + ip232ChosenCode (lists[stopList], current & stopBitsMask)
                      + ip232ChosenCode (lists[parityList], current & parityMask));
}

bool VIP232DeviceSetupSerialScreen::VcheckField (Field field)
{
    auto& editor = fields[field];
    // The input is parsed into locals first, so a bad entry leaves `targetAddress` and
    // `targetPort` intact, and the field can be reset from them.
    uint8_t address[4] {};
    uint16_t newPort = 0;
    const bool valid = field == targetIPField ? vparseAddress (editor.getText(), address)
                                              : vparsePort (editor.getText(), newPort);
    if (valid)
    {
        if (field == targetIPField)
            std::memcpy (targetAddress, address, sizeof (targetAddress));
        else
            targetPort = newPort;
        return true;
    }

    vwarnInvalidEntry();
    editor.setText (field == targetIPField ? VUtility::VgetIPAddressString (targetAddress) : juce::String (targetPort), false);
    return false;
}

bool VIP232DeviceSetupSerialScreen::VapplySerialSettings()
{
    if (! editing)
        return false;

    // Read while `editing` is still true, since the fallback in vshownMode() depends on it.
    const int mode = vshownMode();
    // The target is checked only in mode 1, the one mode that shows its fields. The second field
    // is not checked after a bad first one, so a single warning appears.
    if (mode == ip232Mode1 && ! (VcheckField (targetIPField) && VcheckField (targetPortField)))
    {
        vendEditing();
        vrefresh();
        return false;
    }
    if (settings == nullptr)
    {
        VshowInformationMessageBox (ip232Message (55)); // an adapter without identity cannot be written
        vendEditing();
        vrefresh();
        return false;
    }

    const uint8_t noAddress[4] {};
    settings->VsetMode ((uint8_t) mode);
    settings->VsetBaudRate ((uint32_t) ip232ChosenCode (lists[baudList], (int) juce::jmin (settings->VgetBaudRate(), 0x00ffffffu)));
    settings->VsetSerialParameters (VgetChosenSerialParameters());
    // Outside mode 1 the target goes out as four zero bytes and port 0, whatever was read or typed
    // before.
    settings->VsetTargetIP (mode == ip232Mode1 ? targetAddress : noAddress);
    settings->VsetTargetPort (mode == ip232Mode1 ? targetPort : (uint16_t) 0);
    vendEditing();
    // True means only that the write has started; its ending is reported by the command wait.
    return vsendPrivateSettings();
}

void VIP232DeviceSetupSerialScreen::buttonClicked (juce::Button* button)
{
    if (VisBusy())
        return;
    if (button == &modifyButton)
        VstartEditing();
    else if (button == &applyButton)
        VapplySerialSettings();
    else if (button == &cancelButton)
        VcancelEditing();
}

void VIP232DeviceSetupSerialScreen::comboBoxChanged (juce::ComboBox* box)
{
    // A new mode changes the layout at once, but nothing reaches the adapter before "Apply".
    if (box == &lists[modeList])
        vshowMode (vshownMode());
}

void VIP232DeviceSetupSerialScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // A valid entry becomes the value that a later bad one is reset to. "Apply" parses the fields
    // again, so pressing Return first is not needed.
    if (! editing)
        return;
    for (int i = 0; i < numFields; ++i)
        if (&editor == &fields[i])
            VcheckField ((Field) i);
}
