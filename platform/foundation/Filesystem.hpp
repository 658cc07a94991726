// The file system by UTF-16 paths. Every failure is a message-id exception that names the path.
#pragma once

#include "foundation/Message.hpp"

namespace fl::filesystem {

namespace upath_constant {
inline constexpr char16_t PATHNAME_SEPARATOR = u'/';
}

namespace detail {

/// Without repeated separators and without one at the end.
ustring make_native_form(ustring_view text);

/// An empty side leaves the other as it is.
ustring concatenate_pathname(ustring_view folder, ustring_view name);

ustring extract_parent_path(ustring_view text);
ustring extract_filename(ustring_view text);
ustring extract_stem(ustring_view text);

/// With its dot.
ustring extract_extension(ustring_view text);

} // namespace detail

/// A path, always in native form.
class basic_path {
public:
    basic_path() = default;
    basic_path(const ustring& text) : text_(detail::make_native_form(text)) {}
    basic_path(const char16_t* text) : text_(detail::make_native_form(text)) {}

    const ustring& text() const { return text_; }
    std::string narrow() const { return i18n::to_string(text_); }
    bool empty() const { return text_.empty(); }

    basic_path parent_path() const { return detail::extract_parent_path(text_); }
    ustring filename() const { return detail::extract_filename(text_); }
    ustring stem() const { return detail::extract_stem(text_); }
    ustring extension() const { return detail::extract_extension(text_); }

    basic_path operator/(const basic_path& name) const {
        return detail::concatenate_pathname(text_, name.text_);
    }
    bool operator==(const basic_path&) const = default;

private:
    ustring text_;
};

class filesystem_error : public foundation::core::except::IException {
public:
    using IException::IException;

    /// What the system said, without the path.
    const std::string& reason() const { return std::get<std::string>(arguments().back()); }
};

class AccessDenied final : public filesystem_error {
public:
    using filesystem_error::filesystem_error;
};

/// Throws the failure that the `errno` value stands for.
[[noreturn]] void throw_system_error(const basic_path& path, int errorNumber);

struct file_status {
    enum class Type { missing, regular, directory, symlink, other };

    static constexpr std::uint32_t owner_read = 0400;
    static constexpr std::uint32_t owner_write = 0200;
    static constexpr std::uint32_t owner_exec = 0100;
    static constexpr std::uint32_t group_exec = 0010;
    static constexpr std::uint32_t others_exec = 0001;
    /// Makes `permissions` add to the bits that the file has.
    static constexpr std::uint32_t perms_add = 0x1000;

    Type type = Type::missing;
    std::uint32_t permissions = 0;
};

/// Of a link itself.
file_status symlink_status(const basic_path& path);

/// Follows links; a link that leads nowhere counts as missing.
file_status status(const basic_path& path);
bool exists(const basic_path& path);
bool is_regular_file(const basic_path& path);
bool is_directory(const basic_path& path);
bool is_symlink(const basic_path& path);

void permissions(const basic_path& path, std::uint32_t bits);

/// One level only. False when the folder was there already.
bool create_directory(const basic_path& path);
void create_directories(const basic_path& path);

/// Removes a file, a link or an empty folder. False when there was none.
bool remove(const basic_path& path);

/// Removes a folder with all it holds, or a file. A link is removed itself, never followed.
void remove_all(const basic_path& path);

/// The entries of a folder, in order of their names.
std::vector<basic_path> list_directory(const basic_path& folder);

struct directory_entry {
    basic_path path;
    file_status::Type type; // of what the entry leads to, as `status` gives it
};

/// The same, each with its type. The listing itself tells the type of nearly every entry, so that only a
/// link, or an entry of a file system that does not tell, is looked at apart: a folder of many files costs
/// no look at each.
std::vector<directory_entry> list_directory_types(const basic_path& folder);

/// A path in `folder` that nothing else will choose.
basic_path tmpnam(const basic_path& folder, ustring_view prefix = {});
/// Whether a name is one that `tmpnam` gives without a prefix.
bool isTmpnam(ustring_view name);

basic_path current_path();
basic_path temp_directory_path();

/// The absolute path, without links, of a file that exists.
basic_path canonical(const basic_path& path);

} // namespace fl::filesystem
