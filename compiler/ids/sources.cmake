list (APPEND PELORA_SOURCES
    compiler/ids/VIOBufferIDAllocator.cpp
    compiler/ids/VIOBufferIDRange.cpp
    compiler/ids/VUnique16BitID.cpp
    compiler/ids/VUnique32BitID.cpp
    compiler/ids/VUniqueAudioIOBufferID.cpp
    compiler/ids/VUniqueLogicIOBufferID.cpp
    compiler/ids/VUniqueName.cpp
)
