#pragma once

#include "model/definitions/VCardBasedDeviceDefinition.h"
#include "model/definitions/VDeviceParameterDefinition.h"

class VDeviceGenericParameterID;
class VUniqueName;

/**
    A Lua device driver: the device-like data of a card-based device, the driver's
    script, version and authorship texts, its signature, the numbers of IO points and
    the typed configuration parameters that every device running it is given.

    A new definition starts as a user-made driver ("NewDriver", the template script,
    the current user and time). Official drivers have IDs below 4500000, user drivers
    4500000 and above. Once in its library it is not changed (a reload exchanges it for
    a new one): editing works on a definition that is not in the library yet, or on a
    copy that `VreplaceDefinition` then exchanges for the held one.
*/
class VLuaDeviceDriverDefinition : public VCardBasedDeviceDefinition
{
public:
    static constexpr int firstUserDriverID = 4500000;
    /** Lua-driven devices have the type IDs 4000000 to 5999999; every other ID belongs
        to a built-in kind, which a driver file must never replace. */
    static constexpr int firstDriverID = 4000000;
    /** The most configuration parameters a driver holds: a driver file cannot make the
        program hold (and the driver editor show) more, and no more can be added. */
    static constexpr int maxParameters = 1000;
    static constexpr int lastDriverID = 5999999;
    static constexpr bool VisDriverID (int definitionID) noexcept
    {
        return definitionID >= firstDriverID && definitionID <= lastDriverID;
    }

    VLuaDeviceDriverDefinition();
    ~VLuaDeviceDriverDefinition() override;

    //==============================================================================
    /** The card-based load, then the driver's attributes and `DEVICE_PARAM_ID`
        children; refreshes the installed state from the driver cache. */
    int VloadXML (const juce::XmlElement* element) override;
    /** Writes one complete `DEFINITION` element (every text escaped). */
    bool VsaveXML (juce::OutputStream& stream) const override;
    /** The card-based copy; into a driver also every field of the driver (script,
        version, authorship, dates, signature, IO counts, custom flag, parameters). */
    void VcopyTo (VObjectDefinition* target) const override;
    /** Makes this a new user driver with unique name and description. */
    void VmarkCustomDefined() override;
    /** The base's, then the download URL (when the new element had none) and the
        download-queued and download-pending marks: a driver file from the cache does
        not carry them. */
    void VtakeOverReloadState (const VObjectDefinition& replaced) override;

    /** Installed when the cache file exists with `XML_TYPE` 15; an update is available
        when that file's `XML_LUA_VERSION` differs from the version. */
    void VupdateInstalledState();

    /** Empties the list, then appends one typed attribute per parameter from its
        `DEFAULT` text. Nothing for null. */
    void VfillDeviceKeyAttributes (VDeviceGenericParameterID* list) const;

    //==============================================================================
    // Editing
    /** Author = the current user; creation and modification dates = now. */
    void VupdateAuthorAndDate();
    /** Makes NAME and DESC unique among the drivers' names and descriptions. */
    void VmakeUniqueNames();
    /** `SIGN` = lower-case MD5 hex of DESC + MANUFACTURER + AUTHOR + C_DATE; returned. */
    juce::String VcomputeSignature();

    /** The definition ID and the control protocol, which a driver keeps equal. */
    void VsetDriverID (int driverID) noexcept
    {
        VsetDefinitionID (driverID);
        VsetControlProtocol (driverID);
    }
    void VsetCategory1 (const juce::String& text) { VsetCategories (text, VgetCategory2()); }
    void VsetCategory2 (const juce::String& text) { VsetCategories (VgetCategory1(), text); }
    void VsetNumIn (juce::uint16 n) noexcept { numIn = n; }
    void VsetNumOut (juce::uint16 n) noexcept { numOut = n; }
    /** Also sets `CONF_MAP` when there are network points. */
    void VsetNumNetIn (juce::uint16 n);
    void VsetNumNetOut (juce::uint16 n);
    void VsetVersion (const juce::String& text) { version = text; }
    void VsetLuaScript (const juce::String& text) { script = text; }
    void VsetAuthor (const juce::String& text) { author = text; }
    void VsetModifiedDate (const juce::String& text) { modifiedDate = text; }
    void VsetDownloadQueued (bool queued) noexcept { downloadQueued = queued; }
    /** The start-up download of a missing driver (the main component's own loader)
        runs; apart from the palette's and the driver list's queued mark. */
    void VsetDownloadPending (bool pending) noexcept { downloadPending = pending; }

    /** The parameter at the index, or null outside the list. */
    VDeviceParameterDefinition* VgetParameter (int index) const;
    /** Appends "New Parameter" (type 12, default "Default") with ID = its index; null
        (index -1) when the list already holds `maxParameters`. */
    VDeviceParameterDefinition* VaddParameter (int& newIndex);
    /** Deletes the parameter and renumbers the later ones to their new positions. */
    bool VremoveParameter (int index);
    /** The NAME of the parameter at the index; empty outside the list. */
    juce::String VgetParameterName (int index) const;
    void VclearParameters();
    int VgetNumParameters() const noexcept { return parameters.size(); }

    //==============================================================================
    const juce::String& VgetSign() const noexcept { return sign; }
    const juce::String& VgetVersion() const noexcept { return version; }
    const juce::String& VgetLuaScript() const noexcept { return script; }
    bool VisCustom() const noexcept { return custom; }
    const juce::String& VgetDownloadURL() const noexcept { return downloadURL; }
    const juce::String& VgetAuthor() const noexcept { return author; }
    const juce::String& VgetCreateDate() const noexcept { return createDate; }
    const juce::String& VgetModifiedDate() const noexcept { return modifiedDate; }
    bool VisInstalled() const noexcept { return installed; }
    bool VisDownloadQueued() const noexcept { return downloadQueued; }
    bool VisDownloadPending() const noexcept { return downloadPending; }
    bool VisUpdateAvailable() const noexcept { return updateAvailable; }
    juce::uint16 VgetNumIn() const noexcept { return numIn; }
    juce::uint16 VgetNumOut() const noexcept { return numOut; }
    juce::uint16 VgetNumNetIn() const noexcept { return numNetIn; }
    juce::uint16 VgetNumNetOut() const noexcept { return numNetOut; }
    bool VhasNetworkIO() const noexcept { return numNetIn != 0 || numNetOut != 0; }
    const juce::OwnedArray<VDeviceParameterDefinition>& VgetParameters() const noexcept { return parameters; }

    //==============================================================================
    /** The names and descriptions in use by driver definitions (compared ignoring
        case); kept by the manager's driver library. */
    static VUniqueName& VgetNameRegistry();
    static VUniqueName& VgetDescriptionRegistry();

    /** The script a new driver starts with: the entry point and every callback. */
    static juce::String VgetTemplateScript();

    /** The login name of the user running the program (at most 255 characters). */
    static juce::String VgetCurrentUserName();

private:
    juce::String sign;
    juce::String version;
    juce::String script;
    bool custom = false;
    juce::String downloadURL;
    juce::String author;
    juce::String createDate;
    juce::String modifiedDate;
    bool installed = false;
    bool downloadQueued = false;
    bool downloadPending = false;
    bool updateAvailable = false;
    juce::uint16 numIn = 0, numOut = 0, numNetIn = 0, numNetOut = 0;
    juce::OwnedArray<VDeviceParameterDefinition> parameters;

    JUCE_DECLARE_NON_COPYABLE (VLuaDeviceDriverDefinition)
};
