/*
 * Makes a fresh folder with `mkdtemp` and names one fixed path inside it, leaving the file itself
 * to the caller.
 */
#include "opc/TempfileGuard.hpp"

#include "foundation/Filesystem.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace opc::util {

namespace fs = fl::filesystem;

constexpr const char* fileInFolder = "/part";

TempfileGuard::TempfileGuard() : folder_((fs::temp_directory_path() / u"opc-XXXXXX").narrow()) {
    if (::mkdtemp(folder_.data()) == nullptr) {
        // Kept at once, since building the message may change `errno`.
        const int error = errno;
        fs::throw_system_error(fl::i18n::to_ustring(folder_), error);
    }
}

// The file goes first, since `rmdir` removes only empty folders.
TempfileGuard::~TempfileGuard() {
    ::unlink((folder_ + fileInFolder).c_str());
    ::rmdir(folder_.c_str());
}

fl::ustring TempfileGuard::getFileName() const {
    return fl::i18n::to_ustring(folder_ + fileInFolder);
}

} // namespace opc::util
