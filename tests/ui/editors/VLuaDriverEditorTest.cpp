// The Lua driver definition editor: the duplicate checks of name and description
// against the installed drivers, the fields and counts it writes into the driver,
// the parameter rows, its size, the online state and the driver file it leads to.
#include "control/panel/VLuaDriverContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "support/VViewRenderHarness.h"
#include "ui/editors/VLuaDriverEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using Field = VLuaDriverEditor::Field;
using Count = VLuaDriverEditor::Count;

// Differs from the IDs the tests install, and serves in the last test to find this driver's
// element in the saved file.
constexpr int editedDriverID = 4500200;
} // namespace

// Gives each test an editor on a driver called "Dimmer", while the library holds just "Relay". The
// edited driver is not installed itself. Questions are answered from a queue and recorded, so a
// test can check both their text and their number.
class VLuaDriverEditorTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The library is one shared instance, so it is emptied before and after each test. Drivers
        // left over from another test would count as duplicates and change the suggested names.
        library().VclearAllLibraries();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        install (4500001, "Relay", "Relay board");

        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
        driver.reset (dynamic_cast<VLuaDriverContainer*> (object.get()));
        ASSERT_NE (driver, nullptr);
        // Up to here both pointers hold the same object. If the cast gave null, the assertion has
        // already returned and object still frees what was made; if it succeeded, letting go here
        // prevents a double delete.
        object.release();
        driver->VsetDriverDefinition (editedDriverID);
        driver->VsetDriverName ("Dimmer");
        driver->VsetDriverDescription ("Dimmer pack");
        // The setters above may have marked the driver modified; the tests need to see only the
        // changes they make themselves.
        driver->VsetModified (false);

        editor = makeEditor (driver.get());
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // The editor was made for this driver, so it has to go while the driver still exists.
        editor.reset();
        driver.reset();
        prompts.reset();
        library().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& library() { return VDefinitionLibraryManager::VgetInstance(); }

    static void install (int id, const juce::String& name, const juce::String& description)
    {
        // The texts are pasted into the XML as they are, so a name or description must not contain
        // quotes, ampersands or angle brackets. A failed assertion here leaves only this helper;
        // the calling test is marked as failed but runs on.
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"" + name
                                       + "\" DESC=\"" + description
                                       + "\" MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" VERSION=\"1.0.0\"/>");
        ASSERT_NE (element, nullptr);
        ASSERT_TRUE (library().VgetLuaDriverLibrary().vloadComponentDefinition (*element));
    }

    // Passing nullptr gives an editor without a driver. If the factory makes something other than
    // this editor, the result is null and the object is freed by made.
    static std::unique_ptr<VLuaDriverEditor> makeEditor (VLuaDriverContainer* shown)
    {
        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VLuaDriverEditor::objectTypeID, nullptr, shown));
        std::unique_ptr<VLuaDriverEditor> result (dynamic_cast<VLuaDriverEditor*> (made.get()));
        if (result != nullptr)
            made.release();
        return result;
    }

    /** Types the text into a field and presses Return. */
    void enter (Field field, const juce::String& text)
    {
        auto& editorField = editor->VgetTextField (field);
        // Passing false sets the text without a change message, so the Return call below is what
        // makes the editor take the value.
        editorField.setText (text, false);
        editor->textEditorReturnKeyPressed (editorField);
    }

    // The synchronous notification runs the editor's handler before this returns, so the stored
    // value can be checked on the next line.
    void choose (juce::ComboBox& box, int itemID) { box.setSelectedId (itemID, juce::sendNotificationSync); }

    // Calls the click handler directly, which needs no message loop: the new rows can be checked
    // at once.
    void addParameters (int count)
    {
        for (int i = 0; i < count; ++i)
            editor->buttonClicked (&editor->VgetAddParameterButton());
    }

    void click (juce::Button* button)
    {
        // The row getters give nullptr for a row that does not exist; this turns such a mistake
        // into a failed test before the handler sees it.
        ASSERT_NE (button, nullptr);
        editor->buttonClicked (button);
    }

    VScriptedPromptService& service() { return prompts->service; }

    // Members are destroyed from the last to the first, so even without TearDown the editor would
    // go before the driver, and the driver before the prompt guard.
    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VLuaDriverContainer> driver;
    std::unique_ptr<VLuaDriverEditor> editor;
};

//==============================================================================
TEST_F (VLuaDriverEditorTest, ADuplicatedNameOrDescriptionIsOfferedItsNextFreeVariant)
{
    // With "Relay" and "Relay-1" both taken, the first free variant is number 2. "Dimmer 7"
    // already ends in a number, which is counted up to 8 with its space kept. "Relay-1 board" does
    // not block "Relay board-1", since a description gets its number at the end.
    install (4500002, "Relay-1", "Relay-1 board");
    install (4500003, "Dimmer 7", "Dimmer pack 7");

    struct Case
    {
        Field field;
        juce::String typed;
        // 0 accepts the suggestion and 1 declines it, in the order of the "Yes" and "No" buttons
        // checked below.
        int answer;             // -1: no question expected
        juce::String question;  // its suggestion
        juce::String stored;
    };
    const juce::String name ("Detected duplicated Lua Device name.\n\nDo you want to use the following suggested name instead.\n\n    - ");
    const juce::String description (
        "Detected duplicated Lua Device description.\n\nDo you want to use the following suggested description instead.\n\n    - ");
    // A suggestion keeps the letter case as typed, not that of the installed driver: "DIMMER 7"
    // collides with "Dimmer 7" and becomes "DIMMER 8".
    const Case cases[] = {
        { Field::name, "Dimmer", -1, {}, "Dimmer" },                 // its own name again: nothing asked
        { Field::name, "relay", 0, name + "relay-2", "relay-2" },    // case ignored; relay-1 is taken too
        { Field::name, "Relay-1", 1, name + "Relay-2", "Dimmer" },   // No keeps the name
        { Field::name, "DIMMER 7", 0, name + "DIMMER 8", "DIMMER 8" },
        { Field::name, "Switcher", -1, {}, "Switcher" },             // free: taken as typed
        { Field::description, "Dimmer pack", -1, {}, "Dimmer pack" },
        { Field::description, "relay board", 0, description + "relay board-1", "relay board-1" },
        { Field::description, "Relay board", 1, description + "Relay board-1", "Dimmer pack" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        driver->VsetDriverName ("Dimmer");
        driver->VsetDriverDescription ("Dimmer pack");
        // The setters write to the driver behind the editor's back, so the fields are reloaded
        // before typing. The modified flag is cleared last, so that only the entry below can set
        // it.
        editor->VrefreshFromDriver();
        driver->VsetModified (false);
        service().prompts.clear();
        if (c.answer >= 0)
            service().VqueueAlertAnswer (c.answer);

        enter (c.field, c.typed);

        const auto stored = c.field == Field::name ? driver->VgetDriverName() : driver->VgetDriverDescription();
        EXPECT_EQ (stored, c.stored);
        EXPECT_EQ (editor->VgetTextField (c.field).getText(), c.stored) << "the field shows what is stored";
        // Modified is expected only if the stored value really changed: typing "Dimmer" again or
        // answering No has to leave the flag clear.
        EXPECT_EQ (driver->VisModified(), c.stored != (c.field == Field::name ? "Dimmer" : "Dimmer pack"));
        if (c.answer < 0)
        {
            EXPECT_TRUE (service().prompts.empty());
            continue;
        }
        // An assertion, because the lines below read the first prompt and must not run on an empty
        // list.
        ASSERT_EQ (service().prompts.size(), 1u);
        EXPECT_EQ (service().prompts[0].text, c.question);
        EXPECT_EQ (service().prompts[0].title, "Please Select");
        EXPECT_EQ (service().prompts[0].buttons, juce::StringArray ({ "Yes", "No" }));
    }
}

TEST_F (VLuaDriverEditorTest, TheQuestionBoxTakingTheFocusDoesNotAskTwiceNorOutliveTheEditor)
{
    // The box takes the focus away, which raises a second change of the same field.
    service().whileNextAlertIsShown = [this] { enter (Field::name, "relay"); };
    // One answer is queued for two entries: the second one arrives while the first question is
    // still open and has to return without asking.
    service().VqueueAlertAnswer (0);
    enter (Field::name, "relay");
    EXPECT_EQ (service().prompts.size(), 1u);
    // Only "Relay" is installed in this test, so the first free variant is number 1.
    EXPECT_EQ (driver->VgetDriverName(), "relay-1");

    // The panel may close the editor while the box is up.
    service().whileNextAlertIsShown = [this] { editor.reset(); };
    service().VqueueAlertAnswer (0);
    enter (Field::description, "Relay board");
    EXPECT_EQ (editor, nullptr);
    // The queued answer was Yes, yet the description stays. When the box returns, the handler has
    // to notice that its editor is gone, and neither use its members nor write to the driver.
    EXPECT_EQ (driver->VgetDriverDescription(), "Dimmer pack");
}

TEST_F (VLuaDriverEditorTest, FieldsAndCountsAreStoredAndMarkTheDriverModified)
{
    // The manufacturer is also the first category.
    struct TextCase
    {
        Field field;
        // A function rather than a value, because the driver must be read after the text was
        // entered. It gives more than one string where a single field fills several places.
        std::function<juce::StringArray()> stored;
    };
    const TextCase texts[] = {
        { Field::manufacturer, [this] { return juce::StringArray (driver->VgetDriverManufacturer(), driver->VgetDriverCategory1()); } },
        { Field::deviceType, [this] { return juce::StringArray (driver->VgetDriverCategory2()); } },
        { Field::version, [this] { return juce::StringArray (driver->VgetDriverVersion()); } },
        { Field::author, [this] { return juce::StringArray (driver->VgetDriverAuthor()); } },
    };
    for (const auto& c : texts)
    {
        // The field's number makes each text different, so a value that lands in the wrong place
        // is noticed.
        const auto typed = "Acme " + juce::String ((int) c.field);
        driver->VsetModified (false);
        enter (c.field, typed);
        for (const auto& stored : c.stored())
            EXPECT_EQ (stored, typed);
        EXPECT_TRUE (driver->VisModified()) << typed;
        EXPECT_EQ (editor->VgetTextField (c.field).getText(), typed);
    }

    // The counts: item = count + 1; the Dante flag follows both Dante counts.
    driver->VsetModified (false);
    choose (editor->VgetCountBox (Count::inputs), 5);
    EXPECT_EQ (driver->VgetNumInputs(), 4);
    EXPECT_TRUE (driver->VisModified());
    choose (editor->VgetCountBox (Count::outputs), 32);
    EXPECT_EQ (driver->VgetNumOutputs(), 31);

    driver->VsetModified (false);
    choose (editor->VgetCountBox (Count::danteInputs), 3);
    EXPECT_EQ (driver->VgetNumNetInputs(), 2);
    EXPECT_TRUE (driver->VhasNetworkIO());
    EXPECT_TRUE (driver->VisModified());
    // Item 2 stores one output and item 1 stores zero inputs, so after these two choices the
    // outputs alone keep the flag set. It falls only when the outputs go to zero as well.
    choose (editor->VgetCountBox (Count::danteOutputs), 2);
    choose (editor->VgetCountBox (Count::danteInputs), 1);
    EXPECT_TRUE (driver->VhasNetworkIO()) << "one Dante output is left";
    choose (editor->VgetCountBox (Count::danteOutputs), 1);
    EXPECT_FALSE (driver->VhasNetworkIO());

    // A count the boxes do not offer (from a hand-edited file) shows no selection.
    driver->VsetNumInputs (200);
    editor->VrefreshFromDriver();
    EXPECT_EQ (editor->VgetCountBox (Count::inputs).getSelectedItemIndex(), -1);
    // The outputs still show the 31 chosen above, so a count that can't be shown in one box does
    // not disturb the others.
    EXPECT_EQ (editor->VgetCountBox (Count::outputs).getText(), "31");
}

TEST_F (VLuaDriverEditorTest, EscapePutsTheStoredValuesBackIntoEveryField)
{
    driver->VsetDriverManufacturer ("Acme");
    editor->VrefreshFromDriver();
    // Fills the fields without committing anything, so the driver keeps its values and has
    // something to put back.
    for (int i = 0; i < VLuaDriverEditor::numFields; ++i)
        editor->VgetTextField ((Field) i).setText ("typed " + juce::String (i), false);

    // Escape is pressed in one field only, but the checks below cover others too: it reloads the
    // whole editor from the driver.
    editor->textEditorEscapeKeyPressed (editor->VgetTextField (Field::version));

    EXPECT_EQ (editor->VgetTextField (Field::name).getText(), "Dimmer");
    EXPECT_EQ (editor->VgetTextField (Field::description).getText(), "Dimmer pack");
    EXPECT_EQ (editor->VgetTextField (Field::manufacturer).getText(), "Acme");
    EXPECT_EQ (editor->VgetTextField (Field::version).getText(), driver->VgetDriverVersion());
    EXPECT_EQ (editor->VgetTextField (Field::author).getText(), driver->VgetDriverAuthor());
    EXPECT_EQ (editor->VgetDriverIDLabel().getText(), juce::String (editedDriverID));
    EXPECT_EQ (editor->VgetCreateDateLabel().getText(), driver->VgetCreateDate());
}

//==============================================================================
TEST_F (VLuaDriverEditorTest, ParameterRowsFollowTheDefinitionsList)
{
    EXPECT_TRUE (editor->VshowsNoParameterText());
    // Rows count from 0, and asking for one beyond the last gives nullptr rather than failing. The
    // tests use this to see that a row is gone.
    EXPECT_EQ (editor->VgetRowNameEditor (0), nullptr);

    addParameters (3);
    ASSERT_EQ (editor->VgetParameterRowCount(), 3);
    EXPECT_FALSE (editor->VshowsNoParameterText());
    auto* added = driver->VgetParameter (2);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->VgetName(), "New Parameter");
    // The stored type is one less than the item ID in the list: 12 is item 13, shown as "String".
    EXPECT_EQ (added->VgetDataType(), 12);
    EXPECT_EQ (added->VgetDefaultValue(), "Default");
    EXPECT_EQ (editor->VgetRowTypeBox (2)->getText(), "String");
    // The label counts from 1, so the row at index 2 reads "3".
    EXPECT_EQ (editor->VgetRowNumberLabel (2)->getText(), "3");

    // Row edits go into the parameter of the row.
    driver->VsetModified (false);
    editor->VgetRowNameEditor (1)->setText ("Address", false);
    // Losing the focus stores the text just as Return does; the two edits here cover one way each.
    editor->textEditorFocusLost (*editor->VgetRowNameEditor (1));
    editor->VgetRowDefaultEditor (2)->setText ("9600", false);
    editor->textEditorReturnKeyPressed (*editor->VgetRowDefaultEditor (2));
    // Item 11 is stored as type 10, which the list shows as "Numeric".
    choose (*editor->VgetRowTypeBox (2), 11);
    EXPECT_EQ (driver->VgetParameter (1)->VgetName(), "Address");
    EXPECT_EQ (driver->VgetParameter (2)->VgetDefaultValue(), "9600");
    EXPECT_EQ (driver->VgetParameter (2)->VgetDataType(), 10);
    EXPECT_TRUE (driver->VisModified());

    // Deleting the first moves the others up with new IDs; the last row goes.
    click (editor->VgetRowDeleteButton (0));
    ASSERT_EQ (driver->VgetNumParameters(), 2);
    EXPECT_EQ (driver->VgetParameter (0)->VgetID(), 0);
    EXPECT_EQ (driver->VgetParameter (1)->VgetID(), 1);
    EXPECT_EQ (editor->VgetParameterRowCount(), 2);
    // "Address" was typed into row 1 and now stands in row 0. The numeric parameter has likewise
    // moved from row 2 to row 1, so the edits travel with their parameters.
    EXPECT_EQ (editor->VgetRowNameEditor (0)->getText(), "Address");
    EXPECT_EQ (editor->VgetRowTypeBox (1)->getText(), "Numeric");
    EXPECT_EQ (editor->VgetRowDeleteButton (2), nullptr);
    EXPECT_EQ (editor->VgetRowNameEditor (2), nullptr);

    // A stored type the editor does not offer leaves the list without a selection.
    const std::pair<int, int> types[] = { { 1, 2 }, { 10, 11 }, { 11, 12 }, { 12, 13 }, { 13, 0 }, { 0, 0 } };
    // Offered types map to their value plus one, as 10 to item 11. For 13 and 0 the expected ID is
    // 0, which a combo box returns when nothing is selected.
    for (auto [stored, item] : types)
    {
        driver->VgetParameter (1)->VsetDataType (stored);
        editor->VrefreshFromDriver();
        EXPECT_EQ (editor->VgetRowTypeBox (1)->getSelectedId(), item) << stored;
    }
    // The loop ended with stored type 0, so the box is still without a selection here.
    EXPECT_EQ (editor->VgetRowTypeBox (1)->getSelectedItemIndex(), -1);

    // A real click on the last row's "Delete" deletes the very button being clicked.
    editor->VgetRowDeleteButton (1)->triggerClick();
    // triggerClick only posts a message, so the row disappears while the message loop runs. The
    // wait ends as soon as one row is left, and fails if that does not happen within the limit.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([this] { return editor->VgetParameterRowCount() == 1; }, 2000));
    EXPECT_EQ (driver->VgetNumParameters(), 1);
    EXPECT_EQ (editor->VgetRowDeleteButton (1), nullptr);
}

TEST_F (VLuaDriverEditorTest, WithoutParametersTheEditorSaysSoInRed)
{
    // The editor takes 20 less than the available width and 60 less than the height, so 620 x 860
    // gives exactly its smallest size, 600 x 800.
    editor->VsetAvailableSize (620, 860);
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 800));
    // Renders the editor and counts clearly red pixels in the 20 lines from rowsTop, where either
    // the notice or the first row is drawn. The rule is checked on each call, so both with and
    // without parameters.
    const auto redPixels = [this] {
        const auto image = VViewRenderHarness::Vrender (*editor);
        int count = 0;
        for (int y = VLuaDriverEditor::rowsTop; y < VLuaDriverEditor::rowsTop + 20; ++y)
            for (int x = 10; x < 590; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Limits per channel instead of one exact colour, because the smoothed edges of
                // the letters blend with the background.
                count += pixel.getRed() > 200 && pixel.getGreen() < 120 && pixel.getBlue() < 120 ? 1 : 0;
            }
        EXPECT_EQ (VViewRenderHarness::Vargb (image, 300, 429), 0xFF555555u) << "the rule above the column heads";
        return count;
    };

    EXPECT_GT (redPixels(), 50);
    addParameters (1);
    EXPECT_EQ (redPixels(), 0);
}

TEST_F (VLuaDriverEditorTest, TheContainerIsSizedForTheRowsAndTheAvailableSpace)
{
    addParameters (3);
    editor->VupdateEditorSize();
    // Three rows need 280 + 25 x 3 = 355, which is below the minimum height of 800.
    EXPECT_EQ (driver->VgetContainerHeight(), 800);
    EXPECT_EQ (driver->VgetContainerWidth(), 600);

    // Makes 21 rows, the first number to exceed the minimum: 20 rows would need 780. The size is
    // checked without another VupdateEditorSize call, so adding a row has to adjust it.
    addParameters (18);
    EXPECT_EQ (driver->VgetContainerHeight(), 805) << "280 + 25 x 21";
    EXPECT_EQ (editor->getHeight(), 805) << "the editor follows its container";

    // The width is the available one less 20, but at least 600. The height is the largest of the
    // available one less 60, the 805 the rows need, and 800. So 1000 gives 940, while 600 leaves
    // 540 and the rows win with 805.
    const struct
    {
        int width, height, expectedWidth, expectedHeight;
    } sizes[] = { { 1000, 1000, 980, 940 }, { 500, 500, 600, 805 }, { 2000, 600, 1980, 805 } };
    for (const auto& s : sizes)
    {
        editor->VsetAvailableSize (s.width, s.height);
        EXPECT_EQ (driver->VgetContainerWidth(), s.expectedWidth) << s.width;
        EXPECT_EQ (driver->VgetContainerHeight(), s.expectedHeight) << s.height;
    }

    // Row 0 exists as long as there are parameters, because the others move up after each
    // deletion.
    while (driver->VgetNumParameters() > 0)
        click (editor->VgetRowDeleteButton (0));
    editor->VsetAvailableSize (500, 500);
    EXPECT_EQ (driver->VgetContainerWidth(), 600);
    EXPECT_EQ (driver->VgetContainerHeight(), 800);

    // The layout centres the 600-pixel column in a wider editor.
    editor->VsetAvailableSize (1020, 1000);
    // The editor is 1020 - 20 = 1000 wide, which leaves (1000 - 600) / 2 = 200 on each side of the
    // column. The field starts 205 into the column and is 390 wide.
    EXPECT_EQ (editor->VgetTextField (Field::name).getBounds(), juce::Rectangle<int> (200 + 205, 65, 1000 - 400 - 210, 20));
}

TEST_F (VLuaDriverEditorTest, OnlineNothingCanBeEditedAndTheStoredValuesShow)
{
    addParameters (2);
    driver->VsetDriverManufacturer ("Acme");
    editor->VsetOnlineMode (1);
    EXPECT_FALSE (editor->VisDesignMode());

    // Collects the controls once, while both rows exist. The pointers are used again after the
    // refresh below, so a refresh with an unchanged number of parameters must keep the row
    // components instead of rebuilding them.
    juce::Array<juce::Component*> inputs { &editor->VgetAddParameterButton() };
    for (int i = 0; i < VLuaDriverEditor::numFields; ++i)
        inputs.add (&editor->VgetTextField ((Field) i));
    for (int i = 0; i < VLuaDriverEditor::numCounts; ++i)
        inputs.add (&editor->VgetCountBox ((Count) i));
    for (int row = 0; row < 2; ++row)
        inputs.addArray (juce::Array<juce::Component*> { editor->VgetRowNameEditor (row), editor->VgetRowDefaultEditor (row),
                                                         editor->VgetRowTypeBox (row), editor->VgetRowDeleteButton (row) });
    for (auto* input : inputs)
        EXPECT_FALSE (input->isEnabled()) << input->getName();
    // Going online also greys the field's background, not just its enabled state.
    EXPECT_EQ (editor->VgetTextField (Field::name).findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFFAAAAAAu));

    // The manufacturer was set in the driver only, so its text can appear only if a refresh still
    // fills the fields while they are disabled.
    editor->VrefreshFromDriver();
    EXPECT_EQ (editor->VgetTextField (Field::manufacturer).getText(), "Acme");
    EXPECT_EQ (editor->VgetRowNameEditor (1)->getText(), "New Parameter");

    editor->VsetOnlineMode (0);
    for (auto* input : inputs)
        EXPECT_TRUE (input->isEnabled());
}

TEST_F (VLuaDriverEditorTest, WithoutALuaDriverContainerNothingHappens)
{
    auto bare = makeEditor (nullptr);
    ASSERT_NE (bare, nullptr);
    bare->VsetAvailableSize (1000, 1000);
    // Although 1000 x 1000 was offered, the size stays at the smallest one, as there is no
    // container to size.
    EXPECT_EQ (bare->VgetAvailableSize(), juce::Point<int> (600, 800));
    // With a driver this name would raise the duplicate question, since "Relay" is installed. The
    // empty prompt list below shows that the entry ends before that check.
    bare->VgetTextField (Field::name).setText ("relay", false);
    bare->textEditorReturnKeyPressed (bare->VgetTextField (Field::name));
    bare->buttonClicked (&bare->VgetAddParameterButton());
    EXPECT_EQ (bare->VgetParameterRowCount(), 0);
    EXPECT_TRUE (service().prompts.empty());
}

//==============================================================================
TEST_F (VLuaDriverEditorTest, TheEditedDriverIsWhatTheDriverFileHolds)
{
    // Accepts the suggestion for the next entry, so the file has to hold "relay-1" and not the
    // typed "relay".
    service().VqueueAlertAnswer (0);
    enter (Field::name, "relay");
    enter (Field::manufacturer, "Acme");
    addParameters (3);
    click (editor->VgetRowDeleteButton (0));

    const auto target = configRoot().getChildFile ("edited.xml");
    ASSERT_TRUE (driver->VsaveDriverXML (target));
    auto root = juce::parseXML (target);
    ASSERT_NE (root, nullptr);

    const juce::XmlElement* definition = nullptr;
    // Searches the tree to any depth and keeps the first match. It is a std::function because the
    // lambda calls itself by name. The pointer found belongs to root, which must therefore outlive
    // its use.
    std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& element) {
        if (definition == nullptr && element.hasTagName ("DEFINITION") && element.getIntAttribute ("ID") == editedDriverID)
            definition = &element;
        for (auto* child : element.getChildIterator())
            find (*child);
    };
    find (*root);
    ASSERT_NE (definition, nullptr);
    EXPECT_EQ (definition->getStringAttribute ("NAME"), "relay-1");
    EXPECT_EQ (definition->getStringAttribute ("MANUFACTURER"), "Acme");
    // The manufacturer was entered once, but has to reach the file as the first category too.
    EXPECT_EQ (definition->getStringAttribute ("CAT1"), "Acme");

    juce::StringArray ids;
    for (auto* parameter : definition->getChildWithTagNameIterator ("DEVICE_PARAM_ID"))
        ids.add (parameter->getStringAttribute ("ID"));
    // Of three parameters the first was deleted, so the other two must be saved with IDs starting
    // again at 0, not as 1 and 2.
    EXPECT_EQ (ids, juce::StringArray ({ "0", "1" }));
}
