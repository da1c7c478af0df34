// The Edit class: a single-line field, standalone or a combo box's, holding no more than it shows.
#include "framework/fltk/controls.h"

#include "framework/fltk/current_group.h"
#include "framework/fltk/focus.h"
#include "framework/fltk/text.h"
#include "framework/fltk/text_input.h"

#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace fltk_backend {
namespace {

// Puts a single-line text field behind a window handle, with the toolkit widget as the one holder
// of text, caret and selection. CreateEdit makes the widget and wraps it in an Edit, whose
// constructor points the widget back at its record. Toolkit events reach the widget's handle,
// messages reach Edit::Handle, and both change the same text. Without ES_AUTOHSCROLL both undo a
// typed character that makes the text too wide, while a paste is cut to fit before it goes in.
class FieldWidget : public Fl_Input {
public:
    FieldWidget(int x, int y, int w, int h, bool scrollsSideways)
        : Fl_Input(x, y, w, h), m_scrollsSideways(scrollsSideways)
    {
        when(FL_WHEN_NEVER);
    }
    int handle(int event) override
    {
        if (IsNonLeftClick(event) && Fl::event_button() == FL_RIGHT_MOUSE)
            return 0;
        // The toolkit has moved its focus here, so the dialog's record must follow; owner is null
        // until the Edit constructor sets it.
        if (event == FL_FOCUS && owner != nullptr)
            NoteFocus(owner);
        if (event == FL_PASTE)
            return Paste();
        if (m_scrollsSideways || event != FL_KEYBOARD)
            return Fl_Input::handle(event);
        // A field that does not scroll sideways takes no more than it can show.
        const std::string before = value();
        // Saved along with the text because setting the value below loses the caret and selection.
        const int position = this->position(), mark = this->mark();
        const int used = Fl_Input::handle(event);
        if (FitsField(value()))
            return used;
        value(before.c_str(), static_cast<int>(before.size()));
        this->position(position, mark);
        return 1;
    }
    bool FitsField(const char* text) const
    {
        // fl_width measures in the current font, so the field's own must be selected first.
        fl_font(textfont(), textsize());
        // With a frame taking 4 pixels, a field 100 wide holds text up to 92 wide.
        return fl_width(text) <= w() - Fl::box_dw(box()) - 4;
    }
    // Clipboard and dropped text: checked before the toolkit sees it (it reads past the end of
    // malformed UTF-8), refused whole when malformed, and cut to what the field holds.
    int Paste()
    {
        if (readonly())
            return 1;
        std::optional<std::string> text = CheckedPaste(Fl::event_text(), Fl::event_length());
        if (!text)
            return 1;
        const std::string current = value() != nullptr ? std::string(value(), static_cast<std::size_t>(size())) : "";
        // The caret may lie on either side of the mark; the paste replaces what is between them.
        const int from = std::min(position(), mark()), to = std::max(position(), mark());
        const std::string head = current.substr(0, static_cast<std::size_t>(from));
        const std::string tail = current.substr(static_cast<std::size_t>(to));
        // The selection is not counted, since it goes away. The inner min stops the unsigned
        // subtraction from wrapping: were the limit 10, 7 remaining characters would leave room
        // for 3, and 12 would leave 0.
        const std::size_t room = kEditTextLimit - std::min(kEditTextLimit, CodePoints(head) + CodePoints(tail));
        std::string kept = PrefixOfCodePoints(*text, room);
        if (!m_scrollsSideways)
            kept = LongestFittingPrefix(
                kept, [&](const std::string& candidate) { return FitsField((head + candidate + tail).c_str()); });
        // An empty result still deletes a selection.
        if (!kept.empty() || from != to)
            replace(from, to, kept.c_str(), static_cast<int>(kept.size()));
        return 1;
    }
    HWND__* owner = nullptr;

private:
    bool m_scrollsSideways;
};

class Edit : public HWND__ {
public:
    Edit(const CreateParams& params, FieldWidget* input)
        : HWND__(Kind::Edit, params.parent, params.id, params.style, params.exStyle), m_input(input)
    {
        input->owner = this;
        visible = true;
    }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override { return m_input; }
    std::string Text() const override { return m_input->value() != nullptr ? m_input->value() : ""; }
    void SetText(const std::string& text) override { m_input->value(text.c_str(), static_cast<int>(text.size())); }

private:
    FieldWidget* m_input;
};

LRESULT Edit::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        // DLGC_HASSETSEL is what makes SetFocusTo select the whole text when the field gets the
        // focus.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFONT:
        m_input->textfont(static_cast<Fl_Font>(FontOf(wParam).face));
        m_input->textsize(FontOf(wParam).size);
        return 0;
    case EM_SETSEL: {
        const auto last = static_cast<int>(lParam);
        // The caret goes to the end of the range and the mark to its start: 0 and -1 select
        // everything, with the caret after the last character.
        m_input->position(last < 0 ? m_input->size() : last, static_cast<int>(wParam));
        return 0;
    }
    case WM_CHAR: {
        if (!enabled)
            return 0;
        const char c = static_cast<char>(wParam);
        // Backspace removes the selection if there is one, otherwise the character before the
        // caret; at the start of the text it does nothing.
        if (wParam == VK_BACK) {
            if (m_input->position() != m_input->mark())
                m_input->cut();
            else if (m_input->position() > 0)
                m_input->cut(-1);
        } else if (wParam >= 0x20 && wParam < 0x100) {
            // One byte can become several: 0xE9 turns into the two bytes C3 A9. Other control
            // characters never get here.
            const std::string text = Cp1252ToUtf8(std::string(1, c));
            const std::string before = Text();
            const int position = m_input->position(), mark = m_input->mark();
            m_input->replace(position, mark, text.c_str(), static_cast<int>(text.size()));
            if ((style & ES_AUTOHSCROLL) == 0 && !m_input->FitsField(m_input->value())) {
                SetText(before);
                m_input->position(position, mark);
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A combo box's field leaves the keys to the combo box (Up and Down step its selection).
        return (style & ES_COMBO) != 0 ? SendMessageA(parent, message, wParam, lParam) : 0;
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

}  // namespace

std::unique_ptr<HWND__> CreateEdit(const CreateParams& params)
{
    // A toolkit widget joins the current group as it is constructed, so this has to come before
    // the field is made.
    const NoCurrentGroup unplaced;
    auto* field =
        new FieldWidget(params.x, params.y, params.width, params.height, (params.style & ES_AUTOHSCROLL) != 0);
    // A combo box draws the frame around its field.
    field->box((params.style & ES_COMBO) != 0 ? FL_FLAT_BOX : FL_DOWN_BOX);
    field->color(kWindowColor);
    if ((params.style & ES_READONLY) != 0)
        field->readonly(1);
    return std::make_unique<Edit>(params, field);
}

}  // namespace fltk_backend
