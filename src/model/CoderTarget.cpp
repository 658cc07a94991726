/*
 * Joins a mode's prefix and a target suffix with an underscore: CODER_TOP and "abc" give
 * "CODER_TOP_abc", other modes "_abc".
 */
#include "model/Elements.hpp"

namespace zvcache {

fl::ustring CoderTarget::constructTargetMapKey(const Modes& aMode, const fl::ustring& aTargetSuffix) {
    const char16_t* prefix = aMode == Modes::CODER       ? u"CODER"
                             : aMode == Modes::CODER_TOP ? u"CODER_TOP"
                                                         : u"";
    return prefix + (u'_' + aTargetSuffix);
}

} // namespace zvcache
