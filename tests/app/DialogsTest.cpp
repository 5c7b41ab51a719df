// The about and history dialogs: their contents, how they end, and how the
// main window opens them.
#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/CAboutDialog.h"
#include "app/CHistoryDialog.h"
#include "app/CMainFrame.h"
#include "app/MakerInfo.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::ChooseMenu;
using kest::test::Click;
using kest::test::ClickTool;
using kest::test::ComMapping;
using kest::test::ModalDriver;
using kest::test::PumpUntil;

namespace {

// Uses separate EXPECTs, so one call reports every mismatch of face, size and weight.
void ExpectArial(const wxFont& font, int points, wxFontWeight weight) {
    EXPECT_EQ(font.GetFaceName(), "Arial");
    EXPECT_EQ(font.GetPointSize(), points);
    EXPECT_EQ(font.GetWeight(), weight);
}

enum class Ending { Ok, CloseBox, Escape };

// Shows the dialog modally; the script ends it with its OK button, its close box, or the
// Escape key pressed on the OK button.
template <class Dialog>
int ShowAndEnd(Ending ending) {
    // The dialog has no parent; the script reaches it through the captured reference, not the
    // pointer it is passed.
    Dialog dialog(nullptr);
    // The script runs while the dialog is modal, so ShowModal returns the code its ending
    // produced.
    ModalDriver driver([&](wxDialog*) {
        if (ending == Ending::Ok)
            Click(dialog.m_buttonOk);
        else if (ending == Ending::CloseBox)
            dialog.Close();
        else
            kest::test::PressKey(dialog.m_buttonOk, WXK_ESCAPE);
    });
    return dialog.ShowModal();
}

}  // namespace

TEST(DialogsTest, OkEndsWith5100AndTheCloseBoxWith5001) {
    // 5100 and 5001 are wxID_OK and wxID_CLOSE, as the connect tests' static_assert pins.
    EXPECT_EQ(ShowAndEnd<CAboutDialog>(Ending::Ok), 5100);
    EXPECT_EQ(ShowAndEnd<CAboutDialog>(Ending::CloseBox), 5001);
    EXPECT_EQ(ShowAndEnd<CAboutDialog>(Ending::Escape), 5100);  // as its only button, OK
    EXPECT_EQ(ShowAndEnd<CHistoryDialog>(Ending::Ok), 5100);
    EXPECT_EQ(ShowAndEnd<CHistoryDialog>(Ending::CloseBox), 5001);
}

TEST(DialogsTest, AboutShowsNameVersionAndTheMakersLink) {
    CAboutDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "About");
    EXPECT_EQ(dialog.GetSize(), wxSize(340, 430));
    EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(dialog.GetIcon().IsOk());
    EXPECT_EQ(dialog.GetBackgroundColour(), *wxWHITE);

    EXPECT_EQ(dialog.m_labelAppName->GetLabel(), "TMX7450 Touch Sensor Monitor");
    EXPECT_EQ(dialog.m_labelAppVersion->GetLabel(), "Version 1.0");
    for (wxStaticText* label : {dialog.m_labelAppName, dialog.m_labelAppVersion}) {
        ExpectArial(label->GetFont(), 12, wxFONTWEIGHT_BOLD);
        EXPECT_EQ(label->GetForegroundColour(), *wxBLUE);
    }
    ExpectArial(dialog.m_labelCompany->GetFont(), 12, wxFONTWEIGHT_BOLD);
    ExpectArial(dialog.m_labelAddress->GetFont(), 10, wxFONTWEIGHT_BOLD);
    ExpectArial(dialog.m_labelPhone->GetFont(), 10, wxFONTWEIGHT_BOLD);
    EXPECT_EQ(dialog.m_labelCompany->GetForegroundColour(), *wxBLACK);
    EXPECT_TRUE(dialog.m_bitmapLogo->GetBitmap().IsOk());
    // The logo only needs some tooltip here; what its click does is tested below.
    EXPECT_FALSE(dialog.m_bitmapLogo->GetToolTipText().empty());

    wxGenericHyperlinkCtrl* link = dialog.m_hyperlink;
    // Label, target and tooltip come from the maker constants, so these checks follow whatever
    // they hold.
    EXPECT_EQ(link->GetLabel(), kest::ui::maker::kWebDomain);
    EXPECT_EQ(link->GetURL(), kest::ui::maker::kProductUrl);
    EXPECT_EQ(link->GetToolTipText(), kest::ui::maker::kSupportUrl);
    EXPECT_EQ(link->GetHoverColour(), wxColour(255, 0, 0));
    EXPECT_EQ(link->GetNormalColour(), wxColour(0, 0, 255));
    EXPECT_EQ(link->GetVisitedColour(), wxColour(128, 128, 255));
    EXPECT_TRUE(link->GetFont().GetUnderlined());
    ExpectArial(dialog.m_buttonOk->GetFont(), 12, wxFONTWEIGHT_BOLD);
    EXPECT_EQ(dialog.m_buttonOk->GetMinSize().GetHeight(), 40);
}

TEST(DialogsTest, ClickingTheLogoOpensTheLinksAddress) {
    std::vector<wxString> opened;
    // The recorder replaces the browser launch and reports success, so no browser opens.
    CAboutDialog::SetBrowserLauncher([&](const wxString& url) {
        opened.push_back(url);
        return true;
    });
    {
        // The inner scope ends this dialog before the launcher is reset.
        CAboutDialog dialog(nullptr);
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.SetEventObject(dialog.m_bitmapLogo);
        // A left-button-down event processed by the logo itself acts as the click.
        dialog.m_bitmapLogo->ProcessWindowEvent(click);
    }
    // The reset keeps the static launcher from holding a lambda that refers to `opened`, a local
    // that ends with this test.
    CAboutDialog::SetBrowserLauncher(nullptr);
    // One URL opened, the product URL the link points to, not the support URL shown as its
    // tooltip.
    EXPECT_EQ(opened, std::vector<wxString>{kest::ui::maker::kProductUrl});
}

TEST(DialogsTest, HistoryTextIsStyledPieceByPiece) {
    CHistoryDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "History");
    EXPECT_EQ(dialog.GetSize(), wxSize(400, 600));
    EXPECT_TRUE(dialog.m_text->IsMultiLine());
    EXPECT_FALSE(dialog.m_text->IsEditable());
    ExpectArial(dialog.m_text->GetFont(), 10, wxFONTWEIGHT_BOLD);

    const wxString text = dialog.m_text->GetValue();
    // The whole text must match exactly, blank lines included.
    EXPECT_EQ(text,
              "TMX7450 Touch Sensor Monitor - History\n\n"
              "Tested Reader\n\n"
              "  KESTRON QRC4400\n\n"
              "Tested Reader DLL\n\n\n"
              "Version v1.0\n\n"
              "  Added KESTRON Reader DLL via USB support\n\n"
              "...on development...\n");

    struct Span {
        const char* piece;
        wxColour colour;
        int points;
        bool bold;
        bool underlined;
    };
    const Span spans[] = {
        {"TMX7450", *wxBLUE, 12, true, true},
        {" - History", *wxBLUE, 12, true, true},
        {"Tested Reader\n", *wxBLACK, 10, true, true},
        {"KESTRON QRC4400", *wxBLACK, 10, false, false},
        {"Tested Reader DLL", *wxBLACK, 10, true, true},
        {"Version v1.0", *wxBLACK, 10, true, true},
        {"...on development", *wxBLACK, 10, false, false},
    };
    for (const Span& s : spans) {
        SCOPED_TRACE(s.piece);
        // Find returns the first occurrence, so each piece must first appear where its style is
        // meant.
        const int at = text.Find(s.piece);
        ASSERT_NE(at, wxNOT_FOUND);
        wxTextAttr style;
        // Reads the style one character into the piece, position 1 for a piece found at 0, so it
        // lies inside the span.
        ASSERT_TRUE(dialog.m_text->GetStyle(at + 1, style));
        EXPECT_EQ(style.GetTextColour(), s.colour);
        EXPECT_EQ(style.GetFont().GetPointSize(), s.points);
        EXPECT_EQ(style.GetFont().GetWeight() == wxFONTWEIGHT_BOLD, s.bold);
        EXPECT_EQ(style.GetFont().GetUnderlined(), s.underlined);
        // Every checked piece has a fixed-pitch font of its own, whatever the control's base font.
        EXPECT_TRUE(style.GetFont().IsFixedWidth());
    }
}

TEST(DialogsTest, HelpMenuAndAboutToolOpenTheirDialogs) {
    ComMapping com;
    com.MapAllAway();
    // The test never deletes the frame; the exit tool at the end closes it.
    auto* frame = new CMainFrame(nullptr);
    std::vector<std::string> shown;
    // Names each dialog by its type and closes it, so each menu choice or click returns once its
    // dialog has shown.
    ModalDriver driver([&](wxDialog* dialog) {
        shown.push_back(dynamic_cast<CAboutDialog*>(dialog)     ? "about"
                        : dynamic_cast<CHistoryDialog*>(dialog) ? "history"
                                                                : "other");
        dialog->Close();
    });
    ChooseMenu(frame, frame->m_menuItemAbout);
    ChooseMenu(frame, frame->m_menuItemHistory);
    ClickTool(frame->m_toolBar, ID_TOOL_ABOUT);
    // Three dialogs in order; the About tool opens the same dialog as the About menu.
    EXPECT_EQ(shown, (std::vector<std::string>{"about", "history", "about"}));

    // The weak reference turns null once the frame is destroyed, which is what the pump waits for.
    wxWeakRef<wxFrame> alive(frame);
    ClickTool(frame->m_toolBar, ID_TOOL_EXIT);
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 10000)) << "tool 1003 ends the program's window";
}
