list (APPEND PELORA_SOURCES
    devices/VMarwenBinaryMessage.cpp
    devices/VMarwenMessage.cpp
    devices/VMarwenNumericMessage.cpp
    devices/VMarwenStringMessage.cpp
    devices/VMarwenTextMessage.cpp)
