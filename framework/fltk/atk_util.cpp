// ATK's toolkit object without GTK: the root the bridge serves, and its event listeners as signal emission hooks.
#include "framework/fltk/atk_util.h"

#include "framework/fltk/atk_objects.h"

#include <atk/atk.h>

#include <map>
#include <string>
#include <vector>

namespace fltk_backend {
namespace {

struct Hook {
    guint signal;
    gulong hook;
};

std::map<guint, Hook>& Listeners()
{
    static std::map<guint, Hook> listeners;
    return listeners;
}

guint g_nextId = 1;

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// "Toolkit:Type:signal" or "Toolkit:Type:signal:detail": an emission hook on the type's signal.
// The bridge asks for GTK's window events by other names first; 0 makes it ask by the ATK ones.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType)
{
    const std::vector<std::string> parts = Split(eventType != nullptr ? eventType : "", ':');
    if (parts.size() < 3 || parts.size() > 4)
        return 0;
    const GType type = g_type_from_name(parts[1].c_str());
    if (type == 0)
        return 0;
    const guint signal = g_signal_lookup(parts[2].c_str(), type);
    if (signal == 0)
        return 0;
    const GQuark detail = parts.size() == 4 ? g_quark_from_string(parts[3].c_str()) : 0;
    const gulong hook = g_signal_add_emission_hook(signal, detail, listener, nullptr, nullptr);
    const guint id = g_nextId++;
    Listeners()[id] = {signal, hook};
    return id;
}

void RemoveGlobalEventListener(guint id)
{
    const auto found = Listeners().find(id);
    if (found == Listeners().end())
        return;
    g_signal_remove_emission_hook(found->second.signal, found->second.hook);
    Listeners().erase(found);
}

// Keys are not passed on: the screen reader follows the focus and the other events, which is
// what it reads a dialog by; its own commands come to it from the desktop's keyboard.
guint AddKeyEventListener(AtkKeySnoopFunc, gpointer) { return 0; }
void RemoveKeyEventListener(guint) {}

AtkObject* GetRoot() { return ApplicationAccessible(); }
const gchar* GetToolkitName() { return "FLTK"; }
const gchar* GetToolkitVersion() { return "1.3"; }

struct Util {
    AtkUtil parent;
};
struct UtilClass {
    AtkUtilClass parent;
};

// ATK calls its util class's own functions (atk_get_root asks ATK_TYPE_UTIL's class), so the
// subclass puts its functions there, as GAIL's did.
void UtilClassInit(gpointer klass, gpointer)
{
    auto* util = static_cast<AtkUtilClass*>(g_type_class_peek_parent(klass));
    util->add_global_event_listener = AddGlobalEventListener;
    util->remove_global_event_listener = RemoveGlobalEventListener;
    util->add_key_event_listener = AddKeyEventListener;
    util->remove_key_event_listener = RemoveKeyEventListener;
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
}

}  // namespace

void InstallAtkUtil()
{
    // Kept for the run: its functions stay in ATK's util class.
    static const GType type =
        g_type_register_static_simple(ATK_TYPE_UTIL, "BrisquelAtkUtil", sizeof(UtilClass), UtilClassInit, sizeof(Util),
                                      nullptr, static_cast<GTypeFlags>(0));
    static gpointer kept = g_type_class_ref(type);
    static_cast<void>(kept);
}

bool EventListenersAdded() { return !Listeners().empty(); }

}  // namespace fltk_backend
