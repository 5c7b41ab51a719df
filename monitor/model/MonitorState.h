// The decoded values of the UID and MONREG banks that the pages show, and the
// decoding step that refreshes them from a TagMemoryImage.
#pragma once

#include "monitor/model/Conversions.h"
#include "monitor/model/Registers.h"
#include "monitor/model/TagMemory.h"

namespace kest::monitor {

// Defaults are the values the main window starts with: startup time 0,
// interval 1, alarm count 20, interrupt area 200, interrupt timer 50,
// interrupt average 0; the bank sizes are those of the standard U = 0xFA.
struct MonitorState {
    TemperatureScale temperature;  // slope and offset, UID block 0x0E

    StatusFields status;  // 0x10

    TimerFields timer{1, 0};  // 0x15: interval 1, startup time 0

    double temperatureHighLimit = 0.0;  // 0x12, degrees C
    double temperatureLowLimit = 0.0;

    AreaFields area{TagBlock::kStandardU, 0, 20, 200};  // 0x14: U, AV, alarm count, A
    int mondatSize = 224;                               // blocks, from U (see DecodeMonitorState)
    int userSize = 4;

    ExtSenseFields extSense = DefaultExtSense();  // 0x11

    SensorLimits xLimits;  // 0x16, relative to calX
    SensorLimits yLimits;  // 0x17, relative to calY

    Normalisation xNormalisation;  // 0x18
    Normalisation yNormalisation;  // 0x19

    CpnFields cpn;  // 0x1A

    int calX = 0;  // 0x1B
    int calY = 0;

private:
    static ExtSenseFields DefaultExtSense() {
        ExtSenseFields f;
        f.interruptTimer = 50;
        return f;
    }
};

// Whether the MONDAT and USER sizes follow the image's U, or keep the state's previous values
// (a decoding done while no reader is connected must not resize the banks).
enum class BankSizes { FromU, Keep };

// The full decoding step, run after the UID and MONREG banks were read. Never
// fails. Every field is taken from the image, the bank sizes as `sizes` says.
void DecodeMonitorState(const TagMemoryImage& image, BankSizes sizes, MonitorState& state);

// Partial decodings used by operations that look at one register only.
// All status flags, TempAdrCount and TouchCount from MONREG block 0x10.
void DecodeStatusRegister(const TagMemoryImage& image, MonitorState& state);
// CalX and CalY from MONREG block 0x1B.
void DecodeCalibrationConstants(const TagMemoryImage& image, MonitorState& state);

}  // namespace kest::monitor
