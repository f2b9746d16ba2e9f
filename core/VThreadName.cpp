#include "core/VThreadName.h"

#if JUCE_LINUX
 #include <pthread.h>
#endif

juce::String VThreadName::VfitToSystem (const juce::String& name)
{
    const auto* utf8 = name.toRawUTF8();
    const auto length = (int) name.getNumBytesAsUTF8();
    if (length <= systemLimit)
        return name;
    // A continuation byte (10xxxxxx) at the cut would split a character: cut before
    // the character it belongs to.
    int cut = systemLimit;
    while (cut > 0 && (((uint8_t) utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return juce::String::fromUTF8 (utf8, cut);
}

bool VThreadName::VsetCurrent (const juce::String& name)
{
#if JUCE_LINUX
    return pthread_setname_np (pthread_self(), VfitToSystem (name).toRawUTF8()) == 0;
#else
    juce::Thread::setCurrentThreadName (VfitToSystem (name));
    return false;
#endif
}
