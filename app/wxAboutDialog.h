// Base of the about dialog, in the style of generated code. The name and
// version labels carry placeholders that CAboutDialog replaces.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/hyperlink.h>
// after wx/hyperlink.h, which declares its base
#include <wx/generic/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace kest::ui {

class wxAboutDialog : public wxDialog {
public:
    explicit wxAboutDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                           const wxString& title = wxS("About"),
                           const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxSize(340, 430),
                           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER |
                                        wxSTAY_ON_TOP);
    ~wxAboutDialog() override;

    wxStaticBitmap* m_bitmapLogo;
    wxStaticLine* m_lineTop;
    wxStaticText* m_labelAppName;
    wxStaticText* m_labelAppVersion;
    wxStaticLine* m_lineMiddle;
    wxStaticText* m_labelCompany;
    wxStaticText* m_labelAddress;
    wxStaticText* m_labelPhone;
    // The generic control: the native one ignores the link colours.
    wxGenericHyperlinkCtrl* m_hyperlink;
    wxStaticLine* m_lineBottom;
    wxButton* m_buttonOk;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnLogoClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace kest::ui
