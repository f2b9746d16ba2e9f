/*
 * Keeps the list of fuzz targets and the helpers they share. Registration objects fill the list
 * during static initialisation, and whoever runs the targets reads it afterwards, whole or by
 * name. During an input a target can turn its bytes into text, XML or a scratch file and throws
 * when a check fails; after it the runner ends the proxy workers. The list, the scratch folder and
 * the worker watch are each made on first use and then shared by the whole process.
 */
#include "fuzz/VFuzzTarget.h"
#include "core/VXmlEnvelope.h"

#include "core/VUTF8.h"
#include "core/VXmlReader.h"
#include "devices/frame/VProxyProcessorPool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace VFuzzTargets
{
    // A function-local static exists before the first registration, in whatever order the static
    // objects of different source files are initialised.
    static std::vector<Target>& registry()
    {
        static std::vector<Target> targets;
        return targets;
    }

    Registration::Registration (const char* name, EntryPoint entry)
    {
        registry().push_back ({ name, entry });
    }

    const std::vector<Target>& VgetTargets()
    {
        return registry();
    }

    // The result points into the list, so a later registration may invalidate it. If a name is
    // there twice, the first entry wins.
    const Target* VfindTarget (const std::string& name)
    {
        for (const auto& target : registry())
            if (target.name == name)
                return &target;

        return nullptr;
    }

    //==============================================================================
    void Vfail (const char* check, const char* file, int line)
    {
        throw InvariantFailure (std::string (check) + " does not hold (" + file + ":" + std::to_string (line) + ")");
    }

    namespace
    {
        /** The process's scratch folder, created on first use and removed at exit. */
        struct ScratchRoot
        {
            ScratchRoot()
            {
                const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
                folder = temp.getNonexistentChildFile ("pelora_fuzz_" + juce::String ((int) getpid()), {}, false);
                folder.createDirectory();
            }

            ~ScratchRoot() { folder.deleteRecursively(); }

            juce::File folder;
        };
    }

    juce::File VscratchFolder()
    {
        static ScratchRoot root;
        // Since each call empties the folder, a second VwriteScratchFile removes the file the
        // first one wrote.
        root.folder.deleteRecursively();
        root.folder.createDirectory();
        return root.folder;
    }

    juce::String VtextOf (const uint8_t* data, size_t size)
    {
        if (data == nullptr)
            return {};

        // The bytes 'a', 'b', 0, 'c' give a length of 2; without a zero byte the whole size
        // counts.
        const auto* zero = static_cast<const uint8_t*> (std::memchr (data, 0, size));
        juce::String text;
        VUtility::VdecodeUTF8 (data, zero != nullptr ? (size_t) (zero - data) : size, text);
        return text;
    }

    juce::File VwriteScratchFile (const juce::String& name, const uint8_t* data, size_t size)
    {
        auto file = VscratchFolder().getChildFile (name);
        VUtility::VwriteDataToFile (file, data, size, VUtility::VFileAccess::ownerOnly);
        return file;
    }

    std::unique_ptr<juce::XmlElement> VparseElement (const uint8_t* data, size_t size)
    {
        return VUtility::VparseXml (juce::MemoryBlock (data, size));
    }

    void VendInputWorkers()
    {
        // The initialiser runs once per process, ahead of the first deletion below, so that one is
        // watched too.
        static const bool watched = [] {
            VProxyProcessorPool::VwatchDeletions (10000, [] (const juce::String& running) {
                std::fprintf (stderr, "==fuzz== a proxy worker still runs 10 s after its input ended: %s\n",
                              running.toRawUTF8());
                std::abort();
            });
            return true;
        }();
        juce::ignoreUnused (watched);
        VProxyProcessorPool::VdeleteInstance();
    }
}
