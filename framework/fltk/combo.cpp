// The ComboBox class: its frame, its field (an Edit), the arrow, and the dropped list's popup.
#include "framework/fltk/controls.h"

#include "framework/fltk/current_group.h"
#include "framework/fltk/scale.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace fltk_backend {
namespace {

// The low two bits hold a type number, not separate flags, so a style is masked and compared
// whole: 0x103 & 0x3 gives 0x3, a drop-down list that also has CBS_SORT.
constexpr DWORD kComboTypeMask = 0x0003;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_AUTOHSCROLL = 0x40;
constexpr DWORD CBS_SORT = 0x100;
constexpr int kComboEditId = 1001;  // Win32's id of a combo box's edit field
constexpr int kArrowWidth = 17;     // a vertical scroll bar's width at 96 dpi
// With the wait below, a list whose grabs keep failing closes at the 40th failure: one try at
// once, then 39 waits of 0.05 s, about 1.95 s in all.
constexpr int kGrabAttempts = 40;
constexpr double kGrabRetrySeconds = 0.05;

class DropList;
DropList* g_openList = nullptr;  // at most one list is open: it holds the pointer and keyboard
void CloseDropLists();

// The record that answers the window messages and holds the entries. The dropped list refills
// itself from Entries() at each opening and hands a pick back through Select, so entries added
// while it is closed need no update there.
class ComboBox : public HWND__ {
public:
    explicit ComboBox(const CreateParams& params);
    ~ComboBox() override;
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override;
    std::string Text() const override { return m_edit->Text(); }
    void SetText(const std::string& text) override { m_edit->SetText(text); }
    void Enable(bool enable) override;
    void Move(int x, int y, int width, int height) override;

    HWND__* Field() const { return m_edit.get(); }
    const std::vector<std::string>& Entries() const { return m_entries; }
    // Puts entry `index` into the field (-1: none, field emptied).
    void Select(int index);
    void Step(int delta);
    // The first entry that `text` begins, ignoring case; -1 for none or an empty text.
    int FindPrefix(const std::string& text) const;
    bool IsDropped() const;
    void ShowList(bool show);

private:
    // The box is one line of the font high, its field beside the arrow.
    void Layout();
    LRESULT KeyDown(UINT message, WPARAM key);

    // Parent of the field's widget and the arrow. FLTK gives children window coordinates, not ones
    // relative to the group, so Layout adds the group's x and y.
    Fl_Group* m_group;
    Fl_Widget* m_arrow;
    std::unique_ptr<HWND__> m_edit;
    // Null until the first drop. Being declared before m_entries, it is destroyed after them, so
    // its destructor must not pick an entry.
    std::unique_ptr<DropList> m_list;
    std::vector<std::string> m_entries;
    // Index into m_entries, or -1 for none; CB_ADDSTRING shifts it when an entry goes in at or
    // before it.
    int m_selection = -1;
    // The height given at creation, box included; ShowList takes the box's own height off to get
    // the list's limit.
    int m_droppedHeight;
    DialogFont m_font;
};

class ArrowWidget : public Fl_Widget {
public:
    ArrowWidget(int x, int y, int w, int h, ComboBox& owner) : Fl_Widget(x, y, w, h), m_owner(owner) { box(FL_UP_BOX); }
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
            m_owner.Field()->Widget()->take_focus();
            m_owner.ShowList(!m_owner.IsDropped());
            return 1;
        }
        return 0;
    }

private:
    ComboBox& m_owner;
};

// Opens up the line lookup and line height that FLTK's browser keeps protected; DropList needs
// them to track the pointer and to size itself.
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
        // An empty list has no item to measure, so the height comes from the current drawing font;
        // the caller must have set it with fl_font.
        return top != nullptr ? item_height(top) : fl_height() + 2;
    }
};

// The combo box's dropped list: an override-redirect window under the box (the window manager
// neither frames nor lists it) that holds the pointer and keyboard while it is open, as a menu
// does.
class DropList : public Fl_Menu_Window {
public:
    explicit DropList(ComboBox& owner) : Fl_Menu_Window(0, 0, 10, 10), m_owner(owner)
    {
        // A window's constructor makes it the current group; ending that here keeps widgets
        // created later from landing in it, and the browser is added by hand below.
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

    ~DropList() override
    {
        // An open list must let go of the grab and of g_openList before it dies. It closes without
        // a pick because the owner's entries may already be destroyed, but the owner's group must
        // still exist for the redraw in Close.
        if (g_openList == this)
            Close(false);
        // A pending retry holds a raw pointer to this list and would otherwise fire after its end.
        Fl::remove_timeout(RetryGrab, this);
    }

    // `fieldTop` and `fieldBottom`: the box's screen rows; the list goes below it, or above it
    // where below would leave the screen.
    void Open(int screenX, int fieldTop, int fieldBottom, int width, int maxHeight, const DialogFont& font)
    {
        if (g_openList != nullptr && g_openList != this)
            g_openList->Close(false);
        // The closer looks up g_openList when it runs, so it stays valid after this list is gone.
        SetPopupCloser(CloseDropLists);
        m_list->clear();
        m_list->textfont(static_cast<Fl_Font>(font.face));
        m_list->textsize(font.size);
        for (const std::string& entry : m_owner.Entries())
            m_list->add(entry.c_str());
        // LineHeight falls back on the current font when there are no entries, so the font is set
        // before the call.
        fl_font(static_cast<Fl_Font>(font.face), font.size);
        const int line = m_list->LineHeight();
        const int lines = std::max(1, static_cast<int>(m_owner.Entries().size()));
        // The 2 is the one-pixel border above and below. With lines of 16, five entries want 82,
        // and a limit of 60 cuts that to 60; an empty list or a limit of 0 still gets one line,
        // 18.
        const int height = std::max(line + 2, std::min(lines * line + 2, maxHeight));
        int sx = 0, sy = 0, sw = 0, sh = 0;
        Fl::screen_xywh(sx, sy, sw, sh, screenX, fieldBottom);
        // Above is chosen just when below overflows and above fits. On a screen 1080 high, a box
        // at rows 1000 to 1022 with a list of 100 would end at 1122, so the list starts at 900. If
        // neither side fits, it goes below.
        const int top = fieldBottom + height > sy + sh && fieldTop - height >= sy ? fieldTop - height : fieldBottom;
        resize(screenX, top, width, height);
        m_list->resize(1, 1, width - 2, height - 2);
        // The entry the field's text begins, as a Windows list finds it when it drops.
        const int match = m_owner.FindPrefix(m_owner.Text());
        // Browser lines count from 1 and entries from 0; no match, -1, becomes 0, which leaves no
        // line highlighted.
        m_list->value(match + 1);
        if (match >= 0)
            m_list->middleline(match + 1);
        show();
        // Set before TakeGrab, which gives up at once for a list that is not the open one.
        g_openList = this;
        m_pressInList = false;
        m_grabAttempts = 0;
        Fl::grab(this);
        TakeGrab();
    }

    // Takes down the list and, if `pick`, puts the highlighted line into the field. The grabs go
    // before the window is hidden, and Select runs last, when the box no longer counts as dropped.
    // The redraw brings the arrow back up.
    void Close(bool pick)
    {
        const int line = m_list->value();
        Fl::remove_timeout(RetryGrab, this);
        if (g_openList == this)
            g_openList = nullptr;
        if (Fl::grab() == this)
            Fl::grab(nullptr);
        ReleaseInput();
        hide();
        if (pick && line > 0)
            m_owner.Select(line - 1);
        m_owner.Widget()->redraw();
    }

    // While the list is grabbed, presses anywhere in the program arrive here, those on the arrow
    // included. A press outside therefore closes the list, and the arrow does not see it and
    // reopen.
    int handle(int event) override
    {
        const int ex = Fl::event_x(), ey = Fl::event_y();
        const bool inside = ex >= 0 && ey >= 0 && ex < w() && ey < h();
        // A hidden scroll bar keeps its old place, so its visibility is checked before its area.
        const bool onScrollbar = m_list->scrollbar.visible() && Fl::event_inside(&m_list->scrollbar);
        switch (event) {
        case FL_PUSH:
            if (!inside) {
                Close(false);
                return 1;
            }
            // Remembers where the press began: a drag or release goes to the scroll bar unless the
            // press was on the entries. Open clears it, so releasing the click that opened the
            // list picks nothing.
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
        // A retry for a list that has since closed does nothing.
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
        case FL_Up:
            line = std::max(1, line - 1);
            break;
        case FL_Down:
            line = std::min(count, line + 1);
            break;
        case FL_Home:
            line = 1;
            break;
        case FL_End:
            line = count;
            break;
        case FL_Enter:
        case FL_KP_Enter:
        case FL_Tab:
        case FL_F + 4:
            Close(true);
            return 1;
        case FL_Escape:
            Close(false);
            return 1;
        default:
            return 1;
        }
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

ComboBox::ComboBox(const CreateParams& params)
    : HWND__(Kind::ComboBox, params.parent, params.id, params.style, params.exStyle), m_droppedHeight(params.height)
{
    // The template's height is the dropped list's; the box's own comes with the font.
    const NoCurrentGroup unplaced;
    m_group = new Fl_Group(params.x, params.y, params.width, m_font.height + 8);
    m_group->box(FL_DOWN_BOX);
    m_group->color(kWindowColor);
    CreateParams field;
    field.parent = this;
    field.id = kComboEditId;
    field.style = ES_COMBO | ((params.style & CBS_AUTOHSCROLL) != 0 ? ES_AUTOHSCROLL : 0) |
                  ((params.style & kComboTypeMask) == CBS_DROPDOWNLIST ? ES_READONLY : 0);
    field.width = field.height = 1;  // placed by Layout
    m_edit = CreateEdit(field);
    m_arrow = new ArrowWidget(0, 0, 1, 1, *this);
    m_group->add(m_edit->Widget());
    m_group->add(m_arrow);
    m_group->end();
    m_group->resizable(nullptr);
    children.push_back(m_edit.get());
    Layout();
}

// Defined here because deleting m_list needs the full DropList, which the class body sees just as
// a forward declaration.
ComboBox::~ComboBox() = default;

// Must run again whenever m_font changes, since the height comes from it. With a border of 2 a
// side, a box 100 wide and an arrow of 17, the field gets 96 - 17 = 79 and the arrow starts at x +
// 81.
void ComboBox::Layout()
{
    m_group->size(m_group->w(), m_font.height + 8);
    const int x = m_group->x(), y = m_group->y();
    const int dx = Fl::box_dx(FL_DOWN_BOX), dy = Fl::box_dy(FL_DOWN_BOX);
    const int innerW = m_group->w() - Fl::box_dw(FL_DOWN_BOX), innerH = m_group->h() - Fl::box_dh(FL_DOWN_BOX);
    const int arrowWidth = Scaled(kArrowWidth);
    m_edit->Widget()->resize(x + dx, y + dy, innerW - arrowWidth, innerH);
    m_arrow->resize(x + dx + innerW - arrowWidth, y + dy, arrowWidth, innerH);
}

Fl_Widget* ComboBox::Widget() const { return m_group; }

void ComboBox::Enable(bool enable)
{
    HWND__::Enable(enable);
    m_edit->enabled = enable;
}

void ComboBox::Move(int x, int y, int, int)
{
    m_group->position(x, y);  // its height is the dropped list's; the box keeps its own
}

void ComboBox::Select(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        m_selection = -1;
        m_edit->SetText("");
        return;
    }
    m_selection = index;
    m_edit->SetText(m_entries[static_cast<std::size_t>(index)]);
    SendMessageA(m_edit.get(), EM_SETSEL, 0, -1);
}

void ComboBox::Step(int delta)
{
    if (m_entries.empty())
        return;
    const int last = static_cast<int>(m_entries.size()) - 1;
    // Without a selection either direction picks the first entry; otherwise the step stops at the
    // ends, so Down on entry 4 of 0 to 4 stays at 4.
    Select(m_selection < 0 ? 0 : std::clamp(m_selection + delta, 0, last));
}

int ComboBox::FindPrefix(const std::string& text) const
{
    if (text.empty())
        return -1;
    // The comparison covers the text's length, so "ab" finds "Abc" but "abcd" does not; among
    // several matches the first wins.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (strncasecmp(m_entries[i].c_str(), text.c_str(), text.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

bool ComboBox::IsDropped() const { return m_list != nullptr && m_list->shown() && m_list->visible(); }

void ComboBox::ShowList(bool show)
{
    // Past this check a request to hide implies an open list, so m_list is not null below.
    if (show == IsDropped())
        return;
    if (!show) {
        m_list->Close(false);
        return;
    }
    Fl_Window* window = m_group->window();
    if (window == nullptr || !window->shown())
        return;
    if (!m_list) {
        const NoCurrentGroup unplaced;
        m_list = std::make_unique<DropList>(*this);
    }
    // The dialog's place on the screen: its record follows its frame (DialogWindow).
    const int top = window->y() + m_group->y();
    // A creation height of 100 with a box of 21 leaves the list at most 79; a height smaller than
    // the box gives 0, which Open raises to one line.
    m_list->Open(window->x() + m_group->x(), top, top + m_group->h(), m_group->w(),
                 std::max(m_droppedHeight - m_group->h(), 0), m_font);
    m_group->redraw();
}

// F4 and Alt+Up or Alt+Down open and close the list; Up and Down step the selection.
LRESULT ComboBox::KeyDown(UINT message, WPARAM key)
{
    // WM_SYSKEYDOWN is how a key pressed with Alt arrives. Alt+F4 falls through to FALSE, left for
    // others to handle.
    const bool alt = message == WM_SYSKEYDOWN;
    if (key == VK_F4 && !alt) {
        ShowList(!IsDropped());
        return TRUE;
    }
    if (key != VK_UP && key != VK_DOWN)
        return FALSE;
    if (alt)
        ShowList(!IsDropped());
    else
        Step(key == VK_UP ? -1 : 1);
    return TRUE;
}

LRESULT ComboBox::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int count = static_cast<int>(m_entries.size());
    const int index = static_cast<int>(wParam);
    const bool valid = wParam < static_cast<WPARAM>(count);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        m_font = FontOf(wParam);
        SendMessageA(m_edit.get(), WM_SETFONT, wParam, lParam);
        Layout();
        return 0;
    case CB_ADDSTRING: {
        std::string text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        auto at = m_entries.end();
        if ((style & CBS_SORT) != 0)
            at = std::upper_bound(
                m_entries.begin(), m_entries.end(), text,
                [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        const auto position = at - m_entries.begin();
        m_entries.insert(at, std::move(text));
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
        return SendMessageA(m_edit.get(), message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return KeyDown(message, wParam);
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

}  // namespace

std::unique_ptr<HWND__> CreateComboBox(const CreateParams& params) { return std::make_unique<ComboBox>(params); }

}  // namespace fltk_backend
