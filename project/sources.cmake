list (APPEND PELORA_SOURCES
    project/VProjectContainer.cpp
    project/VProjectContainerOnline.cpp
    project/VProjectScheduleContainer.cpp
    project/VProjectKinds.cpp
)
