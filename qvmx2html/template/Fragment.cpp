/*
 * Any fragment that is not a block matches no block name.
 */
#include "Fragment.h"

namespace QV::Template {

bool Fragment::isBlockNamed(const std::string&) const
{
    return false;
}

} // namespace QV::Template
