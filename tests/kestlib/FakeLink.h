// An STX/ETX link over an in-memory transport: scripted bytes in, sent bytes recorded.
#pragma once

#include <kestlib/KestLibClasses.h>

#include <deque>
#include <string>

namespace kest::test {

class FakeLink : public STXETX {
public:
    static constexpr int kSilence = -1;  // one wait that ends without a byte

    std::deque<int> incoming;  // byte values, or kSilence
    std::string sent;
    int failedWaits = 0;
    int cleared = 0;

    void script(const std::string& b) {
        for (unsigned char c : b) incoming.push_back(c);
    }
    void silence() { incoming.push_back(kSilence); }

    int versende(const char* b, int* count) override {
        sent.append(b, static_cast<std::size_t>(*count));
        return 0;
    }
    int empfange(char* buffer, int* count) override {
        int got = 0;
        while (got < *count) {
            if (incoming.empty() || incoming.front() == kSilence) {
                if (!incoming.empty()) incoming.pop_front();
                ++failedWaits;
                *count = got;
                return 104;
            }
            buffer[got++] = static_cast<char>(incoming.front());
            incoming.pop_front();
        }
        return 0;
    }
    int leerePuffer() override {
        ++cleared;
        incoming.clear();
        return 0;
    }
    std::string text() const { return rxText; }
};

}  // namespace kest::test
