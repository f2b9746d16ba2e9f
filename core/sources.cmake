list (APPEND PELORA_SOURCES
    core/VAddressUtil.cpp
    core/VAlertHelpers.cpp
    core/VAppDataFolder.cpp
    core/VChecksum.cpp
    core/VColourNames.cpp
    core/VEmbeddedResources.cpp
    core/VLog.cpp
    core/VPromptService.cpp
    core/VSingleLineText.cpp
    core/VSystemSettings.cpp
    core/VTextUtil.cpp
    core/VXmlEnvelope.cpp)
