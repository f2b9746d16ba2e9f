// The process entry: creates the application object and runs the JUCE message loop.
#include "app/MarwenRazozApplication.h"

START_JUCE_APPLICATION (MarwenRazozApplication)
