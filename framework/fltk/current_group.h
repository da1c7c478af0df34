// Widgets the back end makes join no group by themselves: each is added where it belongs.
#pragma once

#include <FL/Fl_Group.H>

namespace fltk_backend {

// While it lives, no toolkit group is current; it puts back the one that was.
class NoCurrentGroup {
public:
    NoCurrentGroup() : m_saved(Fl_Group::current()) { Fl_Group::current(nullptr); }
    ~NoCurrentGroup() { Fl_Group::current(m_saved); }
    NoCurrentGroup(const NoCurrentGroup&) = delete;
    NoCurrentGroup& operator=(const NoCurrentGroup&) = delete;

private:
    Fl_Group* m_saved;
};

}  // namespace fltk_backend
