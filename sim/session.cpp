// kestsim_session: a small host for demos. Talks to a reader through KestLib
// and prints each exchange, or reads the tag back and decodes what it logged.
//
//   kestsim_session COM3 send 1001 4C16n @date 6C1E00A03E04 ...
//   kestsim_session COM3 calibrate
//   kestsim_session COM3 start <startup minutes> <interval minutes> [outband]
//   kestsim_session COM3 readback
//
// "@date" stands for the write of the current minute count to block 0xFF.
#include <kestlib/KestLib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char* g_port = nullptr;

bool Exchange(const std::string& cmd, std::string* text) {
    char buf[1024] = {0};
    int len = sizeof buf;
    int st = request(g_port, cmd.data(), int(cmd.size()), buf, &len);
    std::printf("TX >> %s\nRX << %s   [%d %s]\n", cmd.c_str(), st == 104 ? "" : buf, st, errtxt);
    if (text) *text = buf;
    return st == 0 && buf[0] == 'A';
}

bool ReadBlocks(unsigned first, unsigned count, std::vector<uint32_t>* words) {
    words->clear();
    while (count > 0) {
        unsigned chunk = count > 64 ? 64 : count;
        char cmd[16];
        std::snprintf(cmd, sizeof cmd, "4C12%02X%02Xn", first, chunk - 1);
        std::string text;
        if (!Exchange(cmd, &text) || text.size() < 7 + 8 * chunk || text[6] != 'y') return false;
        for (unsigned i = 0; i < chunk; ++i) {
            uint32_t w = 0;
            for (int b = 3; b >= 0; --b)
                w = (w << 8) |
                    uint32_t(std::strtoul(text.substr(7 + 8 * i + 2 * b, 2).c_str(), nullptr, 16));
            words->push_back(w);
        }
        first += chunk;
        count -= chunk;
    }
    return true;
}

bool Write(unsigned block, uint32_t w) {
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "5C10%02Xn%02X%02X%02X%02X", block, w & 0xFF, (w >> 8) & 0xFF,
                  (w >> 16) & 0xFF, w >> 24);
    std::string text;
    return Exchange(cmd, &text) && text.size() > 5 && text[5] == '0';
}

bool IcMfg(unsigned arg) {
    char cmd[16];
    std::snprintf(cmd, sizeof cmd, "6C1E00A0%04X", arg);
    std::string text;
    return Exchange(cmd, &text) && text.size() > 6 && text[6] == 'y';
}

// The compensate-calibrate-read loop that brings both sensor readings into
// 2048 +- 180 (steps of 0.18 pF; 2 pF while saturated).
int Calibrate() {
    double pf[4] = {0, 0, 0, 0};  // positive X, negative X, positive Y, negative Y
    auto cpn = [&] {
        auto step = [&](int i) { return uint32_t(int(pf[i] / 0.18) & 0x3F); };
        return (1u << 30) | (step(2) << 24) | (1u << 22) | (step(3) << 16) | (1u << 14) |
               (step(0) << 8) | (1u << 6) | step(1);
    };
    std::vector<uint32_t> monreg;
    int x = 0, y = 0;
    auto measure = [&] {
        if (!IcMfg(0x3E05) || !ReadBlocks(0x10, 12, &monreg)) return false;
        x = int(monreg[11] & 0xFFF);
        y = int((monreg[11] >> 16) & 0xFFF);
        std::printf("# CPN %08X: X %d, Y %d\n", cpn(), x, y);
        return true;
    };
    if (!ReadBlocks(0x10, 12, &monreg) || !IcMfg(0x3E08) || !Write(0x1A, cpn()) ||
        !Write(0x11, (monreg[1] & 0x0F000000u) | (10u << 16) | (3u << 8) | 0x06) || !measure())
        return 1;
    for (int pass = 0; pass < 12; ++pass) {
        bool xIn = x >= 1868 && x <= 2228, yIn = y >= 1868 && y <= 2228;
        if (xIn && yIn) break;
        auto trim = [](int v, double* pos, double* neg) {
            if (v >= 1868 && v <= 2228) return;
            if (v == 4095)
                *pos += 2.0;
            else if (v == 0)
                *neg += 2.0;
            else if (v > 2047)
                *pos += (v - 2048) / 1000.0;
            else
                *neg += (2048 - v) / 1000.0;
        };
        trim(x, &pf[0], &pf[1]);
        trim(y, &pf[2], &pf[3]);
        if (!Write(0x1A, cpn()) || !measure()) return 1;
    }
    bool ok = x >= 1868 && x <= 2228 && y >= 1868 && y <= 2228;
    if (!IcMfg(0x3E08) || !Write(0x10, 0)) return 1;
    std::printf("# calibration %s: CalX %d, CalY %d\n", ok ? "done" : "did not converge", x, y);
    return ok ? 0 : 1;
}

// Configures the monitor as the bench program does with its default page
// (A 10, alarm count 20, AV 0, touch limits around CalX/CalY, temperature
// and touch sensors on), stamps the start date and starts.
int StartMonitor(unsigned startup, unsigned interval, bool outband) {
    std::vector<uint32_t> monreg;
    if (!ReadBlocks(0x10, 12, &monreg)) return 1;
    int calX = int(monreg[11] & 0xFFF), calY = int((monreg[11] >> 16) & 0xFFF);
    auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : (v > 4095 ? 4095 : v)); };
    uint32_t minutes = uint32_t(std::time(nullptr) / 60);
    bool ok = (!outband ||
               Write(0x12, (140u << 24) | (100u << 16) | (monreg[2] & 0xFFFF))) &&  // 10..30 C
              Write(0x14, (10u << 24) | (20u << 16) | 0xFA) &&
              Write(0x15, (startup << 16) | (interval & 0xFF)) &&
              Write(0x16, (clamp(calX + 1500) << 16) | clamp(calX - 3000)) &&
              Write(0x17, (clamp(calY + 3000) << 16) | clamp(calY - 1500)) &&
              Write(0x18, 0x00010000) && Write(0x19, 0x00010000) &&
              Write(0x11, (monreg[1] & 0x0F000000u) | (10u << 16) | (3u << 8) | 0x0F) &&
              Write(0xFF, minutes) && IcMfg(outband ? 0x3E06 : 0x3E04) &&
              ReadBlocks(0x10, 12, &monreg);
    return ok ? 0 : 1;
}

std::string Date(uint32_t minutes) {
    std::time_t t = std::time_t(minutes) * 60;
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M", std::localtime(&t));
    return b;
}

int Readback() {
    std::vector<uint32_t> uid, monreg, mondat, user;
    if (!ReadBlocks(0x00, 16, &uid) || !ReadBlocks(0x10, 12, &monreg)) return 1;
    uint32_t status = monreg[0], area = monreg[4], timer = monreg[5];
    unsigned u = area & 0xFF, a = area >> 24, count = status & 0xFF,
             touches = (status >> 16) & 0xFF;
    unsigned mondatSize = u >= 27 ? u - 26 : 1;
    if (!ReadBlocks(0x1C, mondatSize, &mondat) || !ReadBlocks(0xFF, 1, &user)) return 1;
    double slope = ((uid[0x0E] >> 8) & 0xFF) ? ((uid[0x0E] >> 8) & 0xFF) / 100.0 : 1.0;
    double offset = uid[0x0E] & 0xFF;
    unsigned startup = timer >> 16, interval = timer & 0xFF;
    bool outband = status & (1u << 9);
    std::printf("\nUID %08X%08X  status %08X: %s%s%s%s%s\n", uid[2], uid[3], status,
                (status & 0x8000) ? "started" : "stopped", outband ? ", outband" : ", continuous",
                (status & 0x400) ? ", alarm" : "", (status & 0x2000) ? ", memory overflow" : "",
                (status & 0x800) ? ", battery error" : "");
    std::printf("start %s, startup %u min, interval %u min, TempAdrCount %u, TouchCount %u\n",
                Date(user[0]).c_str(), startup, interval, count, touches);
    for (unsigned j = 0; j < touches && j < a && j < mondat.size(); ++j) {
        uint32_t w = mondat[j];
        unsigned minute = startup + interval * (w >> 24) + ((w >> 16) & 0xFF);
        std::printf("touch %u: minute %u (%s), X raw %u, Y raw %u\n", j, minute,
                    Date(user[0] + minute).c_str(), w & 0xFF, (w >> 8) & 0xFF);
    }
    unsigned wrap = 0;
    for (unsigned i = 0; i < count && a + i < mondat.size(); ++i) {
        uint32_t w = mondat[a + i];
        for (unsigned k = 0; k < (outband ? 2u : 4u); ++k) {
            unsigned raw, minute;
            if (outband) {
                unsigned half = (w >> (16 * k)) & 0xFFFF, t = half >> 8;
                raw = half & 0xFF;
                if (t == 0) ++wrap;
                minute = startup + 256 * wrap + interval * t;
            } else {
                raw = (w >> (8 * k)) & 0xFF;
                minute = startup + (4 * i + k) * interval;
            }
            std::printf("sample minute %4u (%s): %6.1f C\n", minute, Date(user[0] + minute).c_str(),
                        raw * slope - offset);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: kestsim_session COMn send <command>... | calibrate | start <startup> "
                     "<interval> [outband] | readback\n");
        return 2;
    }
    g_port = argv[1];
    if (openPort(g_port) != 0) {
        std::fprintf(stderr, "kestsim_session: cannot open %s: %s\n", g_port, errtxt);
        return 1;
    }
    setBaud(g_port, 230400);
    setTimeout(g_port, 6000);
    int rc = 0;
    std::string mode = argv[2];
    if (mode == "send") {
        for (int i = 3; i < argc; ++i) {
            std::string cmd = argv[i];
            if (cmd == "@date") {
                uint32_t m = uint32_t(std::time(nullptr) / 60);
                char b[32];
                std::snprintf(b, sizeof b, "5C10FFn%02X%02X%02X%02X", m & 0xFF, (m >> 8) & 0xFF,
                              (m >> 16) & 0xFF, m >> 24);
                cmd = b;
            }
            if (!Exchange(cmd, nullptr)) rc = 1;
        }
    } else if (mode == "calibrate") {
        rc = Calibrate();
    } else if (mode == "start" && argc >= 5) {
        rc = StartMonitor(unsigned(std::atoi(argv[3])), unsigned(std::atoi(argv[4])),
                          argc > 5 && std::string(argv[5]) == "outband");
    } else if (mode == "readback") {
        rc = Readback();
    } else {
        std::fprintf(stderr, "kestsim_session: unknown mode '%s'\n", mode.c_str());
        rc = 2;
    }
    closePort(g_port);
    return rc;
}
