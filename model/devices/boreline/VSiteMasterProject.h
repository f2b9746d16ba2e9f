#pragma once

/**
    What a site-master device asks of the project that holds it when it compiles its
    web-server file set: the project's own configuration file ("project.conf" in the
    data folder). The project container implements it; a device finds it with
    `VComponent::VgetProjectContainer<VSiteMasterProject>()`. Message thread only.
*/
class VSiteMasterProject
{
public:
    virtual ~VSiteMasterProject() = default;

    /** Writes "project.conf" to the data folder; false when it could not be written. */
    virtual bool VgenerateProjectWebConfigFile() = 0;
};
