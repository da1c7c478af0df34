// The window class table: each class name with its constructor, as RegisterClass would list it.
#include "framework/fltk/class.h"

#include "framework/fltk/controls.h"

#include <strings.h>

namespace fltk_backend {
namespace {

const struct {
    const char* name;
    std::unique_ptr<HWND__> (*create)(const CreateParams&);
} kClasses[] = {
    {"Button", CreateButton},
    {"ComboBox", CreateComboBox},
    {"Edit", CreateEdit},
    {"Static", CreateStatic},
};

}  // namespace

std::unique_ptr<HWND__> CreateWindowOfClass(const char* className, const CreateParams& params)
{
    for (const auto& windowClass : kClasses)
        if (strcasecmp(className, windowClass.name) == 0)
            return windowClass.create(params);
    return nullptr;
}

}  // namespace fltk_backend
