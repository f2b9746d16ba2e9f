list (APPEND PELORA_SOURCES
    dante/library/dr/dr_error.cpp
)
