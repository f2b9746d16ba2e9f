/*
 * Keeps two process-wide atomic flags: one says the platform layer is started, the other that a
 * probe socket accepted IP_PKTINFO. Start-up sets both, shut-down clears only the first, and the
 * receive-readiness query needs both. The remaining functions read the process id, the kernel
 * release and a fixed power state without looking at the flags.
 */
#include "dante/library/aud/aud_platform.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
    std::atomic<bool> running { false };
    std::atomic<bool> recvmsgReady { false };

    /** Whether a datagram socket accepts IP_PKTINFO (0 on success, else errno). */
    int checkPacketInformation()
    {
        const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0)
            return errno;
        const int on = 1;
        const int rc = setsockopt (fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof (on));
        // Saved before the close, which may overwrite errno.
        const int error = rc != 0 ? errno : 0;
        ::close (fd);
        return error;
    }
}

aud_error aud_platform_init()
{
    // Only success is remembered, so a failed probe runs again on the next call and leaves
    // `running` as it was.
    if (! recvmsgReady.load())
    {
        if (const int error = checkPacketInformation())
            return aud_error_from_system (error);
        recvmsgReady = true;
    }
    std::srand ((unsigned) std::time (nullptr));
    running = true;
    return AUD_SUCCESS;
}

aud_error aud_platform_shutdown()
{
    running = false;
    return AUD_SUCCESS;
}

bool aud_platform_is_running()
{
    return running.load();
}

bool aud_platform_recvmsg_ready()
{
    return recvmsgReady.load() && running.load();
}

aud_error aud_get_process_id (uint32_t* id)
{
    if (id != nullptr)
        *id = (uint32_t) getpid();
    return AUD_SUCCESS;
}

aud_error aud_os_version (uint32_t* major, uint32_t* minor)
{
    if (major == nullptr || minor == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    utsname name {};
    if (uname (&name) != 0)
        return aud_error_from_system (errno);
    // strtoul stops at the first non-digit: "6.8.0-45" gives 6, then 8 from behind the dot;
    // without a dot the minor number is 0.
    char* end = nullptr;
    *major = (uint32_t) std::strtoul (name.release, &end, 10);
    *minor = (end != nullptr && *end == '.') ? (uint32_t) std::strtoul (end + 1, nullptr, 10) : 0;
    return AUD_SUCCESS;
}

int aud_power_state_get()
{
    return AUD_POWER_STATE_AWAKE;
}
