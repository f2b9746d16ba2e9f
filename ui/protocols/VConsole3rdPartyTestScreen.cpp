/*
 * Runs one write or read test of a raw-command parameter on a thread and paints the bytes sent,
 * the reply and a status line. VstartTest copies the parameter into `shown`, which supplies
 * framing, transport and value field, while the thread is given the parameter itself. Each paint
 * reads the test command and reply from that parameter again, so a plain repaint timer is enough
 * to bring results on screen. The parameter is borrowed, and VendTestOf has to cut the link before
 * it goes away.
 */
#include "ui/protocols/VConsole3rdPartyTestScreen.h"

#include "devices/thirdparty/VDSP3rdPartyTestProcessor.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
constexpr int rawTestLabelX = 70;
constexpr int rawTestFirstCellX = 180;
constexpr int rawTestCellWidth = 30;
constexpr int rawTestCellHeight = 14;
constexpr int rawTestRowPitch = 30;
constexpr int rawTestSentRowY = 45;
constexpr int rawTestReplyRowY = 195;
constexpr int rawTestStatusY = 320;

struct RawTestLabelPlace
{
    int caption;
    int y;
    int width;
    bool leftAligned;
};

// The order has to match the label indexes: entry i gives caption and place of labels[i], and
// VstartTest hides the reply labels by the same indexes. Each y counts from sectionTop.
const RawTestLabelPlace rawTestLabelPlaces[VConsole3rdPartyTestScreen::numLabels] = {
    { 485, 25, 200, true }, { 461, 45, 100, false }, { 478, 59, 100, false },
    { 486, 175, 200, true }, { 461, 195, 100, false }, { 478, 209, 100, false },
};

/** The framing of a test's bytes, with the value field given. */
VRawCommandCells::Layout rawTestLayout (const VDSP3rdPartyParameterID& shown, int valueStart, int valueLength)
{
    VRawCommandCells::Layout layout;
    layout.startByte = shown.VgetStartType() == 1;
    layout.terminatorLength = shown.VgetTerminatorLength();
    layout.checksumKind = shown.VgetCheckSum();
    layout.checksumStart = shown.VgetCheckSumStart();
    layout.checksumLength = shown.VgetCheckSumLength();
    // Without a value format the given positions are not passed on, so a value field still stored
    // in the parameter does not mark bytes as value.
    if (shown.VgetValueFormat() != VDSP3rdPartyParameterID::valueNone)
    {
        layout.valueStart = valueStart;
        layout.valueLength = valueLength;
    }
    return layout;
}
} // namespace

VConsole3rdPartyTestScreen::VConsole3rdPartyTestScreen()
{
    for (int i = 0; i < numLabels; ++i)
    {
        auto& label = labels[(size_t) i];
        const auto& place = rawTestLabelPlaces[i];
        label.setText (VUtility::VgetCaptionText (place.caption), juce::dontSendNotification);
        label.setFont (juce::Font (gUIFontHeight15));
        label.setJustificationType (place.leftAligned ? juce::Justification::centredLeft : juce::Justification::centredRight);
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        addAndMakeVisible (label);
    }
    setSize (680, 350);
}

VConsole3rdPartyTestScreen::~VConsole3rdPartyTestScreen()
{
    stopTimer();
    vstopTestThread();
}

//==============================================================================
bool VConsole3rdPartyTestScreen::VisTestRunning() const
{
    return testThread != nullptr && testThread->isThreadRunning();
}

// The signal must precede the wait, which would otherwise last until the test ended by itself or
// stopWaitMs ran out. For a thread that has already finished, the wait returns at once and just
// the object is released.
void VConsole3rdPartyTestScreen::vstopTestThread()
{
    if (testThread == nullptr)
        return;
    testThread->signalThreadShouldExit();
    testThread->waitForThreadToExit (stopWaitMs);
    testThread.reset();
}

void VConsole3rdPartyTestScreen::VstartTest (VDSP3rdPartyParameterID* newParameter, bool newReadTest)
{
    // One test at a time: the running one goes on and stays on show.
    if (VisTestRunning())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (158));
        return;
    }

    stopTimer();
    vstopTestThread(); // a finished one
    parameter = newParameter;
    readTest = newReadTest;
    shown.reset();
    if (parameter != nullptr)
    {
        shown = std::make_unique<VDSP3rdPartyParameterID>();
        // Painting takes the layout from this copy, so the marks keep fitting the settings the
        // test was started with.
        shown->VcopyFrom (parameter);
    }

    // Transport 0 is the one case with a reply on show. VgetReplyCells and VgetStatusLine return
    // early for other values, so the reply labels are hidden to match.
    const bool tcp = shown != nullptr && shown->VgetTransport() == 0;
    for (auto which : { replyTitleLabel, replyTextLabel, replyHexLabel })
        labels[(size_t) which].setVisible (tcp);
    setSize (getWidth(), sectionTop + 375);
    // setSize calls resized() only when the size really changes, which it does not on a second
    // test at the same width.
    resized();

    if (parameter != nullptr)
    {
        // Must happen before the thread starts: afterwards it could wipe out bytes of the new
        // test, and without it the previous test's bytes would still be painted.
        parameter->VclearTestMessages();
        testThread = std::make_unique<VDSP3rdPartyTestProcessor> (readTest ? VDSP3rdPartyTestProcessor::testRead
                                                                           : VDSP3rdPartyTestProcessor::testWrite,
                                                                  parameter);
        testThread->startThread();
        startTimer (repaintIntervalMs);
    }
    repaint();
}

// A call for another parameter leaves the running test alone. The thread is stopped before the
// pointer is dropped, since it works on the same parameter. The pointer is dropped even when the
// test has long finished, because every repaint still reads the parameter through it.
void VConsole3rdPartyTestScreen::VendTestOf (const VDSP3rdPartyParameterID* which)
{
    if (which == nullptr)
        return;
    if (testThread != nullptr && testThread->VgetParameter() == which)
        vstopTestThread();
    if (parameter == which)
    {
        stopTimer();
        parameter = nullptr;
        shown.reset();
        repaint();
    }
}

void VConsole3rdPartyTestScreen::timerCallback()
{
    // The end of the thread does not stop the timer; the next VstartTest, VendTestOf or the
    // destructor does.
    repaint();
}

//==============================================================================
std::vector<VRawCommandCells::Cell> VConsole3rdPartyTestScreen::vcellsOf (const juce::MemoryBlock& bytes, int firstRowY,
                                                                          const VRawCommandCells::Layout& layout) const
{
    std::vector<VRawCommandCells::Cell> cells;
    const int size = (int) bytes.getSize();
    cells.reserve ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        VRawCommandCells::Cell cell;
        cell.byte = (uint8_t) bytes[(size_t) i];
        const int x = rawTestFirstCellX + rawTestCellWidth * (i % bytesPerRow);
        // Rows wrap after bytesPerRow cells. For i equal to bytesPerRow, x is back at 180 and y is
        // firstRowY + 14 + 30 = firstRowY + 44.
        const int y = firstRowY + rawTestCellHeight + rawTestRowPitch * (i / bytesPerRow);
        cell.area = { x, y, rawTestCellWidth, rawTestCellHeight };
        // These are the visible ASCII characters without the space: byte 65 is labelled "A", while
        // byte 13 or 200 gets no label.
        if (cell.byte >= 33 && cell.byte <= 126)
            cell.label = juce::String::charToString ((juce::juce_wchar) cell.byte);
        // VroleOf is given positions counted from 1, so the first byte goes in as 1 and the last
        // as size.
        cell.role = VRawCommandCells::VroleOf (i + 1, size, layout);
        cells.push_back (cell);
    }
    return cells;
}

std::vector<VRawCommandCells::Cell> VConsole3rdPartyTestScreen::VgetSentCells() const
{
    if (parameter == nullptr || shown == nullptr)
        return {};
    // A read command carries no value: only a write test's bytes have a value field.
    const auto layout = readTest ? rawTestLayout (*shown, -1, -1)
                                 : rawTestLayout (*shown, shown->VgetWriteValueStart(), shown->VgetWriteValueLength());
    return vcellsOf (parameter->VgetTestCommand(), sectionTop + rawTestSentRowY, layout);
}

std::vector<VRawCommandCells::Cell> VConsole3rdPartyTestScreen::VgetReplyCells() const
{
    if (parameter == nullptr || shown == nullptr || shown->VgetTransport() != 0)
        return {};
    const auto reply = parameter->VgetTestReply();
    // A reply of replyLimit bytes or more is treated like an empty one: no cells here, and message
    // 148 in the status line.
    if (reply.getSize() < 1 || reply.getSize() >= (size_t) replyLimit)
        return {};
    return vcellsOf (reply, sectionTop + rawTestReplyRowY,
                     rawTestLayout (*shown, shown->VgetReadResultValueStart(), shown->VgetReadResultValueLength()));
}

// On false both arguments are left untouched and paint() draws no status. The colour turns black
// only for a value that could be read from the reply.
bool VConsole3rdPartyTestScreen::VgetStatusLine (juce::String& text, juce::Colour& colour) const
{
    if (parameter == nullptr || shown == nullptr || shown->VgetTransport() != 0)
        return false;
    colour = VRawCommandCells::messageColour;
    const auto reply = parameter->VgetTestReply();
    // Whether the thread still runs is not checked, so message 148 also stands while a reply is
    // being awaited.
    if (reply.isEmpty() || reply.getSize() >= (size_t) replyLimit)
    {
        text = VUtility::VgetMessageText (148);
        return true;
    }
    // A write test accepts a reply by its length alone; only a read test looks into the bytes for
    // a value.
    if (! readTest)
    {
        text = VUtility::VgetMessageText (151);
        return true;
    }
    int32_t value = 0;
    if (shown->VinterpretReadResult (reply, value))
    {
        text = VUtility::VgetMessageText (149) + shown->VformatDSPValueText (value) + shown->VgetDSPUnit();
        colour = juce::Colours::black;
    }
    else
    {
        text = VUtility::VgetMessageText (150);
    }
    return true;
}

//==============================================================================
void VConsole3rdPartyTestScreen::paint (juce::Graphics& g)
{
    g.fillAll (VConsolePreferenceLook::panelBackground);
    VConsolePreferenceLook::VdrawSection (g, { 50, sectionTop, getWidth() - 100, 355 }, VUtility::VgetCaptionText (481));

    VRawCommandCells::VpaintCells (g, VgetSentCells(), juce::Colours::black);
    VRawCommandCells::VpaintCells (g, VgetReplyCells(), juce::Colours::black);

    juce::String status;
    juce::Colour colour;
    if (VgetStatusLine (status, colour))
    {
        g.setColour (colour);
        g.setFont (juce::Font (gUIFontHeight15));
        g.drawText (status, rawTestLabelX, sectionTop + rawTestStatusY, 300, 20, juce::Justification::centredLeft);
    }
}

void VConsole3rdPartyTestScreen::resized()
{
    for (int i = 0; i < numLabels; ++i)
    {
        const auto& place = rawTestLabelPlaces[i];
        // The second caption of each group sits beside the first row of cells: 45 + 14 = 59 for
        // the sent bytes and 195 + 14 = 209 for the reply.
        labels[(size_t) i].setBounds (rawTestLabelX, sectionTop + place.y, place.width, 20);
    }
}
