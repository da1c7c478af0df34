// The accessibility events: the dialogs compared with what was last announced, the differences emitted as ATK signals.
#include "framework/fltk/atk_events.h"

#include "framework/fltk/atk_objects.h"
#include "framework/fltk/atk_util.h"
#include "framework/fltk/window.h"

#include <atk/atk.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fltk_backend {
namespace {

// A closed window's objects answer for this long after it closed, so that a screen reader can
// still read what closed; then they go from the bus.
constexpr guint kRetiredSeconds = 5;

gboolean ReleaseRetired(gpointer data)
{
    auto* retired = static_cast<std::vector<AtkObject*>*>(data);
    for (AtkObject* object : *retired)
        g_object_unref(object);
    delete retired;
    return G_SOURCE_REMOVE;
}

// What was announced of one object.
struct Seen {
    std::uint64_t states = 0;
    std::string name;
    std::string text;  // a field's
    int caret = -1;    // a field's
    int chosen = -1;   // a combo box's chosen entry
};

constexpr std::uint64_t Bit(AtkStateType state) { return std::uint64_t{1} << static_cast<unsigned>(state); }

// The states whose changes are told, each with the other states told in the same pass.
constexpr AtkStateType kToldStates[] = {
    ATK_STATE_CHECKED, ATK_STATE_EXPANDED, ATK_STATE_ENABLED,  ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
    ATK_STATE_SHOWING, ATK_STATE_DEFAULT,  ATK_STATE_SELECTED, ATK_STATE_EDITABLE,
};

std::map<AtkObject*, Seen>& Announced()
{
    static std::map<AtkObject*, Seen> announced;
    return announced;
}

std::vector<AtkObject*>& ShownBefore()
{
    static std::vector<AtkObject*> shown;
    return shown;
}

std::uint64_t StatesOf(AtkObject* object)
{
    AtkStateSet* set = atk_object_ref_state_set(object);
    std::uint64_t states = 0;
    for (int state = ATK_STATE_INVALID; state < ATK_STATE_LAST_DEFINED && state < 64; ++state)
        if (atk_state_set_contains_state(set, static_cast<AtkStateType>(state)))
            states |= Bit(static_cast<AtkStateType>(state));
    g_object_unref(set);
    return states;
}

Seen Look(AtkObject* object)
{
    Seen seen;
    seen.states = StatesOf(object);
    const gchar* name = atk_object_get_name(object);
    seen.name = name != nullptr ? name : "";
    if (ATK_IS_TEXT(object)) {
        gchar* text = atk_text_get_text(ATK_TEXT(object), 0, -1);
        seen.text = text != nullptr ? text : "";
        g_free(text);
        seen.caret = atk_text_get_caret_offset(ATK_TEXT(object));
    }
    if (ATK_IS_SELECTION(object) && atk_object_get_role(object) == ATK_ROLE_COMBO_BOX) {
        seen.chosen = -1;
        for (gint i = 0, count = atk_selection_get_selection_count(ATK_SELECTION(object)); i < count; ++i)
            if (AtkObject* entry = atk_selection_ref_selection(ATK_SELECTION(object), i)) {
                seen.chosen = atk_object_get_index_in_parent(entry);
                g_object_unref(entry);
            }
    }
    return seen;
}

// A dialog and its controls (a combo box's list, not its entries), parents first.
void Collect(AtkObject* object, std::vector<AtkObject*>& into)
{
    into.push_back(object);
    if (atk_object_get_role(object) == ATK_ROLE_LIST)
        return;
    for (gint i = 0, count = atk_object_get_n_accessible_children(object); i < count; ++i)
        if (AtkObject* child = atk_object_ref_accessible_child(object, i)) {
            Collect(child, into);
            g_object_unref(child);
        }
}

// The smallest change from `before` to `after`: characters removed and inserted at one place.
void AnnounceText(AtkObject* object, const std::string& before, const std::string& after)
{
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    while (head > 0 && (static_cast<unsigned char>(before[head]) & 0xC0) == 0x80)
        --head;  // not inside a character
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    while (tail > 0 && (static_cast<unsigned char>(before[before.size() - tail]) & 0xC0) == 0x80)
        --tail;
    const std::string removed = before.substr(head, before.size() - head - tail);
    const std::string inserted = after.substr(head, after.size() - head - tail);
    const auto at = static_cast<gint>(g_utf8_strlen(before.c_str(), static_cast<gssize>(head)));
    if (!removed.empty())
        g_signal_emit_by_name(object, "text-remove", at, static_cast<gint>(g_utf8_strlen(removed.c_str(), -1)),
                              removed.c_str());
    if (!inserted.empty())
        g_signal_emit_by_name(object, "text-insert", at, static_cast<gint>(g_utf8_strlen(inserted.c_str(), -1)),
                              inserted.c_str());
}

void Tell(AtkObject* object, AtkStateType state, std::uint64_t before, std::uint64_t after)
{
    if (((before ^ after) & Bit(state)) != 0)
        atk_object_notify_state_change(object, state, (after & Bit(state)) != 0);
}

}  // namespace

void AnnounceChanges()
{
    // Until the bridge listens, nothing is announced, and nothing counts as announced: the first
    // announcement after it starts to (a screen reader came) tells of the windows shown as opened,
    // with their activation and focus, for the reader to read.
    if (!EventListenersAdded())
        return;
    AtkObject* application = ApplicationAccessible();
    std::vector<AtkObject*> shown;
    for (HWND dialog : ShownDialogs())
        shown.push_back(AccessibleOf(dialog));
    std::vector<AtkObject*>& before = ShownBefore();
    const auto in = [](const std::vector<AtkObject*>& list, AtkObject* object) {
        return std::find(list.begin(), list.end(), object) != list.end();
    };

    // Each object now and as last announced; an object seen for the first time had no states.
    std::vector<AtkObject*> objects;
    for (AtkObject* dialog : shown)
        Collect(dialog, objects);
    std::map<AtkObject*, Seen>& announced = Announced();
    std::vector<std::pair<AtkObject*, Seen>> now;
    for (AtkObject* object : objects)
        now.emplace_back(object, Look(object));
    const auto last = [&](AtkObject* object) {
        const auto found = announced.find(object);
        return found != announced.end() ? found->second : Seen{};
    };

    // Opened windows.
    for (AtkObject* dialog : shown)
        if (!in(before, dialog)) {
            g_signal_emit_by_name(application, "children-changed::add", atk_object_get_index_in_parent(dialog), dialog);
            g_signal_emit_by_name(dialog, "create");
        }
    // What lost the focus or the activation, closed windows first.
    for (AtkObject* dialog : before)
        if (!in(shown, dialog) && (last(dialog).states & Bit(ATK_STATE_ACTIVE)) != 0)
            g_signal_emit_by_name(dialog, "deactivate");
    for (const auto& [object, seen] : now) {
        const std::uint64_t was = last(object).states;
        if ((was & ~seen.states & Bit(ATK_STATE_FOCUSED)) != 0)
            atk_object_notify_state_change(object, ATK_STATE_FOCUSED, FALSE);
    }
    for (const auto& [object, seen] : now) {
        const std::uint64_t was = last(object).states;
        if ((was & ~seen.states & Bit(ATK_STATE_ACTIVE)) != 0) {
            atk_object_notify_state_change(object, ATK_STATE_ACTIVE, FALSE);
            g_signal_emit_by_name(object, "deactivate");
        }
    }
    // What gained them.
    for (const auto& [object, seen] : now) {
        const std::uint64_t was = last(object).states;
        if ((seen.states & ~was & Bit(ATK_STATE_ACTIVE)) != 0) {
            atk_object_notify_state_change(object, ATK_STATE_ACTIVE, TRUE);
            g_signal_emit_by_name(object, "activate");
        }
    }
    for (const auto& [object, seen] : now) {
        const std::uint64_t was = last(object).states;
        if ((seen.states & ~was & Bit(ATK_STATE_FOCUSED)) != 0)
            atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
    }
    // The rest, for what was announced before (a new window's controls are read with it).
    for (const auto& [object, seen] : now) {
        const auto found = announced.find(object);
        if (found == announced.end())
            continue;
        const Seen& was = found->second;
        for (AtkStateType state : kToldStates)
            Tell(object, state, was.states, seen.states);
        if (seen.name != was.name)
            g_object_notify(G_OBJECT(object), "accessible-name");
        if (seen.text != was.text)
            AnnounceText(object, was.text, seen.text);
        if (seen.caret != was.caret && seen.caret >= 0)
            g_signal_emit_by_name(object, "text-caret-moved", seen.caret);
        if (seen.chosen != was.chosen)
            g_signal_emit_by_name(object, "selection-changed");
    }
    // Closed windows.
    for (AtkObject* dialog : before)
        if (!in(shown, dialog)) {
            g_signal_emit_by_name(dialog, "destroy");
            g_signal_emit_by_name(application, "children-changed::remove", -1, dialog);
        }

    // What is announced now replaces what was; the table holds a reference to each.
    auto* retired = new std::vector<AtkObject*>;
    for (auto& [object, seen] : announced) {
        const bool stays = std::any_of(now.begin(), now.end(), [&](const auto& row) { return row.first == object; });
        if (stays)
            g_object_unref(object);
        else
            retired->push_back(object);
    }
    announced.clear();
    if (retired->empty())
        delete retired;
    else
        g_timeout_add_seconds(kRetiredSeconds, ReleaseRetired, retired);
    for (auto& [object, seen] : now) {
        g_object_ref(object);
        announced.emplace(object, std::move(seen));
    }
    for (AtkObject* dialog : before)
        g_object_unref(dialog);
    for (AtkObject* dialog : shown)
        g_object_ref(dialog);
    before = shown;
}

}  // namespace fltk_backend
