// The dialog controls on FLTK widgets: push buttons, check boxes, static texts and icons, the
// drop-down combo box with its edit field and list, each answering its Win32 messages.
#include "framework/fltk/window.h"

#include "framework/fltk/scale.h"
#include "framework/fltk/text_input.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace fltk_backend {
namespace {

// Window classes of template items, by their predefined ordinals.
constexpr WORD kClassButton = 0x0080;
constexpr WORD kClassEdit = 0x0081;
constexpr WORD kClassStatic = 0x0082;
constexpr WORD kClassComboBox = 0x0085;

// The low bits of a button or static style are a number, not flags: BS_AUTOCHECKBOX, 0x3, contains
// the bits of both 0x1 and 0x2. Types are therefore masked and compared whole.
constexpr DWORD kButtonTypeMask = 0x000F;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD kStaticTypeMask = 0x001F;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_REALSIZECONTROL = 0x40;
constexpr DWORD kComboTypeMask = 0x0003;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
// The combo's scroll bit differs from the edit's 0x80 below, so code that reads a field's style
// must know which kind of parent made it.
constexpr DWORD CBS_AUTOHSCROLL = 0x40;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr int kComboEditId = 1001;  // Win32's id of a combo box's edit field
constexpr int kArrowWidth = 17;     // a vertical scroll bar's width at 96 dpi
constexpr Fl_Color kWindowColor = FL_WHITE;

// A template names a class by ordinal or by text; both end up as an ordinal here. Text is matched
// without regard to case, and an unknown name gives 0, for which CreateControl makes no control.
WORD ClassOf(const res::DialogItem& item)
{
    if (item.windowClass.isId)
        return item.windowClass.id;
    static const struct {
        const char* name;
        WORD id;
    } names[] = {{"Button", kClassButton}, {"Edit", kClassEdit}, {"Static", kClassStatic}, {"ComboBox", kClassComboBox}};
    for (const auto& entry : names)
        if (strcasecmp(item.windowClass.text.c_str(), entry.name) == 0)
            return entry.id;
    return 0;
}

struct PixelRect {
    int x, y, w, h;
};

// Template positions and sizes are in units that depend on the dialog's font, so the font does the
// conversion: x and cx with its horizontal scale, y and cy with its vertical one.
PixelRect Place(const Dialog& dialog, const res::DialogItem& item)
{
    const DialogFont& font = dialog.Font();
    return {font.XPixels(item.x), font.YPixels(item.y), font.XPixels(item.cx), font.YPixels(item.cy)};
}

void UseDialogFont(Fl_Widget* widget, const DialogFont& font)
{
    widget->labelfont(static_cast<Fl_Font>(font.face));
    widget->labelsize(font.size);
}

// A left click that the toolkit would also take from the other buttons; Win32 controls answer
// the left button only, and the rest reaches the dialog (its context menu).
bool IsNonLeftClick(int event)
{
    // The event is checked first because the button number means something for mouse events but is
    // stale for others, such as keys or focus changes.
    return (event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG) && Fl::event_button() != FL_LEFT_MOUSE;
}

void NoteFocusOf(HWND__* record)
{
    // A record without a dialog above it has nobody to tell.
    if (Dialog* dialog = record->TopDialog())
        dialog->NoteFocus(record);
}

// ---- Widgets --------------------------------------------------------------------------------

class PushButtonWidget : public Fl_Button {
public:
    PushButtonWidget(const PixelRect& r, Button& owner)
        : Fl_Button(r.x, r.y, r.w, r.h), m_owner(owner)
    {
    }
    int handle(int event) override
    {
        if (IsNonLeftClick(event))
            return 0;
        if (event == FL_FOCUS)
            NoteFocusOf(&m_owner);
        // Otherwise the button would stay pushed, and a Space released later would still count as
        // a click.
        if (event == FL_UNFOCUS)
            m_owner.CancelSpace();
        return Fl_Button::handle(event);
    }
    void draw() override
    {
        // The base draws first, as its face would cover the outline. The default style is read at
        // each draw, so a change of style shows after a redraw.
        Fl_Button::draw();
        // The default push button's dark outline, as a Windows dialog draws it.
        if (m_owner.IsDefault()) {
            fl_color(active_r() ? FL_BLACK : FL_INACTIVE_COLOR);
            fl_rect(x(), y(), w(), h());
        }
    }

private:
    Button& m_owner;
};

// FLTK's check button flips its own value on a click before the callback runs; Button::Clicked
// depends on that.
class CheckBoxWidget : public Fl_Check_Button {
public:
    CheckBoxWidget(const PixelRect& r, Button& owner) : Fl_Check_Button(r.x, r.y, r.w, r.h), m_owner(owner)
    {
        down_box(FL_DOWN_BOX);
        selection_color(FL_BLACK);
    }
    int handle(int event) override
    {
        if (IsNonLeftClick(event))
            return 0;
        if (event == FL_FOCUS)
            NoteFocusOf(&m_owner);
        if (event == FL_UNFOCUS)
            m_owner.CancelSpace();
        return Fl_Check_Button::handle(event);
    }

private:
    Button& m_owner;
};

class StaticWidget : public Fl_Box {
public:
    // Turns the static's style into label flags. Types other than centre and right, icons
    // included, keep the left alignment. FL_ALIGN_CENTER is 0, so combined with FL_ALIGN_TOP it
    // centres across and stays at the top.
    StaticWidget(const PixelRect& r, DWORD style) : Fl_Box(r.x, r.y, r.w, r.h)
    {
        box(FL_NO_BOX);
        const DWORD type = style & kStaticTypeMask;
        Fl_Align align = FL_ALIGN_LEFT;
        if (type == SS_CENTER)
            align = FL_ALIGN_CENTER;
        else if (type == SS_RIGHT)
            align = FL_ALIGN_RIGHT;
        this->align(align | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
        // "&" marks an access key unless the style turns that off.
        if ((style & SS_NOPREFIX) == 0)
            set_flag(SHORTCUT_LABEL);
    }
    void draw() override
    {
        draw_box();
        // At the control's own edge: the toolkit would inset a left-aligned label.
        draw_label(x(), y(), w(), h(), align());
    }
    // Lives in this base class so that Static::Handle can read it for either kind of static; for a
    // text it stays null.
    HICON icon = nullptr;
};

class IconWidget : public StaticWidget {
public:
    using StaticWidget::StaticWidget;
    void draw() override
    {
        // Drawn at its top left corner, without scaling to the control; no icon, or one that
        // yields no image, draws nothing.
        if (icon != nullptr)
            if (Fl_RGB_Image* image = icon->Drawable(GetSystemMetrics(SM_CXICON)))
                image->draw(x(), y());
    }
};

// The text field used both on its own and inside a combo box. Typed keys, pastes and WM_CHAR each
// take their own path, and all three test FitsField when the field does not scroll sideways, so a
// new way of entering text needs that test too.
class FieldWidget : public Fl_Input {
public:
    FieldWidget(int x, int y, int w, int h, bool scrollsSideways)
        : Fl_Input(x, y, w, h), m_scrollsSideways(scrollsSideways)
    {
        // No toolkit callback is wanted on edits; the text is read through the Edit record.
        when(FL_WHEN_NEVER);
    }
    int handle(int event) override
    {
        // The right button is left to the parent, but the middle one goes on to the toolkit, which
        // pastes with it.
        if (IsNonLeftClick(event) && Fl::event_button() == FL_RIGHT_MOUSE)
            return 0;
        if (event == FL_FOCUS && owner != nullptr)
            NoteFocusOf(owner);
        if (event == FL_PASTE)
            return Paste();
        if (m_scrollsSideways || event != FL_KEYBOARD)
            return Fl_Input::handle(event);
        // A field that does not scroll sideways takes no more than it can show.
        const std::string before = value();
        const int position = this->position(), mark = this->mark();
        const int used = Fl_Input::handle(event);
        if (FitsField(value()))
            return used;
        // The key is undone as a whole: text, cursor and selection go back, and the event still
        // counts as handled so that nobody else acts on it.
        value(before.c_str(), static_cast<int>(before.size()));
        this->position(position, mark);
        return 1;
    }
    // The drawing font must be set before measuring. A field 100 wide whose box takes 4 leaves 100
    // - 4 - 4 = 92, and a text of exactly 92 still fits.
    bool FitsField(const char* text) const
    {
        fl_font(textfont(), textsize());
        return fl_width(text) <= w() - Fl::box_dw(box()) - 4;
    }
    // Clipboard and dropped text: checked before the toolkit sees it (it reads past the end of
    // malformed UTF-8), refused whole when malformed, and cut to what the field holds.
    int Paste()
    {
        // The paste is swallowed rather than passed on, so a read-only field keeps its text.
        if (readonly())
            return 1;
        std::optional<std::string> text = CheckedPaste(Fl::event_text(), Fl::event_length());
        if (!text)
            return 1;
        const std::string current = value() != nullptr ? std::string(value(), static_cast<std::size_t>(size())) : "";
        // The mark can lie on either side of the cursor; sorted, the two bound the selection that
        // the paste replaces. They are byte offsets, whereas the limit below counts code points.
        const int from = std::min(position(), mark()), to = std::max(position(), mark());
        const std::string head = current.substr(0, static_cast<std::size_t>(from));
        const std::string tail = current.substr(static_cast<std::size_t>(to));
        // The inner min keeps the unsigned subtraction from wrapping. With a limit of 10, 4 points
        // before and 3 after the selection leave room for 3; with 12 already there the room is 0.
        const std::size_t room = kEditTextLimit - std::min(kEditTextLimit, CodePoints(head) + CodePoints(tail));
        std::string kept = PrefixOfCodePoints(*text, room);
        if (!m_scrollsSideways)
            kept = LongestFittingPrefix(kept, [&](const std::string& candidate) {
                return FitsField((head + candidate + tail).c_str());
            });
        // With nothing left to insert, a selection is still deleted; without one there is nothing
        // to do.
        if (!kept.empty() || from != to)
            replace(from, to, kept.c_str(), static_cast<int>(kept.size()));
        return 1;
    }
    // Set by Edit's constructor. Until then it is null, so the focus report checks it.
    HWND__* owner = nullptr;

private:
    bool m_scrollsSideways;
};

}  // namespace

// The combo box's frame: its field and the arrow that drops the list.
class ComboGroup : public Fl_Group {
public:
    ComboGroup(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {}
    ComboBox* owner = nullptr;
};

namespace {

class ArrowWidget : public Fl_Widget {
public:
    ArrowWidget(int x, int y, int w, int h, ComboBox& owner) : Fl_Widget(x, y, w, h), m_owner(owner)
    {
        box(FL_UP_BOX);
    }
    // The box shows pressed while the list is down, so opening or closing the list has to redraw
    // the combo box; ShowList and DropList::Close do that.
    void draw() override
    {
        draw_box(m_owner.IsDropped() ? FL_DOWN_BOX : FL_UP_BOX, FL_BACKGROUND_COLOR);
        const int cx = x() + w() / 2, cy = y() + h() / 2;
        fl_color(active_r() ? FL_BLACK : FL_INACTIVE_COLOR);
        const int half = Scaled(4), rise = Scaled(2);
        fl_polygon(cx - half, cy - rise, cx + half, cy - rise, cx, cy + rise);
    }
    int handle(int event) override
    {
        if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
            // Taking the focus first also records the field as the dialog's focus, through
            // FieldWidget::handle.
            m_owner.Field()->Widget()->take_focus();
            m_owner.ShowList(!m_owner.IsDropped());
            return 1;
        }
        return 0;
    }

private:
    ComboBox& m_owner;
};

// A thin layer over FLTK's browser that reaches its protected item functions. Lines count from 1,
// which leaves 0 free to mean none.
class ListWidget : public Fl_Browser {
public:
    ListWidget(int x, int y, int w, int h) : Fl_Browser(x, y, w, h) {}
    // The line under window height `y`, 0 for none.
    int LineAt(int y)
    {
        void* item = find_item(y);
        return item != nullptr ? lineno(item) : 0;
    }
    int LineHeight()
    {
        void* top = item_first();
        // Without a first item the current font decides the height, so Open calls fl_font
        // beforehand.
        return top != nullptr ? item_height(top) : fl_height() + 2;
    }
};

}  // namespace

namespace {
// Open sets it and Close clears it. TakeGrab compares against it, so a late retry cannot grab for
// a closed list.
DropList* g_openList = nullptr;  // at most one list is open: it holds the pointer and keyboard
// The 40th failure closes the list; with 39 waits of 0.05 s between tries that is roughly two
// seconds.
constexpr int kGrabAttempts = 40;
constexpr double kGrabRetrySeconds = 0.05;
}  // namespace

// The combo box's dropped list: an override-redirect window under the box (the window manager
// neither frames nor lists it) that holds the pointer and keyboard while it is open, as a menu
// does.
class DropList : public Fl_Menu_Window {
public:
    explicit DropList(ComboBox& owner) : Fl_Menu_Window(0, 0, 10, 10), m_owner(owner)
    {
        end();
        set_override();
        set_menu_window();
        clear_overlay();
        box(FL_BORDER_BOX);
        m_list = new ListWidget(1, 1, 8, 8);
        m_list->type(FL_HOLD_BROWSER);
        m_list->box(FL_FLAT_BOX);
        m_list->color(kWindowColor);
        m_list->format_char(0);  // entries are shown as written, no formatting codes
        m_list->has_scrollbar(Fl_Browser_::VERTICAL);
        add(m_list);
    }

    // Destroying an open list must end the grab, or the program's input would stay tied to a dead
    // window. No entry is picked, but the redraw in Close still needs the owner's group alive.
    ~DropList() override
    {
        if (g_openList == this)
            Close(false);
        Fl::remove_timeout(RetryGrab, this);
    }

    // `fieldTop` and `fieldBottom`: the box's screen rows; the list goes below it, or above it
    // where below would leave the screen.
    void Open(int screenX, int fieldTop, int fieldBottom, int width, int maxHeight, const DialogFont& font)
    {
        if (g_openList != nullptr && g_openList != this)
            g_openList->Close(false);
        // Refilled at each opening, since entries may have been added meanwhile and the font may
        // differ.
        m_list->clear();
        m_list->textfont(static_cast<Fl_Font>(font.face));
        m_list->textsize(font.size);
        for (const std::string& entry : m_owner.Entries())
            m_list->add(entry.c_str());
        fl_font(static_cast<Fl_Font>(font.face), font.size);
        const int line = m_list->LineHeight();
        const int lines = std::max(1, static_cast<int>(m_owner.Entries().size()));
        // At least one line plus the border of 1 on both edges, at most `maxHeight`: 3 entries of
        // 15 give 47, and a limit of 40 makes it 40, after which the list scrolls.
        const int height = std::max(line + 2, std::min(lines * line + 2, maxHeight));
        int sx = 0, sy = 0, sw = 0, sh = 0;
        Fl::screen_xywh(sx, sy, sw, sh, screenX, fieldBottom);
        // The list flips above when it would pass the screen's lower edge and there is room over
        // the box; when neither side has room it stays below.
        const int top = fieldBottom + height > sy + sh && fieldTop - height >= sy ? fieldTop - height : fieldBottom;
        resize(screenX, top, width, height);
        m_list->resize(1, 1, width - 2, height - 2);
        // The entry the field's text begins, as a Windows list finds it when it drops.
        const int match = m_owner.FindPrefix(m_owner.Text());
        // Adding 1 turns an entry index into a browser line, and turns -1 into 0, no highlight.
        m_list->value(match + 1);
        if (match >= 0)
            m_list->middleline(match + 1);
        show();
        g_openList = this;
        m_pressInList = false;
        m_grabAttempts = 0;
        // This is the toolkit's grab, which sends the program's own events here; TakeGrab then
        // asks the server for the pointer and keyboard, and that can fail and be retried.
        Fl::grab(this);
        TakeGrab();
    }

    void Close(bool pick)
    {
        const int line = m_list->value();
        Fl::remove_timeout(RetryGrab, this);
        // Cleared early, so a CloseDropLists that arrives during the rest of the closing finds no
        // open list.
        if (g_openList == this)
            g_openList = nullptr;
        // Another window may have taken the toolkit's grab by now; that one is left alone.
        if (Fl::grab() == this)
            Fl::grab(nullptr);
        ReleaseInput();
        hide();
        if (pick && line > 0)
            m_owner.Select(line - 1);
        m_owner.Widget()->redraw();
    }

    int handle(int event) override
    {
        const int ex = Fl::event_x(), ey = Fl::event_y();
        const bool inside = ex >= 0 && ey >= 0 && ex < w() && ey < h();
        const bool onScrollbar = m_list->scrollbar.visible() && Fl::event_inside(&m_list->scrollbar);
        switch (event) {
        case FL_PUSH:
            if (!inside) {
                Close(false);
                return 1;
            }
            // A press decides who gets the following drag and release: the scroll bar if it began
            // there, otherwise the entries. Dragging from the bar over the entries therefore
            // neither highlights nor picks.
            m_pressInList = !onScrollbar;
            if (onScrollbar)
                return Fl_Menu_Window::handle(event);
            Track(ey);
            return 1;
        case FL_DRAG:
            if (!m_pressInList)
                return Fl_Menu_Window::handle(event);
            [[fallthrough]];
        case FL_MOVE:
            if (inside && !onScrollbar)
                Track(ey);
            return 1;
        case FL_RELEASE:
            if (!m_pressInList)
                return Fl_Menu_Window::handle(event);
            // Letting go outside the list or below the last entry keeps it open, so the user can
            // try again.
            if (inside && m_list->LineAt(ey) > 0)
                Close(true);
            return 1;
        case FL_MOUSEWHEEL:
            return m_list->handle(event);
        case FL_KEYBOARD:
            return Key(Fl::event_key());
        default:
            return Fl_Menu_Window::handle(event);
        }
    }

private:
    // The server may refuse a grab for a moment (another client holds one); a list that cannot
    // hold the pointer and keyboard does not stay open.
    void TakeGrab()
    {
        if (g_openList != this)
            return;
        if (GrabInput(this))
            return;
        if (++m_grabAttempts >= kGrabAttempts) {
            Close(false);
            return;
        }
        Fl::add_timeout(kGrabRetrySeconds, RetryGrab, this);
    }
    static void RetryGrab(void* self) { static_cast<DropList*>(self)->TakeGrab(); }

    void Track(int y)
    {
        if (const int line = m_list->LineAt(y); line > 0 && line != m_list->value())
            m_list->value(line);
    }
    int Key(int key)
    {
        const int count = m_list->size();
        int line = m_list->value();
        const int state = Fl::event_state();
        // Has to come before the test for any Alt key, which cancels instead of picking.
        if ((state & FL_ALT) != 0 && (key == FL_Up || key == FL_Down)) {
            Close(true);
            return 1;
        }
        // The desktop's own keys (Alt+Tab, the Super key) close the list, as switching away does.
        if ((state & (FL_ALT | FL_META)) != 0 || key == FL_Meta_L || key == FL_Meta_R) {
            Close(false);
            return 1;
        }
        switch (key) {
        case FL_Up: line = std::max(1, line - 1); break;
        case FL_Down: line = std::min(count, line + 1); break;
        case FL_Home: line = 1; break;
        case FL_End: line = count; break;
        case FL_Enter:
        case FL_KP_Enter:
        case FL_Tab: Close(true); return 1;
        case FL_F + 4: Close(true); return 1;
        case FL_Escape: Close(false); return 1;
        default: return 1;
        }
        // With no entries there is no line to highlight, whatever the key computed.
        if (count > 0) {
            m_list->value(line);
            m_list->make_visible(line);
        }
        return 1;
    }

    ComboBox& m_owner;
    ListWidget* m_list;
    bool m_pressInList = false;
    int m_grabAttempts = 0;
};

void CloseDropLists()
{
    if (g_openList != nullptr)
        g_openList->Close(false);
}

// ---- Messages every control answers --------------------------------------------------------

void Notify(HWND__* control, WORD code)
{
    if (Dialog* dialog = control->TopDialog())
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

// ---- Buttons --------------------------------------------------------------------------------

Button::Button(Dialog& dialog, const res::DialogItem& item)
    : HWND__(Kind::Button, &dialog, static_cast<int>(item.id), item.style, item.exStyle)
{
    const PixelRect r = Place(dialog, item);
    // IsCheckBox reads the style that the base constructor has just stored. Types that are neither
    // push button nor check box also get the push button widget.
    if (IsCheckBox())
        m_button = new CheckBoxWidget(r, *this);
    else
        m_button = new PushButtonWidget(r, *this);
    UseDialogFont(m_button, dialog.Font());
    // The label is copied, so the temporary string may go. A text given as a resource id becomes
    // an empty label.
    m_button->copy_label(Cp1252ToUtf8(item.text.isId ? std::string() : item.text.text).c_str());
    // The widget keeps a bare pointer to this record, so the record must outlive any click on it.
    m_button->callback([](Fl_Widget*, void* self) { static_cast<Button*>(self)->Clicked(); }, this);
    m_button->when(FL_WHEN_RELEASE);
}

Fl_Widget* Button::Widget() const
{
    return m_button;
}

std::string Button::Text() const
{
    // A widget without a label returns null, which a std::string cannot be built from.
    return m_button->label() != nullptr ? m_button->label() : "";
}

void Button::SetText(const std::string& text)
{
    // Unlike the constructor this converts nothing: the text must already be UTF-8, as FLTK draws
    // it.
    m_button->copy_label(text.c_str());
}

bool Button::IsPushButton() const
{
    const DWORD type = style & kButtonTypeMask;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool Button::IsDefault() const
{
    return (style & kButtonTypeMask) == BS_DEFPUSHBUTTON;
}

bool Button::IsCheckBox() const
{
    const DWORD type = style & kButtonTypeMask;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

// A click made by Space or BM_CLICK, without the toolkit's part in it. An automatic check box is
// therefore flipped here, and a plain one is left for its owner to change. The notice goes last,
// so the owner reads the new state.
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

// Returns whether a Space press was pending here. The press is cleared before the click, so the
// button is up again and free for another press by the time the dialog hears of it.
bool Button::SpaceUp()
{
    if (!m_spaceDown)
        return false;
    CancelSpace();
    Click();
    return true;
}

// Ends a held Space without a click. A check box has no pushed look to undo, and setting its value
// to 0 would uncheck it, so just push buttons are reset.
void Button::CancelSpace()
{
    if (!m_spaceDown)
        return;
    m_spaceDown = false;
    if (IsPushButton())
        m_button->value(0);
}

// Reached after a mouse click, when FLTK has already flipped a check box. An automatic one keeps
// the new value; a plain one is flipped back. Flipping an automatic one here as well would cancel
// the click.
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
    case BM_CLICK:
        if (enabled) {
            FocusWindow(this);  // a click gives a button the focus
            Click();
        }
        return 0;
    case BM_GETCHECK:
        // Push buttons report unchecked even while held down, since their value then means
        // pressed.
        return IsCheckBox() && m_button->value() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (IsCheckBox())
            m_button->value(wParam == BST_CHECKED ? 1 : 0);
        return 0;
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

// ---- Static texts and icons -----------------------------------------------------------------

Static::Static(Dialog& dialog, const res::DialogItem& item)
    : HWND__(Kind::Static, &dialog, static_cast<int>(item.id), item.style, item.exStyle)
{
    PixelRect r = Place(dialog, item);
    if (IsIcon()) {
        auto* box = new IconWidget(r, item.style);
        // Loaded just when the template names the icon by id; otherwise it stays null until
        // STM_SETICON supplies one.
        if (item.text.isId)
            box->icon = LoadIconA(ProgramInstance(), MAKEINTRESOURCE(item.text.id));
        // An icon control takes the icon's size.
        if ((item.style & SS_REALSIZECONTROL) == 0)
            box->size(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
        m_box = box;
    } else {
        m_box = new StaticWidget(r, item.style);
        m_text = Cp1252ToUtf8(item.text.isId ? std::string() : item.text.text);
        // label() keeps the pointer instead of copying, so m_text has to live as long as the box
        // and be handed over again after a change.
        m_box->label(m_text.c_str());
    }
    UseDialogFont(m_box, dialog.Font());
}

bool Static::IsIcon() const
{
    return (style & kStaticTypeMask) == SS_ICON;
}

Fl_Widget* Static::Widget() const
{
    return m_box;
}

void Static::SetText(const std::string& text)
{
    if (IsIcon())
        return;
    m_text = text;
    // Assigning m_text may have moved its buffer, leaving the widget's old label pointer dangling;
    // this replaces it before anything is drawn.
    m_box->label(m_text.c_str());
    // The box paints no background of its own, so the area behind it is redrawn too, or the old
    // text would show through the new.
    m_box->redraw_label();
    m_box->redraw();
}

LRESULT Static::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Holds for both kinds, because IconWidget derives from StaticWidget.
    auto* box = static_cast<StaticWidget*>(m_box);
    switch (message) {
    case STM_SETICON: {
        // The previous icon is the return value. On a text static nothing changes and the result
        // is null.
        HICON old = box->icon;
        if (IsIcon()) {
            auto icon = reinterpret_cast<HICON>(wParam);
            // A handle that is not a live icon is stored as null, so draw never follows it.
            box->icon = IsLiveIcon(icon) ? icon : nullptr;
            box->redraw();
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(box->icon);
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

// ---- Edit fields ----------------------------------------------------------------------------

Edit::Edit(HWND__* parentWindow, Fl_Input* input, int controlId, DWORD editStyle)
    : HWND__(Kind::Edit, parentWindow, controlId, editStyle, 0), m_input(input)
{
    // The input must really be a FieldWidget; the cast does not check. The link back lets the
    // widget report its focus under this record.
    static_cast<FieldWidget*>(input)->owner = this;
    visible = true;
}

Fl_Widget* Edit::Widget() const
{
    return m_input;
}

std::string Edit::Text() const
{
    return m_input->value() != nullptr ? m_input->value() : "";
}

void Edit::SetText(const std::string& text)
{
    m_input->value(text.c_str(), static_cast<int>(text.size()));
}

void Edit::SelectAll()
{
    // Puts the cursor at the end and the mark at the start, so typing replaces the whole text.
    m_input->position(m_input->size(), 0);
}

// Characters sent as messages edit the text directly and skip the toolkit's key handling, so the
// width limit is applied again here. The parent must not be null, as its kind is read.
LRESULT Edit::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHAR: {
        if (!enabled)
            return 0;
        const char c = static_cast<char>(wParam);
        if (wParam == VK_BACK) {
            // Backspace deletes the selection if there is one, otherwise the one character before
            // the cursor; at the start of the text it does nothing.
            if (m_input->position() != m_input->mark())
                m_input->cut();
            else if (m_input->position() > 0)
                m_input->cut(-1);
        } else if (wParam >= 0x20 && wParam < 0x100) {
            const std::string text = Cp1252ToUtf8(std::string(1, c));
            const std::string before = Text();
            const int position = m_input->position(), mark = m_input->mark();
            m_input->replace(position, mark, text.c_str(), static_cast<int>(text.size()));
            auto* field = static_cast<FieldWidget*>(m_input);
            // A combo's field carries the combo's scroll bit, 0x40, a plain one the edit's, 0x80.
            // Without the bit, a character that makes the text too wide is undone, along with the
            // selection it replaced.
            if ((style & (parent->kind == Kind::ComboBox ? CBS_AUTOHSCROLL : ES_AUTOHSCROLL)) == 0 &&
                !field->FitsField(m_input->value())) {
                SetText(before);
                m_input->position(position, mark);
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
        // The parent's kind is checked before the cast. ComboBox::Handle passes its WM_KEYDOWN to
        // the field, so arrows sent to either one end up in Step.
        if (parent->kind == Kind::ComboBox && (wParam == VK_UP || wParam == VK_DOWN))
            static_cast<ComboBox*>(parent)->Step(wParam == VK_UP ? -1 : 1);
        return 0;
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

// ---- Combo boxes ----------------------------------------------------------------------------

ComboBox::ComboBox(Dialog& dialog, const res::DialogItem& item)
    : HWND__(Kind::ComboBox, &dialog, static_cast<int>(item.id), item.style, item.exStyle)
{
    const DialogFont& font = dialog.Font();
    PixelRect r = Place(dialog, item);
    // The template's height is the dropped list's; the box itself is one line of the font high.
    m_droppedHeight = r.h;
    r.h = font.height + 8;
    // FLTK widgets join the current group when constructed, and a new group makes itself current.
    // Clearing it keeps the box out of whatever was being built, and restoring it afterwards lets
    // that work go on.
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    m_group = new ComboGroup(r.x, r.y, r.w, r.h);
    m_group->owner = this;
    m_group->box(FL_DOWN_BOX);
    m_group->color(kWindowColor);
    const int dx = Fl::box_dx(FL_DOWN_BOX), dy = Fl::box_dy(FL_DOWN_BOX);
    const int innerW = r.w - Fl::box_dw(FL_DOWN_BOX), innerH = r.h - Fl::box_dh(FL_DOWN_BOX);
    const int arrowWidth = Scaled(kArrowWidth);
    // Child positions are in window coordinates, hence the r.x and r.y. The field takes the inner
    // width less the arrow: with a border of 2, 120 - 4 - 17 = 99.
    auto* field = new FieldWidget(r.x + dx, r.y + dy, innerW - arrowWidth, innerH, (item.style & CBS_AUTOHSCROLL) != 0);
    field->box(FL_FLAT_BOX);
    field->color(kWindowColor);
    field->textfont(static_cast<Fl_Font>(font.face));
    field->textsize(font.size);
    if ((item.style & kComboTypeMask) == CBS_DROPDOWNLIST)
        field->readonly(1);
    auto* arrow = new ArrowWidget(r.x + dx + innerW - arrowWidth, r.y + dy, arrowWidth, innerH, *this);
    m_group->add(field);
    m_group->add(arrow);
    m_group->end();
    // Without a resizable child the field and arrow keep their sizes if the group is resized.
    m_group->resizable(nullptr);
    Fl_Group::current(saved);
    // Passes on just the combo's scroll bit, untranslated; Edit::Handle tests that same bit when
    // its parent is a combo box.
    m_edit = std::make_unique<Edit>(this, field, kComboEditId, item.style & CBS_AUTOHSCROLL);
    children.push_back(m_edit.get());
}

// Placed after DropList's definition, which the list's deletion needs.
ComboBox::~ComboBox() = default;

Fl_Widget* ComboBox::Widget() const
{
    return m_group;
}

std::string ComboBox::Text() const
{
    return m_edit->Text();
}

void ComboBox::SetText(const std::string& text)
{
    m_edit->SetText(text);
}

void ComboBox::Enable(bool enable)
{
    HWND__::Enable(enable);
    // The field's record has its own flag, and Edit::Handle drops characters by that one.
    m_edit->enabled = enable;
}

// Makes entry `index` the selection and copies it into the field, wholly selected. An index out of
// range counts as none and empties the field.
void ComboBox::Select(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        m_selection = -1;
        m_edit->SetText("");
        return;
    }
    m_selection = index;
    m_edit->SetText(m_entries[static_cast<std::size_t>(index)]);
    m_edit->SelectAll();
}

void ComboBox::Step(int delta)
{
    if (m_entries.empty())
        return;
    const int last = static_cast<int>(m_entries.size()) - 1;
    // The first step from no selection goes to entry 0, even upwards; later steps are held between
    // 0 and the last entry.
    Select(m_selection < 0 ? 0 : std::clamp(m_selection + delta, 0, last));
}

int ComboBox::FindPrefix(const std::string& text) const
{
    if (text.empty())
        return -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (strncasecmp(m_entries[i].c_str(), text.c_str(), text.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

bool ComboBox::IsDropped() const
{
    // The list is created at the first drop, so null here means it has never been opened.
    return m_list != nullptr && m_list->shown() && m_list->visible();
}

void ComboBox::ShowList(bool show)
{
    if (show == IsDropped())
        return;
    if (!show) {
        m_list->Close(false);
        return;
    }
    Dialog* dialog = TopDialog();
    Fl_Window* window = m_group->window();
    // A window not yet on the screen has no place to drop the list from, so the request is
    // ignored.
    if (dialog == nullptr || window == nullptr || !window->shown())
        return;
    if (!m_list) {
        Fl_Group* saved = Fl_Group::current();
        Fl_Group::current(nullptr);
        m_list = std::make_unique<DropList>(*this);
        Fl_Group::current(saved);
    }
    const int top = window->y() + m_group->y();
    // The group's position is relative to its window, and adding the window's gives the screen
    // position. The limit is the template's height less the box, but never below 0.
    m_list->Open(window->x() + m_group->x(), top, top + m_group->h(), m_group->w(),
                 std::max(m_droppedHeight - m_group->h(), 0), dialog->Font());
    m_group->redraw();
}

LRESULT ComboBox::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int count = static_cast<int>(m_entries.size());
    const int index = static_cast<int>(wParam);
    // The unsigned comparison also rejects negative indexes, which arrive as very large values.
    const bool valid = wParam < static_cast<WPARAM>(count);
    switch (message) {
    case CB_ADDSTRING: {
        std::string text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        auto at = m_entries.end();
        if ((style & CBS_SORT) != 0)
            at = std::upper_bound(m_entries.begin(), m_entries.end(), text, [](const std::string& a, const std::string& b) {
                return strcasecmp(a.c_str(), b.c_str()) < 0;
            });
        const auto position = at - m_entries.begin();
        m_entries.insert(at, std::move(text));
        // An insertion at or before the selected entry pushes it down by one, and the index
        // follows.
        if (m_selection >= position)
            ++m_selection;
        return static_cast<LRESULT>(position);
    }
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return m_selection;
    case CB_SETCURSEL:
        Select(valid ? index : -1);
        return valid ? index : CB_ERR;
    case CB_GETLBTEXT:
        if (!valid || lParam == 0)
            return CB_ERR;
        // Writes the terminator as well, so the buffer needs the length from CB_GETLBTEXTLEN plus
        // 1.
        std::strcpy(reinterpret_cast<char*>(lParam), m_entries[wParam].c_str());
        return static_cast<LRESULT>(m_entries[wParam].size());
    case CB_GETLBTEXTLEN:
        return valid ? static_cast<LRESULT>(m_entries[wParam].size()) : CB_ERR;
    case CB_SHOWDROPDOWN:
        ShowList(wParam != 0);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return IsDropped() ? TRUE : FALSE;
    case WM_CHAR:
    case WM_KEYDOWN:
        return m_edit->Handle(message, wParam, lParam);
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

// ---- Creation -------------------------------------------------------------------------------

std::unique_ptr<HWND__> CreateControl(Dialog& dialog, const res::DialogItem& item)
{
    std::unique_ptr<HWND__> control;
    switch (ClassOf(item)) {
    case kClassButton:
        control = std::make_unique<Button>(dialog, item);
        break;
    case kClassStatic:
        control = std::make_unique<Static>(dialog, item);
        break;
    case kClassComboBox:
        control = std::make_unique<ComboBox>(dialog, item);
        break;
    case kClassEdit: {
        const PixelRect r = Place(dialog, item);
        Fl_Group* saved = Fl_Group::current();
        // As in the combo box, the widget is built outside any group, so adding it to the dialog
        // is left to the caller.
        Fl_Group::current(nullptr);
        auto* field = new FieldWidget(r.x, r.y, r.w, r.h, (item.style & ES_AUTOHSCROLL) != 0);
        Fl_Group::current(saved);
        field->box(FL_DOWN_BOX);
        field->color(kWindowColor);
        field->textfont(static_cast<Fl_Font>(dialog.Font().face));
        field->textsize(dialog.Font().size);
        auto edit = std::make_unique<Edit>(&dialog, field, static_cast<int>(item.id), item.style);
        // Edit's constructor passes 0 for the extended style, so the template's value is set
        // afterwards.
        edit->exStyle = item.exStyle;
        control = std::move(edit);
        break;
    }
    default:
        return nullptr;
    }
    return control;
}

}  // namespace fltk_backend
