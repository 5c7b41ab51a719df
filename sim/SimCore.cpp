/*
 * Runs the simulated reader without any I/O. Feed decodes host bytes into frames; for each frame
 * it takes one fault (queued ones first, random ones otherwise), logs the text, lets the Reader
 * answer against the owned Tag, and spoils the answer as the fault says. Control splits a typed
 * line into words and sends it through the kControlCommands table, matched by name and word count,
 * to one handler, which checks its arguments and returns an "ok ..." or "error: ..." line. The
 * tag, the reader, the fault queue, both random generators and the field-off countdown are shared
 * by the two paths.
 */
#include "sim/SimCore.h"

#include "sim/ControlWords.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <sstream>

namespace kest::sim {

namespace {

// Feed drops the oldest entry once the log grows past this, so the log holds the latest 10000
// valid commands.
constexpr size_t kLogLimit = 10000;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Base 0 lets strtoul take decimal, 0x hex and leading-zero octal, so "0x1F" and "31" both give
// 31. Signs are refused up front because strtoul would quietly negate "-1" into a huge value.
// Trailing text, overflow (errno) or a value above max all fail and leave *out untouched.
bool ParseUnsigned(const std::string& text, unsigned long max, unsigned long* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno || *end || v > max) return false;
    *out = v;
    return true;
}

// Empty text (end stays at the start), trailing characters, inf and nan are all refused, so
// "advance inf" cannot reach the tag's clock.
bool ParseDouble(const std::string& text, double* out) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts anything longer than 511 characters and keeps the buffer terminated; callers
// format one short piece at a time.
std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Minutes are truncated: 5430 s gives "(90 min)".
std::string TimeAnswer(const Tag& tag) {
    return Format("ok time %lld s (%lld min)", static_cast<long long>(tag.Now()),
                  static_cast<long long>(tag.Now() / 60));
}

// The upper bound of a command that takes any number of words.
constexpr size_t kAnyWords = std::numeric_limits<size_t>::max();

}  // namespace

// LoadPreset reads m_options, so it runs in the body, after every member, including m_options, has
// been initialised.
SimCore::SimCore(const Options& options)
    : m_options(options), m_reader(options.model), m_uidRng(options.uidSeed) {
    LoadPreset(options.preset);
    SetRandomFaults(options.faultRate, options.faultSeed);
}

void SimCore::SetRandomFaults(double rate, unsigned seed) {
    // Rates above 1 are clamped to 1. Zero, negative and NaN rates all fail the test and switch
    // random faults off. Reseeding and clearing the counts makes a given seed replay the same
    // faults from this call on.
    m_faultRate = rate > 0 ? std::min(rate, 1.0) : 0.0;
    m_faultSeed = seed;
    m_faultRng.seed(seed);
    m_randomCounts.clear();
}

SimCore::~SimCore() = default;

void SimCore::LoadPreset(TagPreset preset) {
    // The present UID is carried across the reset; TagNew sets another one afterwards when it
    // wants one.
    const uint64_t uid = m_tag.Uid();
    m_tag = Tag();
    m_tag.SetUid(uid);
    m_tag.SetConstantTemperature(m_options.temperature);
    if (preset == TagPreset::Logged) {
        // The run ended just now: it started eight hours ago by the wall clock.
        uint32_t startMinutes = static_cast<uint32_t>(std::time(nullptr) / 60 - 8 * 60);
        m_tag.LoadLoggedRun(startMinutes);
    }
    m_tag.SetDemo(m_options.demo);
}

uint64_t SimCore::DrawUid() {
    for (;;) {
        // The engine's own output, not a distribution: its sequence is fixed by the standard,
        // so a seed gives the same UIDs on every platform.
        const uint64_t high = m_uidRng() & 0xFFFF;
        // The low 16 bits of one draw go to bits 32..47, the next draw fills the low 32 bits, and
        // the family prefix is ORed on top. The loop repeats only when the result equals the
        // present UID.
        const uint64_t uid = tagmap::kUidPrefix | (high << 32) | m_uidRng();
        if (uid != m_tag.Uid()) return uid;
    }
}

void SimCore::InjectFault(link::Fault fault, unsigned count) {
    // A zero count queues nothing, so "fault nak 0" has no effect even though it is reported.
    if (count > 0) m_faults.push_back({fault, count});
}

// Queued faults come before random ones, and while anything is queued the random generator is not
// drawn at all.
link::Fault SimCore::NextFault() {
    if (m_faults.empty()) {
        if (m_faultRate <= 0) return link::Fault::None;
        // Two draws per answer whatever the outcome, so that the faults of one seed do
        // not depend on the rate's effect on earlier answers.
        const double chance = std::uniform_real_distribution<double>(0.0, 1.0)(m_faultRng);
        const unsigned kinds = sizeof link::kRandomFaultKinds / sizeof link::kRandomFaultKinds[0];
        const unsigned pick = static_cast<unsigned>(m_faultRng() % kinds);
        if (chance >= m_faultRate) return link::Fault::None;
        const link::Fault f = link::kRandomFaultKinds[pick];
        // Only random faults are counted; queued ones never appear in m_randomCounts.
        ++m_randomCounts[f];
        return f;
    }
    link::Fault f = m_faults.front().first;
    // Each call uses one answer of the front entry: {nak, 2} yields nak twice, then the next entry
    // takes over.
    if (--m_faults.front().second == 0) m_faults.pop_front();
    return f;
}

std::string SimCore::Feed(const std::string& bytes, unsigned* workMs) {
    std::vector<link::Received> frames;
    m_decoder.Feed(bytes.data(), bytes.size(), frames);
    std::string out;
    unsigned work = 0;
    // Every decoded frame, valid or not, counts as served and uses up one fault, so a queued fault
    // can fall on the NAK sent for a bad frame.
    for (const auto& f : frames) {
        ++m_frames;
        link::Fault fault = NextFault();
        std::string answer;
        if (!f.valid) {
            // Invalid frames are not logged, never reach the reader and add no work time.
            answer = std::string(1, link::kNak);
        } else {
            m_log.push_back(f.text);
            if (m_log.size() > kLogLimit) m_log.pop_front();
            // "field off after n": the tag is taken away once n commands were answered.
            if (m_fieldOffAfter > 0 && --m_fieldOffAfter == 0) m_reader.SetField(false);
            // The notag fault acts here, through the reader, as an empty field for this one
            // command.
            Answer a = m_reader.Handle(f.text, m_tag, fault == link::Fault::NoTag);
            answer = a.nak ? std::string(1, link::kNak) : link::AckFrame(a.text);
            // e.g. commandMs 5 and blockMs 2 give 5 + 2*4 = 13 ms for a four-block read; a NAK
            // from the reader still adds commandMs.
            work += m_options.commandMs + m_options.blockMs * a.blocks;
        }
        // The fault is applied to every answer, including the NAK for an invalid frame.
        out += link::Corrupt(answer, fault);
    }
    // The work time is summed over all frames decoded in this call.
    if (workMs) *workMs = work;
    return out;
}

// The commands in the order "help" lists them. A new command is one row and its handler.
const SimCore::ControlCommand SimCore::kControlCommands[] = {
    {"advance", 2, 2, "advance <n>[s|m|h]", &SimCore::Advance},
    {"time", 1, 1, "time", &SimCore::Time},
    {"touch", 2, 4, "touch x|y [on|off] [pF]", &SimCore::Touch},
    {"field", 2, 4, "field on|off | field off after <n>", &SimCore::Field},
    {"fault", 1, kAnyWords,
     "fault silence|nak|badbcc|nobcc|garbage|cut|notag|none [n] | fault clear | fault | "
     "fault random <p> [seed] | fault random off",
     &SimCore::Fault},
    {"battery", 2, 2, "battery fault|ok", &SimCore::Battery},
    {"temp", 1, 2, "temp [C]", &SimCore::Temp},
    {"profile", 2, 2, "profile demo|constant", &SimCore::Profile},
    {"dump", 1, 1, "dump", &SimCore::Dump},
    {"peek", 2, 2, "peek <block>", &SimCore::Peek},
    {"poke", 3, 3, "poke <block> <word>", &SimCore::Poke},
    {"ident", 1, kAnyWords, "ident [text|default]", &SimCore::Ident},
    {"model", 2, 2, "model QRA|QRB|QRC", &SimCore::Model},
    {"preset", 2, 2, "preset fresh|logged", &SimCore::Preset},
    {"tag", 2, 4, "tag new [<uid>|random] [fresh|logged]", &SimCore::TagNew},
    {"status", 1, 1, "status", &SimCore::Status},
    {"help", 1, kAnyWords, "help", &SimCore::Help},
};

// A row is chosen only when both the name and the word count fit, so "time now" is reported as
// unknown instead of reaching Time. Handlers can therefore index words up to minWords - 1 without
// checking.
std::string SimCore::Control(const std::string& text) {
    // line.text refers to the caller's string and lives only as long as this call.
    const ControlLine line{text, Words(text)};
    if (line.words.empty()) return "error: empty command";
    const std::string name = Lower(line.words[0]);
    const size_t n = line.words.size();
    for (const ControlCommand& command : kControlCommands)
        if (name == command.name && n >= command.minWords && n <= command.maxWords)
            return (this->*command.handle)(line);
    return "error: unknown command '" + text + "' (try help)";
}

std::string SimCore::Help(const ControlLine&) {
    std::string s = "ok commands: ";
    for (const ControlCommand& command : kControlCommands) {
        // Compared by address, so a separator goes before every row except the first.
        if (&command != kControlCommands) s += " | ";
        s += command.synopsis;
    }
    return s;
}

std::string SimCore::Time(const ControlLine&) { return TimeAnswer(m_tag); }

std::string SimCore::Advance(const ControlLine& line) {
    std::string arg = Lower(line.words[1]);
    // With no unit the amount is in minutes: "advance 90" moves 5400 s, "30s" moves 30 s, and
    // "1.5h" moves 5400 s.
    double scale = 60;  // minutes unless told otherwise
    const char unit = arg.empty() ? 0 : arg.back();
    if (unit == 's' || unit == 'm' || unit == 'h') {
        scale = unit == 's' ? 1 : unit == 'm' ? 60 : 3600;
        // A bare unit such as "s" leaves arg empty, which ParseDouble then refuses.
        arg.pop_back();
    }
    double v;
    // The cap of 1e9 seconds keeps the rounded value far inside the int64_t range.
    if (!ParseDouble(arg, &v) || v < 0 || v * scale > 1e9)
        return "error: advance takes a non-negative amount, e.g. advance 90, advance 30s, "
               "advance 2h";
    m_tag.AdvanceBy(static_cast<int64_t>(std::llround(v * scale)));
    return TimeAnswer(m_tag);
}

std::string SimCore::Touch(const ControlLine& line) {
    const std::vector<std::string>& w = line.words;
    const std::string s = Lower(w[1]);
    if (s != "x" && s != "y") return "error: touch x|y [on|off] [pF]";
    const Sensor sensor = s == "x" ? Sensor::X : Sensor::Y;
    const std::string mode = w.size() >= 3 ? Lower(w[2]) : "";
    int counts = 0;
    if (w.size() == 4) {
        double pf;
        if (!ParseDouble(w[3], &pf) || pf <= 0 || pf > 10)
            return "error: touch amount is 0 to 10 pF";
        // The amount is kept in thousandths of a pF: 2.5 pF gives 2500 counts. Without an amount,
        // counts stays 0.
        counts = static_cast<int>(pf * 1000);
    }
    // With no mode, or "tap", the sensor is pressed and released within this one command.
    if (mode.empty() || mode == "tap") {
        m_tag.SetTouch(sensor, true, counts);
        m_tag.SetTouch(sensor, false);
    } else if (mode == "on" || mode == "off") {
        m_tag.SetTouch(sensor, mode == "on", counts);
    } else {
        return "error: touch x|y [on|off] [pF]";
    }
    // TouchCount is read back from bits 16..23 of the status block.
    return Format("ok touch %s %s, TouchCount %u", s.c_str(), m_tag.Touched(sensor) ? "on" : "off",
                  (m_tag.Read(tagmap::kStatus) >> 16) & 0xFF);
}

std::string SimCore::Field(const ControlLine& line) {
    const std::vector<std::string>& w = line.words;
    const std::string v = Lower(w[1]);
    // Four words can only mean "off after <n>", with n from 1 to 1000000.
    if (w.size() == 4) {
        unsigned long n = 0;
        if (v != "off" || Lower(w[2]) != "after" || !ParseUnsigned(w[3], 1000000, &n) || n == 0)
            return "error: field on|off | field off after <n>";
        m_fieldOffAfter = static_cast<unsigned>(n);
        return Format("ok tag leaves the field after %lu command(s)", n);
    }
    if ((v != "on" && v != "off") || w.size() != 2)
        return "error: field on|off | field off after <n>";
    // A plain on or off cancels any countdown still pending.
    m_fieldOffAfter = 0;
    m_reader.SetField(v == "on");
    return v == "on" ? "ok tag in the field" : "ok tag out of the field";
}

std::string SimCore::Fault(const ControlLine& line) {
    const std::vector<std::string>& w = line.words;
    const size_t n = w.size();
    if (n == 1) {
        std::string s = "ok pending:";
        if (m_faults.empty()) s += " none";
        for (const auto& f : m_faults) s += Format(" %s x%u", link::FaultName(f.first), f.second);
        // Random counts are listed only while random mode is on.
        if (m_faultRate > 0) {
            unsigned total = 0;
            std::string kinds;
            for (const auto& c : m_randomCounts) {
                total += c.second;
                kinds += Format(" %s %u", link::FaultName(c.first), c.second);
            }
            s += Format("; random probability %g seed %u, %u spoiled", m_faultRate, m_faultSeed,
                        total);
            if (!kinds.empty()) s += ":" + kinds;
        }
        return s;
    }
    const std::string kind = Lower(w[1]);
    if (kind == "clear" && n == 2) {
        m_faults.clear();
        return "ok faults cleared";
    }
    if (kind == "random") {
        if (n == 3 && Lower(w[2]) == "off") {
            // The seed is kept, so a later "fault random <p>" given without a seed reuses it.
            SetRandomFaults(0, m_faultSeed);
            return "ok random faults off";
        }
        double rate;
        // Without a seed argument the current seed stays, and SetRandomFaults restarts it from the
        // beginning.
        unsigned long seed = m_faultSeed;
        if (n < 3 || n > 4 || !ParseDouble(w[2], &rate) || rate < 0 || rate > 1 ||
            (n == 4 && !ParseUnsigned(w[3], 0xFFFFFFFFul, &seed)))
            return "error: fault random <probability 0..1> [seed] | fault random off";
        SetRandomFaults(rate, static_cast<unsigned>(seed));
        return Format("ok random faults: probability %g, seed %u", m_faultRate, m_faultSeed);
    }
    link::Fault f;
    unsigned long count = 1;
    // At most one count word is allowed, from 0 to 1000000; a count of 0 parses but queues
    // nothing.
    if (!link::ParseFault(kind, &f) || n > 3 || (n == 3 && !ParseUnsigned(w[2], 1000000, &count)))
        return "error: fault silence|nak|badbcc|nobcc|garbage|cut|notag|none [n] | fault "
               "clear | fault random <p> [seed] | fault random off";
    InjectFault(f, static_cast<unsigned>(count));
    return Format("ok next %lu answer(s): %s", count, link::FaultName(f));
}

std::string SimCore::Battery(const ControlLine& line) {
    const std::string v = Lower(line.words[1]);
    if (v != "fault" && v != "ok") return "error: battery fault|ok";
    m_tag.SetBatteryFault(v == "fault");
    return Format("ok battery %s, status %08X", v.c_str(), m_tag.Read(tagmap::kStatus));
}

std::string SimCore::Temp(const ControlLine& line) {
    if (line.words.size() == 2) {
        double c;
        // Temperatures from -100 to 200 C are accepted.
        if (!ParseDouble(line.words[1], &c) || c < -100 || c > 200)
            return "error: temp <C>, -100 to 200";
        m_tag.SetConstantTemperature(c);
    }
    return Format("ok temp %.2f C (raw %.1f)", m_tag.TemperatureAt(m_tag.Now()),
                  m_tag.RawOf(m_tag.TemperatureAt(m_tag.Now())));
}

std::string SimCore::Profile(const ControlLine& line) {
    const std::string v = Lower(line.words[1]);
    if (v == "demo")
        m_tag.SetDemo(true);
    else if (v == "constant")
        m_tag.SetConstantTemperature(m_tag.TemperatureAt(m_tag.Now()));
    else
        return "error: profile demo|constant";
    return "ok profile " + v;
}

std::string SimCore::Dump(const ControlLine&) {
    // Prints 32 rows of 8 words, each row labelled with its first block in hex.
    std::string s = "ok dump 256 blocks";
    const auto& m = m_tag.Memory();
    for (unsigned row = 0; row < 256; row += 8) {
        s += Format("\n%02X:", row);
        for (unsigned i = 0; i < 8; ++i) s += Format(" %08X", m[row + i]);
    }
    return s;
}

std::string SimCore::Peek(const ControlLine& line) {
    unsigned long b;
    // The block may be given in decimal or 0x form; 256 and above are refused.
    if (!ParseUnsigned(line.words[1], 255, &b))
        return "error: peek <block 0..255, decimal or 0x..>";
    return Format("ok %02lX: %08X", b, m_tag.Read(static_cast<unsigned>(b)));
}

std::string SimCore::Poke(const ControlLine& line) {
    unsigned long b, v;
    if (!ParseUnsigned(line.words[1], 255, &b) || !ParseUnsigned(line.words[2], 0xFFFFFFFFul, &v))
        return "error: poke <block 0..255> <word>, numbers decimal or 0x..";
    m_tag.Poke(static_cast<unsigned>(b), static_cast<uint32_t>(v));
    // The answer reads the block back through the tag rather than echoing v.
    return Format("ok %02lX: %08X", b, m_tag.Read(static_cast<unsigned>(b)));
}

std::string SimCore::Ident(const ControlLine& line) {
    if (line.words.size() >= 2) {
        // The identification is the rest of the line as typed, inner spaces kept.
        std::string rest = line.text.substr(line.text.find(line.words[1]));
        // Trailing blanks are dropped; "default" in any case clears the override and restores the
        // model's own text.
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
            rest.pop_back();
        m_reader.SetIdentification(Lower(rest) == "default" ? std::string() : rest);
    }
    return "ok ident " + m_reader.Identification();
}

std::string SimCore::Model(const ControlLine& line) {
    ReaderModel m;
    if (!ParseReaderModel(line.words[1], &m)) return "error: model QRA|QRB|QRC";
    m_reader.SetModel(m);
    m_options.model = m;
    return std::string("ok model ") + ModelName(m);
}

std::string SimCore::Preset(const ControlLine& line) {
    TagPreset p;
    if (!ParseTagPreset(line.words[1], &p)) return "error: preset fresh|logged";
    // The tag is rebuilt in the preset's state but keeps its UID.
    LoadPreset(p);
    return "ok preset " + Lower(line.words[1]) + ", " + m_tag.Describe();
}

std::string SimCore::TagNew(const ControlLine& line) {
    static const char kUsage[] =
        "error: tag new [<uid>|random] [fresh|logged], the uid 16 hex digits beginning E03E";
    const std::vector<std::string>& w = line.words;
    // Only "tag new" is accepted; the table's limit of 2 to 4 words leaves room for a UID and a
    // preset.
    if (Lower(w[1]) != "new") return kUsage;
    TagPreset preset = TagPreset::Fresh;
    size_t n = w.size();
    // A trailing fresh or logged is removed first, so "tag new logged" and "tag new random logged"
    // both work; n then counts the words left.
    if (n > 2 && ParseTagPreset(w[n - 1], &preset)) --n;
    std::optional<uint64_t> uid;
    // Four words left over means two arguments, neither of which is a preset.
    if (n == 4) return kUsage;
    if (n == 3 && Lower(w[2]) != "random") {
        const std::string& text = w[2];
        if (text.size() != 16 ||
            text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return kUsage;
        // The 16-digit check above means strtoull cannot overflow here.
        uid = std::strtoull(text.c_str(), nullptr, 16);
        // Blocks 0x02 and 0x03 are read as this family's tag: another maker's prefix would
        // give a tag that answers the custom commands it could not know.
        if ((*uid & tagmap::kUidPrefixMask) != tagmap::kUidPrefix) return kUsage;
    }
    const uint64_t newUid = uid ? *uid : DrawUid();
    // The old tag leaves the field with its memory; the new one lies on the reader.
    LoadPreset(preset);
    m_tag.SetUid(newUid);
    // The new tag starts in the field, even when the old one had been taken out.
    m_reader.SetField(true);
    return Format("ok tag %016llX %s", static_cast<unsigned long long>(newUid),
                  preset == TagPreset::Logged ? "logged" : "fresh");
}

std::string SimCore::Status(const ControlLine&) {
    return "ok " + m_tag.Describe() +
           Format(", reader %s, field %s", ModelName(m_reader.Model()),
                  m_reader.Field() ? "on" : "off");
}

// Matches in any case; on failure *out is left untouched.
bool ParseReaderModel(const std::string& text, ReaderModel* out) {
    std::string t = Lower(text);
    if (t == "qra")
        *out = ReaderModel::QRA;
    else if (t == "qrb")
        *out = ReaderModel::QRB;
    else if (t == "qrc")
        *out = ReaderModel::QRC;
    else
        return false;
    return true;
}

bool ParseTagPreset(const std::string& text, TagPreset* out) {
    std::string t = Lower(text);
    if (t == "fresh")
        *out = TagPreset::Fresh;
    else if (t == "logged")
        *out = TagPreset::Logged;
    else
        return false;
    return true;
}

}  // namespace kest::sim
