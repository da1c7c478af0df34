// The Static class: texts (aligned, wrapped, "&" marking an access key) and icons.
#include "framework/fltk/controls.h"

#include "framework/fltk/icon.h"
#include "framework/fltk/resources.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>

namespace fltk_backend {
namespace {

// Builds the Static control as a back-end window around a toolkit box. The type bits of the style
// choose, in the constructor, between a box that wraps and aligns a text and one that paints an
// icon; SetText and STM_SETICON test the same bits again. Messages other than the font and icon
// ones go on to HWND__.
constexpr DWORD kStaticTypeMask = 0x001F;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_REALSIZECONTROL = 0x40;

class StaticWidget : public Fl_Box {
public:
    StaticWidget(const CreateParams& p) : Fl_Box(p.x, p.y, p.width, p.height)
    {
        box(FL_NO_BOX);
        // The masked bits are one number, not flags: SS_ICON (3) is not SS_CENTER plus SS_RIGHT,
        // hence the whole-value comparisons. A style of 0x82 gives type 2, right-aligned, with
        // SS_NOPREFIX (0x80) left outside the mask.
        const DWORD type = p.style & kStaticTypeMask;
        Fl_Align align = FL_ALIGN_LEFT;
        if (type == SS_CENTER)
            align = FL_ALIGN_CENTER;
        else if (type == SS_RIGHT)
            align = FL_ALIGN_RIGHT;
        this->align(align | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
        // "&" marks an access key unless the style turns that off.
        if ((p.style & SS_NOPREFIX) == 0)
            set_flag(SHORTCUT_LABEL);
    }
    void draw() override
    {
        draw_box();
        // At the control's own edge: the toolkit would inset a left-aligned label.
        draw_label(x(), y(), w(), h(), align());
    }
    HICON icon = nullptr;
};

class IconWidget : public StaticWidget {
public:
    using StaticWidget::StaticWidget;
    void draw() override
    {
        if (icon != nullptr)
            if (Fl_RGB_Image* image = icon->Drawable(GetSystemMetrics(SM_CXICON)))
                image->draw(x(), y());
    }
};

class Static : public HWND__ {
public:
    explicit Static(const CreateParams& params);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override { return m_box; }
    void SetText(const std::string& text) override;
    bool IsIcon() const { return (style & kStaticTypeMask) == SS_ICON; }

private:
    StaticWidget* m_box;
};

Static::Static(const CreateParams& params)
    : HWND__(Kind::Static, params.parent, params.id, params.style, params.exStyle)
{
    if (IsIcon()) {
        auto* box = new IconWidget(params);
        if (params.textIsId)
            box->icon = LoadIconA(ProgramInstance(), MAKEINTRESOURCE(params.textId));
        // An icon control takes the icon's size.
        if ((params.style & SS_REALSIZECONTROL) == 0)
            box->size(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
        m_box = box;
    } else {
        m_box = new StaticWidget(params);
        m_text = params.textIsId ? std::string() : params.text;
        // The toolkit's label() keeps the pointer and copies nothing, so the text has to live in
        // m_text as long as the box shows it.
        m_box->label(m_text.c_str());
    }
}

void Static::SetText(const std::string& text)
{
    if (IsIcon())
        return;
    m_text = text;
    // Set again after each assignment, because the string may have moved its characters and left
    // the box with a dangling pointer.
    m_box->label(m_text.c_str());
    m_box->redraw_label();
    m_box->redraw();
}

LRESULT Static::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        UseDialogFont(m_box, FontOf(wParam));
        return 0;
    case STM_SETICON: {
        // Read before the change, since the sender gets the previous icon back; a text control
        // returns its null icon and stays as it was.
        HICON old = m_box->icon;
        if (IsIcon()) {
            auto icon = reinterpret_cast<HICON>(wParam);
            // A handle that LoadIconA did not give out is stored as nullptr, so draw() does not
            // follow a stray pointer.
            m_box->icon = IsLiveIcon(icon) ? icon : nullptr;
            m_box->redraw();
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(m_box->icon);
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

}  // namespace

std::unique_ptr<HWND__> CreateStatic(const CreateParams& params) { return std::make_unique<Static>(params); }

}  // namespace fltk_backend
