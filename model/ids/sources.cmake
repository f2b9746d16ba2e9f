list (APPEND PELORA_SOURCES
    model/ids/VIOBufferIDAllocator.cpp
    model/ids/VIOBufferIDRange.cpp
    model/ids/VUnique16BitID.cpp
    model/ids/VUnique32BitID.cpp
    model/ids/VUniqueAudioIOBufferID.cpp
    model/ids/VUniqueLogicIOBufferID.cpp
    model/ids/VUniqueName.cpp
)
