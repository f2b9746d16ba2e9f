#pragma once

#include "model/identity/VIP232DeviceID.h"
#include "ui/setup/VDeviceSetupScreen.h"
#include "ui/setup/VSetupCommandWait.h"

class VIP232PhysicalDevice;
class VDeviceProxy;

/**
    What the three tabs of the serial-over-IP adapter's setup dialog share: the
    adapter they show (a `VIP232PhysicalDevice` with its proxy; any other device
    counts as none, and the tab then shows nothing), the framed sections they are
    drawn in, and, for the tabs that change settings, a private copy of the adapter's
    identity.

    The private copy is taken from the proxy under its identity lock when the tab
    receives the adapter and again when editing starts, so that a write carries the
    adapter's latest settings with only the edited fields changed. What goes to the
    proxy's worker is a copy of that copy: the worker reads its own object while the
    tab goes on with the next edit. An adapter never answers a write: the tab is busy
    (`VSetupCommandWait`) until the adapter announces what was sent, and says so when
    it does not within the bound.

    Layout of every tab: sections framed from x 50, `width - 100` wide, title at
    x 55; labels at x 75, 120 wide; controls at x 195, `width - 265` wide, 20 high, in
    rows 25 apart; the first section at y 10, each further one 10 below the previous.
    Message thread only.
*/
class VIP232DeviceSetupTabScreen : public VDeviceSetupScreen,
                                   public juce::TextEditor::Listener
{
public:
    static constexpr int sectionX = 50, titleX = 55, labelX = 75, labelWidth = 120, controlX = 195;
    static constexpr int rowHeight = 20, rowStep = 25, firstSectionTop = 10, sectionGap = 10;

    VIP232DeviceSetupTabScreen();
    ~VIP232DeviceSetupTabScreen() override;

    /** The shown adapter: null without a device or for a device of another kind. */
    VIP232PhysicalDevice* VgetAdapter() const;
    /** The shown adapter's proxy: null without an adapter or when its proxy is not
        a serial bridge's. */
    VDeviceProxy* VgetAdapterProxy() const;
    /** The proxy's online flag, or the device's own without a proxy. */
    bool VisAdapterOnline() const;

    /** The private copy the tab edits and sends (null before the first adapter, or
        when the adapter's proxy has no identity). */
    const VIP232DeviceID* VgetPrivateSettings() const noexcept  { return settings.get(); }

    bool VisEditing() const noexcept                         { return editing; }
    /** True while a configuration write the tab started waits for the adapter. */
    bool VisBusy() const noexcept                            { return commandWait.VisBusy(); }
    VSetupCommandWait& VgetCommandWait() noexcept            { return commandWait; }

    //==============================================================================
    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    /** Ends editing without sending, then lets go. */
    void VclearPhysicalDevice() override;

    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* device, bool online) override;
    /** A change of the adapter: its values are shown again unless a section is edited. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;

protected:
    struct Section
    {
        int top = 0, height = 0, titleCaption = 0;
        bool shown = false;
        juce::StringArray labels; ///< one per row, from the second row of the frame on
        int firstRowOffset = 25;
    };

    /** Shows the adapter's values, the sections and the buttons (the tab's layout). */
    virtual void vrefresh() = 0;
    /** Leaves editing; the tab shows the adapter's values again. */
    virtual void vendEditing() = 0;

    /** Copies the proxy's identity into the private copy; false (copy dropped)
        without a proxy identity. */
    bool vtakePrivateSettings();
    /** Sends a copy of the private settings through the adapter's command 22; true
        when the write started. The user is told once the adapter announced what was
        sent (message 54), or that it did not within the bound (the broadcast message),
        or that the write could not go (message 55); after those two the adapter's
        values are shown again. */
    bool vsendPrivateSettings();
    /** Whether the adapter announced `sent` after more reports than `reportsBefore`. */
    bool visAnnounced (const VIP232DeviceID& sent, uint32_t reportsBefore) const;

    /** Warning 53 ("Invalid IP address format. Please retry."). */
    static void vwarnInvalidEntry();
    /** A dotted IPv4 address; false for anything else. */
    static bool vparseAddress (const juce::String& text, uint8_t* address);
    /** A port of 1 to 65535 written in decimal digits; false for anything else. */
    static bool vparsePort (const juce::String& text, uint16_t& port);

    /** Editable (white) or read-only (grey) look and state of a field. */
    static void vsetFieldEditable (juce::TextEditor& field, bool editable);
    /** Adds the child shown, or removes and hides it. */
    void vshowChild (juce::Component& child, bool shown);
    /** The bounds of a control in a row of a section (row 0 is the first row). */
    juce::Rectangle<int> vrowBounds (const Section& section, int row, int width = -1) const;
    /** Places each shown section below the previous one from the top; returns the
        bottom of the last one. */
    int vstackSections (std::initializer_list<Section*> order) const;
    void vpaintSection (juce::Graphics& g, const Section& section) const;

    VIP232DeviceID::Ptr settings;
    bool editing = false;
    VSetupCommandWait commandWait { *this };
    std::vector<const Section*> paintedSections;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceSetupTabScreen)
};

//==============================================================================
/**
    The "General" tab: the adapter's name, which "Modify" / "Apply" (or Return) and
    "Cancel" (or Escape) change, and its identity (MAC, model, firmware version).

    An adapter has no name of its own on the wire (every one announces "ETH-232"):
    the name is the one this computer gives it, stored in its proxy's identity (and
    with it in "Devices.xml"), and kept when the adapter announces itself again.
    A new name must differ from the current one, hold more than blanks and not be
    the name of another known device; then the user confirms it.
*/
class VIP232DeviceSetupGeneralScreen : public VIP232DeviceSetupTabScreen
{
public:
    VIP232DeviceSetupGeneralScreen();
    ~VIP232DeviceSetupGeneralScreen() override;

    /** Checks the edited name, asks, and stores it on Yes; ends editing in every
        case. True when the name was changed. */
    bool VapplyDeviceName();
    void VcancelEditing();

    juce::TextEditor& VgetNameField() noexcept               { return nameField; }
    juce::TextButton& VgetModifyButton() noexcept            { return modifyButton; }
    juce::TextButton& VgetCancelButton() noexcept            { return cancelButton; }
    /** The identity rows as shown: MAC text, model name, firmware version text. */
    juce::StringArray VgetIdentityTexts() const;
    bool VisSectionShown() const noexcept                    { return nameSection.shown; }

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

protected:
    void vrefresh() override;
    void vendEditing() override;

private:
    juce::String vcurrentName() const;
    void vstartEditing();

    Section nameSection, identitySection;
    juce::TextEditor nameField;
    juce::TextButton modifyButton, cancelButton;
    juce::Label identityValues[3];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceSetupGeneralScreen)
};

//==============================================================================
/**
    The "Network" tab: the adapter's own address, port, subnet mask and gateway,
    changed with "Change Network Configuration" and written with "Apply" as one
    configuration write (with a subnet broadcast address recomputed from the new
    address and mask).

    Each field is checked in that order; the first that fails shows warning 53 and
    gets back the value the adapter has, and nothing is sent. Return in a field runs
    that field's check alone.
*/
class VIP232DeviceSetupNetworkScreen : public VIP232DeviceSetupTabScreen
{
public:
    enum Field { ipField, portField, maskField, gatewayField, numFields };

    VIP232DeviceSetupNetworkScreen();
    ~VIP232DeviceSetupNetworkScreen() override;

    void VstartEditing();
    /** Checks every field and sends; ends editing in every case. True when the
        write was taken. */
    bool VapplyNetworkSettings();
    void VcancelEditing();
    /** One field's check (message 53 and the adapter's value back on failure). */
    bool VcheckField (Field field);

    juce::TextEditor& VgetField (Field field) noexcept       { return fields[field]; }
    juce::TextButton& VgetChangeButton() noexcept            { return changeButton; }
    juce::TextButton& VgetApplyButton() noexcept             { return applyButton; }
    juce::TextButton& VgetCancelButton() noexcept            { return cancelButton; }
    bool VisSectionShown() const noexcept                    { return section.shown; }

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

protected:
    void vrefresh() override;
    void vendEditing() override;

private:
    /** The value the adapter has for a field, as the field shows it. */
    juce::String vadapterText (Field field) const;
    void vshowButtons();

    Section section;
    juce::TextEditor fields[numFields];
    juce::TextButton changeButton, applyButton, cancelButton;
    uint8_t address[4] {}, mask[4] {}, gateway[4] {};
    uint16_t port = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceSetupNetworkScreen)
};

//==============================================================================
/**
    The "Serial Interface" tab: the operating mode, the serial line (rate, data bits,
    stop bits, parity) and, in mode 1 only, the network device the adapter forwards
    serial data to; changed with "Modify Config" and written with "Apply".

    Mode 1 ("Controlling ethernet equipment through TCP") and mode 3 ("Controlling
    equipment with RS232/RS485") are offered. The serial format byte `IP232_PARAM`
    is the line-control byte of a 16550-type port: data bits in bits 0-1, stop bits
    in bit 2, parity in bits 3-5, shown back through those masks. A value the lists
    do not offer (a mode, rate or parity another tool set) shows no choice and is
    sent back unchanged unless the user picks one.
*/
class VIP232DeviceSetupSerialScreen : public VIP232DeviceSetupTabScreen,
                                      public juce::ComboBox::Listener
{
public:
    enum List { modeList, baudList, dataList, stopList, parityList, numLists };
    enum Field { targetIPField, targetPortField, numFields };

    static constexpr uint8_t dataBitsMask = 0x03, stopBitsMask = 0x04, parityMask = 0x38;

    VIP232DeviceSetupSerialScreen();
    ~VIP232DeviceSetupSerialScreen() override;

    void VstartEditing();
    /** Takes the lists, checks the target (mode 1) and sends; ends editing in every
        case. True when the write was taken. */
    bool VapplySerialSettings();
    void VcancelEditing();
    /** One target field's check (message 53 and the last valid value back on failure). */
    bool VcheckField (Field field);

    /** The serial format byte the lists give (a list without choice keeps the
        private settings' bits). */
    uint8_t VgetChosenSerialParameters() const;

    juce::ComboBox& VgetList (List list) noexcept            { return lists[list]; }
    juce::TextEditor& VgetField (Field field) noexcept       { return fields[field]; }
    juce::TextButton& VgetModifyButton() noexcept            { return modifyButton; }
    juce::TextButton& VgetApplyButton() noexcept             { return applyButton; }
    juce::TextButton& VgetCancelButton() noexcept            { return cancelButton; }
    juce::String VgetModeDescription() const                 { return modeDescription.getText(); }
    bool VisTargetSectionShown() const noexcept              { return targetSection.shown; }
    bool VisSectionShown() const noexcept                    { return modeSection.shown; }

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

protected:
    void vrefresh() override;
    void vendEditing() override;

private:
    /** The mode the mode list shows (the private or adapter's mode without choice). */
    int vshownMode() const;
    /** Shows the target section and the description for a mode and lays out again. */
    void vshowMode (int mode);
    void vshowButtons();
    void vsetListsEnabled (bool enabled);

    Section modeSection, serialSection, targetSection;
    juce::ComboBox lists[numLists];
    juce::TextEditor fields[numFields];
    juce::Label modeDescription;
    juce::TextButton modifyButton, applyButton, cancelButton;
    int buttonTop = 0;
    uint8_t loadedMode = 1;
    uint8_t targetAddress[4] {};
    uint16_t targetPort = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceSetupSerialScreen)
};
