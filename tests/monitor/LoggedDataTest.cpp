// What the tag logged as the result views read it: sample dating in both log modes, the
// start date in local time, touch events, the touch verdicts and the graph's curves.
#include "monitor/model/LoggedData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedTimeZone.h"
#include "monitor/model/TemperatureGraph.h"

namespace {

using namespace kest::monitor;

// A state with the scale 1.0 C per step, offset 0, and the given timer.
MonitorState State(bool outband, int startup, int interval, int a = 0) {
    MonitorState s;
    s.temperature = TemperatureScale{1.0, 0.0};
    s.status.outband = outband;
    s.timer.startupTime = startup;
    s.timer.interval = interval;
    s.area.a = a;
    return s;
}

struct Expected {
    std::int64_t minute;
    double celsius;
};

void ExpectSamples(const std::vector<TemperatureSample>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].minute, want[i].minute) << "sample " << i;
        EXPECT_DOUBLE_EQ(got[i].celsius, want[i].celsius) << "sample " << i;
    }
}

TEST(TemperatureSamples, ContinuousWordsHoldFourSamplesDatedByTheirNumber) {
    TagMemoryImage image;
    const MonitorState s = State(false, 5, 10, 3);
    image.mondat[3] = 0x04030201;  // temperature word 0 follows the A = 3 touch words
    image.mondat[4] = 0x08070605;
    ExpectSamples(TemperatureSamples(image, s, 2),
                  {{5, 1}, {15, 2}, {25, 3}, {35, 4}, {45, 5}, {55, 6}, {65, 7}, {75, 8}});
}

TEST(TemperatureSamples, OutbandIndexZeroStartsANewBlockOf256Minutes) {
    struct Case {
        const char* what;
        int startup, interval;
        std::vector<std::uint32_t> words;
        std::vector<Expected> samples;
    };
    const std::vector<Case> cases = {
        // Bytes 00 05 00 14 from the top: two halves with index 0, each a new wrap.
        {"index 0 twice, interval 2", 0, 2, {0x00050014}, {{256, 20.0}, {512, 5.0}}},
        {"indices 254, 255, 0, 1 at interval 1",
         3,
         1,
         {0xFF0BFE0A, 0x010D000C},
         {{257, 10}, {258, 11}, {259, 12}, {260, 13}}},
        // The 256 is minutes, not intervals: at interval 5 the wrap adds 256, not 1280.
        {"wrap at interval 5", 0, 5, {0x00170116}, {{5, 22}, {256, 23}}},
        {"an empty half (index 0, raw 0) counts as a wrap",
         0,
         1,
         {0x00000214},
         {{2, 20}, {256, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TagMemoryImage image;
        for (std::size_t i = 0; i < c.words.size(); ++i) image.mondat[10 + i] = c.words[i];
        const MonitorState s = State(true, c.startup, c.interval, 10);
        ExpectSamples(TemperatureSamples(image, s, static_cast<int>(c.words.size())), c.samples);
    }
}

TEST(TemperatureSamples, WordsPastTheMondatArrayReadAsZero) {
    TagMemoryImage image;
    image.mondat.fill(0xFFFFFFFF);
    const MonitorState s = State(false, 0, 1, 250);  // word i is MONDAT word 250 + i
    const std::vector<TemperatureSample> samples = TemperatureSamples(image, s, 8);
    ASSERT_EQ(samples.size(), 32u);
    for (int n = 0; n < 32; ++n) EXPECT_EQ(samples[n].raw, n < 20 ? 0xFF : 0) << n;
}

TEST(SampleTimestamp, IsStartDatePlusMinutesShownInLocalTime) {
    const kest::test::ScopedTimeZone zone;
    // 2009-03-29 00:30 UTC: minutes 0, 30 and 90 fall before, on and after the change to
    // summer time at 01:00 UTC.
    const std::uint32_t start = static_cast<std::uint32_t>(1238286600 / 60);
    EXPECT_EQ(SampleTimestamp(start, 90), 1238286600 + 90 * 60);
    EXPECT_EQ(FormatSampleDate(start, 0, "%d.%m.%Y %H:%M"), "29.03.2009 01:30");
    EXPECT_EQ(FormatSampleDate(start, 30, "%d.%m.%Y %H:%M"), "29.03.2009 03:00");
    EXPECT_EQ(FormatSampleDate(start, 90, "   %d.%m.%Y %H:%M"), "   29.03.2009 04:00");
    // Far beyond what 32 bits of seconds hold: the largest start date and minute offset.
    EXPECT_EQ(SampleTimestamp(0xFFFFFFFFu, 65535 + 255 * 255 + 255),
              (std::int64_t(0xFFFFFFFFu) + 65535 + 255 * 255 + 255) * 60);
    // No start date (U of 254 or 255): dashes of the date's shape.
    EXPECT_EQ(FormatSampleDate(std::nullopt, 30, "%d.%m.%Y %H:%M"), "--.--.---- --:--");
}

TEST(DecodeTouchEvent, TakesMinuteNormalisedValuesAndCapacitances) {
    struct Case {
        const char* what;
        std::uint32_t word;
        Normalisation normalisation;  // factor, offset; the same for X and Y
        int cal;                      // CalX and CalY
        std::int64_t minute;
        int xn, yn;
        double xPf, yPf;
    };
    const Case cases[] = {
        // Bytes 03 05 10 20: interval 3, minute 5, Y raw 0x10, X raw 0x20; startup 10,
        // interval 5.
        {"the worked example", 0x03051020, {1, 0}, 400, 30, 512, 256, 0.112, -0.144},
        {"offset subtracted, then divided, truncated",
         0x00002121,
         {3, 5},
         0,
         10,
         174,
         174,
         0.174,
         0.174},
        {"factor 0 reads as 1", 0x00002121, {0, 0}, 0, 10, 528, 528, 0.528, 0.528},
        {"offset above raw x 16: negative", 0x00000101, {1, 100}, 50, 10, -84, -84, -0.134, -0.134},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorState s = State(false, 10, 5);
        s.xNormalisation = c.normalisation;
        s.yNormalisation = c.normalisation;
        s.calX = c.cal;
        s.calY = c.cal;
        const TouchEvent e = DecodeTouchEvent(c.word, s);
        EXPECT_EQ(e.minute, c.minute);
        EXPECT_EQ(e.xNormalised, c.xn);
        EXPECT_EQ(e.yNormalised, c.yn);
        EXPECT_NEAR(e.xPf, c.xPf, 1e-12);
        EXPECT_NEAR(e.yPf, c.yPf, 1e-12);
    }
    // The raw bytes come through as logged: X is the low byte.
    const TouchEvent e = DecodeTouchEvent(0x03051020, State(false, 10, 5));
    EXPECT_EQ(e.xRaw, 0x20);
    EXPECT_EQ(e.yRaw, 0x10);
}

// Touch events from X and Y raw bytes; with factor 1 and offset 0 the normalised value is
// raw x 16, so a capacitance of (16 raw - Cal) / 1000 pF.
TEST(EvaluateTouches, HighestXAboveAndLowestYBelowTheirThresholds) {
    struct Event {
        int xRaw, yRaw;
    };
    struct Case {
        const char* what;
        int calX, calY;
        bool yOn;
        std::vector<Event> events;
        bool xTouched;
        int xEvent;  // the strongest usable event; -1: none
        bool yTouched;
        int yEvent;
    };
    const std::vector<Case> cases = {
        // CalX 0: X raw 25, 100, 125 are 0.4, 1.6 and 2.0 pF; CalY 1000: Y raw 62 is
        // -0.008 pF.
        {"X 0.4, 1.6, 2.0 pF", 0, 1000, true, {{25, 62}, {100, 62}, {125, 62}}, true, 2, false, 0},
        {"two equal highest X: the first",
         0,
         1000,
         true,
         {{125, 62}, {50, 62}, {125, 62}},
         true,
         0,
         false,
         0},
        {"highest X exactly 1.5 pF", 100, 1000, true, {{100, 62}}, false, 0, false, 0},
        // CalY 2000: Y raw 75 is -0.8 pF; Y raw 0 would be -2.0 pF but has no value.
        {"Y raw 0 gives no value", 0, 2000, true, {{10, 75}, {10, 0}}, false, 0, false, 0},
        {"Y -2.0 pF from a usable value", 0, 2032, true, {{10, 75}, {10, 2}}, false, 0, true, 1},
        {"Y +3.0 pF never touched", 0, 1000, true, {{10, 250}}, false, 0, false, 0},
        {"Y off: never touched", 0, 2032, false, {{10, 2}}, false, 0, false, -1},
        {"X raw 0 gives no value", 0, 1000, true, {{0, 62}}, false, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TagMemoryImage image;
        MonitorState s = State(false, 0, 1);
        s.calX = c.calX;
        s.calY = c.calY;
        s.extSense.yOn = c.yOn;
        s.status.touchCount = static_cast<int>(c.events.size());
        for (std::size_t j = 0; j < c.events.size(); ++j)
            image.mondat[j] =
                std::uint32_t(c.events[j].xRaw) | (std::uint32_t(c.events[j].yRaw) << 8);
        const TouchVerdict v = EvaluateTouches(image, s);
        EXPECT_EQ(v.x.touched, c.xTouched);
        EXPECT_EQ(v.y.touched, c.yTouched);
        EXPECT_EQ(v.x.event.value_or(-1), c.xEvent);
        EXPECT_EQ(v.y.event.value_or(-1), c.yEvent);
    }
}

void ExpectXs(const GraphCurve& curve, const std::vector<double>& xs) {
    ASSERT_EQ(curve.points.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(curve.points[i].x, xs[i]) << i;
}

// Every sample the report lists is drawn, whatever the sensors, apart from those that may
// be unwritten memory; the outband curve breaks where the tag did not log.
TEST(BuildTemperatureGraph, PointsBreaksAndLimitLinesForEachSetUp) {
    struct Case {
        const char* what;
        bool outband, interruptMode, xOn;
        int tempAdrCount;
        std::vector<std::uint32_t> words;
        std::vector<double> xs;
        std::vector<std::size_t> breaks;
    };
    // Outband words: indices 1 to 3, then 0 (a wrap: minute 5 + 256) as the second word's
    // high half, then 4 and 5; raw 20 to 25. Interval 10: the wrap and the step from it to
    // index 4 are gaps.
    const std::vector<std::uint32_t> outbandWords = {0x02150114, 0x00160317, 0x05190418};
    const std::vector<double> outbandXs = {15, 25, 35, 5 + 256, 5 + 256 + 40, 5 + 256 + 50};
    const std::vector<Case> cases = {
        {"continuous", false, true, true, 1, {0x04030201}, {5, 15, 25, 35}, {}},
        // The last word's zero tail may be unwritten; a zero before a written byte is a sample.
        {"continuous, the last word partly written",
         false,
         false,
         false,
         2,
         {0x04030201, 0x00020001},
         {5, 15, 25, 35, 45, 55, 65},
         {}},
        {"outband, interrupt mode", true, true, true, 3, outbandWords, outbandXs, {3, 4}},
        {"outband, X on, no interrupt mode", true, false, true, 3, outbandWords, outbandXs, {3, 4}},
        {"outband, nothing on",
         true,
         false,
         false,
         2,
         {0x02150114, 0x00160317},
         {15, 25, 35, 261},
         {3}},
        // The zero high half of the last word may be unwritten: not drawn, and the limits end
        // at the low half.
        {"outband, the last high half unwritten",
         true,
         false,
         true,
         2,
         {0x02150114, 0x00000317},
         {15, 25, 35},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TagMemoryImage image;
        MonitorState s = State(c.outband, 5, 10, 10);
        s.extSense.interruptMode = c.interruptMode;
        s.extSense.xOn = c.xOn;
        s.status.tempAdrCount = c.tempAdrCount;
        s.temperatureLowLimit = 12.5;
        s.temperatureHighLimit = 30.0;
        for (std::size_t i = 0; i < c.words.size(); ++i) image.mondat[10 + i] = c.words[i];
        const std::vector<GraphCurve> curves = BuildTemperatureGraph(image, s);
        ASSERT_EQ(curves.size(), c.outband ? 3u : 1u);
        EXPECT_EQ(curves[0].colour, CurveColour::Red);
        EXPECT_EQ(curves[0].penWidth, 2);
        ExpectXs(curves[0], c.xs);
        EXPECT_EQ(curves[0].breaks, c.breaks);
        if (!c.outband) continue;
        const double lastX = c.xs.back();
        const struct {
            CurveColour colour;
            double celsius;
        } lines[] = {{CurveColour::Cyan, 12.5}, {CurveColour::Magenta, 30.0}};
        for (int l = 0; l < 2; ++l) {
            const GraphCurve& line = curves[1 + l];
            EXPECT_EQ(line.colour, lines[l].colour);
            EXPECT_EQ(line.penWidth, 1);
            ASSERT_EQ(line.points.size(), 2u);
            EXPECT_EQ(line.points[0].x, 0.0);
            EXPECT_EQ(line.points[1].x, lastX);
            EXPECT_EQ(line.points[0].y, lines[l].celsius);
            EXPECT_EQ(line.points[1].y, lines[l].celsius);
        }
    }
}

// A count beyond the memory (the tag counts past a full MONDAT) draws the words the report
// lists, never the zeros of memory that is not there as -40 C readings.
TEST(BuildTemperatureGraph, DrawsTheWordsTheReportListsNotACountBeyondTheMemory) {
    TagMemoryImage image;
    MonitorState s = State(false, 0, 1, 10);
    s.mondatSize = 30;
    s.status.tempAdrCount = 255;
    image.mondat.fill(0x64646464);
    const std::vector<GraphCurve> curves = BuildTemperatureGraph(image, s);
    ASSERT_EQ(curves[0].points.size(), 4u * 30);
    for (const CurvePoint& p : curves[0].points) EXPECT_EQ(p.y, 100.0);
    EXPECT_EQ(curves[0].points.back().x, 4.0 * 30 - 1);
}

}  // namespace
