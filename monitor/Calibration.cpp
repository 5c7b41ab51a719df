/*
 * Runs the closed-loop calibration of the two touch sensors as one CalibrationRun per call.
 * Prepare reads the MONREG bank, stops the tag, writes a reset compensation and the sensor flags,
 * sends a first calibrate command and reads CalX and CalY. LeaveSaturation then adds coarse
 * compensation while a sensor reads 0 or 4095, and Centre adds the measured deviation until both
 * readings sit in the band, each round through Pass, which writes the compensation, calibrates and
 * reads back. Finish stops the tag and clears its status register, while the CancelTrail holds the
 * step under way and what a cancel there leaves on the tag.
 */
#include "monitor/Calibration.h"

#include "monitor/ConfigPage.h"
#include "monitor/TagSteps.h"

namespace kest::monitor {

namespace {

// Top of the converter's range; a reading here or at 0 counts as saturated.
constexpr int kSaturated = 4095;

// Inclusive at both ends: with target 2048 and tolerance 180, 1868 and 2228 pass and 2229 does
// not.
bool InBand(int reading) {
    return reading >= kCalibrationTarget - kCalibrationTolerance &&
           reading <= kCalibrationTarget + kCalibrationTolerance;
}

// The step is recomputed from the running pF total, not from the increment, so it always follows
// the accumulated sum.
void AddCompensation(Compensation& c, double pf) {
    c.pf += pf;
    c.step = CpnPfToStep(c.pf);
}

// What a cancelled calibration leaves on the tag.
constexpr const char* kTagUnchanged = "the tag was not changed";
// Left text while the stop command is under way; once it is done the left text becomes
// kNoConstants.
constexpr const char* kTagMayHaveStopped = "the tag may have stopped logging";
constexpr const char* kNoConstants =
    "the tag was stopped, the calibration constants were not written";
constexpr const char* kUnfinished =
    "the tag was stopped and holds the constants of an unfinished calibration";
constexpr const char* kStatusNotCleared =
    "the calibration constants were written, the tag's status was not cleared";

// False as soon as any of the four steps exceeds kCpnStepMax; Pass checks this before writing, so
// a step that no longer fits is never sent.
bool StepsFit(const CpnFields& cpn) {
    for (const Compensation* c : {&cpn.negativeX, &cpn.positiveX, &cpn.negativeY, &cpn.positiveY})
        if (c->step > kCpnStepMax) return false;
    return true;
}

class CalibrationRun {
public:
    CalibrationRun(MonitorSession& session, const MonitorConfig& page)
        : m_session(session),
          m_view(session.view.status),
          m_outband(page.Outband()),
          m_trail("Calibration", kTagUnchanged) {}

    // A disconnected session returns before anything is sent. A give-up in LeaveSaturation skips
    // Centre but still reaches Finish with converged false; only Loop::Failed skips Finish.
    Outcome Run() {
        if (!m_session.connected) return NotConnected(m_view);
        if (!Prepare()) return Failed();
        const Loop loop = LeaveSaturation();
        const Loop end = loop == Loop::Converged ? Centre() : loop;
        if (end == Loop::Failed) return Failed();
        return Finish(end == Loop::Converged);
    }

private:
    enum class Loop { Converged, GaveUp, Failed };

    Outcome Failed() const {
        return {m_cancelled ? Outcome::Cancelled : Outcome::Failed, m_failure};
    }

    // A failed step: its text, or the cancel's when it was cancelled (the gauge then stays).
    bool Fail(const char* text, bool gaugeToZero = false) {
        // A cancel takes precedence: its text becomes the failure and neither status nor gauge is
        // touched. Always false, so a bool step can return Fail(...) directly.
        if (std::optional<Outcome> cancelled = CancelledStep(m_session, m_trail)) {
            m_cancelled = true;
            m_failure = cancelled->text;
            return false;
        }
        m_failure = text;
        ShowStatus(m_view, text);
        if (gaugeToZero) m_view.SetMonitorGauge(0);
        return false;
    }

    Loop FailPass(const char* text, bool gaugeToZero = false) {
        Fail(text, gaugeToZero);
        return Loop::Failed;
    }

    Outcome FailFinish(const char* text) {
        Fail(text);
        return Failed();
    }

    // Must follow a successful ReadMonregBank, since the readings are decoded from the session's
    // image.
    void TakeReadings() {
        DecodeCalibrationConstants(m_session.image, m_session.state);
        m_x = m_session.state.calX;
        m_y = m_session.state.calY;
    }

    bool Prepare() {
        m_view.SetMonitorGauge(0);
        m_view.SetMonitorGaugeRange(10);
        ShowStatus(m_view, "");

        // The four sensor enables are set in the state here and reach the tag with the flag word
        // written below.
        ExtSenseFields& flags = m_session.state.extSense;
        flags.xOn = flags.yOn = flags.xDifferential = flags.yDifferential = true;

        ShowStatus(m_view, "Read MONREG...");
        m_trail.Begin("reading the MONREG bank");
        if (!ReadMonregBank(m_session)) return Fail("MONREG Error");
        m_trail.Done();
        m_view.SetMonitorGauge(1);

        ShowStatus(m_view, "Set CMD Stop...");
        m_trail.Begin("sending the stop command", kTagMayHaveStopped);
        if (!SendIcMfg(m_session, IcMfg::StopArgument(m_outband)))
            return Fail("Stop CMD Error", true);
        m_trail.Done(kNoConstants);
        Wait(m_session, kTagCommandWaitMs);
        m_view.SetMonitorGauge(2);

        ShowStatus(m_view, "Write CPN...");
        // The state's compensation is zeroed alongside the reset word, and m_written takes it once
        // that write succeeds, so a give-up before any pass writes puts this zero compensation
        // back.
        for (Compensation* c : {&m_session.state.cpn.negativeX, &m_session.state.cpn.positiveX,
                                &m_session.state.cpn.negativeY, &m_session.state.cpn.positiveY})
            *c = Compensation{0.0, 0, true};
        ShowStatus(m_view, "Write MONREG...");
        m_trail.Begin("writing the compensation");
        if (!WriteTagBlock(m_session, TagBlock::kCpn, kCpnResetWord))
            return Fail("Write CPN Error");
        m_trail.Done();
        m_written = m_session.state.cpn;
        m_view.SetMonitorGauge(3);

        ShowStatus(m_view, "Write Sensor Flags...");
        flags.interruptTimer = kInterruptTimer;
        flags.interruptAverage = 0;
        flags.interruptMode = false;
        flags.temperatureOn = false;
        // The written word is a copy with touchOnly cleared, so the state's own touchOnly stays as
        // it was; the encoding also takes the register's current value from the image.
        ExtSenseFields word = flags;
        word.touchOnly = false;
        ShowStatus(m_view, "Write MONREG...");
        m_trail.Begin("writing the sensor flags");
        if (!WriteTagBlock(
                m_session, TagBlock::kExtSenseFlags,
                EncodeExtSenseFlagsWord(word, m_session.image.Register(TagBlock::kExtSenseFlags))))
            return Fail("Write Sensor Flags Error");
        m_trail.Done();
        m_view.SetMonitorGauge(4);

        ShowStatus(m_view, "Calibration...");
        // From here a cancel reports constants of an unfinished calibration, both during and after
        // the command.
        m_trail.Begin("sending the calibration command", kUnfinished);
        if (!SendIcMfg(m_session, IcMfg::kCalibrateArgument))
            return Fail("Calibration Error", true);
        m_trail.Done(kUnfinished);
        m_view.SetMonitorGauge(5);
        Wait(m_session, kTagCommandWaitMs);
        ShowStatus(m_view, "Read Calibration data...");
        m_trail.Begin("reading the calibration data");
        if (!ReadMonregBank(m_session)) return Fail("Read MONREG Error");
        m_trail.Done();
        m_view.SetMonitorGauge(7);
        TakeReadings();
        return true;
    }

    // One compensate-calibrate-read pass with the state's compensation. Gives
    // up, before writing anything, at the pass limit or when a step no longer
    // fits its 6 bits; the state then keeps the compensation last written.
    Loop Pass() {
        // Checked before counting, so at most kCalibrationPassLimit passes run across both loops
        // together; giving up returns the last written compensation to the state, dropping the
        // additions that would not be written.
        if (m_passes >= kCalibrationPassLimit || !StepsFit(m_session.state.cpn)) {
            m_session.state.cpn = m_written;
            return Loop::GaveUp;
        }
        ++m_passes;
        const std::uint32_t word = EncodeCpnWord(m_session.state.cpn);
        ShowStatus(m_view, "Write CPN...");
        m_trail.Begin("writing the compensation");
        if (!WriteTagBlock(m_session, TagBlock::kCpn, word)) return FailPass("Write CPN Error");
        m_trail.Done();
        // Updated only after the write succeeds, so it holds the compensation of the last
        // successful write.
        m_written = m_session.state.cpn;
        ShowStatus(m_view, "Calibration...");
        m_trail.Begin("sending the calibration command");
        if (!SendIcMfg(m_session, IcMfg::kCalibrateArgument))
            return FailPass("Calibration Error", true);
        m_trail.Done();
        Wait(m_session, kTagCommandWaitMs);
        ShowStatus(m_view, "Read Calibration data...");
        m_trail.Begin("reading the calibration data");
        if (!ReadMonregBank(m_session)) return FailPass("Read MONREG Error");
        m_trail.Done();
        TakeReadings();
        return Loop::Converged;
    }

    // Coarse steps of 2 pF while a reading is saturated. A sensor counts as
    // done from the reading at the start of a pass, so one more pass runs after
    // both have come into range.
    Loop LeaveSaturation() {
        // Example: CalX 4095, CalY 2000. The first round adds 2 pF to positiveX and runs a pass;
        // if CalX then reads 3000, the next round marks it done without adding anything and still
        // runs one more pass with the same compensation before the loop ends.
        bool xDone = m_x != 0 && m_x != kSaturated;
        bool yDone = m_y != 0 && m_y != kSaturated;
        while (!(xDone && yDone)) {
            Coarse(m_x, xDone, m_session.state.cpn.positiveX, m_session.state.cpn.negativeX);
            Coarse(m_y, yDone, m_session.state.cpn.positiveY, m_session.state.cpn.negativeY);
            const Loop pass = Pass();
            if (pass != Loop::Converged) return pass;
        }
        return Loop::Converged;
    }

    static void Coarse(int reading, bool& done, Compensation& positive, Compensation& negative) {
        if (done) return;
        if (reading == kSaturated)
            AddCompensation(positive, kCoarseCompensationPf);
        else if (reading == 0)
            AddCompensation(negative, kCoarseCompensationPf);
        else
            done = true;
    }

    // Fine steps of the deviation (1 count = 1 fF) until both readings lie in
    // the band at the same time.
    Loop Centre() {
        // Both sensors are adjusted before the check, so one pass carries both corrections;
        // readings already in band end the loop without any pass.
        while (true) {
            const bool xDone =
                Fine(m_x, m_session.state.cpn.positiveX, m_session.state.cpn.negativeX);
            const bool yDone =
                Fine(m_y, m_session.state.cpn.positiveY, m_session.state.cpn.negativeY);
            if (xDone && yDone) return Loop::Converged;
            const Loop pass = Pass();
            if (pass != Loop::Converged) return pass;
        }
    }

    static bool Fine(int reading, Compensation& positive, Compensation& negative) {
        if (InBand(reading)) return true;
        // Counts become pF: a reading of 2500 adds 0.452 pF to positive, one of 1800 adds 0.248 pF
        // to negative.
        if (reading >= kCalibrationTarget)
            AddCompensation(positive, (reading - kCalibrationTarget) / 1000.0);
        else
            AddCompensation(negative, (kCalibrationTarget - reading) / 1000.0);
        return false;
    }

    // The status is decoded from the image of the last read, so STARTMON reflects the last
    // calibrate command. A failed stop or status write turns even a good calibration into Failed.
    Outcome Finish(bool converged) {
        DecodeStatusRegister(m_session.image, m_session.state);
        DecodeCalibrationConstants(m_session.image, m_session.state);
        // The tag confirms a calibration by setting STARTMON.
        const bool ok = converged && m_session.state.status.started;
        // Set before the stop is sent, so a cancel from here on reports this text.
        m_trail.SetLeft(ok ? kStatusNotCleared : kUnfinished);
        m_view.SetMonitorStatus(ok ? "Calibration OK" : "Calibration Error");
        m_view.SetMonitorGauge(8);
        Wait(m_session, kTagCommandWaitMs);

        ShowStatus(m_view, "Set CMD Stop...");
        m_trail.Begin("sending the stop command");
        if (!SendIcMfg(m_session, IcMfg::StopArgument(m_outband)))
            return FailFinish("Stop CMD Error");
        m_trail.Done();
        m_view.SetMonitorGauge(9);
        ShowStatus(m_view, "Write MONREG...");
        m_trail.Begin("clearing the status register");
        if (!WriteTagBlock(m_session, TagBlock::kStatus, 0)) return FailFinish("Stop Write Error");

        const char* result = ok ? "Calibration completed successfully" : "Calibration Error";
        ShowStatus(m_view, result);
        UpdateConfigControls(m_session.view);
        m_view.SetMonitorGauge(10);
        return {ok ? Outcome::Completed : Outcome::Failed, result};
    }

    MonitorSession& m_session;
    StatusView& m_view;
    const bool m_outband;
    CancelTrail m_trail;  // where a cancel stopped it, and what that left on the tag
    bool m_cancelled = false;
    std::string m_failure;  // the status text of the step that failed (or of the cancel)
    int m_x = 0;            // CalX and CalY of the last read
    int m_y = 0;
    int m_passes = 0;
    CpnFields m_written;  // the compensation last written to the tag
};

}  // namespace

// A fresh run per call, so pass count, readings and failure text never carry over.
Outcome RunCalibration(MonitorSession& session, const MonitorConfig& page) {
    return CalibrationRun(session, page).Run();
}

}  // namespace kest::monitor
