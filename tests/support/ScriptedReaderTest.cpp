// The scripted reader is the yardstick of every test on a terminal: a script must report the
// bytes that differ, and the handler must see whole frames however the host's writes split them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/ScriptedReader.h"
#include "tests/support/Wait.h"

namespace {

using kest::test::Bytes;
using kest::test::Hex;
using kest::test::ScriptedReader;

// The host's end of the terminal, raw as the library sets it.
class Host {
public:
    explicit Host(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios t{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~Host() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    void Write(const std::string& bytes) {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Exactly `count` bytes, or what came within five seconds.
    std::string Read(std::size_t count) {
        std::string got;
        while (got.size() < count) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int m_fd;
};

TEST(ScriptedReaderTest, ScriptReportsTheStepWhoseBytesDiffer) {
    ScriptedReader reader;
    Host host(reader.DevicePath());
    ASSERT_TRUE(host.IsOpen()) << reader.DevicePath();
    reader.Expect("AB").Send("xy").Expect("CD").Start();
    host.Write("AB");
    EXPECT_EQ(host.Read(2), "xy");
    host.Write("CE");
    const std::vector<std::string> failures = reader.Finish();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "step 2: expected [43 44], received [43 45]");
}

TEST(ScriptedReaderTest, HandlerSeesWholeFramesAndAnswersThem) {
    ScriptedReader reader;
    Host host(reader.DevicePath());
    ASSERT_TRUE(host.IsOpen()) << reader.DevicePath();
    reader.SetHandler([](const std::string& command) -> std::optional<std::string> {
        if (command == "1001") return ScriptedReader::Ack("ID");
        return std::nullopt;
    });
    ASSERT_TRUE(reader.Start());
    // Noise before the first STX, a frame split over two writes, and one that gets no answer.
    host.Write("zz" + Bytes({0x02, '1', '0'}));
    host.Write(Bytes({'0', '1', 0x03, 0x01}) + ScriptedReader::Frame("1000"));
    const std::string ack = Bytes({0x06, 0x02, 'I', 'D', 0x03, 0x06 ^ 0x02 ^ 'I' ^ 'D' ^ 0x03});
    EXPECT_EQ(Hex(host.Read(ack.size())), Hex(ack));
    kest::test::WaitUntil([&] { return reader.Commands().size() >= 2; });
    EXPECT_EQ(reader.Commands(), (std::vector<std::string>{"1001", "1000"}));
    reader.Stop();
}

}  // namespace
