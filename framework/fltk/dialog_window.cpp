// A dialog's top-level window: drawing, showing with its hints and icons, minimising, activation.
#include "framework/fltk/dialog_window.h"

#include "framework/fltk/focus.h"
#include "framework/fltk/icon.h"
#include "framework/fltk/resources.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>

#include <algorithm>

namespace fltk_backend {

int DialogWindow::handle(int event)
{
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
        if (Fl_Double_Window::handle(event))
            return 1;
        const LPARAM at = MAKELONG(Fl::event_x_root(), Fl::event_y_root());
        SendMessageA(&m_owner, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(&m_owner), at);
        return 1;
    }
    if (event == FL_SHOW)
        m_owner.Minimize(false);
    if (event == FL_HIDE)
        ClosePopup();  // minimised or hidden: its list does not stay behind
    if (event == FL_FOCUS) {
        // The manager has shown the window by then, also where it places the frame at once and
        // so sends no notice of a frame's move (Weston, for an owned window at times).
        FinishFraming(this);
        // The keyboard reached the window: to the dialog's focused control, not the toolkit's pick.
        Fl_Double_Window::handle(event);
        SyncToolkitFocus(&m_owner);
        return 1;
    }
    return Fl_Double_Window::handle(event);
}

void DialogWindow::resize(int x, int y, int w, int h)
{
    // A list stays under its field: moving the dialog closes it.
    if (x != this->x() || y != this->y())
        ClosePopup();
    Fl_Double_Window::resize(x, y, w, h);
}

void DialogWindow::WatchFrame()
{
    if (!shown())
        return;
    // The frame: the window's ancestor that is a child of the root.
    ::Window at = fl_xid(this), frame = 0;
    for (;;) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(fl_display, at, &root, &parent, &children, &count))
            return;
        if (children != nullptr)
            XFree(children);
        if (parent == 0 || parent == root)
            break;
        frame = at = parent;
    }
    if (frame == m_frame)
        return;
    m_frame = frame;
    if (frame != 0)
        XSelectInput(fl_display, frame, StructureNotifyMask);
}

void DialogWindow::FrameConfigured(unsigned long window)
{
    if (m_frame == 0 || window != m_frame || !shown())
        return;
    FinishFraming(this);  // the manager has placed the frame: it has shown the window
    int screenX = 0, screenY = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(fl_display, fl_xid(this), RootWindow(fl_display, fl_screen), 0, 0, &screenX, &screenY,
                               &child))
        return;
    if (screenX == x() && screenY == y())
        return;
    ClosePopup();  // as for a move of the window itself
    // The record alone: the window is where the manager put it already.
    x(screenX);
    y(screenY);
}

namespace {

// The frames' notices, for the dialogs shown: before the toolkit sees the event (it ignores
// those of windows not its own).
int WatchFrames(void* event, void*)
{
    const XEvent& xevent = *static_cast<const XEvent*>(event);
    if (xevent.type == ReparentNotify || xevent.type == MapNotify) {
        for (Dialog* dialog : ModalDialogs())
            dialog->Window()->WatchFrame();
    } else if (xevent.type == ConfigureNotify) {
        for (Dialog* dialog : ModalDialogs())
            dialog->Window()->FrameConfigured(xevent.xconfigure.window);
    }
    return 0;
}

}  // namespace

void DialogWindow::draw()
{
    // The dialog's own area first, then the procedure's painting, then the controls on top.
    if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
        // A window's own position is on the screen; it draws itself at 0,0.
        const int screenX = x(), screenY = y();
        x(0);
        y(0);
        draw_box();
        x(screenX);
        y(screenY);
        m_owner.PaintThroughProc();
    }
    draw_children();
}

Fl_Widget* Dialog::Widget() const { return m_window.get(); }

void Dialog::SetText(const std::string& text)
{
    m_text = text;
    m_window->copy_label(m_text.c_str());
}

void Dialog::Show(bool show)
{
    visible = show;
    if (!show) {
        m_window->hide();
        return;
    }
    m_minimized = false;
    if (!m_window->shown())
        ApplyIcons();  // the program's icon for a dialog that set none
    FrameHints hints;
    hints.style = style;
    hints.exStyle = exStyle;
    if (m_owner != nullptr)
        hints.owner = m_owner->TopLevel()->Widget()->as_window();
    hints.modal = hints.owner != nullptr;  // every dialog here runs modally
    hints.placed = m_window->AsksForPlace();
    static const bool watching = [] {
        Fl::add_system_handler(WatchFrames, nullptr);
        return true;
    }();
    static_cast<void>(watching);
    ShowFramed(m_window.get(), hints);
    m_activatePending = true;
    SyncToolkitFocus(this);
}

void Dialog::Move(int x, int y, int width, int height)
{
    m_window->resize(x, y, width, height);
    m_window->size_range(width, height, width, height);
    // The toolkit rewrote the window-manager hints with the size range.
    RestoreMotifHints(m_window.get(), style);
}

void Dialog::TryActivate()
{
    // The keyboard goes to the dialog once it is on the screen, as Win32 activates a new dialog
    // and, after a modal one, its owner again; a window manager would do the same.
    if (!m_activatePending || !visible || !m_window->shown())
        return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, fl_xid(m_window.get()), &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return;
    m_activatePending = false;
    // Asked of the window manager, which may have given it already on the map.
    if (!HasInputFocus(m_window.get()))
        Activate(m_window.get());
    SyncToolkitFocus(this);  // now that the window can show it
}

void Dialog::ApplyIcons()
{
    std::vector<const Fl_RGB_Image*> images;
    std::vector<int> sizes;
    HICON own[] = {bigIcon, smallIcon};
    if (bigIcon == nullptr && smallIcon == nullptr)
        own[0] = ProgramIcon();  // as Win32 shows the program's icon for a window that set none
    for (HICON icon : own) {
        if (icon == nullptr)
            continue;
        for (const res::IconImage* image : icon->EverySize()) {
            if (std::find(sizes.begin(), sizes.end(), image->width) != sizes.end())
                continue;
            if (const Fl_RGB_Image* drawable = icon->Drawable(image->width)) {
                sizes.push_back(image->width);
                images.push_back(drawable);
            }
        }
    }
    m_window->icons(images.empty() ? nullptr : images.data(), static_cast<int>(images.size()));
}

void Dialog::Minimize(bool minimize)
{
    if (minimize == m_minimized)
        return;
    m_minimized = minimize;
    if (minimize) {
        if (m_window->shown())
            m_window->iconize();
        m_paintPending = true;
    } else if (visible && m_window->shown() && !m_window->visible()) {
        m_window->show();
    }
}

bool Dialog::Iconic() const { return m_minimized || (visible && m_window->shown() && !m_window->visible()); }

void Dialog::Invalidate()
{
    if (Iconic())
        m_paintPending = true;
    else
        m_window->redraw();
}

bool Dialog::TakePendingPaint()
{
    const bool pending = m_paintPending && Iconic();
    m_paintPending = false;
    return pending;
}

void Dialog::PaintThroughProc()
{
    m_paint.drawing = !Iconic();
    CallProc(WM_PAINT, 0, 0);
    m_paint.drawing = false;
}

std::vector<Dialog*>& ModalDialogs()
{
    static std::vector<Dialog*> modal;
    return modal;
}

Dialog* ActiveDialog() { return ModalDialogs().empty() ? nullptr : ModalDialogs().back(); }

}  // namespace fltk_backend
