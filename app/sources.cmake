list (APPEND PELORA_SOURCES
    app/MarwenRazozApplication.cpp)
