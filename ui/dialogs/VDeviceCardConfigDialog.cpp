/*
 * Lets the user choose option cards, a Dante card, master roles and a design template for one
 * device on a single scrolling page. VsetDevice picks the sections, stacks them and records each
 * in a Section, from which paint and resized place frames and components. A chooser's change comes
 * in through VpropertyInputBoxValueChanged, goes to the device and is read back by
 * VrefreshPropertyBoxes, so the device holds the state and the choosers mirror it. The dialog
 * wraps the page in a scroll window and applies the template when its button is clicked.
 */
#include "ui/dialogs/VDeviceCardConfigDialog.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
// The introduction label ends here: resized places it at 10 with a height of 70.
constexpr int cardConfigFirstTop = 80;

void cardConfigInfoLabel (juce::Label& label, int messageNumber)
{
    label.setText (VUtility::VgetMessageText (messageNumber), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setJustificationType (juce::Justification::centredTop);
}
} // namespace

VDeviceCardConfigScreen::VDeviceCardConfigScreen (const juce::String& loaderBaseUrl, std::shared_ptr<VNetworkClock> loaderClock)
    : templates (loaderBaseUrl, std::move (loaderClock))
{
    cardConfigInfoLabel (introduction, 346);
    cardConfigInfoLabel (schedulerText, 347);
    cardConfigInfoLabel (controllerText, 348);
    addAndMakeVisible (introduction);
    addChildComponent (schedulerText);
    addChildComponent (controllerText);

    // Slot n carries ID 114 + n, so the slots take 114 to 137 and VpropertyInputBoxValueChanged
    // gets the slot back by subtracting 114.
    for (int n = 0; n < numSlotChoosers; ++n)
        slotChoosers[(size_t) n].VsetPropertyID (firstSlotPropertyID + n);
    danteChooser.VsetPropertyID (dantePropertyID);
    schedulerChooser.VsetPropertyID (schedulerPropertyID);
    controllerChooser.VsetPropertyID (controllerPropertyID);
    // Texts and item IDs pair up by position: caption 269 goes with disableItemID and 721 with
    // enableItemID. VrefreshPropertyBoxes shows the same two captions, so change them together.
    const juce::StringArray masterTexts { VUtility::VgetCaptionText (269), VUtility::VgetCaptionText (721) };
    schedulerChooser.VsetItemList (masterTexts, { disableItemID, enableItemID });
    controllerChooser.VsetItemList (masterTexts, { disableItemID, enableItemID });

    templates.VaddTo (*this);
    setSize (700, 45);
}

VDeviceCardConfigScreen::~VDeviceCardConfigScreen()
{
    VclearTemplateSection();
    for (auto& chooser : slotChoosers)
        chooser.VremoveListener (this);
    for (auto* chooser : { &danteChooser, &schedulerChooser, &controllerChooser })
        chooser->VremoveListener (this);
}

// Puts a chooser on the page with this screen listening, or takes it off and stops listening, so
// one left over from the previous device neither shows nor reports changes.
void VDeviceCardConfigScreen::vattach (VStringComboBox& chooser, bool shown)
{
    if (shown)
    {
        addAndMakeVisible (chooser.VgetComponent());
        chooser.VsetVisible (true);
        chooser.VaddListener (this);
    }
    else
    {
        chooser.VremoveListener (this);
        chooser.VsetVisible (false);
        removeChildComponent (chooser.VgetComponent());
    }
}

void VDeviceCardConfigScreen::VclearTemplateSection()
{
    templates.Vclear();
    templateLayout = {};
}

// With null the definition is null too, so no card, Dante or master section is shown and the
// height becomes 45.
void VDeviceCardConfigScreen::VsetDevice (VBaseDevice* newDevice)
{
    device = newDevice;
    auto* marwen = dynamic_cast<VMarwenBaseDevice*> (newDevice);
    // A first-line processor also chooses its sampling rate and project roles.
    auto* dsp = newDevice != nullptr && newDevice->VhasCapability (VDeviceCapability::firstLineDSP)
                    ? dynamic_cast<VCardConnectivityComponent*> (newDevice)
                    : nullptr;
    definition = marwen != nullptr ? marwen->VgetMarwenDefinition() : nullptr;
    slotCount = 0;
    VclearTemplateSection();
    cardLayout = danteLayout = systemLayout = {};

    rateIndex = 0;
    if (dsp != nullptr)
    {
        const auto rate = dsp->VgetSamplingRate();
        // The index selects the card lists of the definition; a rate outside 0 to 2 falls back to
        // 0.
        rateIndex = rate >= 0 && rate < 3 ? (int) rate : 0;
    }

    // y is the top of the next section and moves on by the section's height plus a gap of 10. With
    // templates, 4 slots, Dante and a controller the tops are 80, 290, 430 and 495, and the page
    // ends at 685.
    int y = cardConfigFirstTop;
    if (templates.Vpopulate (newDevice))
    {
        templateLayout = { true, y, 200 };
        y += 210;
    }

    if (definition != nullptr && definition->VisIOCardConfigurable() && definition->VgetIOCardMax() > 0)
    {
        slotCount = juce::jmin (definition->VgetIOCardMax(), numSlotChoosers);
        for (int n = 0; n < slotCount; ++n)
        {
            auto& chooser = slotChoosers[(size_t) n];
            chooser.VsetEnabled (true);
            chooser.VsetItemList (definition->VgetSlotCardCaptions (n, rateIndex), definition->VgetSlotCardItemIDs (n, rateIndex));
        }
        // 25 for the caption line, 25 a row and 5 more: 4 slots give 130, with the last row ending
        // at 120.
        cardLayout = { true, y, 25 * slotCount + 30 };
        y += 25 * slotCount + 40;
    }

    if (definition != nullptr && definition->VisDanteOptionAvailable())
    {
        danteChooser.VsetEnabled (true);
        danteChooser.VsetItemList (definition->VgetDanteCardCaptions (rateIndex), definition->VgetDanteCardItemIDs (rateIndex));
        danteLayout = { true, y, 55 };
        y += 65;
    }

    if (dsp != nullptr && definition != nullptr && (definition->VhasScheduler() || definition->VisController()))
    {
        // The scheduler text ends 95 below the top and the controller text 170, which leaves 10
        // free in a height of 105 or 180.
        systemLayout = { true, y, 105 + (definition->VisController() ? 75 : 0) };
        y += systemLayout.height + 10;
    }

    for (int n = 0; n < numSlotChoosers; ++n)
        vattach (slotChoosers[(size_t) n], n < slotCount);
    vattach (danteChooser, danteLayout.shown);
    // A shown system section implies a definition, so the shown flag has to be tested before the
    // pointer is used.
    const bool scheduler = systemLayout.shown && definition->VhasScheduler();
    const bool controller = systemLayout.shown && definition->VisController();
    vattach (schedulerChooser, scheduler);
    vattach (controllerChooser, controller);
    schedulerText.setVisible (scheduler);
    controllerText.setVisible (controller);

    VrefreshPropertyBoxes();
    const bool anyOption = cardLayout.shown || danteLayout.shown || systemLayout.shown;
    setSize (getWidth(), anyOption ? y : 45);
    // JUCE calls resized by itself only if the size changes; two devices can give the same height
    // with other sections, so the layout is redone here.
    resized();
    repaint();
}

void VDeviceCardConfigScreen::VrefreshPropertyBoxes()
{
    auto* cards = dynamic_cast<VCardConnectivityComponent*> (device);
    if (cards == nullptr || definition == nullptr)
        return;
    // Names and captions are parallel lists: the device reports a name, and the caption at the
    // same index is shown. A name at index 2 shows captions[2]; a name not in the list leaves the
    // chooser's text as it is.
    auto showChoice = [] (VStringComboBox& chooser, const juce::StringArray& names, const juce::StringArray& captions,
                          const juce::String& current)
    {
        const int index = names.indexOf (current);
        if (index >= 0 && index < captions.size())
            chooser.VsetText (captions[index]);
    };
    for (int n = 0; n < slotCount; ++n)
        showChoice (slotChoosers[(size_t) n], definition->VgetSlotCardNames (n, rateIndex),
                    definition->VgetSlotCardCaptions (n, rateIndex), cards->VgetOptionCardName (n));
    if (danteLayout.shown)
        showChoice (danteChooser, definition->VgetDanteCardNames (rateIndex), definition->VgetDanteCardCaptions (rateIndex),
                    cards->VgetDanteOptionName());
    if (device != nullptr && device->VhasCapability (VDeviceCapability::firstLineDSP))
    {
        schedulerChooser.VsetText (VUtility::VgetCaptionText (device->VhasScheduleOption() ? 721 : 269));
        controllerChooser.VsetText (VUtility::VgetCaptionText (device->VhasControllerOption() ? 721 : 269));
    }
}

void VDeviceCardConfigScreen::VpropertyInputBoxValueChanged (int propertyID, const juce::var& value)
{
    auto* object = dynamic_cast<VBaseObject*> (device);
    if (object == nullptr)
        return;
    // Only slot choosers need the device's consent first; ID 117, for example, asks about slot 3.
    // The other IDs go straight to the update below.
    if (propertyID >= firstSlotPropertyID && propertyID < firstSlotPropertyID + numSlotChoosers)
    {
        juce::String message;
        auto* cards = dynamic_cast<VCardConnectivityComponent*> (device);
        if (cards != nullptr && ! cards->VcanInsertOptionCard (propertyID - firstSlotPropertyID, value.toString(), message))
        {
            VshowWarningOkCancelBox (message);
            // The refused value was not stored, so reading the device again puts its present card
            // back in the chooser.
            VrefreshPropertyBoxes();
            return;
        }
    }
    object->VupdateObjectProperty (propertyID, value);
    VrefreshPropertyBoxes();
}

void VDeviceCardConfigScreen::VapplySelectedTemplate()
{
    templates.VapplySelectedTemplate (device);
}

void VDeviceCardConfigScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    // Without card slots or a Dante option only a notice is drawn. A null definition also ends
    // here, so the drawing below can use the pointer.
    if (definition == nullptr || ! (definition->VisIOCardConfigurable() || definition->VisDanteOptionAvailable()))
    {
        g.setColour (juce::Colours::red);
        g.setFont (juce::Font (15.0f));
        g.drawText (VUtility::VgetCaptionText (677), 55, 22, 400, 15, juce::Justification::centredLeft);
        return;
    }
    auto frame = [&] (const Section& s, int caption)
    {
        if (! s.shown)
            return;
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (50.0f, (float) s.top, (float) (w - 100), (float) s.height, 5.0f, 1.0f);
        g.setFont (juce::Font (12.0f));
        g.drawText (VUtility::VgetCaptionText (caption), 55, s.top + 2, 400, 15, juce::Justification::centredLeft);
    };
    frame (templateLayout, 854);
    frame (cardLayout, 337);
    frame (danteLayout, 657);
    frame (systemLayout, 717);

    if (templateLayout.shown)
    {
        const int t = templateLayout.top;
        g.setFont (juce::Font (12.0f));
        g.drawText (VUtility::VgetMessageText (418), 60, t + 15, w - 120, 20, juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (60, t + 35, 300, 115, 1);
    }
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (15.0f));
    // Rows repeat the tops and the pitch of 25 that resized uses for the choosers, and the labels
    // count from 1 where slots count from 0.
    for (int n = 0; n < slotCount; ++n)
        g.drawText (VUtility::VgetCaptionText (338) + juce::String (n + 1), 75, cardLayout.top + 25 + 25 * n, 120, 20,
                    juce::Justification::centredLeft);
    if (danteLayout.shown)
        g.drawText (VUtility::VgetCaptionText (657), 75, danteLayout.top + 25, 120, 20, juce::Justification::centredLeft);
    if (systemLayout.shown)
    {
        const int s = systemLayout.top;
        if (definition->VhasScheduler())
            g.drawText (VUtility::VgetCaptionText (719), 75, s + 25, 120, 20, juce::Justification::centredLeft);
        if (definition->VisController())
            g.drawText (VUtility::VgetCaptionText (720), 75, s + 25 + (definition->VhasScheduler() ? 75 : 0), 120, 20,
                        juce::Justification::centredLeft);
    }
}

// The widths keep a right margin as the page grows: at 750 the choosers run from 195 to 680 and
// the preview from 370 to 680, inside a frame that paint ends at 700.
void VDeviceCardConfigScreen::resized()
{
    const int w = getWidth();
    introduction.setBounds (20, 10, w - 40, 70);
    if (templateLayout.shown)
    {
        const int t = templateLayout.top;
        templates.VgetUpdateButton().setBounds (w - 210, t + 5, 150, 25);
        templates.VgetClearButton().setBounds (w - 365, t + 5, 150, 25);
        templates.VgetTree().setBounds (60, t + 35, 300, 115);
        templates.VgetPreview().setBounds (370, t + 35, w - 440, 115);
        templates.VgetDescription().setBounds (60, t + 150, w - 120, 50);
    }
    for (int n = 0; n < slotCount; ++n)
        slotChoosers[(size_t) n].VsetBounds (195, cardLayout.top + 25 + 25 * n, w - 265, 20);
    danteChooser.VsetBounds (195, danteLayout.top + 25, w - 265, 20);
    const int s = systemLayout.top;
    schedulerChooser.VsetBounds (195, s + 25, w - 265, 20);
    schedulerText.setBounds (195, s + 45, w - 265, 50);
    controllerChooser.VsetBounds (195, s + 100, w - 265, 20);
    controllerText.setBounds (195, s + 120, w - 265, 50);
}

//==============================================================================
VDeviceCardConfigDialog::VDeviceCardConfigDialog()
    : screen (std::make_unique<VDeviceCardConfigScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    scrollWindow->VshowVerticalScrollBarOnly();
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    // Comes last, because the first size triggers resized, which lays out the window, screen and
    // button.
    setSize (750, 760);
}

VDeviceCardConfigDialog::~VDeviceCardConfigDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VDeviceCardConfigDialog::VsetDevice (VBaseDevice* device)
{
    if (screen != nullptr)
    {
        screen->VsetDevice (device);
        resized();
    }
}

void VDeviceCardConfigDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w, h - 40);
    // Only the width follows the dialog; the height was set by VsetDevice from its sections and
    // must be kept.
    if (screen != nullptr)
        screen->setSize (w, screen->getHeight());
    okButton.setBounds ((w - 70) / 2, h - 40, 70, 30);
}

void VDeviceCardConfigDialog::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;
    // Closing the window another way does not come through here, so the chosen template is not
    // applied, while card choices have already reached the device.
    if (screen != nullptr)
        screen->VapplySelectedTemplate();
    VendDialog (*this, 0);
}
