#include "services/Settings.hpp"

#include "foundation/Filesystem.hpp"

namespace standin {
namespace {

fl::ustring orWorkingFolder(const fl::ustring& folder) {
    return folder.empty() ? fl::filesystem::current_path().text() : folder;
}

} // namespace

Settings& settings() {
    static Settings current;
    return current;
}

fl::ustring cacheFolder() {
    return orWorkingFolder(settings().cacheFolder);
}

fl::ustring codeGenFolder() {
    return orWorkingFolder(settings().codeGenFolder);
}

} // namespace standin
