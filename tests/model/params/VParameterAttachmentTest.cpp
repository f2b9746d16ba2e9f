// A control's attachment: a user's value goes through the binding (snapped, mapped)
// to the one sink the mode selects and nowhere else; a device value comes back only
// when it differs from the one held.
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VParameterAttachment.h"
#include "model/params/VThirdPartyParameterBinding.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** A sink that records what reaches it and refuses when told to. */
class VRecordingSink : public VParameterSink
{
public:
    bool Vsend (const VBoundValue& value, const VSendOptions& options) override
    {
        sent.push_back ({ value.var, options });
        return ! refuses;
    }
    bool VreadCurrent (juce::var&) const override { return false; }

    struct Delivery
    {
        juce::var value;
        VSendOptions options;
    };
    std::vector<Delivery> sent;
    bool refuses = false;
};

class VParameterAttachmentTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        bool changed = false;
        parameter.VsetDSPMin (0, changed);
        parameter.VsetDSPMax (255, changed);
        fresh();
    }

    /** New sinks and a new attachment bound to the parameter. */
    void fresh()
    {
        attachment.reset();
        auto onlineSink = std::make_unique<VRecordingSink>();
        auto offlineSink = std::make_unique<VRecordingSink>();
        online = onlineSink.get();
        offline = offlineSink.get();
        sinks = std::make_unique<VParameterSinks> (std::move (onlineSink), std::move (offlineSink));
        attachment = std::make_unique<VParameterAttachment> (*sinks);
        attachment->VsetBinding (std::make_unique<VThirdPartyParameterBinding> (parameter));
    }

    void TearDown() override
    {
        attachment.reset();
        log.reset();
        VTempDataFolder::TearDown();
    }

    // Control range 0..100 in steps of 10, mapped onto raw 0..255.
    VBindingRange own { 0, 100, 10, true };
    VDSP3rdPartyParameterID parameter;
    VRecordingSink* online = nullptr;
    VRecordingSink* offline = nullptr;
    std::unique_ptr<VParameterSinks> sinks;
    std::unique_ptr<VParameterAttachment> attachment;
    std::unique_ptr<VLogCapture> log;
};
} // namespace

TEST_F (VParameterAttachmentTest, UserValueReachesOnlyTheSinkOfTheMode)
{
    struct Case
    {
        int32_t mode;
        bool delivered;
        size_t toOnline, toOffline;
    };
    const Case cases[] = {
        { VParameterSinks::onlineMode, true, 1, 0 },
        { VParameterSinks::offlineMode, true, 0, 1 },
        { 2, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        fresh();
        // 57 snaps down to 50 on the step grid, which maps to raw 127 (truncated).
        EXPECT_EQ (attachment->VsendUserValue (57, own, c.mode, {}), c.delivered) << "mode " << c.mode;
        EXPECT_EQ (online->sent.size(), c.toOnline) << "mode " << c.mode;
        EXPECT_EQ (offline->sent.size(), c.toOffline) << "mode " << c.mode;
        EXPECT_EQ (attachment->VgetValue().current, 50) << "mode " << c.mode;
        auto& reached = c.toOnline != 0 ? online->sent : offline->sent;
        if (! reached.empty())
        {
            EXPECT_EQ ((int) reached.front().value, 127);
            EXPECT_TRUE (reached.front().options.storeAsInteger);
        }
    }
    EXPECT_TRUE (log->contains ("VControlBaseComponent->VupdateNetworkDSPValue: Invalid Data Value Mode"));
}

TEST_F (VParameterAttachmentTest, SameValueIsSentAgainOnlyWhenForced)
{
    const auto mode = VParameterSinks::onlineMode;
    ASSERT_TRUE (attachment->VsendUserValue (50, own, mode, {}));
    EXPECT_TRUE (attachment->VsendUserValue (52, own, mode, {}));  // snaps to 50: held already
    EXPECT_EQ (online->sent.size(), 1u);

    VSendOptions forced;
    forced.force = true;
    EXPECT_TRUE (attachment->VsendUserValue (50, own, mode, forced));
    ASSERT_EQ (online->sent.size(), 2u);
    EXPECT_TRUE (online->sent.back().options.force);
}

TEST_F (VParameterAttachmentTest, RefusingSinkKeepsTheValueAndFails)
{
    offline->refuses = true;
    EXPECT_FALSE (attachment->VsendUserValue (30, own, VParameterSinks::offlineMode, {}));
    EXPECT_EQ (attachment->VgetValue().current, 30);
    EXPECT_TRUE (log->contains (
        "VControlBaseComponent->VupdateNetworkDSPValue: Error DSP module object null under offline edit mode"));
}

TEST_F (VParameterAttachmentTest, TextIsRefusedByABindingThatTakesOnlyIntegers)
{
    EXPECT_FALSE (attachment->VsendText ("abc", own, VParameterSinks::onlineMode, {}));
    EXPECT_FALSE (attachment->VsendDouble (1.5, own, VParameterSinks::onlineMode, {}));
    EXPECT_TRUE (online->sent.empty());
    EXPECT_EQ (attachment->VgetValue().var, juce::var (-1));
}

TEST_F (VParameterAttachmentTest, DeviceValueComesInOnlyWhenItDiffers)
{
    EXPECT_TRUE (attachment->VtakeDeviceValue (juce::var (255), own, false));
    EXPECT_EQ (attachment->VgetValue().current, 100);
    // The same device value changes nothing, unless the other forms are to be derived again.
    attachment->VgetValue().current = 7;
    EXPECT_FALSE (attachment->VtakeDeviceValue (juce::var (255), own, false));
    EXPECT_EQ (attachment->VgetValue().current, 7);
    EXPECT_TRUE (attachment->VtakeDeviceValue (attachment->VgetValue().var, own, true));
    EXPECT_EQ (attachment->VgetValue().current, 100);
    // Nothing went out on the way in.
    EXPECT_TRUE (online->sent.empty());
    EXPECT_TRUE (offline->sent.empty());
}
