#include "services/Release.hpp"

#include "services/Settings.hpp"

namespace zvu {

ZorvelRelease ZorvelRelease::fromString(fl::ustring_view text) {
    const fl::ustring_view year = text.substr(0, 4);
    const fl::ustring_view half = text.substr(year.size());
    if (year.find_first_not_of(u"0123456789") != fl::ustring_view::npos || (half != u"-1" && half != u"-2")) {
        return {0, 0};
    }
    return {std::stoi(fl::i18n::to_string(year)), half.back() - u'1'};
}

fl::ustring ZorvelRelease::getCurrentReleaseString() {
    return standin::settings().release;
}

bool ZorvelVersions::isKnownRelease(ZorvelRelease release) {
    return ZorvelRelease(2015, 0) <= release &&
           release <= ZorvelRelease::fromString(ZorvelRelease::getCurrentReleaseString());
}

} // namespace zvu
