// The typed and plain text box views: conversion and checks of typed values, the
// character and hexadecimal displays and their switch, the warnings and the revert,
// and the detail dialogs the boxes and LEDs offer.
#include "VControlViewTestSupport.h"

#include "control/panel/VControlLedComponent.h"
#include "control/panel/VControlTextBoxComponent.h"
#include "core/VSystemSettings.h"
#include "model/object/VObjectPropertyTable.h"
#include "ui/views/controls/VGUIControlLedComponent.h"
#include "ui/views/controls/VGUIControlTextBoxComponent.h"

// Checks what happens between text typed into a text box view and the value its control keeps, in
// both directions. A test builds a control with typedBox, shows a view for it and calls type,
// which stands for a finished edit; the view then converts the text and either stores the value or
// warns and shows the old one again. The control's value, the label text and the collected
// warnings are compared afterwards. The warnings pile up within a test, so their order and number
// count. The last tests cover which boxes can be edited and which dialog the detail property
// opens.
class TextBoxViews : public VControlViewTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the answers are queued on the prompts it provides
        // to the tests. Eight answers are more than any test here uses up.
        VControlViewTest::SetUp();
        for (int i = 0; i < 8; ++i) // the warnings are answered "Ok"; their answer is ignored
            prompts.service.VqueueAlertAnswer (0);
    }

    // TEXT_VT picks the kind of value: in these tests 0 is text, 1 an integer, 3 a percentage, 4
    // bytes and 5 an IP address. HEX_CONV picks the display and whether the format button is
    // offered.
    VControlCTLTextBoxComponent* typedBox (int valueType, int hexConversion, const juce::String& more = {})
    {
        auto* box = boundControl<VControlCTLTextBoxComponent> ("WIDTH=\"120\" HEIGHT=\"24\" TEXT_VT=\"" + juce::String (valueType)
                                                              + "\" HEX_CONV=\"" + juce::String (hexConversion) + "\" " + more);
        // An EXPECT is used since the ASSERT macros return without a value and so do not compile
        // in a function that returns a pointer.
        EXPECT_EQ (box->VgetHexConversion(), hexConversion);
        return box;
    }

    /** Types the text into the view's label as a finished edit would. */
    static void type (VGUIControlCTLTextBoxComponent& view, const juce::String& text)
    {
        // The text is set without notification and the listener method is called by hand, so the
        // view handles the edit exactly once and before type returns.
        view.VgetValueLabel().setText (text, juce::dontSendNotification);
        view.labelTextChanged (&view.VgetValueLabel());
    }

    // Taking int values lets a test write bytes such as 0xff directly; each is cut to 8 bits
    // before it is appended.
    static juce::MemoryBlock bytesOf (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (auto v : values)
        {
            const auto b = (uint8_t) v;
            block.append (&b, 1);
        }
        return block;
    }
};

//==============================================================================
TEST_F (TextBoxViews, TypedNumbersAreConvertedCheckedAndRefusedWithTheirWarnings)
{
    auto* percent = typedBox (3, 0);
    auto* percentView = show<VGUIControlCTLTextBoxComponent> (percent);
    type (*percentView, "33.37");
    // The percentage is cut to one decimal, not rounded: 33.37 becomes 33.3, where rounding would
    // give 33.4. The label shows the stored value, not the typed text.
    EXPECT_DOUBLE_EQ ((double) percent->VgetValueVar(), 33.3);
    EXPECT_EQ (percentView->VgetValueLabel().getText(), "33.3");
    // One text below 0 and one just above 100. Both leave the value at 33.3, put the label back
    // and add a warning each.
    for (auto* refused : { "-1", "100.5" })
    {
        type (*percentView, refused);
        EXPECT_DOUBLE_EQ ((double) percent->VgetValueVar(), 33.3) << refused;
        EXPECT_EQ (percentView->VgetValueLabel().getText(), "33.3") << refused;
    }
    EXPECT_EQ (alertTexts(), juce::StringArray ({ "Percentage value need to be within 0.0 and 100.0",
                                                  "Percentage value need to be within 0.0 and 100.0" }));

    auto* integer = typedBox (1, 0);
    auto* integerView = show<VGUIControlCTLTextBoxComponent> (integer);
    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number, so "12abc" gives 12. Text without a number gives 0, and a number too large for 32
    // bits is held at 2147483647.
    const std::pair<const char*, int> integers[] = { { "12abc", 12 }, { "  -7x", -7 }, { "abc", 0 }, { "99999999999", 2147483647 } };
    for (auto [text, expected] : integers)
    {
        type (*integerView, text);
        EXPECT_EQ ((int) integer->VgetValueVar(), expected) << text;
    }

    auto* address = typedBox (5, 0);
    auto* addressView = show<VGUIControlCTLTextBoxComponent> (address);
    type (*addressView, "10.0.0.7");
    EXPECT_EQ (address->VgetValueVar().toString(), "10.0.0.7");
    // 300 does not fit the 0 to 255 of an address part, so the earlier address stays in both the
    // control and the label.
    type (*addressView, "300.1.1.1");
    EXPECT_EQ (address->VgetValueVar().toString(), "10.0.0.7");
    EXPECT_EQ (addressView->VgetValueLabel().getText(), "10.0.0.7");
    EXPECT_EQ (alertTexts().strings.getLast(), "Invalid IP address.");
}

TEST_F (TextBoxViews, TextLongerThanTheLimitIsRefusedAndTheLabelReverts)
{
    auto* box = typedBox (0, 0, "MAX_ASCII=\"8\"");
    auto* view = show<VGUIControlCTLTextBoxComponent> (box);
    // Eight characters are exactly the limit and still accepted; the ninth is what causes the
    // refusal. The single warning checked below shows that the first text raised none.
    type (*view, "12345678");
    EXPECT_EQ (box->VgetValueVar().toString(), "12345678");
    type (*view, "123456789");
    EXPECT_EQ (box->VgetValueVar().toString(), "12345678");
    EXPECT_EQ (view->VgetValueLabel().getText(), "12345678");
    EXPECT_EQ (alertTexts(), juce::StringArray ({ "Text cannot be longer than 8 Characters" }));

    // A limit of 0 is none.
    auto* open = typedBox (0, 0, "MAX_ASCII=\"0\"");
    auto* openView = show<VGUIControlCTLTextBoxComponent> (open);
    type (*openView, "a much longer text than eight");
    EXPECT_EQ (open->VgetValueVar().toString(), "a much longer text than eight");
}

TEST_F (TextBoxViews, HexadecimalDisplayOfTextRoundTripsUTF8AndRefusesTheSwitchForOtherText)
{
    auto* box = typedBox (0, 1);
    auto* view = show<VGUIControlCTLTextBoxComponent> (box);
    ASSERT_TRUE (view->VisHexDisplay());
    EXPECT_TRUE (view->VgetFormatButton().isVisible());
    // The button names the display in use, not the one a click would bring.
    EXPECT_EQ (view->VgetFormatButton().getButtonText(), "Hex");
    // In a view of 120 x 24 the button sits 1 pixel from the right, top and bottom edges: 80 + 39
    // + 1 = 120 and 1 + 22 + 1 = 24.
    EXPECT_EQ (view->VgetFormatButton().getBounds(), juce::Rectangle<int> (80, 1, 39, 22));

    // The bytes c3 a9 are the UTF-8 form of one character, so the control stores a text of length
    // 1 while the label still shows both bytes.
    type (*view, "c3 a9");
    EXPECT_EQ (box->VgetValueVar().toString(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    EXPECT_EQ (view->VgetValueLabel().getText(), "c3 a9");
    type (*view, "41 ff 42"); // not UTF-8: a character per byte
    // ff cannot occur in UTF-8, so the bytes become the characters 0x41, 0xff and 0x42 one by one.
    // The value keeps 0xff, which is why the switch below is refused.
    EXPECT_EQ (box->VgetValueVar().toString(), juce::String::charToString (0x41) + juce::String::charToString (0xff) + "B");

    // Bytes above 7 bits refuse the switch; plain text switches both ways.
    view->buttonClicked (&view->VgetFormatButton());
    EXPECT_TRUE (view->VisHexDisplay());
    EXPECT_EQ (alertTexts(), juce::StringArray ({ "Hex data contains non ASCII data, cannot switch to ASCII display mode." }));
    // 48 and 69 are "H" and "i". The hexadecimal display is still on after the refusal, so the
    // text is read as byte pairs.
    type (*view, "48 69");
    view->buttonClicked (&view->VgetFormatButton());
    EXPECT_FALSE (view->VisHexDisplay());
    EXPECT_EQ (view->VgetFormatButton().getButtonText(), "ASCII");
    EXPECT_EQ (view->VgetValueLabel().getText(), "Hi");
    view->buttonClicked (&view->VgetFormatButton());
    EXPECT_EQ (view->VgetValueLabel().getText(), "48 69");
}

TEST_F (TextBoxViews, ByteValuesFollowTheHexConversionSetting)
{
    // HEX_CONV 1 with a line feed: starts in hexadecimal and refuses the switch.
    auto* switchable = typedBox (4, 1);
    // The bytes are set before the view is shown, so the view has to choose its display from a
    // value that is already there. A line feed lies within 7 bits but is still refused as a
    // character.
    switchable->VupdateNetworkDSPValue (bytesOf ({ 0x41, 0x0a }));
    auto* switchableView = show<VGUIControlCTLTextBoxComponent> (switchable);
    EXPECT_TRUE (switchableView->VisHexDisplay());
    EXPECT_EQ (switchableView->VgetValueLabel().getText(), "41 0a");
    switchableView->buttonClicked (&switchableView->VgetFormatButton());
    EXPECT_TRUE (switchableView->VisHexDisplay());
    EXPECT_EQ (alertTexts(), juce::StringArray ({ "Hex data contains non ASCII data, cannot switch to ASCII display mode." }));

    // HEX_CONV 2 starts in characters and falls back to hexadecimal for such bytes.
    auto* characters = typedBox (4, 2);
    characters->VupdateNetworkDSPValue (bytesOf ({ 0x41, 0x42 }));
    auto* charactersView = show<VGUIControlCTLTextBoxComponent> (characters);
    EXPECT_FALSE (charactersView->VisHexDisplay());
    EXPECT_EQ (charactersView->VgetValueLabel().getText(), "AB");
    // The typed character becomes its two UTF-8 bytes. Neither is plain ASCII, so the view changes
    // to hexadecimal by itself after storing them.
    type (*charactersView, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    EXPECT_EQ (*characters->VgetValueVar().getBinaryData(), bytesOf ({ 0xc3, 0xa9 }));
    EXPECT_TRUE (charactersView->VisHexDisplay());
    EXPECT_EQ (charactersView->VgetValueLabel().getText(), "c3 a9");

    // HEX_CONV 3: no button, "." for unprintable bytes, typed characters as bytes.
    auto* printable = typedBox (4, 3);
    printable->VupdateNetworkDSPValue (bytesOf ({ 0x41, 0x0d, 0x42, 0x90 }));
    auto* printableView = show<VGUIControlCTLTextBoxComponent> (printable);
    EXPECT_FALSE (printableView->VgetFormatButton().isVisible());
    // The carriage return and 0x90 each show as ".", which keeps one character per byte: four
    // bytes, four characters.
    EXPECT_EQ (printableView->VgetValueLabel().getText(), "A.B.");
    type (*printableView, "xyz");
    EXPECT_EQ (*printable->VgetValueVar().getBinaryData(), bytesOf ({ 'x', 'y', 'z' }));

    // HEX_CONV 0: hexadecimal pairs both ways, the label fills the view.
    auto* plain = typedBox (4, 0);
    auto* plainView = show<VGUIControlCTLTextBoxComponent> (plain);
    EXPECT_FALSE (plainView->VgetFormatButton().isVisible());
    EXPECT_EQ (plainView->VgetValueLabel().getBounds(), plainView->getLocalBounds());
    // Characters that are not hexadecimal digits only separate pairs, and the single 7 at the end
    // has no partner and is dropped. That leaves 01 and ab, which the label shows with a space
    // between them.
    type (*plainView, "01:ab-7");
    EXPECT_EQ (*plain->VgetValueVar().getBinaryData(), bytesOf ({ 0x01, 0xab }));
    EXPECT_EQ (plainView->VgetValueLabel().getText(), "01 ab");
}

TEST_F (TextBoxViews, APlainTextBoxPassesTextOnAndALockedOneCannotBeEdited)
{
    auto* box = boundControl<VControlTextBoxComponent> ("WIDTH=\"80\" HEIGHT=\"24\"");
    auto* view = show<VGUIControlTextBoxComponent> (box);
    EXPECT_TRUE (view->VgetValueLabel().isEditableOnDoubleClick());
    EXPECT_FALSE (view->VgetValueLabel().isEditableOnSingleClick());
    view->VgetValueLabel().setText ("hello", juce::dontSendNotification);
    view->labelTextChanged (&view->VgetValueLabel());
    EXPECT_EQ (box->VgetValueVar().toString(), "hello");
    // The label ends up with the control's own text for its value, so it need not match what was
    // typed.
    EXPECT_EQ (view->VgetValueLabel().getText(), box->VgetCurrentValueText());

    auto* locked = boundControl<VControlTextBoxComponent> ("WIDTH=\"80\" HEIGHT=\"24\" NON_CONTROLLABLE=\"TRUE\"");
    auto* lockedView = show<VGUIControlTextBoxComponent> (locked);
    EXPECT_FALSE (lockedView->VgetValueLabel().isEditableOnDoubleClick());
    // NON_CONTROLLABLE has to lock the typed box as well as the plain one.
    auto* lockedTyped = typedBox (0, 0, "NON_CONTROLLABLE=\"TRUE\"");
    EXPECT_FALSE (show<VGUIControlCTLTextBoxComponent> (lockedTyped)->VgetValueLabel().isEditableOnDoubleClick());
}

TEST_F (TextBoxViews, DetailConfigIsTheGenericEditorForTextBoxesAndAlsoTheRawCommandEditorForLeds)
{
    VSystemSettings::get().superUser = true;
    auto* generic = controls.add (new VControlTextBoxComponent());
    generic->VobjectInitialize();
    generic->VcreateGenericParameter();
    auto* genericView = show<VGUIControlTextBoxComponent> (generic);
    VObjectPropertyTable table;
    genericView->VfillObjectProperties (table, true, true);
    ASSERT_TRUE (table.VgetEntry (146).VisPresent());
    // Writing property 146 acts as a button press: the empty value carries nothing, and the write
    // itself opens the dialog.
    genericView->VupdateObjectProperty (146, {});
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches[0].dialogID, 5);
    // The first dialog is closed before the LED part opens another. The list of launches keeps its
    // first entry, so the LED's launch is the second, at index 1.
    ASSERT_TRUE (launcher.launcher.VpressCloseButton());

    // A raw-command parameter: none on a text box, dialog 4 on an LED.
    auto* rawBox = controls.add (new VControlTextBoxComponent());
    rawBox->VobjectInitialize();
    rawBox->VcreateThirdPartyParameter();
    VObjectPropertyTable rawTable;
    show<VGUIControlTextBoxComponent> (rawBox)->VfillObjectProperties (rawTable, true, true);
    EXPECT_FALSE (rawTable.VgetEntry (146).VisPresent());

    auto* rawLed = controls.add (new VControlLedComponent());
    rawLed->VobjectInitialize();
    rawLed->VcreateThirdPartyParameter();
    auto* ledView = show<VGUIControlLedComponent> (rawLed);
    VObjectPropertyTable ledTable;
    ledView->VfillObjectProperties (ledTable, true, true);
    ASSERT_TRUE (ledTable.VgetEntry (146).VisPresent());
    ledView->VupdateObjectProperty (146, {});
    ASSERT_EQ (launcher.launcher.launches.size(), 2u);
    EXPECT_EQ (launcher.launcher.launches[1].dialogID, 4);
}
