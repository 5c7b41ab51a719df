// The connect dialog's search without a window: which COM port each timer
// tick tries, what the gauge shows, and when the search ends.
//
// A search tries COM1..COM9 on the first nine ticks, fills the gauge over six
// more ticks and ends "Not Found" on the sixteenth. A found reader ends the
// search at once; "Scan" after that goes on with the next port number.
#pragma once

#include <functional>

namespace kest::ui {

class ConnectSearch {
public:
    static constexpr int kFirstGaugeRange = 15;  // gauge range of the dialog's first search
    static constexpr int kRepeatGaugeRange = 9;  // gauge range after a search that found nothing
    static constexpr int kPortsTried = 9;        // COM1..COM9
    static constexpr int kLastTick = 14;         // a tick counter above this ends the search

    enum class State { Ready, Searching, Found, NotFound };
    enum class TickResult { Continue, Found, NotFound };

    // What the dialog does when "Scan" is pressed, before it arms the tick.
    struct ScanStart {
        bool disconnectReader = false;  // drop the reader found before (no-op when none)
        bool resetGauge = false;        // gauge back to 0 with range GaugeRange()
    };

    ScanStart Scan();

    // One timer tick. `tryPort` probes COM<n> and returns true when a reader
    // is now connected there. Continue means: arm one more tick.
    TickResult Tick(const std::function<bool(int port)>& tryPort);

    State GetState() const { return m_state; }
    int PortCounter() const { return m_portCounter; }
    int TickCounter() const { return m_tickCounter; }  // the gauge value
    int GaugeRange() const { return m_gaugeRange; }

private:
    State m_state = State::Ready;
    int m_portCounter = 0;  // the last COM port tried
    int m_tickCounter = 0;  // ticks of the current search
    int m_gaugeRange = kFirstGaugeRange;
};

}  // namespace kest::ui
