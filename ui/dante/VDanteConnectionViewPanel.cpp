/*
 * Builds the Dante connection view: device tiles on the left, a transmitter header, a receiver
 * column and the crossing matrix. All four editors work on one device container, which device
 * notices fill and empty. After such a change vrenumber normalises the display orders and arranges
 * the overview, then VdanteConnectionPanelUpdateHandler arranges the other three; a reorder in the
 * overview enters at that second step. Resizing a pane stores its new size and runs resized(), and
 * scrolling the matrix moves header and column along. The registrations list holds the devices
 * listened to, so that the destructor can leave them.
 */
#include "ui/dante/VDanteConnectionViewPanel.h"

#include "net/VListenerCalls.h"

#include "core/VLog.h"
#include "dante/VDanteBase.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "project/VDanteConnectionDetailContainer.h"
#include "texts/VTextTables.h"
#include "ui/dante/VDanteEditors.h"
#include "ui/dante/VDanteViewItem.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/widgets/VEmbeddedImage.h"
#include "ui/widgets/VRotatableLabel.h"

#include <algorithm>

namespace
{
// The Caption entries are numbers for VgetCaptionText and the Message entries for VgetMessageText.
// These are separate lookups, so a number must go to its own function.
enum PanelTexts
{
    panelDragHintCaption = 177,
    panelOverviewCaption = 180,
    panelTransmittersCaption = 181,
    panelReceiversCaption = 182,
    panelMatrixHintCaption = 184,
    panelNoDeviceCaption = 189,
    panelInterfaceMessage = 420,
    panelSwitchMessageStart = 421,
    panelSwitchMessageEnd = 422,
    panelSwitchedMessage = 423
};

const juce::Colour panelGrey { 0xff808080u };

std::unique_ptr<juce::Label> makePanelLabel (const juce::String& text, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>();
    label->setText (text, juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, panelGrey);
    label->setFont (juce::Font (12.0f));
    label->setJustificationType (justification);
    return label;
}

// The panel passes rotation 0 for the level transmitters caption and 1 for the overview and
// receivers captions, which run along the side of their panes.
std::unique_ptr<VRotatableLabel> makePanelCaption (int caption, juce::uint32 background, juce::uint32 text,
                                                   int rotation, int rowHeight)
{
    auto label = std::make_unique<VRotatableLabel> (juce::Colour (background), juce::Colour (text));
    label->VsetText (VUtility::VgetCaptionText (caption));
    label->VsetRotation (rotation, 0);
    label->VsetRowHeight (rowHeight);
    return label;
}

std::unique_ptr<juce::ImageButton> makeArrowButton (const char* name, const char* imageName)
{
    auto button = std::make_unique<juce::ImageButton> (name);
    const auto image = VUtility::VgetEmbeddedImage (imageName);
    // The empty images for "over" and "down" make the button fall back on the normal one, dimmed
    // from 1.0 to 0.8 opacity. The final 0.0 lets the whole 20 by 20 area take clicks, transparent
    // pixels included.
    button->setImages (false, true, true, image, 1.0f, juce::Colours::transparentBlack, juce::Image(), 0.8f,
                       juce::Colours::transparentBlack, juce::Image(), 0.8f, juce::Colours::transparentBlack, 0.0f);
    button->setSize (20, 20);
    return button;
}

/** A Dante device of its own, not a device of another family with a Dante interface. */
bool isStandAloneDante (const VPhysicalDevice& device)
{
    return device.VhasCapability (VDeviceCapability::danteDevice);
}

// The filter of VphysicalDeviceAdded: a device passes through its own capability or through a
// proxy. Others get neither an object nor a listener there.
bool isDanteCapable (VPhysicalDevice& device)
{
    return isStandAloneDante (device) || device.VhasDanteProxy();
}
} // namespace

//==============================================================================
VDanteConnectionViewPanel::VDanteConnectionViewPanel()
{
    // Made first, because all four editors are given its raw pointer; the destructor therefore
    // releases it after them.
    deviceContainer = std::make_unique<VDanteConnectionDetailContainer>();

    overviewWindow = std::make_unique<VScrollWindow>();
    overviewEditor = std::make_unique<VDanteOverviewEditor> (deviceContainer.get());
    overviewEditor->VaddDanteConnectionPanelListener (this);
    // With false the window does not own the editor, which stays with its unique_ptr. The same
    // holds for the other three windows.
    overviewWindow->setViewedComponent (overviewEditor.get(), false);

    hintLabelA = makePanelLabel (VUtility::VgetCaptionText (panelNoDeviceCaption), juce::Justification::centredLeft);
    interfaceLabel = makePanelLabel (VUtility::VgetMessageText (panelInterfaceMessage), juce::Justification::centredRight);
    hintLabelB = makePanelLabel (VUtility::VgetCaptionText (panelNoDeviceCaption), juce::Justification::centredLeft);
    overviewCaption = makePanelCaption (panelOverviewCaption, 0xff828282u, 0xffd2d2d2u, 1, 20);
    interfaceChoice = std::make_unique<juce::ComboBox>();
    interfaceChoice->addListener (this);
    transmittersCaption = makePanelCaption (panelTransmittersCaption, 0xffa2a2a2u, 0xffe2e2e2u, 0, 15);

    transmitterWindow = std::make_unique<VScrollWindow>();
    transmitterConstrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
    // The height is what the user drags, between 50 and 600; the width limits are wide because the
    // layout sets the width.
    transmitterConstrainer->setSizeLimits (10, 50, 8192, 600);
    // Amounts far larger than the window keep it wholly inside its parent on every side.
    transmitterConstrainer->setMinimumOnscreenAmounts (0x0fffffff, 0x0fffffff, 0x0fffffff, 0x0fffffff);
    transmitterResizer = std::make_unique<juce::ResizableBorderComponent> (transmitterWindow.get(), transmitterConstrainer.get());
    // Only the bottom 3 pixels act as a handle; the rest of the resizer lets the mouse through to
    // the header beneath.
    transmitterResizer->setBorderThickness (juce::BorderSize<int> (0, 0, 3, 0));

    receiversCaption = makePanelCaption (panelReceiversCaption, 0xffa2a2a2u, 0xffe2e2e2u, 1, 15);
    receiverWindow = std::make_unique<VScrollWindow>();
    receiverConstrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
    // The mirror image of the header: here the width is dragged, between 50 and 600, by the 3
    // pixels on the right.
    receiverConstrainer->setSizeLimits (50, 10, 600, 8192);
    receiverConstrainer->setMinimumOnscreenAmounts (0x0fffffff, 0x0fffffff, 0x0fffffff, 0x0fffffff);
    receiverResizer = std::make_unique<juce::ResizableBorderComponent> (receiverWindow.get(), receiverConstrainer.get());
    receiverResizer->setBorderThickness (juce::BorderSize<int> (0, 0, 0, 3));

    detailWindow = std::make_unique<VScrollWindow>();
    transmitterEditor = std::make_unique<VDanteHorTransmitterEditor> (deviceContainer.get());
    receiverEditor = std::make_unique<VDanteVerReceiverEditor> (deviceContainer.get());
    detailEditor = std::make_unique<VDanteDetailConnectionEditor> (deviceContainer.get());
    // The header row and the receiver column move only with the matrix.
    for (auto* window : { transmitterWindow.get(), receiverWindow.get() })
    {
        // The last two arguments refuse scrolling without bars as well, so the mouse wheel cannot
        // shift these two away from the matrix.
        window->setScrollBarsShown (false, false, false, false);
    }
    transmitterWindow->setViewedComponent (transmitterEditor.get(), false);
    receiverWindow->setViewedComponent (receiverEditor.get(), false);
    detailWindow->setViewedComponent (detailEditor.get(), false);

    separator = std::make_unique<juce::DrawablePath>();
    separator->setFill (juce::Colours::transparentBlack);
    separator->setStrokeType (juce::PathStrokeType (2.0f));
    separator->setStrokeFill (panelGrey);
    // The path lies above the windows and spans the whole panel, so it must let clicks through.
    separator->setInterceptsMouseClicks (false, false);

    minimizeButton = makeArrowButton ("Minimize", "LeftArrowIcon_png");
    minimizeButton->addListener (this);
    resumeButton = makeArrowButton ("Resume", "RightArrowIcon_png");
    resumeButton->addListener (this);

    // The order of adding is the stacking order: each resizer comes after its window, otherwise
    // the window would cover the drag handle.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             overviewWindow.get(), hintLabelA.get(), interfaceLabel.get(), hintLabelB.get(), overviewCaption.get(),
             interfaceChoice.get(), transmittersCaption.get(), transmitterWindow.get(), transmitterResizer.get(),
             receiversCaption.get(), receiverWindow.get(), receiverResizer.get(), detailWindow.get(), separator.get(),
             minimizeButton.get(), resumeButton.get() })
        addAndMakeVisible (child);
    // Only the minimised panel shows the way back and the upright caption.
    resumeButton->setVisible (false);
    overviewCaption->setVisible (false);

    // Joined only now, when the editors and windows that the scroll and resize handlers use exist.
    for (auto* window : { overviewWindow.get(), transmitterWindow.get(), receiverWindow.get(), detailWindow.get() })
        window->VaddListener (this);
    auto* manager = VPhysicalDeviceManager::VgetInstance();
    manager->VaddPhysicalDeviceListener (this);
    manager->VaddPhysicalDeviceRemovalListener (this);
    // The Dante base may not exist yet. The panel then starts without its notices, and
    // VlistenToDante can be called later.
    if (auto* dante = VDanteBase::VfindInstance())
        VlistenToDante (*dante);
}

// The destructor leaves this list through VDanteBase::VfindInstance, so the object passed here
// must be the one found there.
void VDanteConnectionViewPanel::VlistenToDante (VDanteBase& dante)
{
    dante.VaddDanteCMMNetworkListener (this);
}

VDanteConnectionViewPanel::~VDanteConnectionViewPanel()
{
    // The panel leaves the outside lists before it takes itself apart. Both lookups accept that
    // the Dante base or the device manager has already gone.
    if (auto* dante = VDanteBase::VfindInstance())
        dante->VremoveDanteCMMNetworkListener (this);
    if (auto* manager = VPhysicalDeviceManager::VfindInstance())
    {
        manager->VremovePhysicalDeviceListener (this);
        manager->VremovePhysicalDeviceRemovalListener (this);
    }
    // Every device listed is alive: a device going tells the panel first.
    const auto listened = registrations;
    registrations.clear();
    for (auto* device : listened)
        vstopListening (*device);
    for (auto* window : { overviewWindow.get(), transmitterWindow.get(), receiverWindow.get(), detailWindow.get() })
    {
        window->VremoveListener (this);
        // The windows outlive the editors, which are deleted below, so they must let go of them
        // first.
        window->setViewedComponent (nullptr, false);
    }
    overviewEditor->VremoveDanteConnectionPanelListener (this);

    // The container goes last, since the editors hold a raw pointer to it.
    transmitterEditor.reset();
    receiverEditor.reset();
    detailEditor.reset();
    overviewEditor.reset();
    deviceContainer.reset();
}

//==============================================================================
void VDanteConnectionViewPanel::VdanteConnectionPanelUpdateHandler()
{
    // The overview is not arranged here: it either sent this notice itself or was arranged by
    // vrenumber just before.
    transmitterEditor->VarrangeTransmitterItems();
    transmitterEditor->repaint();
    receiverEditor->VarrangeReceiverItems();
    receiverEditor->repaint();
    detailEditor->VarrangeDetailItems();
    detailEditor->repaint();
}

void VDanteConnectionViewPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The width of the left pane, from which the other x positions follow. With an overview of 270
    // and a receiver column of 150 the matrix starts at 150 + 270 + 15 = 435, and a panel 1000
    // wide leaves 565 for it.
    const int c = minimised ? minimisedWidth : overviewWidth;
    const int th = transmitterHeaderHeight, rw = receiverColumnWidth;
    overviewHeight = H - 20;
    detailWidth = W - c - rw - 15;
    detailHeight = H - th - 15;
    const int dw = detailWidth, dh = detailHeight;
    const int matrixX = rw + c + 15;

    // The strokes are the overview's right edge, the line below the 20-pixel top bar, and the
    // lower and right sides of the corner block between header and receiver column.
    juce::Path path;
    path.startNewSubPath ((float) c, 0.0f);
    path.lineTo ((float) c, (float) H);
    path.startNewSubPath ((float) c, 20.0f);
    path.lineTo ((float) W, 20.0f);
    path.startNewSubPath ((float) c, (float) (th + 35));
    path.lineTo ((float) matrixX, (float) (th + 35));
    path.startNewSubPath ((float) matrixX, 20.0f);
    path.lineTo ((float) matrixX, (float) (th + 35));
    separator->setPath (path);

    overviewWindow->setBounds (0, 30, c, H - 20);
    transmittersCaption->setBounds (matrixX, 20, dw, 15);
    transmitterWindow->setBounds (matrixX, 35, dw, th);
    transmitterResizer->setBounds (matrixX, 35, dw, th);
    transmitterEditor->VsetContainerSize (dw, th);
    transmitterEditor->setSize (dw, th);
    receiversCaption->setBounds (-(th + 35), c, dh, 15);
    receiverWindow->setBounds (c + 15, th + 35, rw, dh);
    receiverResizer->setBounds (c + 15, th + 35, rw, dh);
    receiverEditor->VsetContainerSize (rw, dh);
    receiverEditor->setSize (rw, dh);
    detailWindow->setBounds (matrixX, th + 35, dw, dh);
    hintLabelB->setBounds (c, 20, rw + 15, th + 15);
    minimizeButton->setBounds (c - 20, 0, 20, 20);
    resumeButton->setBounds (0, 0, 20, 20);
    // Takes overviewWidth instead of c, because this hint is visible only while the overview is
    // not minimised.
    hintLabelA->setBounds (10, 2, overviewWidth - 10, 30);
    interfaceChoice->setBounds (W - 153, 0, 150, 18);
    // Ends at W - 160, which leaves 7 pixels before the choice box at W - 153.
    interfaceLabel->setBounds (W - dw, 0, dw - 160, 20);
    overviewCaption->setBounds (-20, 0, H, 20);

    // The two editors then take the size of their content.
    transmitterEditor->VarrangeTransmitterItems();
    receiverEditor->VarrangeReceiverItems();
}

// Minimising swaps the width used in resized() but leaves overviewWidth alone, so resuming brings
// back the width the user last set.
void VDanteConnectionViewPanel::VsetMinimised (bool shouldMinimise)
{
    if (minimised == shouldMinimise)
        return;
    minimised = shouldMinimise;
    minimizeButton->setVisible (! minimised);
    hintLabelA->setVisible (! minimised);
    resumeButton->setVisible (minimised);
    overviewCaption->setVisible (minimised);
    resized();
}

void VDanteConnectionViewPanel::buttonClicked (juce::Button* button)
{
    if (button == minimizeButton.get())
        VsetMinimised (true);
    else if (button == resumeButton.get())
        VsetMinimised (false);
}

//==============================================================================
void VDanteConnectionViewPanel::VscrollWindowResized (VScrollWindow* window)
{
    if (window == overviewWindow.get())
    {
        // Setting bounds in resized() can report back here, and the comparison ends that round.
        // While minimised the window has the minimised width, which must not overwrite the stored
        // one.
        if (minimised || window->getWidth() == overviewWidth)
            return;
        overviewWidth = window->getWidth();
    }
    else if (window == receiverWindow.get())
    {
        // An unchanged width means the report came from the panel's own layout, so there is
        // nothing to store; the header's height is treated alike.
        if (window->getWidth() == receiverColumnWidth)
            return;
        receiverColumnWidth = window->getWidth();
        receiverEditor->VsetContainerSize (receiverColumnWidth, receiverEditor->getHeight());
        receiverEditor->setSize (receiverColumnWidth, receiverEditor->getHeight());
    }
    else if (window == transmitterWindow.get())
    {
        if (window->getHeight() == transmitterHeaderHeight)
            return;
        transmitterHeaderHeight = window->getHeight();
        transmitterEditor->VsetContainerSize (transmitterEditor->getWidth(), transmitterHeaderHeight);
        transmitterEditor->setSize (transmitterEditor->getWidth(), transmitterHeaderHeight);
    }
    else
    {
        // The matrix window's size is a result of the layout and not an input to it, so it needs
        // no new pass.
        return;
    }
    resized();
}

void VDanteConnectionViewPanel::VscrollWindowScrolled (VScrollWindow* window, int x, int y)
{
    // Only the matrix leads. The two moves below may be reported here as well and end at this
    // test.
    if (window != detailWindow.get())
        return;
    // The column follows y only and the header x only, so each keeps its own fixed side in view.
    receiverWindow->setViewPosition (0, y);
    transmitterWindow->setViewPosition (x, 0);
}

//==============================================================================
void VDanteConnectionViewPanel::VdanteCMMInterfaceListChangedHandler (const juce::StringArray& names)
{
    // Given up when the panel is being taken off the list on the message thread.
    VUtility::VcallUnderMessageThreadLock ([&]
    {
        // Silent, because a notification would reach comboBoxChanged, which treats a change as the
        // user's.
        interfaceChoice->clear (juce::dontSendNotification);
        // Item IDs are the position plus 1, as a JUCE combo box reserves 0 for "nothing selected".
        // The names "A", "", "B" give A the ID 1 and B the ID 3, so ID - 1 stays the place in the
        // full list.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty())
                interfaceChoice->addItem (names[i], i + 1);
    });
}

void VDanteConnectionViewPanel::VdanteCMMActiveInterfaceChangedHandler (const juce::String& name)
{
    VUtility::VcallUnderMessageThreadLock ([&]
    {
        // Kept even when the box has no such item yet; comboBoxChanged falls back on it.
        activeInterface = name;
        vselectInterface (name);
    });
}

void VDanteConnectionViewPanel::vselectInterface (const juce::String& name)
{
    // The first item with this text is selected silently. A name that is not in the box leaves the
    // selection as it is.
    for (int i = 0; i < interfaceChoice->getNumItems(); ++i)
        if (interfaceChoice->getItemText (i) == name)
        {
            interfaceChoice->setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
}

void VDanteConnectionViewPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != interfaceChoice.get())
        return;
    const int index = box->getSelectedItemIndex();
    const auto text = box->getText();
    auto* dante = VDanteBase::VfindInstance();
    if (dante == nullptr)
        return;
    // The switch happens only after a yes. A no, or an empty text, falls through to the end, where
    // the earlier selection is restored.
    if (text.isNotEmpty()
        && VshowYesNoQuestionBox (VUtility::VgetMessageText (panelSwitchMessageStart) + text
                                  + VUtility::VgetMessageText (panelSwitchMessageEnd)))
    {
        // The position among the items shown; a list with an empty name keeps its
        // item IDs, and the manager is asked by the item's place in its own list.
        const int listIndex = index >= 0 ? box->getItemId (index) - 1 : -1;
        // For the names "A", "", "B", choosing B means item index 1 with ID 3, so place 2 is
        // requested. Without a selected item the value is -1.
        dante->VsetConmonManagerInterface (listIndex);
        VshowInformationMessageBox (VUtility::VgetMessageText (panelSwitchedMessage));
        return;
    }
    // The ConMon processor knows the active interface once its manager client runs;
    // before that the last notice tells it.
    const auto active = dante->VgetConmonManagerActiveInterface();
    vselectInterface (active.isNotEmpty() ? active : activeInterface);
}

//==============================================================================
VDanteConnectionDetailDevice* VDanteConnectionViewPanel::VfindDeviceObject (uint64_t deviceID) const
{
    // Children of another type are skipped, and null means that the device has no object; callers
    // use that to avoid creating a second one.
    for (int i = 0; i < deviceContainer->VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VDanteConnectionDetailDevice*> (deviceContainer->VgetChild (i)))
            if (device->VgetPhysicalDeviceID() == deviceID)
                return device;
    return nullptr;
}

// The cast to the face gives both sides of the comparison the same base type, so equal addresses
// mean the same device. The result is null when neither the binding nor the ID matches.
VDanteConnectionDetailDevice* VDanteConnectionViewPanel::vfindObjectOf (VPhysicalDevice& device) const
{
    // The object bound to this very device first (a device being deleted may no
    // longer answer its ID), else the one of its ID.
    for (int i = 0; i < deviceContainer->VgetChildCount(); ++i)
        if (auto* object = dynamic_cast<VDanteConnectionDetailDevice*> (deviceContainer->VgetChild (i)))
            if (object->VgetBoundPhysicalDevice() == static_cast<VPhysicalDeviceFace*> (&device))
                return object;
    return VfindDeviceObject (device.VgetDeviceID());
}

// Fills and adds the object but does not check for an existing one or arrange anything: callers
// first ask VfindDeviceObject and afterwards run vrenumber.
void VDanteConnectionViewPanel::vcreateDeviceObject (VPhysicalDevice& device)
{
    auto* object = VBaseObject::VcreateObject (deviceObjectType, deviceContainer.get(),
                                               static_cast<VPhysicalDeviceFace*> (&device));
    auto* detail = dynamic_cast<VDanteConnectionDetailDevice*> (object);
    if (detail == nullptr)
    {
        // Covers a null result, for which delete does nothing, and an object of another type,
        // which has not been passed to VaddChild.
        delete object;
        return;
    }
    int32_t receive = 0, transmit = 0;
    detail->VupdateDanteIONamesFromPhysicalDevice (receive, transmit);
    // The counts handed back by the name update are replaced by the device's own numbers, limited
    // to 0..maxChannels.
    receive = juce::jlimit (0, VDanteViewItem::maxChannels, (int) device.VgetDanteNumberOfInputs());
    transmit = juce::jlimit (0, VDanteViewItem::maxChannels, (int) device.VgetDanteNumberOfOutputs());
    detail->VsetDanteIOConfiguration (device.VgetDanteNumberOfInterfaces(), receive, transmit);

    const auto danteName = device.VgetDanteDeviceName();
    detail->VsetName (danteName);
    // A device that is Dante only through a proxy shows both names: "Stage" on a device called
    // "Amp 1" becomes "Stage" with "(Amp 1)" on the line below.
    if (isStandAloneDante (device))
        detail->VsetDanteDeviceName (danteName);
    else
        detail->VsetDanteDeviceName (danteName + "\n(" + device.VgetDeviceName() + ")");

    // Added last, so that whatever reacts to the new child finds its names and channel counts
    // filled in.
    deviceContainer->VaddChild (detail);
    vshowHints (true);
}

// The result tells the caller whether the container changed; on false there is nothing to
// renumber.
bool VDanteConnectionViewPanel::vremoveDeviceObject (VPhysicalDevice& device)
{
    auto* object = vfindObjectOf (device);
    if (object == nullptr)
        return false;
    // The container leaves the object's connection list while the object is still certain to
    // exist; after VremoveChild the pointer is not used again.
    object->VremoveDanteConnectionListener (deviceContainer.get());
    deviceContainer->VremoveChild (object);
    return true;
}

void VDanteConnectionViewPanel::vrenumber()
{
    // The orders must be gapless before anything is arranged, and this has to follow each addition
    // or removal of an object.
    deviceContainer->VnormalizeDisplayOrder();
    overviewEditor->VarrangeDeviceItems();
    VdanteConnectionPanelUpdateHandler();
}

// False is passed only once the container is empty; creating an object switches the hints back.
void VDanteConnectionViewPanel::vshowHints (bool devicesShown)
{
    hintLabelA->setText (VUtility::VgetCaptionText (devicesShown ? panelDragHintCaption : panelNoDeviceCaption),
                         juce::dontSendNotification);
    hintLabelB->setText (VUtility::VgetCaptionText (devicesShown ? panelMatrixHintCaption : panelNoDeviceCaption),
                         juce::dontSendNotification);
}

void VDanteConnectionViewPanel::vlisten (VPhysicalDevice& device)
{
    // The plain list also carries the device's last notice (`VphysicalDeviceDeleted`),
    // so every device listens there; a Dante device of its own reports its online
    // state on its Dante list.
    if (isStandAloneDante (device))
        device.VaddDanteDeviceStatusListener (this);
    device.VaddDeviceStatusListener (this);
    // Repeated update notices bring the same device here again. Storing it once lets the
    // destructor leave each device's lists once.
    if (std::find (registrations.begin(), registrations.end(), &device) == registrations.end())
        registrations.push_back (&device);
}

// Leaves registrations untouched, so a caller that drops a device for good must also call vforget.
void VDanteConnectionViewPanel::vstopListening (VPhysicalDevice& device)
{
    if (isStandAloneDante (device))
        device.VremoveDanteDeviceStatusListener (this);
    device.VremoveDeviceStatusListener (this);
}

void VDanteConnectionViewPanel::vforget (VPhysicalDevice& device)
{
    registrations.erase (std::remove (registrations.begin(), registrations.end(), &device), registrations.end());
}

// The face is matched by address against the listed devices instead of being cast down, since a
// dynamic_cast may fail on an object already in its destructor. A device that is not listed is
// ignored.
void VDanteConnectionViewPanel::VphysicalDeviceDeleted (VPhysicalDeviceFace* face)
{
    // A device deleted without a removal notice: its object must not keep it.
    for (auto* device : registrations)
        if (static_cast<VPhysicalDeviceFace*> (device) == face)
        {
            // This erases from the vector being walked, so the loop has to end with the return
            // below; device is a copy of the pointer and stays usable.
            vforget (*device);
            VphysicalDeviceRemoved (device);
            return;
        }
}

void VDanteConnectionViewPanel::VphysicalDeviceAdded (VPhysicalDevice* device)
{
    if (device == nullptr || ! isDanteCapable (*device))
        return;
    // An offline device gets no object yet but is still listened to, so its later online notice
    // can create one.
    if (device->VisDeviceOnline() && VfindDeviceObject (device->VgetDeviceID()) == nullptr)
        vcreateDeviceObject (*device);
    vlisten (*device);
    vrenumber();
}

void VDanteConnectionViewPanel::VphysicalDeviceUpdated (VPhysicalDevice* device)
{
    // Serves devices that have a Dante proxy, which may turn up after the device was added; a
    // Dante device of its own is handled by VphysicalDeviceAdded.
    if (device == nullptr || isStandAloneDante (*device) || ! device->VhasDanteProxy())
        return;
    // One object per device, however often the device is reported updated.
    if (VfindDeviceObject (device->VgetDeviceID()) == nullptr)
    {
        vcreateDeviceObject (*device);
        vrenumber();
    }
    // Runs even when the object already existed, so that the device is surely on the list.
    vlisten (*device);
}

void VDanteConnectionViewPanel::VphysicalDeviceRemoved (VPhysicalDevice* device)
{
    if (device == nullptr)
        return;
    // Done before looking for an object, because an offline device is listened to without having
    // one.
    vstopListening (*device);
    vforget (*device);
    if (! vremoveDeviceObject (*device))
        return;
    if (deviceContainer->VgetChildCount() == 0)
        vshowHints (false);
    vrenumber();
}

void VDanteConnectionViewPanel::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* face, bool online)
{
    auto* device = dynamic_cast<VPhysicalDevice*> (face);
    if (device == nullptr)
        return;
    // Only two of the four combinations act: known and offline removes, unknown and online adds. A
    // repeated notice therefore changes nothing.
    const bool known = VfindDeviceObject (device->VgetDeviceID()) != nullptr;
    if (known && ! online)
    {
        // Unlike a removal, this keeps listening, so that the device can come back with its next
        // online notice.
        vremoveDeviceObject (*device);
        if (deviceContainer->VgetChildCount() == 0)
            vshowHints (false);
        vrenumber();
    }
    else if (! known && online)
    {
        // Goes through the full entry point, which applies the Dante filter and the check for an
        // existing object again.
        VphysicalDeviceAdded (device);
    }
}

void VDanteConnectionViewPanel::VdanteOnlineChanged (VPhysicalDeviceFace* face, bool online)
{
    // A Dante device of its own is listened to on both lists, so one change may arrive twice; the
    // second notice finds the state already applied.
    VphysicalDeviceOnlineChanged (face, online);
}
