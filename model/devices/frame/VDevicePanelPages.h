#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VBaseContainer;
class VBaseObject;

/**
    Where the control pages of the devices that the system does not program come
    from: the user's files in the folder "ThirdPartyControlScreen" of the data folder
    (or a built-in resource of the same name) and the `LUA_PANEL` elements of a Lua
    driver's cache file. The devices build one first-line panel page (object type
    130020) per element. Message thread only.
*/
namespace VDevicePanelPages
{
    /** The folder of the third-party control screen files, below the data folder. */
    inline constexpr const char* screenFolderName = "ThirdPartyControlScreen";
    /** `XML_TYPE` of a third-party control screen file. */
    inline constexpr int screenFileType = 4;
    /** `XML_TYPE` of a Lua driver cache file. */
    inline constexpr int driverFileType = 15;
    /** The object type of a first-line panel page. */
    inline constexpr int32_t pageTypeID = 130020;

    /** The screen file a definition's `CHILD` names: the data folder, the folder and
        the name. A name that is not a plain file name (a path, "..", an absolute
        name) names no file: the result is the empty `juce::File`. */
    juce::File VgetScreenFile (const juce::String& childName);

    /** The parsed root of the screen file a `CHILD` names, when it is of the screen
        file type; null when the name is empty or not plain, the file is missing, of
        another type or does not parse. With `resourceFirst` a built-in resource of
        that name is taken before the file. */
    std::unique_ptr<juce::XmlElement> VreadScreenFile (const juce::String& childName, bool resourceFirst);

    /** The panel elements of a Lua driver cache file, in document order: every
        `LUA_PANEL` under every `LUA_INTERFACE_DEF` under every `LIBRARY` of the
        `PELORA` root. Empty for a file that is missing, of another type or another
        root. The root is kept in `root` (the elements point into it). */
    juce::Array<const juce::XmlElement*> VreadDriverPanels (const juce::File& file, std::unique_ptr<juce::XmlElement>& root);

    /** Whether the object is a first-line panel page (type 130020 with the page face). */
    bool VisPanelPage (const VBaseObject* object);

    /** What a device of these kinds takes as a child: true for a panel page (and for
        null, which the container refuses itself); any other object is logged (with
        `className`) and deleted, so that no other kind of object hides in the device
        and goes astray when it is saved: false. */
    bool VacceptPageChild (VBaseObject* child, const char* className);

    /** Builds a page per element with the device as parent, loads it and adds it to
        the device. A page that cannot be built or loaded ends the walk: `errorText`
        is logged (error) and the result is false; the pages added before stay.
        `lastAdded` is the last page added (null when none). */
    bool VaddPages (VBaseContainer& device, VBaseObject* parent, const juce::Array<const juce::XmlElement*>& elements,
                    const char* errorText, VBaseObject*& lastAdded);

    /** A new device's one page: an object of the page type with the device as
        parent, named "Page 1" and added to the device. False, with `errorText`
        logged (error), when it cannot be made. */
    bool VaddFirstPage (VBaseContainer& device, VBaseObject* parent, int32_t pageType, const juce::String& errorText);
}
