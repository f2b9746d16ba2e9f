// The web browser placeholder with its navigation row, and the page and logout
// buttons with their listeners.
#include "tests/ui/views/drawing/VDrawingViewTestSupport.h"

#include "control/panel/VDrawingPageButtonComponent.h"
#include "control/panel/VDrawingWebBrowserComponent.h"
#include "support/VViewRenderHarness.h"
#include "ui/views/drawing/VGUIDrawingPageButtonComponent.h"
#include "ui/views/drawing/VGUIDrawingWebBrowserComponent.h"

#include <vector>

using namespace VDrawingViewTest;

namespace
{
/** Sets the web item's flags through their stored form; the size stays. */
void setWebFlags (VDrawingWebBrowserComponent& model, bool menu, bool back, bool forward, bool reload)
{
    // The element built below carries no size, so the current one is saved here and set again
    // after the load.
    const auto w = model.VgetWidth(), h = model.VgetHeight();
    auto element = juce::XmlDocument::parse (juce::String ("<COMPONENT WEB_URL=\"http://192.0.2.1/\" WEB_MENU=\"")
                                             + (menu ? "TRUE" : "FALSE") + "\" WEB_BACK=\"" + (back ? "TRUE" : "FALSE")
                                             + "\" WEB_FORWARD=\"" + (forward ? "TRUE" : "FALSE") + "\" WEB_RELOAD=\""
                                             + (reload ? "TRUE" : "FALSE") + "\"/>");
    model.VloadXMLAttribute (*element);
    model.VsetSize (w, h);
}

// One recorded request. The listener pointer serves only to tell which object was called; it is
// compared and not followed.
struct PageCall
{
    const void* listener;
    int kind; // 1 page, 2 page logout, 3 panel logout
    juce::String page;
};

// Several of these can share one log, which puts their calls into a single sequence and makes the
// order between listeners testable. The log is held by reference and must outlive them.
class RecordingPageListener : public VGUIDrawingPageButtonListener
{
public:
    // In the initialiser the first log is the member and the one in brackets is the parameter of
    // the same name.
    explicit RecordingPageListener (std::vector<PageCall>& log) : log (log) {}
    void VpageButtonClicked (const juce::String& pageName) override { log.push_back ({ this, 1, pageName }); }
    void VpageLogoutClicked() override                              { log.push_back ({ this, 2, {} }); }
    void VpanelLogoutClicked() override                             { log.push_back ({ this, 3, {} }); }

private:
    std::vector<PageCall>& log;
};

// Missing buttons are skipped, so the list gets shorter instead of holding a gap, and a comparison
// with four positions fails if one is absent.
std::vector<int> buttonXs (const VGUIDrawingWebBrowserComponent& view)
{
    std::vector<int> xs;
    for (int i = 0; i < VGUIDrawingWebBrowserComponent::numNavigationButtons; ++i)
        if (auto* b = view.VgetButton (i))
            xs.push_back (b->getX());
    return xs;
}
} // namespace

class DrawingButtonViews : public VTempDataFolder
{
};

TEST_F (DrawingButtonViews, WebNavigationRowIsCentredOrSqueezed)
{
    struct Case
    {
        int width;
        std::vector<int> xs;
    };
    // At width 200 the buttons step by 45, which is 25 for the button and 20 for the gap. Four of
    // them with those gaps need 160 pixels, more than a width of 120 offers, so there the step
    // shrinks to 120 / 4 = 30.
    const Case cases[] = {
        { 200, { 18, 63, 108, 153 } },
        { 120, { 0, 30, 60, 90 } },
    };
    for (const auto& c : cases)
    {
        VDrawingWebBrowserComponent model;
        model.VobjectInitialize();
        model.VsetSize (c.width, 150);
        setWebFlags (model, true, true, true, true);
        auto view = openView<VGUIDrawingWebBrowserComponent> (model);
        EXPECT_EQ (view->VgetURL(), "http://192.0.2.1/");
        EXPECT_EQ (buttonXs (*view), c.xs) << c.width;
        // Squeezing narrows the gaps and not the buttons: they stay 25 x 25 at both widths. At y
        // 121 they end at 146, four pixels above the bottom edge of 150.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (view->VgetButton (i)->getBounds(), juce::Rectangle<int> (c.xs[(size_t) i], 121, 25, 25));
    }
}

// The first flag decides whether the home button exists and also whether the row is laid out. With
// it off, the back button still exists because of its own flag, but has empty bounds. After each
// change of the model, VobtainDataFromModel brings the view into line.
TEST_F (DrawingButtonViews, WebButtonsExistExactlyWhileTheirFlagsAreSet)
{
    VDrawingWebBrowserComponent model;
    model.VobjectInitialize();
    model.VsetSize (200, 150);
    setWebFlags (model, false, true, false, false);
    auto view = openView<VGUIDrawingWebBrowserComponent> (model);
    EXPECT_EQ (view->VgetButton (VGUIDrawingWebBrowserComponent::homeButton), nullptr);
    auto* back = view->VgetButton (VGUIDrawingWebBrowserComponent::backButton);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->getBounds().isEmpty());

    setWebFlags (model, true, true, false, false);
    view->VobtainDataFromModel();
    ASSERT_NE (view->VgetButton (VGUIDrawingWebBrowserComponent::homeButton), nullptr);
    EXPECT_FALSE (view->VgetButton (VGUIDrawingWebBrowserComponent::backButton)->getBounds().isEmpty());

    // Switching the flag off and on again checks that the home button is removed and then created
    // anew as a child of the view. Buttons are fetched from the view after each update, since a
    // pointer taken earlier may refer to one that is gone.
    setWebFlags (model, false, true, false, false);
    view->VobtainDataFromModel();
    EXPECT_EQ (view->VgetButton (VGUIDrawingWebBrowserComponent::homeButton), nullptr);
    setWebFlags (model, true, true, false, false);
    view->VobtainDataFromModel();
    auto* home = view->VgetButton (VGUIDrawingWebBrowserComponent::homeButton);
    ASSERT_NE (home, nullptr);
    EXPECT_EQ (home->getParentComponent(), view.get());

    // The placeholder paints (caption and picture) without loading anything.
    EXPECT_GT (VViewRenderHarness::VcountPainted (VViewRenderHarness::Vrender (*view)), 0);
}

TEST_F (DrawingButtonViews, TextButtonShowsPageNameWhenItsNameIsEmpty)
{
    // Each call builds its own model and view, so no state passes between renderings. The view is
    // declared after the model it points to and is therefore destroyed first; only the image
    // leaves the lambda.
    auto render = [] (const juce::String& label, const juce::String& page)
    {
        VDrawingPageButtonComponent model;
        model.VobjectInitialize();
        model.VsetSize (120, 40);
        model.VsetButtonLabel (label);
        model.VsetPageName (page);
        auto view = openView<VGUIDrawingPageButtonComponent> (model, 1, false);
        return VViewRenderHarness::Vrender (*view);
    };
    // Compares only within the bounds of the first image, which is enough here because the
    // renderings share the size 120 x 40.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // The empty label with page Lobby must look like the label Lobby with another page. The last
    // check keeps the page and changes the label to Hall, which shows that a label goes before the
    // page name and that differing captions do change the picture.
    const auto byPage = render ({}, "Lobby");
    EXPECT_TRUE (same (byPage, render ("Lobby", "Other")));
    EXPECT_FALSE (same (byPage, render ("Hall", "Lobby")));
}

TEST_F (DrawingButtonViews, OnlinePressAndReleaseAnywhereAskEveryListenerNewestFirst)
{
    VDrawingPageButtonComponent model;
    model.VobjectInitialize();
    model.VsetSize (80, 40);
    model.VsetButtonLabel ("Go");
    model.VsetPageName ("Lobby");
    auto view = openView<VGUIDrawingPageButtonComponent> (model, 1, false);

    std::vector<PageCall> log;
    RecordingPageListener older (log), newer (log);
    // Of the four calls two count: null is ignored, and so is the second add of a listener already
    // present. That repeat also leaves the order alone, for otherwise the older listener would
    // become the newest and be called first below.
    view->VaddPageButtonListener (nullptr);
    view->VaddPageButtonListener (&older);
    view->VaddPageButtonListener (&newer);
    view->VaddPageButtonListener (&older);
    EXPECT_EQ (view->VgetPageButtonListenerCount(), 2);

    view->mouseDown (leftEvent (*view));
    EXPECT_TRUE (view->VisPressed());
    EXPECT_TRUE (log.empty());
    // The release lies far outside the 80 x 40 button and still sends the request. The press alone
    // has sent nothing, so listeners are called on release.
    view->mouseUp (leftEvent (*view, -300.0f, 500.0f));
    EXPECT_FALSE (view->VisPressed());
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].listener, &newer);
    EXPECT_EQ (log[1].listener, &older);
    EXPECT_EQ (log[0].kind, 1);
    EXPECT_EQ (log[0].page, "Lobby");

    // The same press and release now gives one call, which shows that removal takes out just the
    // named listener and that the button works again after a completed click.
    view->VremovePageButtonListener (&newer);
    log.clear();
    view->mouseDown (leftEvent (*view));
    view->mouseUp (leftEvent (*view));
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].listener, &older);
}

// The page name and the listener are set as in the online test, so the empty log comes from
// display mode 0 and not from a missing target.
TEST_F (DrawingButtonViews, EditorPressReachesNoListener)
{
    VDrawingPageButtonComponent model;
    model.VobjectInitialize();
    model.VsetPageName ("Lobby");
    auto view = openView<VGUIDrawingPageButtonComponent> (model, 0, true);
    std::vector<PageCall> log;
    RecordingPageListener listener (log);
    view->VaddPageButtonListener (&listener);
    view->mouseDown (leftEvent (*view));
    view->mouseUp (leftEvent (*view));
    EXPECT_FALSE (view->VisPressed());
    EXPECT_TRUE (log.empty());
}

TEST_F (DrawingButtonViews, LogoutButtonsSendTheirOwnRequest)
{
    // One log takes the requests of all three views. Its final size of 2 proves that the
    // mismatched view added nothing, and the order of the kinds follows the order of the clicks.
    std::vector<PageCall> log;
    RecordingPageListener listener (log);

    VDrawingPageLogoutButtonComponent pageLogout;
    pageLogout.VobjectInitialize();
    auto pageView = openView<VGUIDrawingPageLogoutButtonComponent> (pageLogout, 1, false);
    pageView->VaddPageButtonListener (&listener);
    pageView->mouseDown (leftEvent (*pageView));
    pageView->mouseUp (leftEvent (*pageView));

    VDrawingPanelLogoutButtonComponent panelLogout;
    panelLogout.VobjectInitialize();
    auto panelView = openView<VGUIDrawingPanelLogoutButtonComponent> (panelLogout, 1, false);
    panelView->VaddPageButtonListener (&listener);
    panelView->mouseDown (leftEvent (*panelView));
    panelView->mouseUp (leftEvent (*panelView));

    // A logout view over a plain page button model sends nothing.
    VDrawingPageButtonComponent plain;
    plain.VobjectInitialize();
    auto mismatched = openView<VGUIDrawingPanelLogoutButtonComponent> (plain, 1, false);
    mismatched->VaddPageButtonListener (&listener);
    mismatched->mouseDown (leftEvent (*mismatched));
    mismatched->mouseUp (leftEvent (*mismatched));
    EXPECT_FALSE (mismatched->VisPressed());

    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].kind, 2);
    EXPECT_EQ (log[1].kind, 3);
}

TEST_F (DrawingButtonViews, PictureButtonHasNoBodyAndPressedShowsRedFrame)
{
    VDrawingPageButtonComponent model;
    model.VobjectInitialize();
    model.VsetSize (40, 40);
    model.VsetButtonType (VDrawingPageButtonComponent::pictureButton);
    // The 4 x 4 picture is far smaller than the button, so white at the centre shows that it is
    // stretched over the area. As the body colour is transparent, the white must come from the
    // picture.
    model.VsetImageData (solidPNG (juce::Colours::white, 4, 4));
    auto view = openView<VGUIDrawingPageButtonComponent> (model, 1, false);
    EXPECT_EQ (view->VgetButtonType(), 2);

    const auto idle = VViewRenderHarness::Vrender (*view);
    EXPECT_EQ (view->VgetBodyFillColour(), juce::Colours::transparentBlack);
    EXPECT_EQ (VViewRenderHarness::Vargb (idle, 20, 20), 0xffffffffu);

    // There is no release before the rendering, because the red frame belongs to the pressed
    // state.
    view->mouseDown (leftEvent (*view));
    const auto pressed = VViewRenderHarness::Vrender (*view);
    // The point lies three pixels from the left edge, inside the frame. Red at 0.3 over white
    // leaves green at 255 x 0.7 = 178.5, and the tolerance of 3 allows for rounding in the blend.
    // The centre stays pure white, so the tint does not cover the whole picture.
    const auto frame = pressed.getPixelAt (3, 20);
    EXPECT_EQ (frame.getRed(), 255);
    EXPECT_NEAR (frame.getGreen(), 178, 3); // white under red at 0.3
    EXPECT_EQ (VViewRenderHarness::Vargb (pressed, 20, 20), 0xffffffffu);
}
