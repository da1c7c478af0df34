// The .res linked into the program, apart from the reader so byte-only users need not link it.
#include "resources/res/res.h"

extern "C" const std::uint8_t afx_embedded_res_begin[], afx_embedded_res_end[];

namespace res {

Bytes Embedded()
{
    return {afx_embedded_res_begin, static_cast<std::size_t>(afx_embedded_res_end - afx_embedded_res_begin)};
}

}  // namespace res
