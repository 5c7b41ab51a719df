// Calibration of the two touch sensors: compensate, calibrate and read back in
// a closed loop until both readings sit near the middle of the converter's
// range, then stop the tag and clear its status register.
#pragma once

#include "monitor/MonitorConfig.h"
#include "monitor/Sequence.h"

namespace kest::monitor {

// Middle of the 12-bit range and the accepted band around it (1868..2228).
inline constexpr int kCalibrationTarget = 2048;
inline constexpr int kCalibrationTolerance = 180;
// Added to a direction while its sensor reads 0 or 4095.
inline constexpr double kCoarseCompensationPf = 2.0;

// The bound on the loop. A run gives up before a pass that would need a
// compensation step above 63 (the register's 6 bits would wrap it into a
// wrong, smaller one) or a 17th pass: a saturated sensor needs at most six
// coarse passes and a linear one one or two fine passes, and each pass holds
// the window for at least two seconds.
inline constexpr int kCalibrationPassLimit = 16;

// The calibration sequence; `page` gives the log mode whose stop command it sends.
// Completed only when the loops ended in the band and the tag confirmed its last
// calibration (STARTMON set); after giving up it still stops the tag and clears the status
// register, and ends with "Calibration Error".
Outcome RunCalibration(MonitorSession& session, const MonitorConfig& page);

}  // namespace kest::monitor
