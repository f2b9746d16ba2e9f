/*
 * Shows a button of one of thirteen types and turns a press and release on it into values sent
 * through the button model. The type decides look and behaviour: toggle types flip the value on
 * release, momentary types send the on value at the press and the off value afterwards, and the
 * others send a stored value on release. A timer completes momentary presses released too early
 * and drives their repeat, steered by time marks that the mouse handlers and the timer callback
 * share. Whether the button is on is read from the model, not kept here.
 */
#include "ui/views/controls/VGUIControlButtonComponent.h"

#include "core/VPictureDecoder.h"

#include "control/panel/VControlButtonComponent.h"
#include "core/VLog.h"
#include "net/VNetworkClock.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VEmbeddedImage.h"

#include <algorithm>

VBaseObject* VcreateGUIControlButtonComponentObject (void* context)
{
    // The context must be a VComponent pointer passed as void*, since the cast cannot check it.
    return new VGUIControlButtonComponent (static_cast<VComponent*> (context));
}

namespace
{
bool isFlatButtonType (int type)
{
    return type == 9 || type == 10 || type == 13;
}

bool isRoundButtonType (int type)
{
    return type == 3 || type == 6 || type == 11;
}

bool isKnownButtonType (int type)
{
    return type >= 1 && type <= 13;
}

void logUnknownButtonType (const char* where, int type)
{
    VUtility::VlogMessageString (1, juce::String ("VGUIControlButtonComponent->") + where + ": Unknown button type :" + juce::String (type));
}
} // namespace

VGUIControlButtonComponent::VGUIControlButtonComponent (VComponent* model)
    : VGUIControlComponent (model), clock (VNetworkClock::VgetSharedSystemClock())
{
}

VGUIControlButtonComponent::~VGUIControlButtonComponent()
{
    stopTimer();
}

VControlButtonComponent* VGUIControlButtonComponent::VgetButtonModel() const
{
    return dynamic_cast<VControlButtonComponent*> (VgetControlModel());
}

void VGUIControlButtonComponent::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    // Null selects the shared system clock again, as vnow uses the pointer without a test.
    clock = newClock != nullptr ? std::move (newClock) : VNetworkClock::VgetSharedSystemClock();
}

juce::int64 VGUIControlButtonComponent::vnow()
{
    return clock->VgetMilliseconds();
}

void VGUIControlButtonComponent::vstartTimer (juce::int64 milliseconds)
{
    // JUCE takes the interval as an int. A mark that has already passed gives a negative wait,
    // which becomes 1, so the callback still comes.
    const auto interval = std::max<juce::int64> (1, std::min<juce::int64> (milliseconds, 0x7fffffff));
    timerDue = vnow() + interval;
    startTimer ((int) interval);
}

void VGUIControlButtonComponent::vsend (int32_t value)
{
    if (auto* button = VgetButtonModel())
        button->VupdateNetworkDSPValue (value);
}

bool VGUIControlButtonComponent::VisOn() const
{
    auto* button = VgetButtonModel();
    if (button == nullptr)
        return false;
    // A value other than the minimum counts as on; with reverse set, only the minimum does. In a
    // range of 0 to 10, the value 4 is on, but off when reversed.
    const bool atMinimum = button->VgetCurrentValue() == minimum;
    return button->VisReverse() ? atMinimum : ! atMinimum;
}

int32_t VGUIControlButtonComponent::VgetOnValue() const
{
    auto* button = VgetButtonModel();
    return button != nullptr && button->VisReverse() ? minimum : maximum;
}

int32_t VGUIControlButtonComponent::VgetOffValue() const
{
    auto* button = VgetButtonModel();
    return button != nullptr && button->VisReverse() ? maximum : minimum;
}

void VGUIControlButtonComponent::vpulseTimes (juce::int64& period, juce::int64& pulse) const
{
    // The off part of a period is holdTime long in both cases. Hold 50 and repeat 200 give 150 on
    // and 50 off; a repeat of 60 is too short for two holds and is stretched to 50 on and 50 off.
    period = std::max<juce::int64> (repeatTime, 2 * (juce::int64) holdTime);
    pulse = repeatTime < 2 * holdTime ? holdTime : repeatTime - holdTime;
}

//==============================================================================
juce::Image VGUIControlButtonComponent::vdecode (const juce::MemoryBlock& bytes)
{
    return VUtility::VdecodeCheckedPicture (bytes.getData(), bytes.getSize(), false);
}

void VGUIControlButtonComponent::VloadButtonImages()
{
    image = onImage = {};
    auto* button = VgetButtonModel();
    if (button == nullptr || ! VControlButtonComponent::VisImageType (buttonType))
        return;

    juce::String message;
    // Data already in the model is used first, and the model is asked to load it only when there
    // is none. A failed load or decode falls back to the blank image.
    if (button->VgetOffImageData().getSize() > 0 || button->VloadOffImage (message))
        image = vdecode (button->VgetOffImageData());
    if (! image.isValid())
        image = VUtility::VgetEmbeddedImage (blankImageName);

    if (VControlButtonComponent::VisTwoImageType (buttonType))
    {
        if (button->VgetOnImageData().getSize() > 0 || button->VloadOnImage (message))
            onImage = vdecode (button->VgetOnImageData());
        if (! onImage.isValid())
            onImage = VUtility::VgetEmbeddedImage (blankImageName);
    }
}

void VGUIControlButtonComponent::vapplyCursor()
{
    const juce::MouseCursor* stop = nonControllable ? VSharedDrawingResources::VgetStopCursor() : nullptr;
    setMouseCursor (stop != nullptr ? *stop : juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

void VGUIControlButtonComponent::VobjectInitialize()
{
    VGUIControlComponent::VobjectInitialize();
    pressed = false;
    VsetGradientFill (true, juce::Colours::black);
    VsetBodyFillColour (juce::Colour (0xffff0000));
    offColour = VgetComponentColour();
    holdTime = 50;
    repeatTime = 0;
    releaseTime = nextOnTime = offTime = 0;
    buttonType = 0;
    if (auto* button = VgetButtonModel())
    {
        buttonType = button->VgetButtonType();
        offColour = VGUISizableComponent::VcolourFromName (button->VgetOffColor(), VgetComponentColour());
        VloadButtonImages();
        if (isFlatButtonType (buttonType))
            VsetGradientFill (false, juce::Colours::black);
    }
    vapplyCursor();
}

void VGUIControlButtonComponent::VobtainDataFromModel()
{
    bool changed = false;
    if (auto* button = VgetButtonModel())
    {
        if (button->VgetButtonType() != buttonType)
        {
            buttonType = button->VgetButtonType();
            changed = true;
        }
        offColour = VGUISizableComponent::VcolourFromName (button->VgetOffColor(), VgetComponentColour());
        const bool momentary = VControlButtonComponent::VisMomentaryType (buttonType);
        // Negative times count as 0. A repeat time of 0 means no repeat, since the press handler
        // asks for at least 1.
        holdTime = momentary ? std::max (0, button->VgetMinHoldTime()) : 50;
        repeatTime = momentary ? std::max (0, button->VgetRepeatTime()) : 0;
        VloadButtonImages();
    }
    VGUIControlComponent::VobtainDataFromModel();
    vapplyCursor();
    if (changed)
    {
        resized();
        repaint();
    }
    VsetGradientFill (! isFlatButtonType (buttonType), juce::Colours::black);
}

//==============================================================================
bool VGUIControlButtonComponent::VisDimmed() const
{
    auto* button = VgetButtonModel();
    if (button == nullptr)
        return false;
    switch (buttonType)
    {
        // These types are lit while the current value equals the stored one. With 3 stored and 5
        // current the button is dimmed; a stored value of -1 switches dimming off.
        case 1: case 2: case 3: case 9:
            return storedValue != -1 && button->VgetCurrentValue() != storedValue;
        case 4:
            return ! VisOn();
        default:
            return false;
    }
}

juce::String VGUIControlButtonComponent::VgetShownText() const
{
    auto* button = VgetButtonModel();
    if (button == nullptr || VControlButtonComponent::VisImageType (buttonType))
        return {};
    if (VControlButtonComponent::VisActionType (buttonType))
        return button->VgetButtonText();
    return VisOn() ? button->VgetButtonOnText() : button->VgetButtonText();
}

void VGUIControlButtonComponent::paint (juce::Graphics& g)
{
    auto* button = VgetButtonModel();
    if (button == nullptr)
    {
        VGUIControlComponent::paint (g);
        return;
    }
    const int W = getWidth(), H = getHeight();
    const auto border = VgetBorderColour();
    const bool framed = border != juce::Colours::transparentBlack && border != juce::Colours::transparentWhite;
    // A visible border takes 1 pixel per side and the fills stay inside it: 100 x 40 leaves 98 x
    // 38 at (1, 1).
    const auto inset = (framed ? juce::Rectangle<int> (1, 1, W - 2, H - 2) : getLocalBounds()).toFloat();
    const bool on = VisOn();
    const auto component = VgetComponentColour();
    const bool gradient = ! isFlatButtonType (buttonType);

    // The body colours have to be set before the base class paints. The round types and types 7, 8
    // and 12 make the body transparent, as their circle or picture is drawn afterwards.
    switch (buttonType)
    {
        case 1: VsetBodyFillColour (juce::Colour (0xff008000)); VsetGradientFill (gradient, juce::Colours::white); break;
        case 2: VsetBodyFillColour (component); VsetGradientFill (gradient, juce::Colours::white); break;
        case 4: VsetBodyFillColour (juce::Colour (0xffff0000)); VsetGradientFill (gradient, juce::Colour (0xff630000)); break;
        case 5: VsetBodyFillColour (on ? component : offColour); VsetGradientFill (gradient, juce::Colours::white); break;
        case 9: VsetBodyFillColour (component); break;
        case 10: case 13: VsetBodyFillColour (on ? component : offColour); break;
        case 3: case 6: case 7: case 8: case 11: case 12:
            VsetBodyFillColour (juce::Colours::transparentBlack);
            VsetGradientFill (gradient, juce::Colours::transparentBlack);
            break;
        default:
            logUnknownButtonType ("paint", buttonType);
            break;
    }
    VGUIControlComponent::paint (g);

    if (isRoundButtonType (buttonType))
    {
        const auto c = on ? component : offColour;
        g.setGradientFill (juce::ColourGradient (c, (float) W / 2.0f, (float) H / 2.0f, juce::Colours::white, 0.0f, (float) H, true));
        g.fillEllipse (inset);
    }

    // Drawn before the picture and text, so the shade does not darken them. Type 3 is the one
    // round type VisDimmed can report, so it alone needs the ellipse.
    if (VisDimmed())
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        if (buttonType == 3)
            g.fillEllipse (inset);
        else
            g.fillRoundedRectangle (inset, 5.0f);
    }

    if (VControlButtonComponent::VisImageType (buttonType))
    {
        // Type 7 shows the same picture whether on or off.
        const auto& picture = (buttonType != 7 && on) ? onImage : image;
        if (picture.isValid())
            g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.setColour (VgetTextColour());
        g.setFont (juce::Font ((float) button->VgetFontSize()));
        g.drawFittedText (VgetShownText(), inset.toNearestInt(), juce::Justification::centred, 10);
    }

    if (pressed)
    {
        g.setColour (juce::Colour (0xffffc0cb).withAlpha (0.4f));
        if (isRoundButtonType (buttonType))
            g.fillEllipse (inset);
        else
            g.fillRoundedRectangle (inset, 5.0f);
        if (! isKnownButtonType (buttonType))
            logUnknownButtonType ("paint", buttonType);
    }
}

//==============================================================================
void VGUIControlButtonComponent::vcontrolMouseDown (const juce::MouseEvent&)
{
    if (nonControllable)
        return;
    pressed = true;
    if (! isKnownButtonType (buttonType))
        logUnknownButtonType ("vcontrolMouseDown", buttonType);
    // Momentary types act on the press; the others wait for the release.
    if (VControlButtonComponent::VisMomentaryType (buttonType))
    {
        vsend (VgetOnValue());
        const auto now = vnow();
        // A timer left from an earlier short click would switch this press off after its hold
        // time, even with the button still held.
        stopTimer();
        releaseTime = now + holdTime;
        // Without a repeat no timer runs while the button is held. With hold 50 and repeat 200, a
        // press at 1000 sets offTime to 1150 and nextOnTime to 1200.
        if (repeatTime >= 1)
        {
            juce::int64 period = 0, pulse = 0;
            vpulseTimes (period, pulse);
            offTime = now + pulse;
            nextOnTime = now + period;
            vstartTimer (pulse);
        }
    }
    repaint();
}

void VGUIControlButtonComponent::vcontrolMouseUp (const juce::MouseEvent&)
{
    if (nonControllable)
        return;
    pressed = false;
    auto* button = VgetButtonModel();
    // A toggle goes to the other end of the range; a value in between goes to the minimum.
    if (! isKnownButtonType (buttonType))
        logUnknownButtonType ("vcontrolMouseUp", buttonType);
    else if (button != nullptr && VControlButtonComponent::VisToggleType (buttonType))
        vsend (button->VgetCurrentValue() == minimum ? maximum : minimum);
    else if (button != nullptr && VControlButtonComponent::VisMomentaryType (buttonType))
    {
        stopTimer();
        // With both marks at 0 the callback cannot start another pulse.
        offTime = nextOnTime = 0;
        if (button->VgetCurrentValue() != VgetOffValue())
        {
            // A short click is stretched to the hold time. With a hold of 100 and a press at 1000,
            // a release at 1030 starts a timer of 70, whose callback sends the off value.
            const auto now = vnow();
            if (now < releaseTime)
                vstartTimer (releaseTime - now);
            else
            {
                vsend (VgetOffValue());
                releaseTime = 0;
            }
        }
    }
    else if (button != nullptr)
        vsend (storedValue);
    repaint();
}

// The current value and the marks together tell the phase: off with nextOnTime set waits for the
// next pulse, on with offTime set waits for the end of this one, and releaseTime alone is a short
// click still owed its off value. A callback that comes before its mark re-arms for the rest,
// because the marks follow the clock object and not the JUCE timer.
void VGUIControlButtonComponent::timerCallback()
{
    // JUCE timers repeat, so stopping first makes each start good for one callback.
    stopTimer();
    auto* button = VgetButtonModel();
    if (button == nullptr)
        return;
    const auto now = vnow();
    const int32_t v = button->VgetCurrentValue();
    const int32_t offValue = VgetOffValue();
    const int32_t onValue = VgetOnValue();

    if (v == offValue && nextOnTime != 0)
    {
        if (now < nextOnTime)
        {
            vstartTimer (nextOnTime - now);
            return;
        }
        vsend (onValue);
        juce::int64 period = 0, pulse = 0;
        vpulseTimes (period, pulse);
        // The marks count from the actual time, so a late callback shifts the rhythm and does not
        // shorten the pulse. With hold 50 and repeat 200, a start at 1200 ends at 1350 and the
        // next follows at 1400.
        offTime = now + pulse;
        nextOnTime = now + period;
        releaseTime = now + holdTime;
        vstartTimer (pulse);
        repaint();
        return;
    }
    if (v == onValue && offTime != 0)
    {
        if (now < offTime)
        {
            vstartTimer (offTime - now);
            return;
        }
        vsend (offValue);
        // The pulse is already off, so no release is owed; nextOnTime stays set to bring the next
        // pulse.
        releaseTime = offTime = 0;
        vstartTimer (nextOnTime - now);
        repaint();
        return;
    }
    // Already off with no pulse due: nothing to send, and the timer stays stopped.
    if (v == offValue)
        return;
    if (releaseTime != 0)
    {
        if (now < releaseTime)
        {
            vstartTimer (releaseTime - now);
            return;
        }
        vsend (offValue);
        releaseTime = nextOnTime = offTime = 0;
        repaint();
    }
}

//==============================================================================
bool VGUIControlButtonComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    const bool result = VGUIControlComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    if (VgetButtonModel() != nullptr)
        vfillDetailConfigProperty (table);
    return result;
}

bool VGUIControlButtonComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The detail row is added only for a button model, so the same test guards it here; other
    // properties go to the base class.
    if (propertyNumber == detailConfigProperty && VgetButtonModel() != nullptr)
    {
        const bool reads = VControlButtonComponent::VisToggleType (buttonType) || VControlButtonComponent::VisMomentaryType (buttonType);
        return vopenDetailConfig (reads, true);
    }
    return VGUIControlComponent::VupdateObjectProperty (propertyNumber, value);
}
