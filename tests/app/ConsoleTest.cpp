// The reader console: lines arrive, are held while updating is stopped,
// released in order, and cleared.
#include <gtest/gtest.h>

#include <wx/weakref.h>

#include "WindowTestSupport.h"
#include "app/CConsole.h"
#include "app/CMainFrame.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::ClickTool;
using kest::test::ComMapping;
using kest::test::PumpUntil;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    // Every port is mapped away before the frame is built; the frame is never shown, so its
    // console starts hidden.
    void SetUp() override {
        com.MapAllAway();
        frame = new CMainFrame(nullptr);
        console = &frame->Console();
    }
    void TearDown() override { EXPECT_TRUE(kest::test::CloseAndWait(frame)); }
    // The hold tool is a check tool, so each click toggles between stopped and running.
    void Hold() { ClickTool(console->m_toolBar, ID_CONSOLE_TOOL_HOLD); }
    void Clear() { ClickTool(console->m_toolBar, ID_CONSOLE_TOOL_CLEAR); }

    ComMapping com;
    CMainFrame* frame = nullptr;
    CConsole* console = nullptr;
};

}  // namespace

TEST_F(ConsoleTest, WindowHasItsToolsTextAreaAndStatusLine) {
    EXPECT_EQ(console->GetTitle(), "Reader Console");
    EXPECT_EQ(console->GetSize(), wxSize(500, 300));
    EXPECT_TRUE(console->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(console->GetParent(), frame);
    EXPECT_EQ(console->m_toolBar->GetToolBitmapSize(), wxSize(16, 16));
    EXPECT_EQ(console->m_toolHold->GetKind(), wxITEM_CHECK);
    EXPECT_EQ(console->m_toolHold->GetShortHelp(), "Start / Stop Updating");
    EXPECT_EQ(console->m_toolClear->GetKind(), wxITEM_NORMAL);
    EXPECT_EQ(console->m_toolClear->GetShortHelp(), "Clear Console");
    EXPECT_EQ(console->m_statusBar->GetFieldsCount(), 1);
    EXPECT_TRUE(console->m_statusBar->HasFlag(wxSTB_SIZEGRIP));
    EXPECT_TRUE(console->m_text->IsMultiLine());
    EXPECT_FALSE(console->m_text->IsEditable());
    // This is the text control's own size; logged lines get an 8-point style of their own, checked
    // below.
    EXPECT_EQ(console->m_text->GetFont().GetPointSize(), 10);
}

TEST_F(ConsoleTest, LinesShowInBlueFixedPitchAlsoWhileHidden) {
    ASSERT_FALSE(console->IsShown());
    // Logging reaches the text even while the console window is hidden.
    console->Log("TX >> S1001\n");
    // The reader passes Latin-1 bytes through: 0xB0 is the degree sign.
    console->Log("RX << A22\xB0\n");
    // The Latin-1 byte arrives as the same character, so the expected text spells it in UTF-8.
    EXPECT_EQ(console->GetShownText(), wxString::FromUTF8("TX >> S1001\nRX << A22\xC2\xB0\n"));

    wxTextAttr style;
    // Position 2 lies inside the first logged line, so this reads the style applied to logged
    // text.
    ASSERT_TRUE(console->m_text->GetStyle(2, style));
    EXPECT_EQ(style.GetTextColour(), *wxBLUE);
    EXPECT_EQ(style.GetFont().GetPointSize(), 8);
    EXPECT_TRUE(style.GetFont().IsFixedWidth());
}

TEST_F(ConsoleTest, HeldLinesAppearInOrderWhenUpdatingRestarts) {
    console->Log("one\n");
    Hold();
    EXPECT_TRUE(console->IsUpdatingStopped());
    console->Log("two\n");
    console->Log("three\n");
    // Lines logged while stopped are held and not shown.
    EXPECT_EQ(console->GetShownText(), "one\n");

    Hold();  // released
    EXPECT_FALSE(console->IsUpdatingStopped());
    // Releasing adds the held lines after the shown ones, in the order they were logged.
    EXPECT_EQ(console->GetShownText(), "one\ntwo\nthree\n");
    console->Log("four\n");
    EXPECT_EQ(console->GetShownText(), "one\ntwo\nthree\nfour\n");

    // A new stop starts with an empty held text: nothing is shown twice.
    Hold();
    console->Log("five\n");
    Hold();
    EXPECT_EQ(console->GetShownText(), "one\ntwo\nthree\nfour\nfive\n");
}

TEST_F(ConsoleTest, ClearEmptiesTheDisplayAndDropsHeldLines) {
    console->Log("old\n");
    Hold();
    console->Log("held\n");
    Clear();
    // Clear empties the display and the held line alike.
    EXPECT_EQ(console->GetShownText(), "");
    EXPECT_TRUE(console->IsUpdatingStopped()) << "clearing keeps the stopped state";
    Hold();
    // Restarting releases nothing, as the held line was dropped.
    EXPECT_EQ(console->GetShownText(), "");
    console->Log("new\n");
    EXPECT_EQ(console->GetShownText(), "new\n");

    wxTextAttr style;
    // Position 1 lies inside the line logged after the clear.
    ASSERT_TRUE(console->m_text->GetStyle(1, style));
    EXPECT_EQ(style.GetTextColour(), *wxBLUE) << "lines after a clear keep the console's style";
}
