/*
 * Keeps a label's shown text apart from the template it can be made from. The property row, the
 * drawing export and the web export read the shown text only, so they output whatever the last
 * edit or expansion left there. Expansion reads the template and overwrites the shown text without
 * changing the template, which lets the same label be expanded again for another cell. Project XML
 * and cloning carry both strings.
 */
#include "control/panel/VDrawingLabelComponent.h"

#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
constexpr int labelTextRow = 33;
// The fill and the outline both use this radius, so their corners coincide.
constexpr uint16_t labelCornerRadius = 4;

bool isWordCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

/** The text with its first whole-word `placeholder` replaced; the text unchanged
    when the placeholder occurs only inside words. */
juce::String replaceFirstWholeWord (const juce::String& text, const juce::String& placeholder, const juce::String& replacement)
{
    // Each failed match resumes one character further on. With "#o" and "3", "Out#o #o" is
    // rejected at 3, where a letter stands before it, and matched at 6, giving "Out#o 3".
    for (int at = text.indexOf (placeholder); at >= 0; at = text.indexOf (at + 1, placeholder))
    {
        const int end = at + placeholder.length();
        // Position 0 is tested first so that index -1 is never read. Only letters and digits count
        // as word characters, so "#o_2" still holds a whole "#o" while "#output" does not.
        const bool startsWord = at == 0 || ! isWordCharacter (text[at - 1]);
        const bool endsWord = end >= text.length() || ! isWordCharacter (text[end]);
        if (startsWord && endsWord)
            return text.replaceSection (at, placeholder.length(), replacement);
    }
    return text;
}

/** The whole name at the index when the list has a non-empty one there. */
bool findChannelName (const juce::StringArray* names, int32_t index, juce::String& name)
{
    // An empty entry counts as no name, so the caller falls back to the number. `name` is left
    // untouched on false.
    if (names == nullptr || index < 0 || index >= names->size() || (*names)[index].isEmpty())
        return false;
    name = (*names)[index];
    return true;
}

/** The label as one line of a JavaScript string. */
juce::String labelWebText (const juce::String& text)
{
    // Line breaks become spaces before the escaping, so a label of two lines reads as one with a
    // space between them.
    return VUtility::VescapeJavaScriptString (text.replaceCharacter ('\n', ' '));
}
} // namespace

const juce::StringArray& VDrawingLabelComponent::VgetGEQBandLabels()
{
    // Built once, on the first call. The position is the band number that the expansion
    // calculates, so the order matters: 0 is "20", 17 is "1K" and 30 is "20K".
    static const juce::StringArray labels { "20",   "25",   "31.5", "40",  "50",  "63",  "80",   "100",  "125", "160", "200",
                                            "250",  "315",  "400",  "500", "630", "800", "1K",   "1.25K", "1.6K", "2K", "2.5K",
                                            "3.15K", "4K",  "5K",   "6.3K", "8K", "10K", "12.5K", "16K", "20K" };
    return labels;
}

void VDrawingLabelComponent::VobjectInitialize()
{
    vinitialiseAs (60, 20, shapeKindFlags);
    labelText.clear();
}

void VDrawingLabelComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VDragableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDrawingLabelComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDrawingLabelComponent::VobjectClone: Invalid object type!");
        return;
    }
    // The template goes along with the shown text, so the copy can be expanded for a cell of its
    // own.
    other->labelText = labelText;
    other->dynamicLabelText = dynamicLabelText;
}

bool VDrawingLabelComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDragableComponent::VloadXMLAttribute (element))
        return false;
    labelText = element.getStringAttribute ("LABEL_TEXT");
    dynamicLabelText = element.getStringAttribute ("DYNAMIC_LABEL_TEXT");
    // Files of older versions keep the text as the element's name.
    if (labelText.isEmpty())
        labelText = element.getStringAttribute ("NAME");
    return true;
}

bool VDrawingLabelComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    // The chain stops at the first failed write. An empty text counts as written and leaves its
    // attribute out.
    return VDragableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && (labelText.isEmpty() || A::VwriteEscaped (stream, "LABEL_TEXT", labelText))
        && (dynamicLabelText.isEmpty() || A::VwriteEscaped (stream, "DYNAMIC_LABEL_TEXT", dynamicLabelText));
}

bool VDrawingLabelComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    table.VsetPropertyValue (labelTextRow, VisReadOnlyRow (allowEdit, allowEdit2), labelText);
    return true;
}

bool VDrawingLabelComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != labelTextRow)
        return false;
    // Only the shown text changes. The template stays, so a later expansion that applies replaces
    // what was typed here.
    labelText = value.toString();
    VsetModified (true);
    return true;
}

bool VDrawingLabelComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                                     int* handleCounter, uint32_t)
{
    // The inherited export runs first and can end the method; it adds no generic block, because
    // drawing elements answer true in `vdrawsNoDXFBlock`.
    if (! VDragableComponent::VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, VUtility::noColour))
        return false;

    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    const int32_t left = origin.x + VgetX();
    const int32_t top = origin.y - VgetY();
    // Fill, outline and text are written in this order so that the fill does not lie over the
    // other two.
    VUtility::VwriteDXFRoundedRectangleHatch (stream, counter, left, top, VgetWidth(), VgetHeight(), labelCornerRadius,
                                              vdxfColour (VgetComponentColour()));
    VUtility::VwriteDXFRoundedRectangle (stream, counter, left, top, VgetWidth(), VgetHeight(), labelCornerRadius,
                                         vdxfColour (VgetBorderColour()));
    VUtility::VwriteDXFText (stream, counter, labelText, VgetWidth(), VgetHeight(), (float) (VgetFontSize() / 2), 5,
                             vdxfColour (VgetTextColour()), left, top);
    return true;
}

bool VDrawingLabelComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                                void* contextC)
{
    if (! vwriteWebEntryStart (html, script, contextA, contextB, contextC, "Label", "VDrawingLabelComponent"))
        return false;
    // The text was typed by the user: it must stay inside its string and its script.
    const auto text = labelWebText (labelText);
    // The user's text goes into the script only. The name element in the HTML below is written
    // empty and shares the object ID with its container.
    VUtility::VwriteToStream (*script, "objLabel:\"" + text + "\", labelText:\"" + text + "\"\n};\n");
    const auto id = "V_" + juce::String (VgetObjectID());
    VUtility::VwriteToStream (*html, "   <!-- Label -->\n   <div class=\"VLabelObject\" id=\"" + id + "_Obj\" >\n   <div class=\"VLabelName\" id=\""
                                         + id + "_Name\"></div>\n   </div>\n");
    return true;
}

void VDrawingLabelComponent::VexpandDynamicLabelText (int32_t count, int32_t inputIndex, int32_t outputIndex,
                                                      const juce::StringArray* inputNames, const juce::StringArray* outputNames)
{
    // A label without a template keeps its fixed text, and its views get no message.
    if (dynamicLabelText.isEmpty())
        return;

    bool applied = false;
    // Each call starts again from the template, not from the previous call's result. For "Ch #o"
    // at index 4, a list entry "Vocal" gives "Vocal" as the whole label, and without a name the
    // result is "Ch 5".
    const auto channelPlaceholder = [&] (const char* placeholder, const juce::StringArray* names, int32_t index)
    {
        if (! dynamicLabelText.contains (placeholder))
            return;
        juce::String name;
        // The index is widened before 1 is added, so the largest `int32_t` does not overflow.
        labelText = findChannelName (names, index, name)
                        ? name
                        : replaceFirstWholeWord (dynamicLabelText, placeholder, juce::String ((int64_t) index + 1));
        applied = true;
    };
    channelPlaceholder ("#i", inputNames, inputIndex);
    channelPlaceholder ("#o", outputNames, outputIndex);
    // With no list to look in, "#f" yields a number even where the output has a name.
    channelPlaceholder ("#f", nullptr, outputIndex);

    // The whole template has to match here, and it contains none of the three placeholders above,
    // so those calls leave it alone.
    if (dynamicLabelText == "#GEQFrequency")
    {
        // Maps a cell to its place among the 31 labels. With 10 bands, cell 0 gives 2 ("31.5") and
        // cell 5 gives 17 ("1K"); with 15, cell 0 gives 1 ("25"); any other count except 31 gives
        // 0 ("20"). The 64-bit product cannot overflow, and clamping before the narrowing keeps a
        // stray cell outside the list: cell 10 of 10 gives 32, then 31, an empty text.
        const int64_t band = count == 10 ? 3 * (int64_t) outputIndex + 2
                           : count == 15 ? 2 * (int64_t) outputIndex + 1
                           : count == 31 ? (int64_t) outputIndex
                                         : 0;
        // StringArray answers an empty text for an index outside the 31 labels.
        labelText = VgetGEQBandLabels()[(int) juce::jlimit<int64_t> (-1, 31, band)];
        applied = true;
    }

    // Sent once, after all replacements, so views are told of the final text only; it is sent even
    // when that text equals the old one.
    if (applied)
        VsendChangeMessage();
}
