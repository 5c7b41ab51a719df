/*
 * Builds the about dialog as one vertical column: logo, rule, application name and version labels,
 * rule, maker labels, a web link, rule and an OK button. It then binds the close, logo-click and
 * OK events to virtual handlers that by default only skip. Every control is parented to the
 * dialog, which owns and destroys them together with the sizer. Controls stack in the order they
 * are added to the sizer, so moving a block of code here moves it on screen.
 */
#include "app/wxAboutDialog.h"

#include <wx/sizer.h>

#include "app/Fonts.h"
#include "app/MakerInfo.h"
#include "resources/Resources.h"

namespace kest::ui {

wxAboutDialog::wxAboutDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(ArialNormal());
    SetBackgroundColour(wxColour(255, 255, 255));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALL;

    m_bitmapLogo =
        new wxStaticBitmap(this, wxID_ANY, resources::ResourceBitmap(resources::kLogoResource));
    // The tooltip joins the three maker strings with " - " between them, in the order company,
    // slogan, web domain.
    m_bitmapLogo->SetToolTip(
        wxString::Format(wxS("%s - %s - %s"), maker::kCompany, maker::kSlogan, maker::kWebDomain));
    sizer->Add(m_bitmapLogo, 0, centred, 5);

    m_lineTop = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    sizer->Add(m_lineTop, 0, wxEXPAND | wxALL, 5);

    // Creates a bold, unwrapped label and appends it to the sizer at once, so the order of the
    // label calls is the order on screen. It captures sizer by reference, so it may only be used
    // while the constructor runs.
    auto label = [&](const wxString& text, int points, const wxColour& colour) {
        auto* l = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
        l->Wrap(-1);
        l->SetFont(Arial(points, wxFONTWEIGHT_BOLD));
        l->SetForegroundColour(colour);
        sizer->Add(l, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        return l;
    };
    m_labelAppName = label(wxS("App Name"), 12, wxColour(0, 0, 255));
    m_labelAppVersion = label(wxS("App Version"), 12, wxColour(0, 0, 255));

    m_lineMiddle =
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    sizer->Add(m_lineMiddle, 0, wxEXPAND | wxALL, 5);

    m_labelCompany = label(maker::kCompany, 12, wxColour(0, 0, 0));
    m_labelAddress = label(maker::kAddress, 10, wxColour(0, 0, 0));
    m_labelPhone = label(maker::kPhone, 10, wxColour(0, 0, 0));

    // The link shows the web domain as its text but opens the product URL; wxHL_CONTEXTMENU adds a
    // right-click menu for copying the link.
    m_hyperlink = new wxGenericHyperlinkCtrl(this, wxID_ANY, maker::kWebDomain, maker::kProductUrl,
                                             wxDefaultPosition, wxDefaultSize,
                                             wxHL_CONTEXTMENU | wxBORDER_NONE | wxHL_ALIGN_CENTRE);
    m_hyperlink->SetHoverColour(wxColour(255, 0, 0));
    m_hyperlink->SetNormalColour(wxColour(0, 0, 255));
    m_hyperlink->SetVisitedColour(wxColour(128, 128, 255));
    m_hyperlink->SetFont(Arial(10, wxFONTWEIGHT_BOLD, true));
    m_hyperlink->SetToolTip(maker::kSupportUrl);
    sizer->Add(m_hyperlink, 0, centred, 5);

    m_lineBottom =
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    sizer->Add(m_lineBottom, 0, wxEXPAND | wxALL, 5);

    // The button has wxID_ANY, not wxID_OK, so the dialog's built-in OK handling never closes it:
    // only a derived OnOk that acts on the click can end the dialog.
    m_buttonOk = new wxButton(this, wxID_ANY, wxS("OK"), wxDefaultPosition, wxSize(-1, 40), 0);
    m_buttonOk->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    sizer->Add(m_buttonOk, 0, wxEXPAND | wxALL, 5);

    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &wxAboutDialog::OnClose, this);
    m_bitmapLogo->Bind(wxEVT_LEFT_DOWN, &wxAboutDialog::OnLogoClick, this);
    m_buttonOk->Bind(wxEVT_BUTTON, &wxAboutDialog::OnOk, this);
}

wxAboutDialog::~wxAboutDialog() = default;

}  // namespace kest::ui
