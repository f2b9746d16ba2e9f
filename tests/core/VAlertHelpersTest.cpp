#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"

#include "core/VAlertHelpers.h"

#include <gtest/gtest.h>

class VAlertHelpersTest : public VTempDataFolder {};

TEST_F (VAlertHelpersTest, TitlesButtonsAndAnswers)
{
    VScriptedPromptService::Guard g;
    g.service.VqueueAlertAnswer (0);
    g.service.VqueueAlertAnswer (1);
    g.service.VqueueAlertAnswer (-1);
    g.service.VqueueAlertAnswer (0);
    g.service.VqueueAlertAnswer (1);

    EXPECT_TRUE (VUtility::VshowWarningOkCancel ("w"));
    EXPECT_FALSE (VUtility::VshowWarningOkCancel ("w"));
    EXPECT_FALSE (VUtility::VshowWarningOkCancel ("closed"));
    EXPECT_TRUE (VUtility::VaskYesNo ("q"));
    EXPECT_FALSE (VUtility::VshowQuestionYesNo ("q"));

    ASSERT_EQ (g.service.prompts.size(), 5u);
    EXPECT_EQ (g.service.prompts[0].title, "Warning Detected.");
    EXPECT_EQ (g.service.prompts[0].text, "w");
    EXPECT_EQ (g.service.prompts[0].buttons, juce::StringArray ({ "Ok", "Cancel" }));
    EXPECT_EQ (g.service.prompts[3].title, "Please Select");
    EXPECT_EQ (g.service.prompts[3].buttons, juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (g.service.prompts[4].buttons, juce::StringArray ({ "Yes", "No" }));
}
