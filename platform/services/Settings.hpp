// What a user of the host would set in its preferences. The default host functions answer from here.
#pragma once

#include "foundation/Text.hpp"

namespace standin {

struct Settings {
    fl::ustring cacheFolder;   // empty for the working folder
    fl::ustring codeGenFolder; // empty for the working folder
    fl::ustring release = u"2026-2";
    fl::ustring compiler = u"gcc";
    fl::ustring zvprjVersion = u"1";
    fl::ustring codeTarget = u"code"; // names the folders of generated code, one set per code target
    bool parallelBuild = false;
};

Settings& settings();

fl::ustring cacheFolder();
fl::ustring codeGenFolder();

} // namespace standin
