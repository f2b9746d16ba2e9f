/*
 * Bounds how long the process goes on living, with one sleeping thread per call.
 */
#include "app/VProcessEndBound.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace VProcessEndBound
{
void VendProcessAfter (int ms, const char* line)
{
    // Only the pointer is captured, so the text must outlive the delay, as a literal does.
    std::thread ([ms, line] {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        if (line != nullptr)
        {
            const auto written = ::write (STDERR_FILENO, line, std::strlen (line));
            (void) written;
        }
        ::_exit (0);
    }).detach();
}
} // namespace VProcessEndBound
