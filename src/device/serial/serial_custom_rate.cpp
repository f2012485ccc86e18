// Rates the recorders' GPS receivers use that have no termios constant (14400, 28800, 74880)
// are set through termios2 with BOTHER. This file alone includes the kernel's terminal header,
// which cannot stand beside the C library's <termios.h>.

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace resbok::device {

bool setCustomRate(int fd, std::uint32_t rate)
{
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = rate;
    tio.c_ospeed = rate;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

} // namespace resbok::device
