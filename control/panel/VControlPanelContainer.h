#pragma once

#include "model/containers/VUndoableContainer.h"
#include "model/devices/frame/VControlPanelPage.h"

#include <cstdint>

class VObjectPropertyTable;

/**
    A control panel page: an undoable container whose children are panel controls
    and drawing elements, with the page's own settings (a password with its logout
    and time-out behaviour, a background colour and picture, a system flag), a
    default size with named page-size choices, the creation of its editor and of its
    run-time display, the registration of its pictures for a device's panel files
    and the loading of page templates from embedded resources.

    There is one class per panel kind; the kinds differ in what `Kind` holds (the
    XML element, the bit of the container-kind mask, the default size and its
    choices, which property entries the page shows) and in a few operations of their
    own. The page is the `VControlPanelPage` a device and the project reach it by:
    the operations of that face run over the page's `VControlBaseComponent`s.

    The background picture: `BG_IMAGE` names it and `BG_IMAGE_DATA` holds its bytes
    as read from disk. A name typed in the property display marks the picture for
    reloading; until the next successful `VloadBackgroundImage` the stored bytes are
    neither shown nor registered. A name that was not typed in this session (one from
    a project file) is looked up only in the data folder and among the embedded
    pictures (`VUtility::VreadPictureFile`), and stored bytes that are not trustworthy
    base-64 are refused on load and logged.

    Owns its children (through the container) and its picture bytes. Message thread
    only; every failure is logged at the error level.
*/
class VControlPanelContainer : public VUndoableContainer,
                               public VControlPanelPage
{
public:
    //==============================================================================
    // Property entries of the page
    static constexpr int passwordEntry = 70;
    static constexpr int autoLogoutEntry = 152;
    static constexpr int timeoutLogoutEntry = 153;
    static constexpr int backgroundColourEntry = 154;
    static constexpr int backgroundImageEntry = 155;
    static constexpr int timeoutHomeEntry = 201;
    static constexpr int timeoutTimeEntry = 209;

    static constexpr int32_t defaultTimeoutTime = 120;
    /** The panel editor and the run-time display, built through the factory. */
    static constexpr int32_t editorTypeID = 220008;
    static constexpr int32_t controlDisplayTypeID = 215000;
    /** The Lua driver container: a page it owns accepts first-line-only controls. */
    static constexpr int32_t luaDriverContainerTypeID = 130026;
    /** The palettes an editor of a page switches to. */
    static constexpr int panelControlPalette = 4;
    static constexpr int luaPanelPalette = 6;
    /** The colour of a new page. */
    static constexpr const char* initialBackgroundColour = "transparentBlack";
    /** The colour typed in the property display to go back to the default background. */
    static constexpr const char* defaultColourText = "DEFAULT";

    /** The page-size choice tables. */
    static SizePresets VgetStandardSizes();
    static SizePresets VgetFirstLineTouchSizes();
    static SizePresets VgetLuaPanelSizes();
    static SizePresets VgetTouchSizes();

    /** What sets one kind of page apart. */
    struct Kind
    {
        const char* className;        ///< names the class in log lines
        const char* elementName;      ///< the XML element of the page
        uint32_t kindBit;             ///< 0: in no container-kind mask
        int width, height;            ///< the default page size
        SizePresets (*sizes)();       ///< the page-size choices
        int palette;                  ///< the palette library of its editor
        bool loadsTemplates;          ///< whether it loads from embedded resources
        bool backgroundEntries;       ///< whether it shows and takes entries 154 and 155
        uint32_t hiddenEntries;       ///< entries cleared again after the base ones
    };
    /** Bits of `Kind::hiddenEntries`. */
    enum HiddenEntry : uint32_t
    {
        hidePassword = 1,
        hideAutoLogout = 2,
        hideTimeoutLogout = 4,
        hideTimeoutHome = 8
    };

    ~VControlPanelContainer() override;

    //==============================================================================
    // Component side

    /** Colour "transparentBlack", no picture, system flag on, nothing to reload;
        then the named component's initialisation. */
    void VobjectInitialize() override;
    /** The named component's copy, then the page settings (the picture bytes only
        into another page); a target that is no page is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<" element, the attributes, ">", the children, "\n</" element ">". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The named component's attributes, then the page settings that are set. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** Only the page's own entries: 70, 152 and 153 with a password, 209 when a
        time-out applies, 201; then the kind's changes. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The page's entries (154 and 155 where the kind shows them); each handled
        change marks the page modified. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Container side

    /** One panel editor (220008) for the page; the multi-page flag is 0. False when
        the factory builds none. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    /** A panel editor for the page when the child is one of its children; else
        logged and none. */
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** Whether the kind's bit is set in the mask (the expandable page has none). */
    bool VisContainerKindInMask (uint32_t mask) const override;
    /** The expandable, CAN, mini and wall pages read the first element named after
        their kind in the resource; the others cannot load from a resource. */
    bool VloadContainerXMLFromResource (const juce::String& resourceName) override;

    /** The page's run-time display (215000) with the page as its context; none when
        the factory builds none. */
    virtual VBaseObject* VcreateControlDisplay (VBaseObject* displayParent);

    //==============================================================================
    // The face devices and the project use

    /** Points every control's parameters at the devices of the maps; attention and
        message are left alone; always true. */
    bool VupdateControlComponents (VDeviceMaps& maps, int32_t& attention, juce::String& message) override;
    void VcollectControlDefinitionIDs (int32_t controlType, juce::Array<int32_t>& ids) const override;
    void VcollectDSPDeviceIDs (juce::Array<uint64_t>& deviceIDs) const override;
    void VupdateDSPParameterDevice (uint16_t permID, uint64_t deviceID) override;
    /** The background picture (when its bytes are there and no reload is pending)
        becomes a panel image and the system flag is set; then every child that is a
        `VPanelImageElement` registers its own, the first refusal ending it with false. */
    bool VcollectPanelImages (VBorelinePanelImageConfig& images, int32_t& errorCode, juce::String& errorText) override;
    /** The page's `PASSWORD`. */
    juce::String VgetPagePassword() const override                  { return password; }

    //==============================================================================
    // Page operations

    /** Loads the picture bytes for the background name (`VUtility::VreadPictureFile`;
        a name typed in this session may be any path); on success the reload mark is
        cleared. On failure the error text says why and the bytes stay. */
    bool VloadBackgroundImage (juce::String& errorText);
    /** Whether the page's owner accepts first-line-only controls: its device
        definition allows them, or the owner is a Lua driver. */
    bool VisOwnerFeatureEnabled() const;

    const juce::String& VgetPassword() const noexcept               { return password; }
    bool VgetAutoLogout() const noexcept                            { return autoLogout; }
    bool VgetTimeoutLogout() const noexcept                         { return timeoutLogout; }
    bool VgetTimeoutHome() const noexcept                           { return timeoutHome; }
    int32_t VgetTimeoutTime() const noexcept                        { return timeoutTime; }
    const juce::String& VgetBackgroundColour() const noexcept       { return backgroundColour; }
    const juce::String& VgetBackgroundImageName() const noexcept    { return backgroundImage; }
    const juce::MemoryBlock& VgetBackgroundImageData() const noexcept { return backgroundImageData; }
    /** True when picture bytes are there and no reload is pending. */
    bool VisBackgroundImageReady() const noexcept { return ! backgroundImageData.isEmpty() && ! imageReloadPending; }
    bool VisImageReloadPending() const noexcept                     { return imageReloadPending; }
    bool VisSystemPage() const noexcept                             { return systemPage; }
    void VsetSystemPage (bool flag) noexcept                        { systemPage = flag; }

protected:
    explicit VControlPanelContainer (const Kind& kindOfPage);

    const Kind& vgetKind() const noexcept                           { return kind; }
    /** Logs at the error level. */
    static void vlogError (const juce::String& text);

private:
    void vnotifyBackgroundChanged();
    bool vloadTemplate (const juce::String& resourceName);

    const Kind& kind;
    juce::String backgroundColour;
    juce::MemoryBlock backgroundImageData;
    juce::String backgroundImage;
    bool systemPage = false;
    bool imageReloadPending = false;
    juce::String password;
    bool autoLogout = false;
    bool timeoutLogout = false;
    bool timeoutHome = false;
    int32_t timeoutTime = defaultTimeoutTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPanelContainer)
};

//==============================================================================
/** A page of a PC panel (also the second line's PC device and custom pages). */
class VControlPanelPCContainer : public VControlPanelContainer
{
public:
    VControlPanelPCContainer();
};

/** A page of a second-line touch panel. */
class VControlPanelTouchContainer : public VControlPanelContainer
{
public:
    VControlPanelTouchContainer();
};

/**
    A web control panel page, served by a site manager. It writes itself as an HTML
    page and an object-list script into the data folder's "web" folder: the page
    frame (title, the style sheets and scripts of resources/web, header, home
    button) around the HTML each item writes, and the `G_objectList` entries the
    items add, which the page's scripts draw and run.
*/
class VControlPanelWebContainer : public VControlPanelContainer
{
public:
    VControlPanelWebContainer();

    /** The file name of a page's HTML file: the name with every blank, "/" and "\"
        turned into "_", then ".html". Every page, link and list that names a page
        file takes it from here. */
    static juce::String VgetWebPageFileName (const juce::String& pageName);

    /** The file names of a site's pages, in page order, each unique: a name that
        another page before it already gives (compared without case), or "index"
        (the site's home page), gets "_2", "_3", ... before ".html". A page without
        name keeps ".html". */
    static juce::StringArray VgetUniqueWebPageFileNames (const juce::StringArray& pageNames);

    /** The file name of the page called `pageName` on the site of `onSite` (a page or
        anything on a page): the first page of that name among the site's pages, or
        the plain file name of the name when none is found. */
    static juce::String VfindWebPageFileName (const VBaseObject* onSite, const juce::String& pageName);

    /** Writes "web/<file name>" and "web/javascript/VObjectList_<n>.js" below the
        data folder, n being the page index, then advances the index. The items go
        in display order, each that is sizable through its `VgenerateWebFiles` with
        the page map, the page number and the page's object counter. False without
        advancing when the name is empty or a file cannot be created (both logged),
        or when an item refuses (the item logs its own reason). */
    bool VgenerateContainerWebFiles (VWebPageMap& pageMap, int32_t& pageIndex);

    /** The face's way to the two operations above. */
    bool VgenerateWebPageFiles (VWebPageMap& pageMap, int32_t& pageIndex) override;
    juce::String VgetPageFileName() const override;
};

/** A page of a first-line touch controller; it shows the background entries. */
class VMarwenControlPanelContainer : public VControlPanelContainer
{
public:
    VMarwenControlPanelContainer();
};

/** A wall-controller page; it shows no password entries and loads templates. */
class PendrelPanelContainer : public VControlPanelContainer
{
public:
    PendrelPanelContainer();
};

/** A page of a Lua driver's user interface; it shows the background entries but
    neither password nor time-out to home. */
class VControlPanelLuaContainer : public VControlPanelContainer
{
public:
    VControlPanelLuaContainer();
};
