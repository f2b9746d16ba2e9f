/*
 * Joins one driver definition and a set of child pages into a document that is edited, saved and
 * loaded as a whole. Edits go through thin setters that compare first, store in the definition and
 * raise the modified flag only on a real change. Saving refreshes the derived data, streams the
 * definition and then the pages, and clears the flags once the file is in place; loading takes the
 * same two parts in the same order. The page list is gathered anew from the children on each
 * request, so editors, bindings and the command list follow the current children. The command list
 * is a snapshot: it changes only when its rebuild is called.
 */
#include "control/panel/VLuaDriverContainer.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "core/VLog.h"
#include "core/VTimeUtil.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/object/VObjectPropertyTable.h"
#include "protocols/VDSPGenericParameterID.h"

namespace
{
/** The named component's entries the driver does not show. */
constexpr int hiddenDriverEntries[] = { 1, 3, 4, 5, 6, 7, 8, 9, 22 };

void logDriver (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

/** Stores a changed value; true when it changed. */
template <class Value, class Getter, class Setter>
bool storeDriverField (const Value& value, Getter&& get, Setter&& set)
{
    // An equal value leaves before the setter runs, so an editor that writes back what it has read
    // does not make the driver look modified. With 8 stored, passing 8 returns false and passing 9
    // stores it and returns true.
    if (get() == value)
        return false;
    set (value);
    return true;
}
} // namespace

VLuaDriverContainer::VLuaDriverContainer()
    : definition (std::make_unique<VLuaDeviceDriverDefinition>())
{
    vsetAcceptedChildElementNames ({ "LUA_PANEL" });
}

// The children go in this body because the definition is a member and is destroyed right after it.
// Left to a base destructor, the pages would outlive the definition and find an owner that is no
// longer a driver container.
VLuaDriverContainer::~VLuaDriverContainer()
{
    // The pages may look at their owner while they go.
    vdeleteAllChildren();
}

// Flags this container alone; the calls that clear the flag after a load or save cover the
// children too.
void VLuaDriverContainer::vmarkChanged()
{
    VsetModified (true);
}

juce::Array<VControlPanelLuaContainer*> VLuaDriverContainer::VgetPages() const
{
    juce::Array<VControlPanelLuaContainer*> pages;
    // Children of another type are skipped, so an index into the result need not equal the child
    // index. The pointers are borrowed and hold only while the children stay.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* page = dynamic_cast<VControlPanelLuaContainer*> (VgetChild (i)))
            pages.add (page);
    return pages;
}

//==============================================================================
bool VLuaDriverContainer::VcloneChildrenTo (VBaseContainer* target)
{
    // The result reports only how the children were cloned; the definition is copied whichever way
    // that went. A target that is no driver container receives the children alone, and cloning
    // onto itself leaves the definition untouched.
    const bool cloned = VNamedContainer::VcloneChildrenTo (target);
    if (auto* other = dynamic_cast<VLuaDriverContainer*> (target); other != nullptr && other != this)
        definition->VcopyTo (other->definition.get());
    return cloned;
}

VBaseObject* VLuaDriverContainer::vcreateEditor (int32_t editorType, VBaseObject* editorParent, void* context)
{
    return VBaseObject::VcreateObject (editorType, editorParent, context);
}

bool VLuaDriverContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors)
{
    value = 1;
    editors.clear();
    // The context travels as an untyped pointer to this class, so an editor has to cast it back to
    // exactly this type.
    for (auto type : { driverEditorTypeID, scriptEditorTypeID })
        if (auto* editor = vcreateEditor (type, editorParent, this))
            editors.add (editor);
    // The cast to the base container comes before the conversion to an untyped pointer, because
    // the address of a base part can differ from that of the whole object. A page editor must
    // therefore read its context as a base container, unlike the two editors above.
    for (auto* page : VgetPages())
        if (auto* editor = vcreateEditor (pageEditorTypeID, editorParent, static_cast<VBaseContainer*> (page)))
            editors.add (editor);
    return true;
}

VBaseObject* VLuaDriverContainer::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    // Both sides are compared as the same base type, so the match is by object identity, and a
    // child that is not a page of this driver falls through to the log message.
    for (auto* page : VgetPages())
        if (static_cast<VComponent*> (page) == child)
            return vcreateEditor (pageEditorTypeID, editorParent, static_cast<VBaseContainer*> (page));
    logDriver ("VMarwenControlDevice->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VLuaDriverContainer::VcreateDefaultChild()
{
    // The new object is held by a smart pointer until its type is known, so an object of an
    // unexpected type is deleted on the early return.
    std::unique_ptr<VBaseObject> object (vcreateObject (pageTypeID, this));
    auto* page = dynamic_cast<VControlPanelLuaContainer*> (object.get());
    if (page == nullptr)
    {
        logDriver ("VLuaDriverContainer::VcreateDefaultChild: Error creating child panel");
        return false;
    }
    // Gives up ownership only after the type check, as the container owns the page once it is
    // added.
    object.release();
    page->VsetName ("Page 1");
    VaddChild (page);
    return true;
}

//==============================================================================
bool VLuaDriverContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The chain stops at the first failed write. The interface start tag is left without its
    // closing bracket because the base class continues it with the attributes before writing the
    // pages.
    return VUtility::VwriteToStream (stream, "\n<DRIVER_DEF>\n")
        && definition->VsaveXML (stream)
        && VUtility::VwriteToStream (stream, "\n</DRIVER_DEF>\n")
        && VUtility::VwriteToStream (stream, "\n<LUA_INTERFACE_DEF")
        && VNamedContainer::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</LUA_INTERFACE_DEF>\n");
}

bool VLuaDriverContainer::vloadInterface (const juce::XmlElement& interfaceElement)
{
    // The file's pages replace the present ones, also those a failed attempt at an
    // earlier interface element left behind.
    VremoveAllChildren();
    return VNamedContainer::VloadXML (interfaceElement);
}

bool VLuaDriverContainer::VloadXML (const juce::XmlElement& element)
{
    // The definition is read first, and a failure there returns before the present pages are
    // touched.
    bool definitionRead = false;
    for (auto* driver : element.getChildWithTagNameIterator ("DRIVER_DEF"))
    {
        for (auto* entry : driver->getChildWithTagNameIterator ("DEFINITION"))
            if (definition->VloadXML (entry) != 0)
            {
                definitionRead = true;
                break;
            }
        // The inner break leaves only the loop over the entries, so the flag is tested again here
        // to stop at the first accepted definition.
        if (definitionRead)
            break;
    }
    if (! definitionRead)
    {
        logDriver ("VLuaDriverContainer::VloadXML: Driver tag not found!");
        return false;
    }

    bool interfaceRead = false;
    for (auto* interfaceElement : element.getChildWithTagNameIterator ("LUA_INTERFACE_DEF"))
        if (vloadInterface (*interfaceElement))
        {
            interfaceRead = true;
            break;
        }
    if (! interfaceRead)
    {
        logDriver ("VLuaDriverContainer::VloadXML: Interface tag not found!");
        return false;
    }

    // Comes last so that flags raised while the pages were being replaced are cleared as well.
    VsetModifiedWithChildren (false);
    return true;
}

bool VLuaDriverContainer::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    VNamedContainer::VfillObjectProperties (table, allowEdit, allowEdit2);
    table.VsetPropertyValue (commandListEntry, true, commandList);
    // Runs after the base class has filled the table, otherwise its entries would reappear. The
    // command list entry is not among the hidden ones and stays, showing the text of the latest
    // rebuild.
    for (auto entry : hiddenDriverEntries)
        table.VclearEntry (entry);
    return true;
}

//==============================================================================
bool VLuaDriverContainer::VsaveDriverXML (const juce::File& target)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    // Tells two failures apart afterwards: a failed step inside the callback has logged its own
    // message, while full content with a failed result means that the finished file could not be
    // put in place.
    bool contentWritten = false;
    const bool written = VUtility::VwriteFileThroughTemp (target, [this, &contentWritten] (juce::OutputStream& stream)
    {
        // Refreshed once the temporary file is open, as the file must carry them.
        definition->VcomputeSignature();
        // Set on the definition directly, since going through VtouchDriver would also mark the
        // driver modified.
        definition->VsetModifiedDate (VUtility::VgetTimestampString());
        VbindGenericControls();

        if (! VUtility::VwriteXMLHeader (stream, driverFileType) || ! VUtility::VwriteToStream (stream, "\n<LIBRARY>\n"))
        {
            logDriver ("VLuaDriverContainer::VsaveDriverXML: Error writing header");
            return false;
        }
        if (! VsaveXML (stream, 0, nullptr, nullptr))
        {
            logDriver ("VLuaDriverContainer::VsaveDriverXML: Error writing container data");
            return false;
        }
        if (! VUtility::VwriteToStream (stream, "\n</LIBRARY>\n") || ! VUtility::VwriteXMLFooter (stream))
        {
            logDriver ("VLuaDriverContainer::VsaveDriverXML: Error writing end tag and footer");
            return false;
        }
        contentWritten = true;
        return true;
    });
    if (! written)
    {
        if (contentWritten)
            logDriver ("VLuaDriverContainer::VsaveDriverXML: Error copying temp file");
        return false;
    }
    // Reached only with the new file in place, so a failed save keeps the driver marked as
    // modified.
    VsetModifiedWithChildren (false);
    return true;
}

bool VLuaDriverContainer::VloadDriverXML (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        logDriver ("VLuaDriverContainer::VloadDriverXML: Driver file does not exists :" + file.getFullPathName());
        return false;
    }
    juce::String reason;
    auto root = VUtility::VparseXmlFile (file, &reason);
    if (root == nullptr)
    {
        logDriver ("VLuaDriverContainer::VloadDriverXML: Cannot Parse XML from file:" + file.getFileName()
                   + " *** Error : " + reason);
        return false;
    }
    return VloadDriverDocument (*root);
}

bool VLuaDriverContainer::VloadDriverDocument (const juce::XmlElement& root)
{
    if (! root.hasTagName ("PELORA"))
        return false;
    auto* library = root.getChildByName ("LIBRARY");
    return library != nullptr && VloadXML (*library);
}

//==============================================================================
void VLuaDriverContainer::VsetDriverName (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetName(); }, [this] (auto& v) { definition->VsetName (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetDriverDescription (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetDescription(); },
                          [this] (auto& v) { definition->VsetDescription (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetDriverCategory1 (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetCategory1(); },
                          [this] (auto& v) { definition->VsetCategory1 (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetDriverCategory2 (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetCategory2(); },
                          [this] (auto& v) { definition->VsetCategory2 (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetDriverManufacturer (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetManufacturer(); },
                          [this] (auto& v) { definition->VsetManufacturer (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetDriverVersion (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetVersion(); }, [this] (auto& v) { definition->VsetVersion (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetDriverAuthor (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetAuthor(); }, [this] (auto& v) { definition->VsetAuthor (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetScriptText (const juce::String& text)
{
    if (storeDriverField (text, [this] { return definition->VgetLuaScript(); },
                          [this] (auto& v) { definition->VsetLuaScript (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetNumInputs (juce::uint16 count)
{
    if (storeDriverField (count, [this] { return definition->VgetNumIn(); }, [this] (auto v) { definition->VsetNumIn (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetNumOutputs (juce::uint16 count)
{
    if (storeDriverField (count, [this] { return definition->VgetNumOut(); }, [this] (auto v) { definition->VsetNumOut (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetNumNetInputs (juce::uint16 count)
{
    if (storeDriverField (count, [this] { return definition->VgetNumNetIn(); },
                          [this] (auto v) { definition->VsetNumNetIn (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetNumNetOutputs (juce::uint16 count)
{
    if (storeDriverField (count, [this] { return definition->VgetNumNetOut(); },
                          [this] (auto v) { definition->VsetNumNetOut (v); }))
        vmarkChanged();
}

void VLuaDriverContainer::VsetDriverDefinition (int driverID)
{
    // Both numbers must match before the call is skipped. With a definition ID of 7 and a control
    // protocol of 3, passing 7 still stores, which brings the two together.
    if (definition->VgetDefinitionID() == driverID && definition->VgetControlProtocol() == driverID)
        return;
    definition->VsetDriverID (driverID);
    vmarkChanged();
}

//==============================================================================
VDeviceParameterDefinition* VLuaDriverContainer::VaddParameter (int& newIndex)
{
    auto* parameter = definition->VaddParameter (newIndex);
    if (parameter != nullptr)
        vmarkChanged();
    return parameter;
}

bool VLuaDriverContainer::VremoveParameter (int index)
{
    if (! definition->VremoveParameter (index))
        return false;
    vmarkChanged();
    return true;
}

void VLuaDriverContainer::VupdateAuthorAndDate()
{
    definition->VupdateAuthorAndDate();
    vmarkChanged();
}

void VLuaDriverContainer::VmakeUniqueNames()
{
    // These must be copies: the getters return references, and a reference would show the new text
    // after the call, so no change would ever be noticed.
    const auto name = definition->VgetName();
    const auto description = definition->VgetDescription();
    definition->VmakeUniqueNames();
    if (name != definition->VgetName() || description != definition->VgetDescription())
        vmarkChanged();
}

juce::String VLuaDriverContainer::VcomputeSignature()
{
    return definition->VcomputeSignature();
}

void VLuaDriverContainer::VtouchDriver()
{
    definition->VsetModifiedDate (VUtility::VgetTimestampString());
    vmarkChanged();
}

// Uses the definition ID of this moment. Changing the driver ID does not rebind the controls by
// itself; that happens on a call here or at the next save.
void VLuaDriverContainer::VbindGenericControls()
{
    for (auto* page : VgetPages())
        page->VsetGenericControlsProtocol (definition->VgetDefinitionID());
}

//==============================================================================
void VLuaDriverContainer::VrebuildCommandList()
{
    commandList.clear();
    juce::StringArray keys;
    for (auto* page : VgetPages())
    {
        for (int i = 0; i < page->VgetChildCount(); ++i)
        {
            // Only Lua driver controls whose first parameter is generic and whose first key
            // attribute is a string add a key; other children are passed over without a message.
            auto* control = dynamic_cast<VControlBaseComponent*> (page->VgetChild (i));
            if (control == nullptr || control->VgetControlType() != VControlBaseComponent::luaDriverControl)
                continue;
            auto* generic = dynamic_cast<VDSPGenericParameterID*> (control->VgetFirstParameterID());
            if (generic == nullptr
                || generic->VgetKeyAttributes().VgetTypeCode (0) != VDeviceGenericParameterID::typeString)
                continue;
            juce::String key;
            if (! generic->VgetKeyAttributes().VgetKeyAttributeString (0, key))
                continue;

            // Kept sorted by code points, case counting, and free of duplicates.
            int low = 0, high = keys.size();
            // Binary search for the first key not less than the new one. With GAIN and MUTE
            // present, LEVEL first meets MUTE, which sets high to 1, then GAIN, which sets low to
            // 1, so it goes in between them.
            while (low < high)
            {
                const int middle = low + (high - low) / 2;
                if (keys[middle].compare (key) < 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            // A duplicate can only stand at the position found, so one comparison is enough. A
            // position equal to the size means the key sorts after all the others, and there is
            // nothing to compare.
            if (low < keys.size() && keys[low] == key)
                continue;
            keys.insert (low, key);
        }
    }
    // Each key ends with a line break, the last one too; without keys the list stays empty.
    for (const auto& key : keys)
        commandList << key << "\n";
}
