#pragma once

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VPanelImageElement.h"
#include "core/VMemoryUtil.h"

/**
    The panel control that sets its parameter by pressing: push/action buttons send
    one fixed value (the base's `VALUE`), toggle buttons switch between the ends of
    the range and momentary buttons hold a value while pressed. The button type (1 to
    13) also chooses the look: plain, coloured, round, image or custom.

    It owns the labels of both states, the off colour, two pictures (a name and the
    bytes, kept with the project), the reverse switch and the hold and repeat times of
    momentary buttons. The pictures are outside input: a name that came from a file is
    looked up only in the data folder and among the embedded pictures
    (`VUtility::VreadPictureFile`); only a name the user entered in this session (the
    pending mark) may be a path of its own. Picture bytes in a file decode through the
    checked decoder, so a declared size the text cannot fill is refused and the
    button keeps the bytes it had.

    When a second-line device writes its panel files, an image button hands each
    picture it holds to the panel image list and takes the list's name for it.

    Web export: one `G_objectList` entry around the base's common block, every text
    escaped for a JavaScript string (line feeds of the labels become blanks first), and
    the button's HTML block.

    Message thread only. Failures are reported by a false result, the picture loaders
    also by a message text; nothing is shown to the user from here.
*/
class VControlButtonComponent : public VControlBaseComponent,
                                public VPanelImageElement
{
public:
    /** Button types (`buttonType`). */
    enum ButtonType
    {
        actionButton = 1,
        actionColourButton = 2,
        actionRoundButton = 3,
        toggleButton = 4,
        toggleColourButton = 5,
        toggleRoundButton = 6,
        actionImageButton = 7,
        toggleImageButton = 8,
        actionCustomButton = 9,
        toggleCustomButton = 10,
        momentaryRoundButton = 11,
        momentaryImageButton = 12,
        momentaryCustomButton = 13
    };

    /** Shortest hold of a momentary press (milliseconds); shorter entries are raised. */
    static constexpr int32_t minimumHoldTime = 50;

    static bool VisActionType (int32_t type) noexcept;
    static bool VisToggleType (int32_t type) noexcept;
    static bool VisMomentaryType (int32_t type) noexcept;
    /** Types 7, 8 and 12 show pictures; 8 and 12 one per state. */
    static bool VisImageType (int32_t type) noexcept;
    static bool VisTwoImageType (int32_t type) noexcept;
    /** The web `objType` of a button type; empty outside 1 to 13. */
    static juce::String VgetWebObjectType (int32_t type);

    VControlButtonComponent() = default;

    //==============================================================================
    // Model object

    /** The button's defaults, the base initialisation, values always sent (a new
        button is a push button) and proxies not ready. The picture bytes and the
        definition name are kept. */
    void VobjectInitialize() override;
    /** The base clone, then every button field but the definition name; another class
        is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base attributes, then the button's; old files give the labels through `NAME`
        and the type through `DEF_NAME`. A picture read from a file is not pending. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then the button's (texts escaped); `NAME` and `DEF_NAME`
        only with the definition-name context as `contextB`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties

    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Web panel export

    /** The button's own properties and HTML block in the entry `VControlKindBody` frames. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    //==============================================================================
    // Pictures

    /** Fills the off (on) picture's bytes from its name: a name entered in this
        session may be a path, any other is looked up in the data folder and the
        embedded pictures. Success clears the pending mark; a failure keeps the old
        bytes and says why in `message` (messages 80 to 83). */
    bool VloadOffImage (juce::String& message);
    bool VloadOnImage (juce::String& message);
    /** Reads one picture file (at most 2 MiB) into the off (on) picture's bytes. */
    bool VloadOffImageFile (const juce::String& fileName, juce::String& message);
    bool VloadOnImageFile (const juce::String& fileName, juce::String& message);

    /** Image types hand each picture that has bytes to the list and take its name; a
        named picture without bytes is reported (message 84) and skipped. Always true. */
    bool VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report) override;

    //==============================================================================
    // Accessors

    int32_t VgetButtonType() const noexcept                 { return buttonType; }
    void VsetButtonType (int32_t type) noexcept             { buttonType = type; }
    const juce::String& VgetButtonText() const noexcept     { return buttonText; }
    const juce::String& VgetButtonOnText() const noexcept   { return buttonOnText; }
    const juce::String& VgetOffImageName() const noexcept   { return offImageName; }
    const juce::String& VgetOnImageName() const noexcept    { return onImageName; }
    const juce::String& VgetOffColor() const noexcept       { return offColor; }
    const juce::MemoryBlock& VgetOffImageData() const noexcept { return offImageData; }
    const juce::MemoryBlock& VgetOnImageData() const noexcept  { return onImageData; }
    void VsetOffImageData (const juce::MemoryBlock& bytes)  { VUtility::VcopyMemoryBlock (offImageData, bytes); }
    void VsetOnImageData (const juce::MemoryBlock& bytes)   { VUtility::VcopyMemoryBlock (onImageData, bytes); }
    bool VisOffImagePanelImage() const noexcept             { return offImageIsPanelImage; }
    bool VisOnImagePanelImage() const noexcept              { return onImageIsPanelImage; }
    bool VisOffImagePending() const noexcept                { return offImagePending; }
    bool VisOnImagePending() const noexcept                 { return onImagePending; }
    bool VisReverse() const noexcept                        { return reverse; }
    int32_t VgetMinHoldTime() const noexcept                { return minHoldTime; }
    int32_t VgetRepeatTime() const noexcept                 { return repeatTime; }
    const juce::String& VgetDefinitionName() const noexcept { return definitionName; }
    void VsetDefinitionName (const juce::String& name)      { definitionName = name; }

private:
    /** Row 88: the new type with what the change between kinds resets. */
    bool vchangeType (int32_t type);
    bool vupdateActionChoice (const juce::String& text);
    /** The HTML block of the button type; empty outside 1 to 13. */
    juce::String vgetWebHtmlBlock() const;

    int32_t buttonType = actionButton;
    juce::String buttonText;
    juce::String buttonOnText;
    juce::String offImageName;
    juce::String onImageName;
    juce::String offColor;
    juce::MemoryBlock offImageData;
    juce::MemoryBlock onImageData;
    bool offImageIsPanelImage = true;
    bool onImageIsPanelImage = true;
    bool offImagePending = false;
    bool onImagePending = false;
    bool reverse = false;
    int32_t minHoldTime = minimumHoldTime;
    int32_t repeatTime = 0;
    juce::String definitionName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlButtonComponent)
};
