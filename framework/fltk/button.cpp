// The Button class: push buttons and check boxes, clicked by mouse, Space (on release) or BM_CLICK.
#include "framework/fltk/controls.h"

#include "framework/fltk/focus.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/fl_draw.H>

namespace fltk_backend {
namespace {

constexpr DWORD kButtonTypeMask = 0x000F;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;

class Button : public HWND__ {
public:
    explicit Button(const CreateParams& params);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override { return m_button; }
    std::string Text() const override { return m_button->label() != nullptr ? m_button->label() : ""; }
    void SetText(const std::string& text) override { m_button->copy_label(text.c_str()); }

    bool IsPushButton() const
    {
        const DWORD type = style & kButtonTypeMask;
        return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
    }
    bool IsDefault() const { return (style & kButtonTypeMask) == BS_DEFPUSHBUTTON; }
    bool IsCheckBox() const
    {
        const DWORD type = style & kButtonTypeMask;
        return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
    }
    // As a click by the user: an automatic check box toggles, then the dialog is told.
    void Click();
    // The toolkit has already changed the widget's state: only tell the dialog.
    void Clicked();
    // Space pushes the button and its release clicks it, once however long it is held.
    void SpaceDown();
    bool SpaceUp();  // true if it clicked
    void CancelSpace();

private:
    Fl_Button* m_button;
    bool m_spaceDown = false;
};

// What both button widgets do before the toolkit's button sees an event: only the left button
// clicks, the dialog learns of the focus, and a held Space is let go when the focus leaves.
template <class Base>
class ButtonWidget : public Base {
public:
    ButtonWidget(const CreateParams& p, Button& owner) : Base(p.x, p.y, p.width, p.height), m_owner(owner) {}
    int handle(int event) override
    {
        if (IsNonLeftClick(event))
            return 0;
        if (event == FL_FOCUS)
            NoteFocus(&m_owner);
        if (event == FL_UNFOCUS)
            m_owner.CancelSpace();
        return Base::handle(event);
    }

protected:
    Button& m_owner;
};

class PushButtonWidget : public ButtonWidget<Fl_Button> {
public:
    using ButtonWidget::ButtonWidget;
    void draw() override
    {
        Fl_Button::draw();
        // The default push button's dark outline, as a Windows dialog draws it.
        if (m_owner.IsDefault()) {
            fl_color(active_r() ? FL_BLACK : FL_INACTIVE_COLOR);
            fl_rect(x(), y(), w(), h());
        }
    }
};

class CheckBoxWidget : public ButtonWidget<Fl_Check_Button> {
public:
    CheckBoxWidget(const CreateParams& p, Button& owner) : ButtonWidget(p, owner)
    {
        down_box(FL_DOWN_BOX);
        selection_color(FL_BLACK);
    }
};

Button::Button(const CreateParams& params)
    : HWND__(Kind::Button, params.parent, params.id, params.style, params.exStyle)
{
    if (IsCheckBox())
        m_button = new CheckBoxWidget(params, *this);
    else
        m_button = new PushButtonWidget(params, *this);
    m_button->copy_label(params.textIsId ? "" : params.text.c_str());
    m_button->callback([](Fl_Widget*, void* self) { static_cast<Button*>(self)->Clicked(); }, this);
    m_button->when(FL_WHEN_RELEASE);
}

void Button::Click()
{
    if (!enabled)
        return;
    if ((style & kButtonTypeMask) == BS_AUTOCHECKBOX)
        m_button->value(!m_button->value());
    Notify(this, BN_CLICKED);
}

void Button::SpaceDown()
{
    if (!enabled || m_spaceDown)
        return;  // held Space repeats: the button stays pushed, as on Win32
    m_spaceDown = true;
    if (IsPushButton())
        m_button->value(1);
}

bool Button::SpaceUp()
{
    if (!m_spaceDown)
        return false;
    CancelSpace();
    Click();
    return true;
}

void Button::CancelSpace()
{
    if (!m_spaceDown)
        return;
    m_spaceDown = false;
    if (IsPushButton())
        m_button->value(0);
}

void Button::Clicked()
{
    // A plain check box changes only when its owner says so.
    if ((style & kButtonTypeMask) == BS_CHECKBOX)
        m_button->value(!m_button->value());
    Notify(this, BN_CLICKED);
}

LRESULT Button::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        if (!IsPushButton())
            return DLGC_BUTTON;
        return DLGC_BUTTON | (IsDefault() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETFONT:
        UseDialogFont(m_button, FontOf(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            SpaceDown();  // the click comes with the release
        return 0;
    case WM_KEYUP:
        // Whether the release clicked the button.
        return wParam == VK_SPACE && SpaceUp() ? TRUE : FALSE;
    case BM_CLICK:
        if (enabled) {
            FocusWindow(this);  // a click gives a button the focus
            Click();
        }
        return 0;
    case BM_GETCHECK:
        return IsCheckBox() && m_button->value() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (IsCheckBox())
            m_button->value(wParam == BST_CHECKED ? 1 : 0);
        return 0;
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

}  // namespace

std::unique_ptr<HWND__> CreateButton(const CreateParams& params) { return std::make_unique<Button>(params); }

}  // namespace fltk_backend
