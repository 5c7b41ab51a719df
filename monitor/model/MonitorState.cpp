/*
 * Fills a MonitorState from a TagMemoryImage by reading each register word and passing it to the
 * matching decoder from Registers. The two partial decoders are also called by the full decode, so
 * a single-register refresh and a full refresh store their fields the same way.
 */
#include "monitor/model/MonitorState.h"

namespace kest::monitor {

void DecodeStatusRegister(const TagMemoryImage& image, MonitorState& state) {
    state.status = DecodeStatusWord(image.Register(TagBlock::kStatus));
}

void DecodeCalibrationConstants(const TagMemoryImage& image, MonitorState& state) {
    const CalibrationConstants cal =
        DecodeCalibrationWord(image.Register(TagBlock::kCalibrationConstant));
    state.calX = cal.calX;
    state.calY = cal.calY;
}

void DecodeMonitorState(const TagMemoryImage& image, BankSizes sizes, MonitorState& state) {
    state.temperature = TemperatureScaleFromUidWord(image.UidWord(TagBlock::kUidTemperature));

    const std::uint32_t areaWord = image.Register(TagBlock::kArea);
    state.area = DecodeAreaWord(areaWord);
    // With BankSizes::Keep, mondatSize and userSize keep their earlier values even though area.u
    // has just changed.
    if (sizes == BankSizes::FromU) {
        const BankLayout layout = BankLayoutFromU(state.area.u);
        state.mondatSize = layout.mondatSize;
        state.userSize = layout.userSize;
    }

    DecodeStatusRegister(image, state);
    state.timer = DecodeTimerWord(image.Register(TagBlock::kTimer));

    // Must come after the temperature scale is decoded, because the raw limit bytes are converted
    // to degrees with state.temperature.
    const TemperatureLimits limits =
        DecodeTemperatureLimitWord(image.Register(TagBlock::kTemperatureLimit), state.temperature);
    state.temperatureHighLimit = limits.highCelsius;
    state.temperatureLowLimit = limits.lowCelsius;

    state.extSense = DecodeExtSenseFlagsWord(image.Register(TagBlock::kExtSenseFlags));

    DecodeCalibrationConstants(image, state);
    // Must come after DecodeCalibrationConstants, because the limits are converted to pF relative
    // to the calX and calY just stored.
    state.xLimits = DecodeCapacitanceLimitWord(image.Register(TagBlock::kXLimit), state.calX);
    state.yLimits = DecodeCapacitanceLimitWord(image.Register(TagBlock::kYLimit), state.calY);

    state.cpn = DecodeCpnWord(image.Register(TagBlock::kCpn));

    state.xNormalisation = DecodeNormalisationWord(image.Register(TagBlock::kXNormalisation));
    state.yNormalisation = DecodeNormalisationWord(image.Register(TagBlock::kYNormalisation));
}

}  // namespace kest::monitor
