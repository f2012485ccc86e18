// The line rate the program has set on the slave side of a pty, read through the master (on
// Linux the master's terminal settings are the slave's). Kept apart because the kernel's
// terminal header cannot stand beside <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace resbok::sim {

std::uint32_t ptyLineRate(int masterFd)
{
    struct termios2 tio {};
    if (masterFd < 0 || ::ioctl(masterFd, TCGETS2, &tio) != 0)
        return 0;
    return tio.c_ospeed;
}

} // namespace resbok::sim
