// The speed-type query of a second-family unit: what speed, day and times a speed type of its
// database stands for.
#include "device/protocol/zentravox_kavlon.h"

namespace resbok::device {

bool TZentravoxKavlon::SpeedTypeToSpeedLimit(std::uint16_t SpeedType)
{
    if (!IsKavlon)
        return false;
    AddKavlonCommand('n');
    AddKavlon16int(SpeedType);
    if (!SendCommand() || ReceiveData(13) != 13)
        return false;
    // The answer counts only with its acknowledgement; nothing is taken from a refused one.
    if (!GetKavlonAckNack(false, false, false, InBuffer[12]))
        return false;
    KavlonSpeedType = DecodeSpeedType(InBuffer.data());
    return true;
}

} // namespace resbok::device
