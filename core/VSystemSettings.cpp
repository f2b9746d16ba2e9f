#include "core/VSystemSettings.h"

namespace
{
std::unique_ptr<VSystemSettings>& settingsInstance()
{
    static std::unique_ptr<VSystemSettings> instance;
    return instance;
}
} // namespace

VSystemSettings& VSystemSettings::get()
{
    auto& instance = settingsInstance();
    if (instance == nullptr)
        instance.reset (new VSystemSettings());
    if (! instance->initialized)
        instance->VinitializeDefaults();
    return *instance;
}

void VSystemSettings::VresetForTests()
{
    settingsInstance().reset();
}

void VSystemSettings::VinitializeDefaults()
{
    if (initialized)
        return;
    initialized = true;
    logToFile = false;
    logLevel = 1;
    language = 0;
    region = 0;
}
