#include "foundation/Filesystem.hpp"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace fl::filesystem {

using upath_constant::PATHNAME_SEPARATOR;

namespace detail {

ustring make_native_form(ustring_view text) {
    ustring result(text);
    const auto bothSeparators = [](char16_t a, char16_t b) { return a == PATHNAME_SEPARATOR && a == b; };
    result.erase(std::unique(result.begin(), result.end(), bothSeparators), result.end());
    if (result.size() > 1 && result.back() == PATHNAME_SEPARATOR) {
        result.pop_back();
    }
    return result;
}

ustring concatenate_pathname(ustring_view folder, ustring_view name) {
    ustring result(folder);
    if (!folder.empty() && !name.empty() && folder.back() != PATHNAME_SEPARATOR) {
        result += PATHNAME_SEPARATOR;
    }
    return result.append(name);
}

ustring extract_parent_path(ustring_view text) {
    const auto separator = text.rfind(PATHNAME_SEPARATOR);
    if (separator == ustring_view::npos) {
        return {};
    }
    const bool isRoot = separator == 0;
    return ustring(text.substr(0, isRoot ? 1 : separator));
}

ustring extract_filename(ustring_view text) {
    return ustring(text.substr(text.rfind(PATHNAME_SEPARATOR) + 1));
}

ustring extract_stem(ustring_view text) {
    const ustring name = extract_filename(text);
    return name.substr(0, name.rfind(u'.'));
}

ustring extract_extension(ustring_view text) {
    return extract_filename(text).substr(extract_stem(text).size());
}

} // namespace detail

namespace {

namespace bfs = boost::filesystem;
using Type = file_status::Type;

/// Runs a Boost operation on `path` and turns its failure into ours.
template <class Operation>
auto apply(const basic_path& path, Operation operation) {
    try {
        return operation(bfs::path(path.narrow()));
    } catch (const bfs::filesystem_error& failure) {
        throw_system_error(path, failure.code().value());
    }
}

basic_path fromBoost(const bfs::path& path) {
    return i18n::to_ustring(path.string());
}

file_status translate(const basic_path& path, const bfs::file_status& found,
                      const boost::system::error_code& error) {
    if (found.type() == bfs::file_not_found || error.value() == ELOOP) {
        return {};
    }
    if (error) {
        throw_system_error(path, error.value());
    }
    const Type type = bfs::is_regular_file(found) ? Type::regular
                      : bfs::is_directory(found)  ? Type::directory
                      : bfs::is_symlink(found)    ? Type::symlink
                                                  : Type::other;
    return {type, static_cast<std::uint32_t>(found.permissions())};
}

} // namespace

void throw_system_error(const basic_path& path, int errorNumber) {
    const std::vector<resource_core::Argument> arguments{path.text(), std::strerror(errorNumber)};
    if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS) {
        throw AccessDenied(resource_core::BaseMsgID("fl:filesystem", "AccessDenied", arguments));
    }
    throw filesystem_error(resource_core::BaseMsgID("fl:filesystem", "OperationFailed", arguments));
}

file_status status(const basic_path& path) {
    boost::system::error_code error;
    return translate(path, bfs::status(path.narrow(), error), error);
}

file_status symlink_status(const basic_path& path) {
    boost::system::error_code error;
    return translate(path, bfs::symlink_status(path.narrow(), error), error);
}

bool exists(const basic_path& path) {
    return status(path).type != Type::missing;
}

bool is_regular_file(const basic_path& path) {
    return status(path).type == Type::regular;
}

bool is_directory(const basic_path& path) {
    return status(path).type == Type::directory;
}

bool is_symlink(const basic_path& path) {
    return symlink_status(path).type == Type::symlink;
}

void permissions(const basic_path& path, std::uint32_t bits) {
    static_assert(file_status::perms_add == bfs::add_perms);
    apply(path, [bits](const bfs::path& p) { bfs::permissions(p, static_cast<bfs::perms>(bits)); });
}

bool create_directory(const basic_path& path) {
    return apply(path, [](const bfs::path& p) { return bfs::create_directory(p); });
}

void create_directories(const basic_path& path) {
    if (!path.empty() && !is_directory(path)) {
        create_directories(path.parent_path());
        create_directory(path);
    }
}

bool remove(const basic_path& path) {
    return apply(path, [](const bfs::path& p) { return bfs::remove(p); });
}

void remove_all(const basic_path& path) {
    apply(path, [](const bfs::path& p) { return bfs::remove_all(p); });
}

std::vector<basic_path> list_directory(const basic_path& folder) {
    return apply(folder, [](const bfs::path& p) {
        std::vector<bfs::path> found(bfs::directory_iterator(p), bfs::directory_iterator{});
        // All begin with the same folder, so their texts order them as their names would, and far more
        // cheaply than a comparison element by element.
        std::sort(found.begin(), found.end(), [](const bfs::path& left, const bfs::path& right) {
            return left.native() < right.native();
        });
        std::vector<basic_path> entries(found.size());
        std::transform(found.begin(), found.end(), entries.begin(), fromBoost);
        return entries;
    });
}

std::vector<directory_entry> list_directory_types(const basic_path& folder) {
    DIR* const listing = ::opendir(folder.narrow().c_str());
    if (listing == nullptr) {
        throw_system_error(folder, errno);
    }
    std::vector<std::pair<std::string, unsigned char>> named;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            named.emplace_back(name, entry->d_type);
        }
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        throw_system_error(folder, error);
    }
    std::sort(named.begin(), named.end());
    // Converted whole, so that a name that is not UTF-8 is refused with the folder that holds it.
    std::string prefix = folder.narrow();
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    std::vector<directory_entry> entries;
    entries.reserve(named.size());
    for (const auto& [name, kind] : named) {
        basic_path path = i18n::to_ustring(prefix + name);
        const Type type = kind == DT_REG                         ? Type::regular
                          : kind == DT_DIR                       ? Type::directory
                          : kind == DT_LNK || kind == DT_UNKNOWN ? status(path).type
                                                                 : Type::other;
        entries.push_back({std::move(path), type});
    }
    return entries;
}

basic_path tmpnam(const basic_path& folder, ustring_view prefix) {
    return folder / (ustring(prefix) + fromBoost(bfs::unique_path("%%%%%%%%%%%%%%%%.tmp")).text());
}

basic_path current_path() {
    return apply(u".", [](const bfs::path&) { return fromBoost(bfs::current_path()); });
}

basic_path temp_directory_path() {
    return apply(u"$TMPDIR", [](const bfs::path&) { return fromBoost(bfs::temp_directory_path()); });
}

basic_path canonical(const basic_path& path) {
    return apply(path, [](const bfs::path& p) { return fromBoost(bfs::canonical(p)); });
}

} // namespace fl::filesystem
