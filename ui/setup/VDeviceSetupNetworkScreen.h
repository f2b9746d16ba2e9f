#pragma once

#include <atomic>
#include <memory>

#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/setup/VDeviceSetupScreen.h"
#include "ui/setup/VSetupCommandWait.h"

#include <functional>

class VDeviceProxy;

/**
    The "network" tab of the device setup dialogs, for a second-line device or a
    first-line one. Up to three framed sections, each shown only when the device
    can use it: "Control Network" (address, mask, gateway, DHCP and, on the first
    line, DNS; remote command 5), "DNS and Time Zone" (by the definition's
    `CHECK_CLOCK`: the first-line DSP clock, the second line's DNS, network time and
    time zone; remote commands 26 and 27) and "Connectivity Test" (by `NET_TEST`:
    TCP and UDP tests and the network statistic with its response-time histogram;
    remote commands 9 to 12).

    Every change goes through the physical device and its proxy; the tab keeps the
    pending values it shows and sends. A time-zone rule the table does not know
    shows as "Custom TimeZone" with the device's own rule in the custom field, so
    that applying only a network-time change sends the zone back unchanged.

    While a device is attached a 1000 ms timer asks a first-line DSP proxy for its
    clock (remote command 40); the proxy's "o" action message repaints the clock
    row.

    "Apply" reports the outcome of its own commands: the tab is busy while they run
    (`VSetupCommandWait`), the time zone's command 27 goes only after 26 was
    acknowledged, and a network change a first-line unit could only be sent by
    broadcast counts once the unit is heard with the new settings. Message thread
    only.
*/
class VDeviceSetupNetworkScreen : public VDeviceSetupScreen,
                                  public VModalDialogResultListener,
                                  public juce::TextEditor::Listener,
                                  public juce::ComboBox::Listener,
                                  public juce::ActionListener,
                                  public juce::Timer
{
public:
    /** Frame heights and the vertical space each shown section takes. */
    static constexpr int networkFrameHeight = 180, timeFrameHeight = 205, testFrameHeight = 240;
    static constexpr int networkSectionStep = 190, timeSectionStep = 215, testSectionStep = 250;
    static constexpr int statisticInterfaceDialogID = 1;
    static constexpr int timerIntervalMs = 1000;
    static constexpr int clockCommand = 40;

    VDeviceSetupNetworkScreen();
    ~VDeviceSetupNetworkScreen() override;

    //==============================================================================
    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    void VclearPhysicalDevice() override;

    /** Reads address, mask, gateway, DHCP (and a first-line DNS) from the proxy into
        the pending values and the fields; nothing while the section is edited. */
    void VloadNetworkSettings();
    /** Reads DNS (second line), network time and the zone rule from the proxy. */
    void VloadTimeSettings();
    /** Parses the section's fields into the pending values; false (message 53 and
        the device's value put back) at the first field that does not parse. */
    bool VvalidateNetworkSettings();
    bool VvalidateTimeSettings();
    void VsetNetworkEditing (bool editing);
    void VsetTimeEditing (bool editing);

    //==============================================================================
    // State (read by the dialog and tests)

    bool VisNetworkSectionShown() const noexcept        { return showNetwork; }
    bool VisTimeSectionShown() const noexcept           { return showTime; }
    bool VisTestSectionShown() const noexcept           { return showTest; }
    bool VisNetworkEditing() const noexcept             { return networkEditing; }
    bool VisTimeEditing() const noexcept                { return timeEditing; }
    bool VisStatisticRunning() const noexcept           { return statisticRunning; }
    /** True while a command the tab started runs. */
    bool VisBusy() const noexcept                       { return commandWait.VisBusy(); }
    VSetupCommandWait& VgetCommandWait() noexcept       { return commandWait; }
    int VgetTimeZoneIndex() const noexcept              { return timeZoneIndex; }
    const juce::String& VgetPendingTimeZoneRule() const noexcept { return timeZoneRule; }
    bool VgetPendingDaylightSaving() const noexcept     { return daylightSaving; }
    uint32_t VgetPendingAddress() const;
    uint32_t VgetPendingDNS() const;

    enum Widget
    {
        ipField, maskField, gatewayField, dhcpSwitch, networkDNSField, changeNetworkButton, networkApplyButton,
        networkCancelButton, timeDNSField, networkTimeSwitch, timeZoneList, customZoneField, daylightMark,
        changeTimeButton, timeApplyButton, timeCancelButton, tcpTestButton, udpTestButton, statisticButton,
        numWidgets
    };
    /** The widget, in the order the tab builds them. */
    juce::Component& VgetWidget (Widget which) const;

    /** The clock row's text (clock text, plus the not-synchronised note when the
        clock is off by more than the tolerance or was never read) and whether it is
        drawn in red; empty without a first-line DSP proxy. */
    juce::String VgetClockRowText (bool& red) const;
    /** The message number each test result line shows (TCP, UDP). */
    int VgetTestResultMessage (bool udp) const;
    /** The statistic's histogram column: bar height and percentage text (empty for
        no replies or a sent count of 0). */
    static int VgetHistogramBarHeight (int count, int total);
    static juce::String VgetHistogramPercentText (int count, int total);

    /** The font of the rows' labels. */
    static juce::Font VgetLabelFont();
    /** Where the rows' fields start: after the label column, which is as wide as the
        widest label caption in that font (at least 120), from x 75. */
    int VgetFieldX() const noexcept;

    /** The time the clock row compares with (the computer's clock unless set). */
    void VsetNowSource (std::function<juce::Time()> source) { nowSource = std::move (source); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;
    void VmodalDialogResultCallback (int dialogID, int result) override;

protected:
    /** The clock text the first-line DSP proxy read last (empty until read). */
    virtual juce::String vgetDeviceClockText() const;

private:
    VPhysicalDevice* vlineDevice() const;
    VDeviceProxy* vlineProxy() const;
    void vshowNetworkButtons (bool editing);
    void vshowTimeButtons (bool editing);
    void vsetTestButtonsEnabled (bool enabled);
    void vsetFieldColour (juce::TextEditor& field, bool enabled);
    void vendNetworkEditing();
    void vendTimeEditing();
    void vapplyNetwork();
    void vapplyTime();
    /** The ending of the network change or of the time settings, told to the user. */
    void vnetworkEnded (VSetupCommandWait::Ending ending);
    void vtimeEnded (VSetupCommandWait::Ending ending);
    /** What a network change sent by broadcast, and how far the unit was heard before it. */
    struct SentNetwork
    {
        uint32_t address = 0, mask = 0, gateway = 0, dns = 0;
        bool dhcp = false;
        uint32_t reportsBefore = 0;
        /** The online report at which the unit was last asked for its information. */
        uint32_t askedAtReport = 0;
        /** True while that question is out (its answer may come after the tab is gone). */
        std::shared_ptr<std::atomic<bool>> asking = std::make_shared<std::atomic<bool>> (false);
    };
    /** Whether the unit is heard, after more online reports than `reportsBefore`, with
        every value of `sent` it can be heard with: the network settings its heartbeats
        carry (the DHCP flag alone when it is on) and the DNS server its information
        answer carries. Once the rest is heard with a DNS server still unconfirmed, the
        unit is asked for its information, once per online report. */
    bool visHeardWith (SentNetwork& sent);
    void vtoggleStatistic();
    void vstartStatistic (const juce::String& interfaceText);
    void vupdateStatisticCaption();
    bool vparseField (juce::TextEditor& field, uint8_t* pending, uint32_t deviceValue);
    void vpaintSection (juce::Graphics& g, int top, int height, int titleCaption) const;
    void vpaintStatistic (juce::Graphics& g, int top) const;

    juce::TextEditor ipEditor, maskEditor, gatewayEditor;
    juce::ToggleButton dhcpToggle;
    juce::TextEditor networkDNSEditor;
    juce::TextButton changeNetwork, applyNetwork, cancelNetwork;
    juce::TextEditor timeDNSEditor;
    juce::ToggleButton networkTimeToggle;
    juce::ComboBox zoneList;
    juce::TextEditor customZoneEditor;
    juce::ToggleButton daylightToggle;
    juce::TextButton changeTime, applyTime, cancelTime;
    juce::TextButton tcpTest, udpTest, statistic;

    uint8_t address[4] {}, mask[4] {}, gateway[4] {}, dns[4] {};
    bool dhcp = false, networkTime = false, daylightSaving = false;
    int timeZoneIndex = 0;
    juce::String timeZoneRule;

    int labelWidth = 0;
    bool showNetwork = false, showTime = false, showTest = false;
    int networkTop = 0, timeTop = 0, testTop = 0;
    bool networkEditing = false, timeEditing = false;
    bool firstLine = false, networkSetup = false, statisticRunning = false;
    juce::StringArray interfaces;
    VDeviceProxy* dspProxy = nullptr;   // a first-line processor's, heard for its test replies
    std::function<juce::Time()> nowSource;
    VSetupCommandWait commandWait { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupNetworkScreen)
};
