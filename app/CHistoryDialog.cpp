/*
 * Writes the kHistory pieces into the text control in order, setting the default style before each
 * so that every piece keeps the style it was appended with. It then scrolls one line. OK and the
 * close box end the dialog with their own ids.
 */
#include "app/CHistoryDialog.h"

#include "app/AppInfo.h"
#include "app/Fonts.h"
#include "resources/Resources.h"

namespace kest::ui {

namespace {
wxTextAttr StyleOf(HistoryStyle style) {
    switch (style) {
        case HistoryStyle::Title:
            return wxTextAttr(*wxBLUE, wxNullColour, Teletype(12, wxFONTWEIGHT_BOLD, true));
        case HistoryStyle::Heading:
            return wxTextAttr(*wxBLACK, wxNullColour, Teletype(10, wxFONTWEIGHT_BOLD, true));
        case HistoryStyle::Body:
            // Body falls through to the plain 10-point black style below.
            break;
    }
    return wxTextAttr(*wxBLACK, wxNullColour, Teletype(10));
}
}  // namespace

CHistoryDialog::CHistoryDialog(wxWindow* parent) : wxHistoryDialog(parent) {
    SetIcon(resources::ResourceIcon("APPICON"));
    for (const HistoryPiece& piece : kHistory) {
        m_text->SetDefaultStyle(StyleOf(piece.style));
        m_text->AppendText(wxString::FromUTF8(piece.text));
    }
    m_text->ScrollLines(1);
}

void CHistoryDialog::OnOk(wxCommandEvent&) { EndDialog(wxID_OK); }

void CHistoryDialog::OnClose(wxCloseEvent&) { EndDialog(wxID_CLOSE); }

}  // namespace kest::ui
