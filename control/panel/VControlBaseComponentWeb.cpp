#include "control/panel/VControlBaseComponent.h"

#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/params/VDSPParameterID.h"

#include <algorithm>
#include <vector>

namespace
{
/** "0x" and a device ID as 12 upper-case hexadecimal digits (more when it needs them). */
juce::String webDeviceText (uint64_t deviceID)
{
    return "0x" + juce::String::toHexString ((juce::int64) deviceID).toUpperCase().paddedLeft ('0', 12);
}

juce::String webBoolText (bool flag)
{
    return flag ? "true" : "false";
}

/** The bound parameters' addresses, one list per field, for the page script. */
bool webWriteParameterLists (juce::OutputStream& script, const VControlParameterList::IDs& parameterIDs)
{
    juce::String text;
    text << "numParam:" << (int) parameterIDs.size() << ",\n";
    if (! parameterIDs.empty())
    {
        juce::StringArray devices, names, types, modules, channels, auxes, numbers;
        for (auto& parameter : parameterIDs)
        {
            devices.add (webDeviceText (parameter->VgetDevicePhysicalID()));
            names.add ("\"" + VUtility::VescapeJavaScriptString (parameter->VgetModuleDefinitionName()) + "\"");
            types.add (juce::String (parameter->VgetModuleType()));
            modules.add (juce::String (parameter->VgetModuleID()));
            channels.add (juce::String (parameter->VgetChannelID()));
            auxes.add (juce::String (parameter->VgetAuxID()));
            numbers.add (juce::String (parameter->VgetParamID()));
        }
        const std::pair<const char*, const juce::StringArray*> lists[] = {
            { "device", &devices }, { "modName", &names }, { "modType", &types }, { "modNum", &modules },
            { "channel", &channels }, { "aux", &auxes }, { "param", &numbers }
        };
        for (const auto& [name, list] : lists)
            text << name << ":[" << list->joinIntoString (", ") << "],\n";
    }
    return VUtility::VwriteToStream (script, text);
}
} // namespace

juce::String VControlBaseComponent::VgetWebPageMapKey (VDSPParameterID& parameter)
{
    return juce::String ((juce::int64) parameter.VgetParameterKey()) + ":" + juce::String ((juce::uint64) parameter.VgetDevicePhysicalID());
}

bool VControlBaseComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                               void*)
{
    if (html == nullptr || script == nullptr)
    {
        VUtility::VlogMessage (1, "VSizableComponent::VgenerateWebFiles: null file stream! Abort!");
        return false;
    }
    auto* pageMap = static_cast<VWebPageMap*> (contextA);
    const auto* pageNumber = static_cast<const int32_t*> (contextB);
    if (pageMap == nullptr || pageNumber == nullptr)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::VgenerateWebFiles: missing page map! Abort!");
        return false;
    }

    for (auto& parameter : parameterIDs)
    {
        const auto key = VgetWebPageMapKey (*parameter);
        auto found = pageMap->find (key);
        if (found == pageMap->end())
            found = pageMap->emplace (key, std::unordered_set<int32_t> (101)).first;
        found->second.insert (*pageNumber);
    }
    return true;
}

bool VControlBaseComponent::VwriteWebCommonBlock (juce::OutputStream* html, juce::OutputStream* script)
{
    if (! VSizableComponent::VgenerateWebFiles (html, script, nullptr, nullptr, nullptr))
        return false;

    if (! webWriteParameterLists (*script, parameterIDs))
        return false;

    // Dynamic names label the values when they cover a countable range.
    int labelCount = 0;
    const auto range = (int64_t) VgetControlMaxValue() - (int64_t) VgetControlMinValue();
    const auto& names = VgetDynamicDisplayNames();
    if (VhasDynamicNames() && range < notSetMaximum)
        labelCount = (int) juce::jmin ((int64_t) names.size(), range + 1);
    if (! attachment.VgetBinding().VwriteWebPanelRange (*script, labelCount, labelCount > 0 ? names : juce::StringArray()))
        return false;

    juce::String text;
    text << "nonControl:" << webBoolText (nonControllable) << ",\n"
         << "uimax:" << VgetControlMaxValue() << ", "
         << "uimin:" << VgetControlMinValue() << ", "
         << "uistep:" << VgetControlStepValue() << ", "
         << "unit:\"" << VUtility::VescapeJavaScriptString (VgetParameterUnit()) << "\", "
         << "showunit:" << webBoolText (showUnit) << ", "
         << "precision:" << VgetParameterPrecision();
    return VUtility::VwriteToStream (*script, text);
}

bool VControlBaseComponent::VgenerateWebServerConfig (juce::OutputStream& stream, void* contextA, void*)
{
    auto* pageMap = static_cast<VWebPageMap*> (contextA);
    if (pageMap == nullptr)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::VgenerateWebParameterList: missing page map! Abort!");
        return false;
    }

    for (auto& parameter : parameterIDs)
    {
        const auto found = pageMap->find (VgetWebPageMapKey (*parameter));
        // Absent: listed already by another control, or on no exported page.
        if (found == pageMap->end())
            continue;

        std::vector<int32_t> pages (found->second.begin(), found->second.end());
        pageMap->erase (found);
        std::sort (pages.begin(), pages.end());
        juce::StringArray pageTexts;
        for (auto page : pages)
            pageTexts.add (juce::String (page));

        // The file is read back as XML: the one free text is escaped for it.
        juce::String line;
        line << "<DSP DEV=\"" << webDeviceText (parameter->VgetDevicePhysicalID()) << "\""
             << " NAME=\"" << VUtility::VescapeXMLString (parameter->VgetModuleDefinitionName()) << "\""
             << " MT=\"" << (int) parameter->VgetModuleType() << "\""
             << " MOD=\"" << (int) parameter->VgetModuleID() << "\""
             << " CH=\"" << (int) parameter->VgetChannelID() << "\""
             << " AUX=\"" << (int) parameter->VgetAuxID() << "\""
             << " PARAM=\"" << (int) parameter->VgetParamID() << "\""
             << " PAGE=\"" << pageTexts.joinIntoString (", ") << "\" ></DSP>\n";
        if (! VUtility::VwriteToStream (stream, line))
            return false;
    }
    return true;
}
