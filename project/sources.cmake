list (APPEND PELORA_SOURCES
    project/VDanteConnectionDetailContainer.cpp
    project/VProjectContainer.cpp
    project/VProjectContainerOnline.cpp
    project/VProjectScheduleContainer.cpp
    project/VProjectKinds.cpp
)
