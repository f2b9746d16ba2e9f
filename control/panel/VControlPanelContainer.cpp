/*
 * Implements the behaviour panel pages share, with a Kind record supplying what differs: class and
 * element name, size, palette, property rows and template loading. Page settings travel through
 * cloning, XML and the property table. The background picture is held as a name, its bytes and
 * imageReloadPending: typing a name sets the flag, VloadBackgroundImage clears it once the bytes
 * are read, and saving attempts that load if it is still due. Compile-time methods walk the page's
 * direct children and hand the work to the controls and image elements among them.
 */
#include "control/panel/VControlPanelContainer.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VPanelImageElement.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VPictureFile.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/definitions/VObjectDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
/** The entries a page inherits from the named component and does not show. */
constexpr int inheritedPageEntries[] = { 0, 1, 3, 4, 5, 6, 7, 8, 9, 22 };

// Builds three parallel lists in which one index gives a choice's name, width and height, so an
// entry must always be added to all three.
VBaseContainer::SizePresets pageSizes (std::initializer_list<std::tuple<const char*, int, int>> choices)
{
    VBaseContainer::SizePresets sizes;
    for (const auto& [name, width, height] : choices)
    {
        sizes.names.add (name);
        sizes.widths.add (width);
        sizes.heights.add (height);
    }
    sizes.customSizeAllowed = true;
    return sizes;
}

// Runs the action on each direct child that is a Control and skips the others. Control may be
// const, which lets the const collectors below use the same loop. Children of children are not
// visited.
template <class Control, class Action>
void forEachPanelControl (const VBaseContainer& page, Action&& action)
{
    for (int i = 0; i < page.VgetChildCount(); ++i)
        if (auto* control = dynamic_cast<Control*> (page.VgetChild (i)))
            action (*control);
}
} // namespace

//==============================================================================
VBaseContainer::SizePresets VControlPanelContainer::VgetStandardSizes()
{
    return pageSizes ({ { "800 x 600", 800, 600 }, { "1000 x 750", 1000, 750 }, { "1200 x 900", 1200, 900 } });
}

VBaseContainer::SizePresets VControlPanelContainer::VgetFirstLineTouchSizes()
{
    return pageSizes ({ { "Quenby50 Landscape", 699, 395 }, { "Quenby80 Landscape", 963, 601 },
                        { "Quenby50 Portrait", 395, 699 },  { "Quenby80 Portrait", 601, 963 },
                        { "360 x 640", 360, 640 },           { "800 x 480", 800, 480 },
                        { "1024 x 620", 1024, 620 },         { "1024 x 768", 1024, 768 },
                        { "1920 x 1080", 1920, 1080 },       { "1366 x 768", 1366, 768 } });
}

VBaseContainer::SizePresets VControlPanelContainer::VgetLuaPanelSizes()
{
    // Differs from the first-line touch list only in the Quenby50 sizes: 656 x 369 here against
    // 699 x 395 there, and the same turned upright.
    return pageSizes ({ { "Quenby50 Landscape", 656, 369 }, { "Quenby80 Landscape", 963, 601 },
                        { "Quenby50 Portrait", 369, 656 },  { "Quenby80 Portrait", 601, 963 },
                        { "360 x 640", 360, 640 },           { "800 x 480", 800, 480 },
                        { "1024 x 620", 1024, 620 },         { "1024 x 768", 1024, 768 },
                        { "1920 x 1080", 1920, 1080 },       { "1366 x 768", 1366, 768 } });
}

VBaseContainer::SizePresets VControlPanelContainer::VgetTouchSizes()
{
    return pageSizes ({ { "800 x 430", 800, 430 } });
}

//==============================================================================
VControlPanelContainer::VControlPanelContainer (const Kind& kindOfPage)
    : kind (kindOfPage)
{
    vsetAcceptedChildElementNames ({ "COMPONENT" });
    vsetInitialSize (kind.width, kind.height);
    // The size list is fetched from the Kind's function once, at construction.
    vsetSizePresets (kind.sizes());
    VsetPaletteLibraryType (kind.palette);
}

VControlPanelContainer::~VControlPanelContainer() = default;

void VControlPanelContainer::vlogError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

//==============================================================================
void VControlPanelContainer::VobjectInitialize()
{
    backgroundColour = initialBackgroundColour;
    backgroundImage.clear();
    systemPage = true;
    imageReloadPending = false;
    VUndoableContainer::VobjectInitialize();
}

void VControlPanelContainer::VobjectClone (VBaseObject* target, bool deep)
{
    VUndoableContainer::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlPanelContainer*> (target);
    // The base part has already been copied by now; a target of another type is logged and gets
    // none of the page settings.
    if (other == nullptr)
    {
        vlogError ("VControlPanelContainer::VobjectClone: Invalid object type!");
        return;
    }
    other->password = password;
    other->autoLogout = autoLogout;
    other->timeoutLogout = timeoutLogout;
    other->timeoutHome = timeoutHome;
    other->timeoutTime = timeoutTime;
    other->backgroundColour = backgroundColour;
    // Bytes, name and reload flag are copied together. A copy taken while a typed name is still
    // unread therefore also knows that its bytes belong to the earlier picture, and reads the new
    // one when saved.
    VUtility::VcopyMemoryBlock (other->backgroundImageData, backgroundImageData);
    other->backgroundImage = backgroundImage;
    other->systemPage = systemPage;
    other->imageReloadPending = imageReloadPending;
}

bool VControlPanelContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VUndoableContainer::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    password = element.getStringAttribute ("PASSWORD");
    autoLogout = A::VreadFlag (element, "AUTO_LOGOUT");
    timeoutLogout = A::VreadFlag (element, "TIMEOUT_LOGOUT");
    timeoutHome = A::VreadFlag (element, "TIMEOUT_HOME");
    // An absent attribute yields the same default that VsaveXMLAttribute leaves out, so the value
    // survives a save and a load.
    timeoutTime = A::VreadInt (element, "TIMEOUT_TIME", defaultTimeoutTime);
    backgroundColour = element.getStringAttribute ("BG_COLOR", initialBackgroundColour);
    backgroundImage = element.getStringAttribute ("BG_IMAGE");

    // The declared size is outside input: text that cannot hold it is refused before
    // anything is allocated, and the page keeps the bytes it had.
    if (element.hasAttribute ("BG_IMAGE_DATA"))
    {
        // Decoded into a local block, so that refused data never touches the bytes the page holds.
        // A refusal is only logged, and the rest of the page still loads.
        juce::MemoryBlock decoded;
        juce::String reason;
        if (VUtility::VdecodeBase64Block (element.getStringAttribute ("BG_IMAGE_DATA"), decoded, &reason))
            backgroundImageData = std::move (decoded);
        else
            vlogError (juce::String (kind.className) + "->VloadXMLAttribute: BG_IMAGE_DATA refused, " + reason);
    }
    systemPage = A::VreadFlag (element, "SYS");

    // Both logout flags mean nothing without a password, so flags that arrive without one are
    // dropped, just as when the password is cleared in the property table.
    if (password.isEmpty())
        autoLogout = timeoutLogout = false;
    return true;
}

bool VControlPanelContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // Writes the page's own element round the output of VSizableComponent. The opening text has no
    // closing bracket, because the attributes still have to follow inside the tag. The chain stops
    // at the first failed write, which leaves the stream with a partial element.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + kind.elementName)
        && VSizableComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + kind.elementName + ">");
}

bool VControlPanelContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VUndoableContainer::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    // Values equal to what loading assumes for an absent attribute are left out: flags appear only
    // when set, and the logout flags only together with a password.
    const bool hasPassword = password.isNotEmpty();
    if (hasPassword && ! A::VwriteEscaped (stream, "PASSWORD", password))
        return false;
    if (hasPassword && autoLogout && ! A::Vwrite (stream, "AUTO_LOGOUT", "TRUE"))
        return false;
    if (hasPassword && timeoutLogout && ! A::Vwrite (stream, "TIMEOUT_LOGOUT", "TRUE"))
        return false;
    if (timeoutHome && ! A::Vwrite (stream, "TIMEOUT_HOME", "TRUE"))
        return false;
    if (timeoutTime != defaultTimeoutTime && ! A::VwriteInt (stream, "TIMEOUT_TIME", timeoutTime))
        return false;
    // The colour is typed freely: written raw, a quote would end the attribute.
    if (backgroundColour.isNotEmpty() && ! A::VwriteEscaped (stream, "BG_COLOR", backgroundColour))
        return false;
    if (backgroundImage.isNotEmpty() && ! A::VwriteEscaped (stream, "BG_IMAGE", backgroundImage))
        return false;
    // A name typed but not loaded yet is read now: the bytes held are the previous
    // picture's, and saved under the new name they would stand for it from then on.
    if (imageReloadPending)
    {
        // The error text is dropped on purpose: whether the load worked is read from
        // imageReloadPending, which a failed load leaves set. Saving goes on either way.
        juce::String ignored;
        VloadBackgroundImage (ignored);
    }
    // Bytes are written only when they belong to the current name. If the load above failed, the
    // name is saved alone; an embedded picture is also saved by name only.
    if (! imageReloadPending && ! backgroundImageData.isEmpty() && ! VUtility::VisEmbeddedPictureName (backgroundImage)
        && ! A::Vwrite (stream, "BG_IMAGE_DATA", backgroundImageData.toBase64Encoding()))
        return false;
    return ! systemPage || A::Vwrite (stream, "SYS", "TRUE");
}

//==============================================================================
bool VControlPanelContainer::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    VUndoableContainer::VfillObjectProperties (table, allowEdit, allowEdit2);
    // The base fills its rows first, so the unwanted ones can only be cleared afterwards.
    for (auto entry : inheritedPageEntries)
        table.VclearEntry (entry);

    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    const bool hasPassword = password.isNotEmpty();
    table.VsetPropertyValue (passwordEntry, readOnly, password);
    if (hasPassword)
    {
        table.VsetPropertyValue (autoLogoutEntry, readOnly, autoLogout);
        table.VsetPropertyValue (timeoutLogoutEntry, readOnly, timeoutLogout);
    }
    // The time row appears only when something uses it. With timeoutHome off and no password it is
    // absent; turning timeoutHome on, or setting a password and timeoutLogout, brings it in.
    if ((hasPassword && timeoutLogout) || timeoutHome)
        table.VsetPropertyValue (timeoutTimeEntry, readOnly, timeoutTime);
    table.VsetPropertyValue (timeoutHomeEntry, readOnly, timeoutHome);

    if (kind.backgroundEntries)
    {
        table.VsetPropertyValue (backgroundColourEntry, readOnly, backgroundColour);
        table.VsetPropertyValue (backgroundImageEntry, readOnly, backgroundImage);
    }
    const std::pair<uint32_t, int> hidden[] = { { hidePassword, passwordEntry },
                                                { hideAutoLogout, autoLogoutEntry },
                                                { hideTimeoutLogout, timeoutLogoutEntry },
                                                { hideTimeoutHome, timeoutHomeEntry } };
    // Hiding comes last because it clears rows set above. A Kind with hidePassword and
    // hideAutoLogout, for example, loses those two rows whatever the page's values are.
    for (const auto& [bit, entry] : hidden)
        if ((kind.hiddenEntries & bit) != 0)
            table.VclearEntry (entry);
    return true;
}

bool VControlPanelContainer::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base gets the first chance; once it takes the property, none of the page's own handling
    // below runs, including the modified mark.
    if (VUndoableContainer::VupdateObjectProperty (propertyNumber, value))
        return true;

    bool background = false;
    switch (propertyNumber)
    {
        case passwordEntry:
            password = value.toString();
            if (password.isEmpty())
                autoLogout = timeoutLogout = false;
            break;
        case autoLogoutEntry:    autoLogout = (bool) value; break;
        case timeoutLogoutEntry: timeoutLogout = (bool) value; break;
        case timeoutHomeEntry:   timeoutHome = (bool) value; break;
        case timeoutTimeEntry:
        {
            // Anything below 1 falls back to the default: 0 and -5 both give defaultTimeoutTime,
            // while 1 is kept as typed.
            const auto time = (int32_t) (int) value;
            timeoutTime = time < 1 ? defaultTimeoutTime : time;
            break;
        }
        case backgroundColourEntry:
            // Kinds without background rows refuse the property here, before anything is changed,
            // notified or marked modified.
            if (! kind.backgroundEntries)
                return false;
            // The default choice is stored as an empty string, which VsaveXMLAttribute does not
            // write.
            backgroundColour = value.toString() == defaultColourText ? juce::String() : value.toString();
            background = true;
            break;
        case backgroundImageEntry:
            if (! kind.backgroundEntries)
                return false;
            backgroundImage = value.toString();
            // The typed name is loaded anew before its bytes are shown or registered.
            imageReloadPending = backgroundImage.isNotEmpty();
            // An empty name has nothing to reload, so the bytes go at once. Left in place, they
            // could still be saved, since saving does not ask for a non-empty name.
            if (backgroundImage.isEmpty())
                backgroundImageData.reset();
            background = true;
            break;
        default:
            return false;
    }
    // Notified after the switch, when name, flag and bytes agree again, so listeners that query
    // the page see the finished change.
    if (background)
        vnotifyBackgroundChanged();
    VsetModified (true);
    return true;
}

void VControlPanelContainer::vnotifyBackgroundChanged()
{
    // Local copies keep the values fixed for the whole round: a listener that edits the page
    // during its call cannot change what the next listeners receive.
    const auto colour = backgroundColour;
    const auto image = backgroundImage;
    vcallContainerListeners ([&colour, &image] (VContainerListener& l) { l.VbackgroundChanged (colour, image); });
}

//==============================================================================
bool VControlPanelContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors)
{
    value = 0;
    // The editor is created by type ID, which spares this code the editor's class; a null result
    // leaves the list as it was.
    auto* editor = VBaseObject::VcreateObject (editorTypeID, editorParent, static_cast<VBaseContainer*> (this));
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

VBaseObject* VControlPanelContainer::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    // The loop only proves that the child belongs to this page. The editor returned is for the
    // page itself, not for the child; a null or foreign child is logged and gives null.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (child != nullptr && VgetChild (i) == child)
            return VBaseObject::VcreateObject (editorTypeID, editorParent, static_cast<VBaseContainer*> (this));
    vlogError ("VControlPanelContainer->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VControlPanelContainer::VisContainerKindInMask (uint32_t mask) const
{
    // A mask may name several kinds: 0x18 matches the touch page (0x08) and the PC page (0x10).
    // The first-line and Lua pages share 0x80, so a mask cannot tell them apart.
    return (mask & kind.kindBit) != 0;
}

VBaseObject* VControlPanelContainer::VcreateControlDisplay (VBaseObject* displayParent)
{
    return VBaseObject::VcreateObject (controlDisplayTypeID, displayParent, static_cast<VBaseContainer*> (this));
}

bool VControlPanelContainer::VloadContainerXMLFromResource (const juce::String& resourceName)
{
    if (! kind.loadsTemplates)
        return VUndoableContainer::VloadContainerXMLFromResource (resourceName);
    return vloadTemplate (resourceName);
}

bool VControlPanelContainer::vloadTemplate (const juce::String& resourceName)
{
    juce::String reason;
    // The resource is parsed and searched for this Kind's element before anything is loaded, so a
    // missing or malformed template leaves the page unchanged. The element must be a direct child
    // of the root.
    auto root = VUtility::VparseXml (VUtility::VgetEmbeddedResourceData (resourceName), &reason);
    if (root == nullptr)
    {
        vlogError (juce::String (kind.className) + "->VloadContainerXMLFromResource: Cannot Parse XML from resource:"
                   + resourceName + " *** Error : " + reason);
        return false;
    }
    auto* node = root->getChildByName (kind.elementName);
    if (node == nullptr)
    {
        vlogError (juce::String (kind.className) + "->VloadContainerXMLFromResource: Node NOT found:");
        return false;
    }
    return VloadXML (*node);
}

//==============================================================================
bool VControlPanelContainer::VupdateControlComponents (VDeviceMaps& maps, int32_t&, juce::String&)
{
    // Remapping reports no failure, so the error code and text stay untouched and the result is
    // true.
    forEachPanelControl<VControlBaseComponent> (*this, [&maps] (VControlBaseComponent& c) { c.VremapParameterDevices (maps); });
    return true;
}

void VControlPanelContainer::VcollectControlDefinitionIDs (int32_t controlType, juce::Array<int32_t>& ids) const
{
    forEachPanelControl<const VControlBaseComponent> (*this, [controlType, &ids] (const VControlBaseComponent& c)
    {
        // The type picks which list the controls add to; any other type adds nothing. The array is
        // not cleared first, so one array can gather IDs over several pages.
        if (controlType == VControlPanelPage::luaDriverControl)
            c.VcollectLuaDriverProtocols (ids);
        else if (controlType == VControlPanelPage::genericProtocolControl)
            c.VcollectGenericProtocols (ids);
    });
}

void VControlPanelContainer::VcollectDSPDeviceIDs (juce::Array<uint64_t>& deviceIDs) const
{
    forEachPanelControl<const VControlBaseComponent> (*this, [&deviceIDs] (const VControlBaseComponent& c)
                                                      { c.VcollectDeviceIDs (deviceIDs); });
}

void VControlPanelContainer::VupdateDSPParameterDevice (uint16_t permID, uint64_t deviceID)
{
    forEachPanelControl<VControlBaseComponent> (*this, [permID, deviceID] (VControlBaseComponent& c)
                                                { c.VsetFirstLineParameterDevice (permID, deviceID); });
}

bool VControlPanelContainer::VcollectPanelImages (VBorelinePanelImageConfig& images, int32_t& errorCode,
                                                  juce::String& errorText)
{
    // From here on the page carries the name returned by the image list instead of the typed one.
    // The bytes stay, so a later compile can register the picture again.
    if (backgroundImage.isNotEmpty() && VisBackgroundImageReady())
    {
        backgroundImage = images.VaddPanelImage (backgroundImageData);
        systemPage = true;
    }
    // Stops at the first element that cannot register its picture, with the code and text that
    // element set. Pictures added before it are not taken back.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* element = dynamic_cast<VPanelImageElement*> (VgetChild (i)))
            if (! element->VregisterPanelImage (images, errorCode, errorText))
                return false;
    return true;
}

//==============================================================================
bool VControlPanelContainer::VloadBackgroundImage (juce::String& errorText)
{
    // Read into a local block and moved over only on success. On failure the old bytes and the
    // pending flag remain, so the next save tries again.
    juce::MemoryBlock bytes;
    if (! VUtility::VreadPictureFile (backgroundImage, imageReloadPending, bytes, errorText))
        return false;
    backgroundImageData = std::move (bytes);
    imageReloadPending = false;
    return true;
}

bool VControlPanelContainer::VisOwnerFeatureEnabled() const
{
    auto* owner = dynamic_cast<VComponent*> (VgetParent());
    if (owner == nullptr)
        return false;
    // A Lua driver container is accepted by its type ID alone, before its definition is looked at.
    // Other owners need a definition that supports these controls, and a page without a component
    // as parent gets false.
    if (owner->VgetObjectTypeID() == luaDriverContainerTypeID)
        return true;
    const auto* definition = owner->VgetDefinition();
    return definition != nullptr && definition->VsupportsMarwenControls();
}

//==============================================================================
namespace
{
using PanelPage = VControlPanelContainer;

// clang-format off
const PanelPage::Kind pcPageKind { "VControlPanelPCContainer", "PC_PANEL", 0x10, 800, 600,
    &PanelPage::VgetStandardSizes, PanelPage::panelControlPalette, false, false, 0 };
const PanelPage::Kind touchPageKind { "VControlPanelTouchContainer", "TOUCH_PANEL", 0x08, 800, 430,
    &PanelPage::VgetTouchSizes, PanelPage::panelControlPalette, false, false, 0 };
const PanelPage::Kind webPageKind { "VControlPanelWebContainer", "WEB_PANEL", 0x40, 800, 600,
    &PanelPage::VgetStandardSizes, PanelPage::panelControlPalette, false, false, 0 };
const PanelPage::Kind firstLinePageKind { "VMarwenControlPanelContainer", "MARWEN_PANEL", 0x80, 699, 395,
    &PanelPage::VgetFirstLineTouchSizes, PanelPage::panelControlPalette, false, true, 0 };
// Hides the password and logout rows but keeps the timeout-home row, so the time row can still
// appear here.
const PanelPage::Kind wallPageKind { "PendrelPanelContainer", "PENDREL_PANEL", 0x200, 800, 600,
    &PanelPage::VgetStandardSizes, PanelPage::panelControlPalette, true, false,
    PanelPage::hidePassword | PanelPage::hideAutoLogout | PanelPage::hideTimeoutLogout };
// Hides all four rows that have a hide bit, and uses a palette of its own in place of the common
// one.
const PanelPage::Kind luaPageKind { "VControlPanelLuaContainer", "LUA_PANEL", 0x80, 656, 369,
    &PanelPage::VgetLuaPanelSizes, PanelPage::luaPanelPalette, false, true,
    PanelPage::hidePassword | PanelPage::hideAutoLogout | PanelPage::hideTimeoutLogout | PanelPage::hideTimeoutHome };
// clang-format on
} // namespace

// These constructors only hand their Kind to the base, so a difference between the pages that a
// Kind can express belongs in the records above.
VControlPanelPCContainer::VControlPanelPCContainer() : VControlPanelContainer (pcPageKind) {}
VControlPanelTouchContainer::VControlPanelTouchContainer() : VControlPanelContainer (touchPageKind) {}
VControlPanelWebContainer::VControlPanelWebContainer() : VControlPanelContainer (webPageKind) {}
VMarwenControlPanelContainer::VMarwenControlPanelContainer() : VControlPanelContainer (firstLinePageKind) {}
PendrelPanelContainer::PendrelPanelContainer() : VControlPanelContainer (wallPageKind) {}
VControlPanelLuaContainer::VControlPanelLuaContainer() : VControlPanelContainer (luaPageKind) {}
