// The accessible objects: each window record's role, name, states, place and actions, read from the record and its messages.
#include "framework/fltk/atk_objects.h"

#include "framework/fltk/dialog_window.h"
#include "framework/fltk/focus.h"
#include "framework/fltk/message.h"
#include "framework/fltk/window.h"

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace fltk_backend {
namespace {

// What an object stands for. A combo box's list and its entries have no record of their own.
enum class Part { Application, Dialog, Label, Icon, PushButton, CheckBox, ComboBox, Field, List, Entry };

// One bit per ATK interface, so a part's set fits in one number and MakeType can test it bit by
// bit. A combo box has kComponent | kAction | kSelection, 1 + 2 + 16 = 19; a field has 1 + 4 + 8 =
// 13.
constexpr unsigned kComponent = 1, kAction = 2, kText = 4, kEditableText = 8, kSelection = 16, kImage = 32,
                   kWindow = 64;

// Each part's type, role and interfaces, as the Windows controls of the same kind show them.
const struct PartType {
    // The key TypeOf searches by; each part has one row here.
    Part part;
    const char* typeName;
    AtkRole role;
    // MakeType adds these interfaces when it registers the type. An interface's functions are
    // reachable only on parts whose row has its bit.
    unsigned interfaces;
    const char* action;  // the one action, or nullptr
} kPartTypes[] = {
    {Part::Application, "BrisquelApplicationAccessible", ATK_ROLE_APPLICATION, 0, nullptr},
    {Part::Dialog, "BrisquelDialogAccessible", ATK_ROLE_DIALOG, kComponent | kWindow, nullptr},
    {Part::Label, "BrisquelLabelAccessible", ATK_ROLE_LABEL, kComponent, nullptr},
    {Part::Icon, "BrisquelIconAccessible", ATK_ROLE_ICON, kComponent | kImage, nullptr},
    {Part::PushButton, "BrisquelPushButtonAccessible", ATK_ROLE_PUSH_BUTTON, kComponent | kAction, "click"},
    {Part::CheckBox, "BrisquelCheckBoxAccessible", ATK_ROLE_CHECK_BOX, kComponent | kAction, "click"},
    {Part::ComboBox, "BrisquelComboBoxAccessible", ATK_ROLE_COMBO_BOX, kComponent | kAction | kSelection, "press"},
    {Part::Field, "BrisquelFieldAccessible", ATK_ROLE_TEXT, kComponent | kText | kEditableText, nullptr},
    {Part::List, "BrisquelListAccessible", ATK_ROLE_LIST, kComponent | kSelection, nullptr},
    {Part::Entry, "BrisquelEntryAccessible", ATK_ROLE_LIST_ITEM, kComponent, nullptr},
};

// A record's part from its class and style: the first row that matches.
constexpr DWORD kStaticTypeMask = 0x001F, SS_ICON = 0x0003, SS_NOPREFIX = 0x0080;
// The low four bits of a button's style are a number, not separate flags: 0x0003 contains the bit
// of 0x0002. The masked value must therefore be compared whole, which is why each of the two check
// box types needs its own row.
constexpr DWORD kButtonTypeMask = 0x000F, BS_CHECKBOX = 0x0002, BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD ES_READONLY = 0x0800;
// Rows with a mask must stand before the catch-all row of the same kind, because mask 0 with value
// 0 matches any style. A static with style 0x0083 gives 0x0083 & 0x001F = 0x0003 and is an icon;
// with 0x0080 it gives 0 and falls through to the label row.
const struct {
    Kind kind;
    DWORD mask;
    DWORD value;
    Part part;
} kRecordParts[] = {
    {Kind::Dialog, 0, 0, Part::Dialog},
    {Kind::Static, kStaticTypeMask, SS_ICON, Part::Icon},
    {Kind::Static, 0, 0, Part::Label},
    {Kind::Button, kButtonTypeMask, BS_CHECKBOX, Part::CheckBox},
    {Kind::Button, kButtonTypeMask, BS_AUTOCHECKBOX, Part::CheckBox},
    {Kind::Button, 0, 0, Part::PushButton},
    {Kind::ComboBox, 0, 0, Part::ComboBox},
    {Kind::Edit, 0, 0, Part::Field},
};

Part PartOf(HWND window)
{
    for (const auto& row : kRecordParts)
        if (row.kind == window->kind && (window->style & row.mask) == row.value)
            return row.part;
    // A kind without a row is treated as plain text, so each record gets some part and
    // AccessibleOf can make an object for it.
    return Part::Label;
}

const PartType& TypeOf(Part part)
{
    for (const PartType& type : kPartTypes)
        if (type.part == part)
            return type;
    // Reached only by a part without a row. The returned reference points into the static table,
    // so callers may keep it.
    return kPartTypes[0];
}

// The instance structure GObject allocates for each object. The AtkObject must stay the first
// member, since the same pointer is used as AtkObject* and as Accessible*. GObject zero-fills the
// memory and runs no C++ constructors, so the string and the vector are held by pointer, made in
// InstanceInit and deleted in Finalize; list and window start as nullptr.
struct Accessible {
    AtkObject object;
    Part part;
    HWND window;                       // the record; a list's or an entry's combo box; nullptr: defunct
    int index;                         // an entry's place in its list
    std::string* name;                 // the name last handed out, kept while the object lives
    AtkObject* list;                   // a combo box's list
    std::vector<AtkObject*>* entries;  // a list's entries, made as they are asked for
};

// Adds nothing to ATK's class; it gives the registration calls a size to pass.
struct AccessibleClass {
    AtkObjectClass parent;
};

// An unchecked cast. It also serves pointers such as AtkText* or AtkAction*, because a GObject
// interface pointer is the instance's own address. It must be given only objects made by
// NewAccessible.
Accessible* Of(gpointer object) { return static_cast<Accessible*>(object); }

// One object per window record, and one reference held for each, which DetachAccessible gives
// back. The application, the lists and the entries are not in it: they have no record to be found
// by.
std::unordered_map<HWND, AtkObject*>& Table()
{
    static std::unordered_map<HWND, AtkObject*> table;
    return table;
}

GType TypeOfPartGType(Part part);
// The object comes back with one reference that belongs to whoever keeps it: the table, a combo
// box's list field, a list's entries or the static in ApplicationAccessible. The caller sets a
// parent where GetParent can't work one out.
AtkObject* NewAccessible(Part part, HWND window, int index)
{
    auto* object = static_cast<AtkObject*>(g_object_new(TypeOfPartGType(part), nullptr));
    Accessible* accessible = Of(object);
    accessible->part = part;
    accessible->window = window;
    accessible->index = index;
    atk_object_initialize(object, nullptr);
    return object;
}

// Has to be asked before the record is read: objects can outlive their windows while a screen
// reader or the event code still holds them. The application has no record and always counts as
// live, so code past this test must still treat its nullptr window apart.
bool Live(const Accessible* accessible)
{
    return accessible->part == Part::Application || (accessible->window != nullptr && IsLiveWindow(accessible->window));
}

// ---- What the records say --------------------------------------------------------------------

// A text as it reads: "&" marks an access key and "&&" is an ampersand.
std::string WithoutAccessKey(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipping one "&" and then copying whatever follows handles both cases: "&Save && Exit"
        // becomes "Save & Exit". A lone "&" at the very end has nothing to mark and is kept.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

std::string LabelText(HWND label)
{
    // With SS_NOPREFIX an "&" is an ordinary character of the label, so the text must stay as it
    // is.
    return (label->style & SS_NOPREFIX) != 0 ? label->Text() : WithoutAccessKey(label->Text());
}

// A control with no text of its own is named by the label just before it, as Windows names it.
std::string NameFromLabel(HWND control)
{
    HWND dialog = control->TopLevel();
    // A combo box's field is a child of the combo box, not of the dialog, so the search below has
    // to look for the combo box. The list needs no such step, since its window already is the
    // combo box.
    HWND self = control->parent != nullptr && control->parent->kind == Kind::ComboBox ? control->parent : control;
    const auto& controls = dialog->children;
    const auto at = std::find(controls.begin(), controls.end(), self);
    // The first control has nothing before it, and a control that isn't a direct child of the
    // dialog isn't found. Both go without a name, and the test also keeps at - 1 inside the
    // vector.
    if (at == controls.begin() || at == controls.end())
        return "";
    HWND before = *(at - 1);
    // Only the direct neighbour counts: if a button stands between the label and the control, the
    // name stays empty.
    return PartOf(before) == Part::Label ? LabelText(before) : "";
}

std::string EntryText(HWND combo, int index)
{
    // A negative length is the error answer for an index that has no entry, for instance when the
    // list became shorter after the entry's object was made.
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return "";
    // One byte more than the length, for the ending zero that is written with the text; the resize
    // afterwards takes it off again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The error answer is negative and counts as no entries, so callers can use the result as a size.
int EntryCount(HWND combo) { return static_cast<int>(std::max<LRESULT>(0, SendMessageA(combo, CB_GETCOUNT, 0, 0))); }
bool Dropped(HWND combo) { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE; }

// Works the name out afresh from the record; GetName calls it only for live objects. The window is
// nullptr for the application, whose case must not touch it. A list has its combo box's window and
// so gets the same name as the combo box.
std::string ComputedName(const Accessible* accessible)
{
    HWND window = accessible->window;
    switch (accessible->part) {
    case Part::Application:
        return g_get_prgname() != nullptr ? g_get_prgname() : "";
    case Part::Dialog:
        return window->Text();
    case Part::Label:
        return LabelText(window);
    case Part::PushButton:
    case Part::CheckBox:
        return WithoutAccessKey(window->Text());
    case Part::ComboBox:
    case Part::Field:
    case Part::List:
        return NameFromLabel(window);
    case Part::Entry:
        return EntryText(window, accessible->index);
    case Part::Icon:
        return "";
    }
    return "";
}

// A dialog's window on the screen, with its place there.
Fl_Window* ScreenWindowOf(HWND window)
{
    HWND top = window->TopLevel();
    Fl_Widget* widget = top->Widget();
    // Callers must expect nullptr: the record may have no widget yet, or one that is no window.
    return widget != nullptr ? widget->as_window() : nullptr;
}

// Stricter than IsWindowVisible: the FLTK window must really be shown and the dialog not
// minimized. A minimized dialog can therefore be VISIBLE without being SHOWING.
bool OnScreen(HWND window)
{
    Fl_Window* screen = ScreenWindowOf(window);
    return IsWindowVisible(window) && screen != nullptr && screen->shown() && !window->TopLevel()->Iconic();
}

bool IsActiveDialog(HWND dialog) { return ActiveDialog() == dialog && OnScreen(dialog); }

void AddStates(const Accessible* accessible, AtkStateSet* set)
{
    // DEFUNCT stands alone: every other state would need the record, which may be gone.
    if (!Live(accessible)) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return;
    }
    if (accessible->part == Part::Application)
        return;
    HWND window = accessible->window;
    const bool enabled = window->enabled;
    bool visible = IsWindowVisible(window) != FALSE;
    bool showing = OnScreen(window);
    // These two share the combo box's record, whose visibility says nothing about the list, so
    // they count as visible only while the list is dropped down.
    if (accessible->part == Part::List || accessible->part == Part::Entry) {
        visible = showing = showing && Dropped(window);
    }
    if (enabled) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    if (visible)
        atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (showing)
        atk_state_set_add_state(set, ATK_STATE_SHOWING);
    HWND top = window->TopLevel();
    // For a list or an entry, the style read here would be the combo box's. Without this test they
    // would inherit its WS_TABSTOP and be reported as focusable, and as focused along with it.
    const bool ownRecord = accessible->part != Part::List && accessible->part != Part::Entry;
    const bool tabStop = ownRecord && (window->style & WS_TABSTOP) != 0;
    switch (accessible->part) {
    case Part::Dialog:
        if (IsActiveDialog(window))
            atk_state_set_add_state(set, ATK_STATE_ACTIVE);
        // A dialog with an owner is reported as modal, one without as an ordinary window.
        if (window->Owner() != nullptr)
            atk_state_set_add_state(set, ATK_STATE_MODAL);
        break;
    case Part::PushButton:
        // The button itself is asked for its dialog code, and the answer carries the default flag.
        if ((SendMessageA(window, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0)
            atk_state_set_add_state(set, ATK_STATE_DEFAULT);
        break;
    case Part::CheckBox:
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
        // Only a full check counts; any other answer leaves the state off.
        if (SendMessageA(window, BM_GETCHECK, 0, 0) == BST_CHECKED)
            atk_state_set_add_state(set, ATK_STATE_CHECKED);
        break;
    case Part::ComboBox:
        atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
        if (Dropped(window))
            atk_state_set_add_state(set, ATK_STATE_EXPANDED);
        break;
    case Part::Field:
        if ((window->style & ES_READONLY) == 0)
            atk_state_set_add_state(set, ATK_STATE_EDITABLE);
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE_TEXT);
        break;
    case Part::Entry:
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
        // With nothing chosen the answer is negative and matches no entry, since indexes start at
        // 0.
        if (SendMessageA(window, CB_GETCURSEL, 0, 0) == accessible->index)
            atk_state_set_add_state(set, ATK_STATE_SELECTED);
        break;
    default:
        break;
    }
    // A tab stop takes the focus, and so does a combo box's field, which it hands the focus to.
    const bool comboField = accessible->part == Part::Field && window->parent != nullptr;
    if (tabStop || comboField) {
        atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
        // Each dialog's record keeps its own focus, also while another dialog is active. The test
        // for the active dialog keeps a control in the background from being reported as focused.
        // AnnounceChanges builds its focus events from this state.
        if (top->focus == window && enabled && showing && IsActiveDialog(top))
            atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
}

// The part's place on the screen.
struct Box {
    // The zeros matter: an object without a place gives an all-zero box, which GetExtents can
    // subtract as an origin without effect.
    int x = 0, y = 0, width = 0, height = 0;
};

Box ScreenBox(const Accessible* accessible)
{
    Box box;
    if (!Live(accessible) || accessible->part == Part::Application)
        return box;
    HWND window = accessible->window;
    Fl_Window* screen = ScreenWindowOf(window);
    if (screen == nullptr)
        return box;
    if (accessible->part == Part::Dialog)
        return {screen->x(), screen->y(), screen->w(), screen->h()};
    Fl_Widget* widget = window->Widget();
    // FLTK counts a widget's place from its window's corner, so the window's place on the screen
    // is added: a button at 10,20 in a window at 200,100 lies at 210,120.
    box = {screen->x() + widget->x(), screen->y() + widget->y(), widget->w(), widget->h()};
    if (accessible->part == Part::List || accessible->part == Part::Entry) {
        // The open list is the popup holding the pointer; a closed one has no size.
        Fl_Window* popup = Fl::grab();
        // While the list is open, the list gets the popup's whole box and an entry the popup's
        // place and width with height 0. Closed, both become a flat line at the combo box's lower
        // edge: a combo box at y 120 with height 25 gives y 145, height 0.
        if (Dropped(window) && popup != nullptr)
            box = {popup->x(), popup->y(), popup->w(), accessible->part == Part::List ? popup->h() : 0};
        else
            box = {box.x, box.y + box.height, box.width, 0};
    }
    return box;
}

// ---- AtkObject ------------------------------------------------------------------------------

gpointer g_parentClass = nullptr;

// The string handed out belongs to the object and is good until the next call for the same object,
// which may replace it. A name set on the AtkObject itself comes first; DetachAccessible uses this
// to keep a closed window's last name.
const gchar* GetName(AtkObject* object)
{
    Accessible* accessible = Of(object);
    if (object->name != nullptr)
        return object->name;
    *accessible->name = Live(accessible) ? ComputedName(accessible) : "";
    return accessible->name->c_str();
}

AtkRole GetRole(AtkObject* object) { return TypeOf(Of(object)->part).role; }

// The one place that decides what is whose child; count, child and index all go through it and so
// agree. It also makes objects that don't exist yet. The pointers are borrowed: a caller that
// hands one out has to add a reference, as RefChild does.
std::vector<AtkObject*> ChildrenOf(Accessible* accessible)
{
    std::vector<AtkObject*> children;
    if (!Live(accessible))
        return children;
    HWND window = accessible->window;
    switch (accessible->part) {
    case Part::Application:
        for (HWND dialog : ShownDialogs())
            children.push_back(AccessibleOf(dialog));
        break;
    case Part::Dialog:
        for (HWND control : window->children)
            children.push_back(AccessibleOf(control));
        break;
    case Part::ComboBox:
        for (HWND field : window->children)
            children.push_back(AccessibleOf(field));
        // Made at the first request and then kept, so a screen reader meets the same list object
        // each time. Its parent is stored because GetParent has no record to derive it from.
        if (accessible->list == nullptr) {
            accessible->list = NewAccessible(Part::List, window, 0);
            atk_object_set_parent(accessible->list, &accessible->object);
        }
        children.push_back(accessible->list);
        break;
    case Part::List: {
        auto& entries = *accessible->entries;
        const int count = EntryCount(window);
        // Entry objects are only added, never removed, and stand for a position, not for a text:
        // after the list is refilled, the object at index 2 reads the new third entry.
        while (static_cast<int>(entries.size()) < count) {
            AtkObject* entry = NewAccessible(Part::Entry, window, static_cast<int>(entries.size()));
            atk_object_set_parent(entry, &accessible->object);
            entries.push_back(entry);
        }
        // If the list shrank from five entries to three, five objects exist and only the first
        // three are given out.
        children.assign(entries.begin(), entries.begin() + count);
        break;
    }
    default:
        break;
    }
    return children;
}

gint GetNChildren(AtkObject* object) { return static_cast<gint>(ChildrenOf(Of(object)).size()); }

// The caller owns the reference it gets. An index out of range gives nullptr, which can happen
// when the children changed after they were counted.
AtkObject* RefChild(AtkObject* object, gint index)
{
    const std::vector<AtkObject*> children = ChildrenOf(Of(object));
    if (index < 0 || index >= static_cast<gint>(children.size()))
        return nullptr;
    return static_cast<AtkObject*>(g_object_ref(children[static_cast<std::size_t>(index)]));
}

AtkObject* GetParent(AtkObject* object)
{
    Accessible* accessible = Of(object);
    if (accessible->part == Part::Application)
        return nullptr;
    // A list and an entry would find the combo box's parent in the record, and a closed window has
    // no record left. All of them answer with the parent stored in the object.
    if (accessible->part == Part::List || accessible->part == Part::Entry || !Live(accessible))
        return object->accessible_parent;
    HWND window = accessible->window;
    // A record without a parent is a top-level window and hangs directly under the application.
    return window->parent != nullptr ? AccessibleOf(window->parent) : ApplicationAccessible();
}

gint GetIndexInParent(AtkObject* object)
{
    AtkObject* parent = atk_object_get_parent(object);
    if (parent == nullptr)
        return -1;
    const std::vector<AtkObject*> siblings = ChildrenOf(Of(parent));
    const auto at = std::find(siblings.begin(), siblings.end(), object);
    // -1 says the parent no longer lists the object, as with a dialog that is hidden or closed.
    return at == siblings.end() ? -1 : static_cast<gint>(at - siblings.begin());
}

// Builds a new set at each call and passes its reference to the caller, so two calls can be
// compared; StatesOf in the event code relies on that and unrefs it.
AtkStateSet* RefStateSet(AtkObject* object)
{
    AtkStateSet* set = atk_state_set_new();
    AddStates(Of(object), set);
    return set;
}

AtkAttributeSet* GetAttributes(AtkObject* object)
{
    // What the bus says of the toolkit underneath, as GTK's objects say "toolkit": "gtk".
    if (Of(object)->part == Part::Application)
        return nullptr;
    // The caller frees the list with its strings through GLib, so all of it must come from GLib's
    // allocator.
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("toolkit");
    attribute->value = g_strdup("fltk");
    return g_slist_append(nullptr, attribute);
}

// Registered for the base type only. GObject runs the initializers of all ancestors, so one that
// was registered for the part types as well would run twice and lose the first string and vector.
void InstanceInit(GTypeInstance* instance, gpointer)
{
    Accessible* accessible = Of(instance);
    accessible->name = new std::string;
    accessible->entries = new std::vector<AtkObject*>;
}

// Gives back the references to the entries and the list before the vector holding them goes. ATK's
// own finalize comes last and releases what AtkObject itself holds, such as the name and the
// parent.
void Finalize(GObject* object)
{
    Accessible* accessible = Of(object);
    for (AtkObject* entry : *accessible->entries)
        g_object_unref(entry);
    if (accessible->list != nullptr)
        g_object_unref(accessible->list);
    delete accessible->entries;
    delete accessible->name;
    G_OBJECT_CLASS(g_parentClass)->finalize(object);
}

// Runs for the base type alone; the part types get a copy of the filled class. That keeps
// g_parentClass at ATK's class. If it ran for a part type too, g_parentClass would become the base
// class and Finalize would call itself without end.
void ClassInit(gpointer klass, gpointer)
{
    g_parentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* objectClass = static_cast<AtkObjectClass*>(klass);
    objectClass->get_name = GetName;
    objectClass->get_role = GetRole;
    objectClass->get_n_children = GetNChildren;
    objectClass->ref_child = RefChild;
    objectClass->get_parent = GetParent;
    objectClass->get_index_in_parent = GetIndexInParent;
    objectClass->ref_state_set = RefStateSet;
    objectClass->get_attributes = GetAttributes;
}

// ---- AtkComponent ---------------------------------------------------------------------------

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coordType)
{
    // The box is worked out in screen coordinates and then moved by the origin asked for. For
    // screen coordinates the origin stays 0,0. A button at 210,120 in a dialog at 200,100 gives
    // 10,20 relative to the window. A dialog's parent is the application, whose box is all zeros,
    // so its parent coordinates equal its screen coordinates.
    Accessible* accessible = Of(component);
    Box box = ScreenBox(accessible);
    Box origin;
    if (coordType == ATK_XY_WINDOW && Live(accessible))
        origin = ScreenBox(Of(AccessibleOf(accessible->window->TopLevel())));
    else if (coordType == ATK_XY_PARENT)
        if (AtkObject* parent = atk_object_get_parent(&accessible->object); parent != nullptr)
            origin = ScreenBox(Of(parent));
    *x = box.x - origin.x;
    *y = box.y - origin.y;
    *width = box.width;
    *height = box.height;
}

gboolean GrabFocus(AtkComponent* component)
{
    Accessible* accessible = Of(component);
    // A list and an entry must be refused here: their window is the combo box's, and the focus
    // would go there while the caller was told the entry had it.
    if (!Live(accessible) || accessible->part == Part::List || accessible->part == Part::Entry)
        return FALSE;
    FocusWindow(accessible->window);
    return TRUE;
}

AtkLayer GetLayer(AtkComponent* component)
{
    switch (Of(component)->part) {
    case Part::Dialog:
        return ATK_LAYER_WINDOW;
    case Part::List:
    case Part::Entry:
        return ATK_LAYER_POPUP;
    default:
        return ATK_LAYER_WIDGET;
    }
}

void ComponentInit(gpointer iface, gpointer)
{
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->grab_focus = GrabFocus;
    component->get_layer = GetLayer;
}

// ---- AtkAction: what a click or a press by hand does, queued as the hand's input is ---------

gint GetNActions(AtkAction* action) { return TypeOf(Of(action)->part).action != nullptr ? 1 : 0; }

const gchar* GetActionName(AtkAction* action, gint index)
{
    // For a part without an action the table itself holds nullptr, so index 0 is answered
    // correctly there too.
    return index == 0 ? TypeOf(Of(action)->part).action : nullptr;
}

gboolean DoAction(AtkAction* action, gint index)
{
    Accessible* accessible = Of(action);
    // A disabled control refuses, as it would a click by hand.
    if (index != 0 || !Live(accessible) || !accessible->window->enabled)
        return FALSE;
    HWND window = accessible->window;
    // One action both opens and closes: the message asks for the opposite of the present state.
    // TRUE means only that the message was queued; the list has not changed yet when this returns.
    if (accessible->part == Part::ComboBox)
        return Post(window, CB_SHOWDROPDOWN, Dropped(window) ? FALSE : TRUE, 0) ? TRUE : FALSE;
    return Post(window, BM_CLICK, 0, 0) ? TRUE : FALSE;
}

void ActionInit(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = GetNActions;
    action->get_name = GetActionName;
    action->get_localized_name = GetActionName;
    action->do_action = DoAction;
}

// ---- AtkSelection: the chosen entry of a combo box or its list -------------------------------

gboolean AddSelection(AtkSelection* selection, gint index)
{
    Accessible* accessible = Of(selection);
    // Serves the combo box and its list alike, as both have the combo box as their window; index
    // is the entry's position.
    if (!Live(accessible) || index < 0 || index >= EntryCount(accessible->window) || !accessible->window->enabled)
        return FALSE;
    // As a pick in the list: the entry goes into the field, the list closes.
    HWND combo = accessible->window;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (Dropped(combo))
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    return TRUE;
}

AtkObject* EntryObject(Accessible* accessible, int index)
{
    AtkObject* list = accessible->part == Part::List ? &accessible->object : accessible->list;
    if (list == nullptr) {
        // Called for its side effect: it makes the list object if nobody has asked for the combo
        // box's children yet.
        ChildrenOf(accessible);
        list = accessible->list;
    }
    // This also fills up the missing entry objects, so a valid position always finds one. The
    // result is borrowed. The object must be live, which RefSelection makes sure of by asking
    // Chosen first.
    const std::vector<AtkObject*> entries = ChildrenOf(Of(list));
    return index >= 0 && index < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(index)] : nullptr;
}

// -1 stands both for a closed window and for a combo box with nothing chosen.
int Chosen(Accessible* accessible)
{
    return Live(accessible) ? static_cast<int>(SendMessageA(accessible->window, CB_GETCURSEL, 0, 0)) : -1;
}

// The index counts chosen entries, not positions in the list, and at most one is chosen. With the
// fourth entry chosen, index 0 returns the entry at position 3, and index 3 returns nullptr.
AtkObject* RefSelection(AtkSelection* selection, gint index)
{
    Accessible* accessible = Of(selection);
    const int chosen = Chosen(accessible);
    AtkObject* entry = index == 0 && chosen >= 0 ? EntryObject(accessible, chosen) : nullptr;
    return entry != nullptr ? static_cast<AtkObject*>(g_object_ref(entry)) : nullptr;
}

gint GetSelectionCount(AtkSelection* selection) { return Chosen(Of(selection)) >= 0 ? 1 : 0; }

gboolean IsChildSelected(AtkSelection* selection, gint index)
{
    // Here the index is a position. Without the test for index >= 0, an index of -1 would equal
    // the -1 of an empty choice and count as selected.
    return Chosen(Of(selection)) == index && index >= 0 ? TRUE : FALSE;
}

// Always refuses; the choice can be changed through AddSelection but not taken away.
gboolean ClearSelection(AtkSelection*) { return FALSE; }

void SelectionInit(gpointer iface, gpointer)
{
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = AddSelection;
    selection->ref_selection = RefSelection;
    selection->get_selection_count = GetSelectionCount;
    selection->is_child_selected = IsChildSelected;
    selection->clear_selection = ClearSelection;
}

// ---- AtkText, AtkEditableText: a field's text, in characters ----------------------------------

std::string FieldText(Accessible* accessible) { return Live(accessible) ? accessible->window->Text() : ""; }

// ATK counts characters while the records and FLTK count bytes of UTF-8; this function, ByteAt and
// CharAt are the bridge between the two.
gint CharCount(const std::string& text) { return static_cast<gint>(g_utf8_strlen(text.c_str(), -1)); }

// Byte offset of character `offset`, the text's end for one past it.
std::size_t ByteAt(const std::string& text, gint offset)
{
    // Clamped first, because the GLib call walks the text without looking for its end. In "aéb",
    // which has 1 + 2 + 1 bytes, character 2 starts at byte 3.
    offset = std::clamp(offset, 0, CharCount(text));
    return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), offset) - text.c_str());
}

// The reverse of ByteAt, for positions that come from FLTK: byte 3 of "aéb" is character 2.
gint CharAt(const std::string& text, int byte)
{
    byte = std::clamp(byte, 0, static_cast<int>(text.size()));
    return static_cast<gint>(g_utf8_pointer_to_offset(text.c_str(), text.c_str() + byte));
}

gchar* Substring(const std::string& text, gint start, gint end)
{
    const gint count = CharCount(text);
    if (end < 0 || end > count)
        end = count;
    // The start is clamped against the corrected end, so the length below can't be negative: start
    // 5 with end 2 becomes 2 and 2, an empty string. A negative end means up to the end of the
    // text. The caller frees the result with g_free.
    start = std::clamp(start, 0, end);
    const std::size_t from = ByteAt(text, start), to = ByteAt(text, end);
    return g_strndup(text.c_str() + from, to - from);
}

gchar* GetText(AtkText* text, gint start, gint end) { return Substring(FieldText(Of(text)), start, end); }

gint GetCharacterCount(AtkText* text) { return CharCount(FieldText(Of(text))); }

Fl_Input_* InputOf(Accessible* accessible)
{
    // nullptr for a closed window, a missing widget or one that is no FLTK input; each caller
    // checks for it.
    return Live(accessible) ? dynamic_cast<Fl_Input_*>(accessible->window->Widget()) : nullptr;
}

gint GetCaretOffset(AtkText* text)
{
    Accessible* accessible = Of(text);
    Fl_Input_* input = InputOf(accessible);
    return input != nullptr ? CharAt(FieldText(accessible), input->position()) : 0;
}

gboolean SetCaretOffset(AtkText* text, gint offset)
{
    Accessible* accessible = Of(text);
    if (!Live(accessible))
        return FALSE;
    // The message is given byte positions, so the character offset is converted first. The same
    // value for both ends sets the caret without selecting anything.
    const auto byte = static_cast<LPARAM>(ByteAt(FieldText(accessible), offset));
    SendMessageA(accessible->window, EM_SETSEL, static_cast<WPARAM>(byte), byte);
    return TRUE;
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset)
{
    const std::string content = FieldText(Of(text));
    // The offset just past the last character is valid for a caret but has no character, so it
    // gives 0.
    if (offset < 0 || offset >= CharCount(content))
        return 0;
    return g_utf8_get_char(content.c_str() + ByteAt(content, offset));
}

// A one-line field: a character is a character, and every larger unit is the whole line.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    // For "aéb", character granularity at offset 1 gives 1 to 2 and "é"; at offset 3, the end, it
    // gives 3 to 3 and an empty string. Start and end are always set, in characters.
    const std::string content = FieldText(Of(text));
    const gint count = CharCount(content);
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        *start = std::clamp(offset, 0, count);
        *end = std::min(*start + 1, count);
    } else {
        *start = 0;
        *end = count;
    }
    return Substring(content, *start, *end);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    // Maps the older boundary types onto granularities: a character stays a character, and words,
    // sentences and lines all give the whole text.
    return GetStringAtOffset(text, offset,
                             boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR : ATK_TEXT_GRANULARITY_LINE,
                             start, end);
}

gint GetNSelections(AtkText* text)
{
    Fl_Input_* input = InputOf(Of(text));
    // FLTK marks a selection by its two ends, the caret and the mark; when they are equal nothing
    // is selected.
    return input != nullptr && input->position() != input->mark() ? 1 : 0;
}

gchar* GetSelection(AtkText* text, gint index, gint* start, gint* end)
{
    Accessible* accessible = Of(text);
    Fl_Input_* input = InputOf(accessible);
    *start = *end = 0;
    if (input == nullptr || index != 0 || input->position() == input->mark())
        return nullptr;
    // The caret lies before the mark when the selection was made backwards, so the smaller of the
    // two is the start. Both are bytes and are converted for the caller.
    const std::string content = FieldText(accessible);
    *start = CharAt(content, std::min(input->position(), input->mark()));
    *end = CharAt(content, std::max(input->position(), input->mark()));
    return Substring(content, *start, *end);
}

void TextInit(gpointer iface, gpointer)
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_caret_offset = GetCaretOffset;
    text->set_caret_offset = SetCaretOffset;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_string_at_offset = GetStringAtOffset;
    text->get_text_at_offset = GetTextAtOffset;
    text->get_n_selections = GetNSelections;
    text->get_selection = GetSelection;
}

// The new text goes in as WM_SETTEXT, as another program would set it on Windows.
void SetFieldText(Accessible* accessible, const std::string& text)
{
    // A read-only or disabled field is left alone, as it would be by hand. ATK's editing calls
    // return nothing, so the caller isn't told.
    if (!Live(accessible) || (accessible->window->style & ES_READONLY) != 0 || !accessible->window->enabled)
        return;
    SendMessageA(accessible->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SetTextContents(AtkEditableText* text, const gchar* contents)
{
    SetFieldText(Of(text), contents != nullptr ? contents : "");
}

void InsertText(AtkEditableText* text, const gchar* inserted, gint length, gint* position)
{
    Accessible* accessible = Of(text);
    std::string content = FieldText(accessible);
    // The position comes in characters but length in bytes, with a negative length meaning a
    // zero-terminated string. Inserting "é" at position 1 of "ab" goes in at byte 1 and gives
    // "aéb"; the position then moves on by one character to 2, not by two bytes.
    const std::size_t at = ByteAt(content, *position);
    const std::string piece =
        length < 0 ? std::string(inserted) : std::string(inserted, static_cast<std::size_t>(length));
    content.insert(at, piece);
    SetFieldText(accessible, content);
    *position += CharCount(piece);
}

void DeleteText(AtkEditableText* text, gint start, gint end)
{
    Accessible* accessible = Of(text);
    std::string content = FieldText(accessible);
    // A negative end means the end of the text. If start isn't before end, nothing is erased and
    // the field is set to the text it already has.
    const std::size_t from = ByteAt(content, start), to = ByteAt(content, end < 0 ? CharCount(content) : end);
    if (from < to)
        content.erase(from, to - from);
    SetFieldText(accessible, content);
}

void EditableTextInit(gpointer iface, gpointer)
{
    auto* editable = static_cast<AtkEditableTextIface*>(iface);
    editable->set_text_contents = SetTextContents;
    editable->insert_text = InsertText;
    editable->delete_text = DeleteText;
}

// ---- AtkImage: the About box's icon -----------------------------------------------------------

void GetImageSize(AtkImage* image, gint* width, gint* height)
{
    // The size of the control on the screen, not of the picture's own data; 0 by 0 once the window
    // is gone.
    const Box box = ScreenBox(Of(image));
    *width = box.width;
    *height = box.height;
}

void GetImagePosition(AtkImage* image, gint* x, gint* y, AtkCoordType coordType)
{
    gint width = 0, height = 0;
    // The cast holds because both interface pointers are the instance's address. Width and height
    // are thrown away, but GetExtents writes through all four pointers and needs somewhere to put
    // them.
    GetExtents(reinterpret_cast<AtkComponent*>(image), x, y, &width, &height, coordType);
}

void ImageInit(gpointer iface, gpointer)
{
    auto* image = static_cast<AtkImageIface*>(iface);
    image->get_image_size = GetImageSize;
    image->get_image_position = GetImagePosition;
}

// There is nothing to fill in: a dialog implements AtkWindow for its signals, which
// AnnounceChanges emits by name as "create", "activate", "deactivate" and "destroy".
void WindowInit(gpointer, gpointer) {}

// ---- The types --------------------------------------------------------------------------------

GType BaseType()
{
    // Static, because a type name can be registered only once in a process.
    static const GType type =
        g_type_register_static_simple(ATK_TYPE_OBJECT, "BrisquelAccessible", sizeof(AccessibleClass), ClassInit,
                                      sizeof(Accessible), InstanceInit, static_cast<GTypeFlags>(0));
    return type;
}

// The part types differ from the base only in name and interfaces. They keep its sizes and pass no
// initializers of their own, since the base's already run for them.
GType MakeType(const PartType& partType)
{
    const GType type = g_type_register_static_simple(BaseType(), partType.typeName, sizeof(AccessibleClass), nullptr,
                                                     sizeof(Accessible), nullptr, static_cast<GTypeFlags>(0));
    const struct {
        unsigned flag;
        GType (*iface)();
        GInterfaceInitFunc init;
    } kInterfaces[] = {
        {kComponent, atk_component_get_type, ComponentInit},
        {kAction, atk_action_get_type, ActionInit},
        {kText, atk_text_get_type, TextInit},
        {kEditableText, atk_editable_text_get_type, EditableTextInit},
        {kSelection, atk_selection_get_type, SelectionInit},
        {kImage, atk_image_get_type, ImageInit},
        {kWindow, atk_window_get_type, WindowInit},
    };
    // The interfaces are added right after the registration, before TypeOfPartGType hands the type
    // out, so no object can exist without them. GLib copies the info, which may therefore be a
    // local.
    for (const auto& row : kInterfaces)
        if ((partType.interfaces & row.flag) != 0) {
            const GInterfaceInfo info{row.init, nullptr, nullptr};
            g_type_add_interface_static(type, row.iface(), &info);
        }
    return type;
}

// Registers each part's type at its first use. A new map slot holds 0, which is no valid GType and
// so marks a type still to be made.
GType TypeOfPartGType(Part part)
{
    static std::unordered_map<int, GType> types;
    GType& type = types[static_cast<int>(part)];
    if (type == 0)
        type = MakeType(TypeOf(part));
    return type;
}

}  // namespace

// The root of the tree, made at the first call. The static keeps its reference for the whole run,
// so callers get a borrowed pointer that stays valid.
AtkObject* ApplicationAccessible()
{
    static AtkObject* application = NewAccessible(Part::Application, nullptr, 0);
    return application;
}

// The event code and the application's children both use this list, so what is announced as opened
// is also what can be found under the application. The order of the live windows decides each
// dialog's index.
std::vector<HWND> ShownDialogs()
{
    std::vector<HWND> dialogs;
    for (HWND window : LiveWindowList())
        if (window->kind == Kind::Dialog && window->visible)
            dialogs.push_back(window);
    return dialogs;
}

// Finds the record's object or makes it, and keeps it in the table so that one record always has
// the same object. The window must be a live record, because PartOf reads it. The result is
// borrowed.
AtkObject* AccessibleOf(HWND window)
{
    AtkObject*& object = Table()[window];
    if (object == nullptr)
        object = NewAccessible(PartOf(window), window, 0);
    return object;
}

// Uses find, not the index operator, which would leave an empty slot behind for a window nobody
// asked about.
AtkObject* ExistingAccessibleOf(HWND window)
{
    const auto found = Table().find(window);
    return found != Table().end() ? found->second : nullptr;
}

void DetachAccessible(HWND window)
{
    const auto found = Table().find(window);
    if (found == Table().end())
        return;
    AtkObject* object = found->second;
    // Taken out first, so that a later record at the same address gets an object of its own rather
    // than this one.
    Table().erase(found);
    Accessible* accessible = Of(object);
    // The record is half gone (its class's part is): nothing reads it from here on. The object
    // keeps the name it last gave and its parent, for the last events about it.
    accessible->window = nullptr;
    // The last name handed out is stored in the object, where GetName looks first. If the name was
    // never asked for, it is empty.
    if (object->name == nullptr)
        object->name = g_strdup(accessible->name->c_str());
    // While the window lived, GetParent worked the application out from the record. From now on it
    // reads the stored parent, so a top-level window's must be set here.
    if (object->accessible_parent == nullptr && window->parent == nullptr)
        atk_object_set_parent(object, ApplicationAccessible());
    // The list and its entries point to the same record but aren't in the table, so they have to
    // be cut off from it here, or they would go on reading it.
    if (accessible->list != nullptr) {
        Of(accessible->list)->window = nullptr;
        for (AtkObject* entry : *Of(accessible->list)->entries)
            Of(entry)->window = nullptr;
    }
    // Not announced as defunct: the bridge would drop the object at once, before a screen reader
    // has read what closed. It goes from the bus when its last reference does.
    g_object_unref(object);
}

// A list and an entry do hold a window, but it is the combo box's and not their own, so they
// answer nullptr. So does an object whose window has closed.
HWND WindowOf(AtkObject* object)
{
    Accessible* accessible = Of(object);
    const Part part = accessible->part;
    return part == Part::Application || part == Part::List || part == Part::Entry ? nullptr : accessible->window;
}

void RegisterAccessibleTypes()
{
    // Taking a class reference makes GLib build the class with its interfaces without making an
    // object; the reference is given back at once. The types themselves stay registered.
    for (const PartType& partType : kPartTypes)
        g_type_class_unref(g_type_class_ref(TypeOfPartGType(partType.part)));
}

}  // namespace fltk_backend
