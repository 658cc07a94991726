// Real folders and real packages for the tests.
#pragma once

#include "model/Elements.hpp"
#include "services/Diagnostic.hpp"

#include <gmock/gmock.h>

#include <filesystem>

namespace test {

using Path = std::filesystem::path;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// Contents by name: of the files under a folder, or of the entries of a ZIP file.
using Files = std::map<std::string, std::string>;

inline constexpr const char* corrupted = "Zorvel:cache:zorvelCacheChangedOrCorrupted";
inline constexpr const char* corruptedDetailed = "Zorvel:cache:zorvelCacheChangedOrCorruptedDetailed";

/// Gives a test an empty folder, and leaves the host and the library as it found them.
class Workspace : public testing::Test {
protected:
    Workspace();
    ~Workspace() override;

    const Path root;
};

inline fl::ustring u(const Path& path) {
    return path.u16string();
}

/// Null when the action succeeds.
zvsvDiagnostic failureOf(const std::function<void()>& action);

/// Empty when the action succeeds.
std::string errorOf(const std::function<void()>& action);

std::string readFile(const Path& file);
void writeFile(const Path& file, std::string_view content);
void writeFiles(const Path& folder, const Files& files);
Files readFiles(const Path& folder);

/// Without what the cache itself keeps in a folder: the package, info files and the side folder.
Files readBuild(const Path& folder);

/// Bytes that do not compress.
std::string noise(std::size_t size, unsigned seed);

/// `piece` as often as it fits into `size` bytes.
std::string repeated(std::string_view piece, std::size_t size);

/// The first occurrence, which must exist.
void replace(std::string& text, std::string_view from, std::string_view to);

Files readEntries(const Path& package);
void writeEntries(const Path& package, const Files& entries);

/// Changes what a package holds and leaves it a sound ZIP file.
void editEntries(const Path& package, const std::function<void(Files&)>& edit);

/// Takes out a part with the relationship that leads to it.
void removePart(Files& entries, const std::string& name);

/// Gives a part another name everywhere, as a forger would.
void renamePart(Files& entries, const std::string& name, const std::string& newName);

/// The simulation target of the model "m", with names that make use of the part-information part.
Files simTarget(unsigned version);

/// Both act like a build in a new process. The pack is of a target that was just built.
zvcache::UnpackReason unpackSim(const Path& folder);
void packSim(const Path& folder);

/// A build in a new process that finds nothing to rebuild: it unpacks, and packs only what it must.
void buildSimWithoutChanges(const Path& folder);

/// What an action in a child process failed with; both are empty when it succeeded.
struct ChildFailure {
    std::string id;
    std::string text;
};

/// Runs the action in a child process that is not root and owns what `ownFolder` holds, but for the
/// files of `othersFiles`, and gives its failure. Only root can become another user: elsewhere the child
/// runs as this user and owns every file, which suits a test of permission bits, but not one of
/// `othersFiles`, whose fixture is `OtherUsers`.
ChildFailure failureWithoutPrivileges(const Path& ownFolder, const std::function<void()>& action,
                                      const std::set<Path>& othersFiles = {});

/// The id of that failure.
std::string errorWithoutPrivileges(const Path& ownFolder, const std::function<void()>& action,
                                   const std::set<Path>& othersFiles = {});

/// For the tests in which a file belongs to another user, who is not root. They are skipped where no
/// process can become that user.
class OtherUsers : public Workspace {
protected:
    void SetUp() override;
};

} // namespace test
