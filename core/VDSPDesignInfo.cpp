/*
 * Turns the design-template XML into a list in memory and answers look-ups by model from it. A
 * load empties the shared list, parses and walks the XML into local variables, then swaps the
 * result in under the list's lock. The look-ups hold the same lock while they walk the list and
 * append to the caller's container.
 */
#include "core/VDSPDesignInfo.h"

#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlReader.h"

namespace
{
struct DesignList
{
    // Guards the two members below. It is re-entrant, so a thread that already holds it through
    // VgetLock can still call the look-ups.
    juce::CriticalSection lock;
    juce::String version;
    std::vector<std::shared_ptr<VDSPDesignTemplate>> templates;
};

DesignList& designList()
{
    static DesignList instance;
    return instance;
}

void collectDesigns (const juce::XmlElement& element, juce::String& version, std::vector<std::shared_ptr<VDSPDesignTemplate>>& result,
              const juce::File& folder)
{
    for (auto* child : element.getChildIterator())
    {
        // The first non-empty version text in document order wins. One found on the root element
        // was passed in by the loader and is kept.
        if (version.isEmpty() && child->hasAttribute ("DESIGN_TEMPLATE_VERSION"))
            version = child->getStringAttribute ("DESIGN_TEMPLATE_VERSION");

        // An element with neither attribute is taken as a container and searched in turn. The
        // children of a template element are not visited.
        if (! child->hasAttribute ("SUPPORTED_MODEL") && ! child->hasAttribute ("DESIGN_CACHE_LOCATION"))
        {
            collectDesigns (*child, version, result, folder);
            continue;
        }

        const auto designName = child->getStringAttribute ("DESIGN_CACHE_LOCATION");
        const auto imageName = child->getStringAttribute ("IMAGE_CACHE_LOCATION");
        // An element that carries only SUPPORTED_MODEL has an empty design name, which
        // VisSafeRelativePath refuses, so it is dropped here. A missing image name is accepted.
        if (! VUtility::VisSafeRelativePath (designName) || (imageName.isNotEmpty() && ! VUtility::VisSafeRelativePath (imageName)))
        {
            VUtility::VlogMessageString (1, "VDSPDesignInfo::VloadDesignListFromFile: Refused cache location: " + designName + " " + imageName);
            continue;
        }

        auto t = std::make_shared<VDSPDesignTemplate>();
        t->name = child->getStringAttribute ("NAME");
        t->description = child->getStringAttribute ("DESC");
        t->supportedModel = child->getStringAttribute ("SUPPORTED_MODEL");
        t->designCacheFile = folder.getChildFile (designName);
        t->imageCacheFile = imageName.isNotEmpty() ? folder.getChildFile (imageName) : juce::File();
        t->designDownloadURL = child->getStringAttribute ("DESIGN_DOWNLOAD_URL");
        // Without an image name the image file is an empty juce::File, which does not exist, so
        // such a template stays marked as not downloaded.
        t->downloaded = t->designCacheFile.existsAsFile() && t->imageCacheFile.existsAsFile();
        result.push_back (std::move (t));
    }
}
} // namespace

bool VDSPDesignInfo::VloadDesignListFromFile()
{
    return VloadDesignListFromFile (VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("DSPTemplateList.xml"));
}

bool VDSPDesignInfo::VloadDesignListFromFile (const juce::File& file)
{
    // Emptied first, so a missing or unparsable file leaves an empty list and not the previous
    // one.
    Vclear();
    if (! file.existsAsFile())
    {
        VUtility::VlogMessage (2, "VDSPDesignInfo::VloadDesignListFromFile: File not found");
        return false;
    }
    auto root = VUtility::VparseXmlFile (file);
    if (root == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPDesignInfo::VloadDesignListFromFile: Cannot parse file");
        return false;
    }

    juce::String version = root->getStringAttribute ("DESIGN_TEMPLATE_VERSION");
    std::vector<std::shared_ptr<VDSPDesignTemplate>> templates;
    collectDesigns (*root, version, templates, VSystemSettings::get().VgetDesignTemplateFolder());

    auto& l = designList();
    // Locked only now, so readers do not wait for the parsing and the file checks. The lock is
    // declared after the local templates and is therefore released before the swapped-out entries
    // are destroyed.
    const juce::ScopedLock sl (l.lock);
    l.version = version;
    l.templates.swap (templates);
    return true;
}

juce::String VDSPDesignInfo::VgetVersion()
{
    const juce::ScopedLock sl (designList().lock);
    return designList().version;
}

bool VDSPDesignInfo::VhasDesignForModel (const juce::String& model)
{
    const juce::ScopedLock sl (designList().lock);
    // The brackets make the match exact: "A1" is found in "(A1)(B2)" but not in "(A10)". An empty
    // model searches for "()" here and does not stand for every template.
    for (auto& t : designList().templates)
        if (t->VsupportsModel (model))
            return true;
    return false;
}

void VDSPDesignInfo::VgetDesignsForModel (const juce::String& model, juce::Array<VDSPDesignTemplate*>& result)
{
    // The plain pointers outlast this lock. A caller that may race with a reload holds VgetLock
    // from before the call until it has finished with them.
    const juce::ScopedLock sl (designList().lock);
    for (auto& t : designList().templates)
        if (model.isEmpty() || t->VsupportsModel (model))
            result.add (t.get());
}

void VDSPDesignInfo::VgetDesignsForModel (const juce::String& model, std::vector<std::shared_ptr<VDSPDesignTemplate>>& result)
{
    const juce::ScopedLock sl (designList().lock);
    for (auto& t : designList().templates)
        if (model.isEmpty() || t->VsupportsModel (model))
            result.push_back (t);
}

void VDSPDesignInfo::Vclear()
{
    // Drops the list's share of the templates; those still held elsewhere through a shared pointer
    // live on.
    const juce::ScopedLock sl (designList().lock);
    designList().version.clear();
    designList().templates.clear();
}

juce::CriticalSection& VDSPDesignInfo::VgetLock()
{
    return designList().lock;
}
