/*
 * Checks the record that keeps the messages being sent to one address and port, with their timing,
 * encoded bytes and removal state. A small protocol supplies encoded codecs, which the tests move
 * into a record and then query by index. The record and the codecs point into the protocol's
 * description, so the protocol is declared first and outlives them.
 */
#include "VProtocolTestSupport.h"

#include "protocols/VGenericMessage.h"
#include "protocols/VGenericProtocolDescription.h"
#include "protocols/VGenericProtocolProcessing.h"

#include <memory>
#include <vector>

namespace
{
/** A protocol with messages 1 and 2 of one byte each (0x11 and 0x22). */
class TwoMessages
{
public:
    TwoMessages()
    {
        // The defined values are decimal: 17 is 0x11 and 34 is 0x22.
        if (auto element = VparseProtocolXml (R"(<DEFINITION>
                <MSG ID="1"><FIELD FIELD_D_TYPE="10" DEFINED_V="17"/></MSG>
                <MSG ID="2"><FIELD FIELD_D_TYPE="10" DEFINED_V="34"/></MSG></DEFINITION>)"))
            description.VloadXML (*element);
    }

    /** An encoded codec of the message. */
    std::unique_ptr<VGenericMessage> codec (int messageID) const
    {
        auto message = std::make_unique<VGenericMessage> (description.VfindMessage (messageID));
        int length = 0;
        // Encodes the message now so that the codec already holds its bytes when it is handed
        // over; the length is not needed here.
        message->VgenerateMessageBuffer (length);
        return message;
    }

    VGenericProtocolDescription description;
};

/** The ticks (counted from 1) at which the message is due, over `ticks` ticks. */
std::vector<int> dueTicks (int period, int startOffset, int ticks = 12)
{
    TwoMessages protocol;
    VGenericProtocolProcessing record (&protocol.description, "10.0.0.5", 4000, 0);
    EXPECT_TRUE (record.VaddMessage (protocol.codec (1), period, startOffset, 0));
    std::vector<int> due;
    for (int tick = 1; tick <= ticks; ++tick)
        if (record.VisMessageDue (0))
            due.push_back (tick);
    return due;
}
} // namespace

TEST (VGenericProtocolProcessingTest, MessagesAreDueByPeriodAndStartOffset)
{
    struct Case
    {
        int period;
        int startOffset;
        std::vector<int> due;
    };
    // A period of 1000 repeats every 5 ticks, so one tick stands for 200. A period of -1 with an
    // offset sends the message once, and a period of 0 with no positive offset never sends it.
    const Case cases[] = {
        { 1000, 0, { 1, 6, 11 } },
        { 1000, 400, { 2, 7, 12 } },
        { -1, 1000, { 6 } },
        { 0, 0, {} },
        { 0, -1, {} },
        { 200, 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dueTicks (c.period, c.startOffset), c.due) << c.period << " / " << c.startOffset;

    TwoMessages protocol;
    VGenericProtocolProcessing record (&protocol.description, "10.0.0.5", 4000, 0);
    // An index without a message is simply not due, whether it is past the end or negative.
    EXPECT_FALSE (record.VisMessageDue (0));
    EXPECT_FALSE (record.VisMessageDue (-1));
}

TEST (VGenericProtocolProcessingTest, MessagesAreAddedOncePerDefinitionWithTheirBytes)
{
    TwoMessages protocol;
    VGenericProtocolProcessing record (&protocol.description, "10.0.0.5", 4000, 5001);
    EXPECT_EQ (record.VgetDescription(), &protocol.description);
    EXPECT_EQ (record.VgetAddress(), "10.0.0.5");
    EXPECT_EQ (record.VgetPort(), 4000);
    EXPECT_EQ (record.VgetDynamicUDPPort(), 5001);

    EXPECT_TRUE (record.VaddMessage (protocol.codec (1), 1000, 0, 50));
    EXPECT_TRUE (record.VaddMessage (protocol.codec (2), -1, -1, -1));
    // This codec is a new object with another period, but its definition is that of message 1, so
    // it is refused. The checks below show that neither refusal changes the stored lists.
    EXPECT_FALSE (record.VaddMessage (protocol.codec (1), 500, 0, 10));
    EXPECT_FALSE (record.VaddMessage (nullptr, 500, 0, 10));

    ASSERT_EQ (record.VgetNumMessages(), 2);
    EXPECT_EQ (record.VgetMessageBytes().size(), 2);
    // Bytes, lengths and send gaps are parallel lists: the same index means the same message in
    // each.
    EXPECT_EQ (record.VgetMessageLengths(), juce::Array<int32_t> ({ 1, 1 }));
    EXPECT_EQ (record.VgetSendGaps(), juce::Array<int32_t> ({ 50, -1 }));
    EXPECT_EQ (record.VgetMessageBytes()[0][0], 0x11);
    EXPECT_EQ (record.VgetMessageBytes()[1][0], 0x22);
    EXPECT_EQ (record.VgetSendGap (0), 50);
    // An index past the end gives -1, the same value as a message that was added with a gap of -1.
    EXPECT_EQ (record.VgetSendGap (2), -1);

    // The running index visits the codecs in order and ends at -1.
    std::vector<int> visited;
    // The loop has no step of its own, because the call advances the index and sets it to -1 at
    // the end. The null check keeps a final call without a codec from being dereferenced.
    for (int index = 0; index >= 0;)
        if (auto* codec = record.VgetNextMessage (index))
            visited.push_back (codec->VgetDefinition()->VgetMessageID());
    EXPECT_EQ (visited, std::vector<int> ({ 1, 2 }));
    int outside = 7;
    EXPECT_EQ (record.VgetNextMessage (outside), nullptr);
    EXPECT_EQ (outside, -1);

    auto parameter = std::make_unique<VDSPGenericParameterID>();
    // Taken before the move, which empties the unique pointer; the comparison then shows that the
    // record holds the same object.
    auto* raw = parameter.get();
    record.VsetParameter (std::move (parameter));
    EXPECT_EQ (record.VgetParameter(), raw);
}

TEST (VGenericProtocolProcessingTest, ARecordIsDeletedOnlyWhenPendingAndNotBusy)
{
    // No description is needed, as only the busy and removal flags are used.
    VGenericProtocolProcessing record (nullptr, "10.0.0.5", 4000, 0);
    EXPECT_FALSE (record.VcanBeDeleted());

    EXPECT_TRUE (record.VsetBusy());
    // A second claim fails while the first is held, so the result tells a caller whether it owns
    // the record.
    EXPECT_FALSE (record.VsetBusy());
    // Marking is allowed while the record is busy, but it only notes the wish: deletion has to
    // wait until the busy flag is cleared.
    record.VmarkForRemoval();
    EXPECT_TRUE (record.VisRemovalPending());
    EXPECT_FALSE (record.VcanBeDeleted());

    record.VclearBusy();
    EXPECT_TRUE (record.VcanBeDeleted());
}
