/*
 * Backs tests of the cache with real folders, packages and child processes. File trees and ZIP
 * packages both become the same map from name to content, so a test can write, read, alter and
 * compare them with one set of helpers. The pack and unpack helpers drive the library in this
 * process, and pass state through its global settings, shared-utilities tracker and model
 * instances. The fixture's destructor resets that state, so the helpers count on a live Workspace.
 */
#include "support/Workspace.hpp"

#include "common/ModelRefOPCPackage.hpp"
#include "engine/ModelInstances.hpp"
#include "engine/pack/PackDriver.hpp"
#include "engine/unpack/SharedUtilsTracker.hpp"
#include "engine/unpack/UnpackDriver.hpp"
#include "foundation/Logger.hpp"
#include "opc/ZipPhysicalPackage.hpp"
#include "services/Diagrams.hpp"
#include "services/FileNameUtils.hpp"
#include "services/Functions.hpp"
#include "services/Settings.hpp"

#include <fstream>
#include <random>
#include <sys/wait.h>

namespace test {
namespace {

namespace fs = std::filesystem;
using opc::interfaces::OpenMode;

constexpr uid_t nobody = 65534;

Path makeTemporaryFolder() {
    // mkdtemp overwrites the six X characters in place, hence a mutable string and not a literal.
    std::string name = fs::temp_directory_path() / "zvcache-test-XXXXXX";
    return ::mkdtemp(name.data());
}

// Clears the tracker, but keeps the model instances, which stay until the fixture is destroyed.
void beginBuild(const Path& folder) {
    standin::settings().cacheFolder = u(folder);
    zvcache::sharedUtilsTracker().clear();
}

} // namespace

// beginBuild may later move the cache folder elsewhere, while the code generation folder stays at
// root.
Workspace::Workspace() : root(makeTemporaryFolder()) {
    standin::settings().cacheFolder = standin::settings().codeGenFolder = u(root);
}

// Runs after a failed test too, so global state changed by one test does not reach the next in the
// same process.
Workspace::~Workspace() {
    standin::settings() = {};
    standin::restoreFunctions();
    standin::closeModels();
    standin::compileStatistics().clear();
    standin::pathManager() = nullptr;
    foundation::log::set_destination(nullptr);
    ZVTH_ProtectedModelPartChecksumChecks->setValue(1);
    zvcache::ModelInstances::Instance().removeAllInstances();
    fs::remove_all(root);
}

zvsvDiagnostic failureOf(const std::function<void()>& action) {
    try {
        action();
        return nullptr;
    } catch (...) {
        return zvsvCreateDiagnosticFromCatchClause();
    }
}

std::string errorOf(const std::function<void()>& action) {
    const zvsvDiagnostic failure = failureOf(action);
    return failure ? failure->id : "";
}

// A missing file throws from file_size instead of reading as empty.
std::string readFile(const Path& file) {
    std::string content(fs::file_size(file), '\0');
    std::ifstream(file).read(content.data(), std::ssize(content));
    return content;
}

void writeFile(const Path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
}

void writeFiles(const Path& folder, const Files& files) {
    for (const auto& [name, content] : files) {
        writeFile(folder / name, content);
    }
}

// Keys are relative to the folder, so trees under different roots compare equal. Directories get
// no entry, so an empty one goes unnoticed.
Files readFiles(const Path& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(folder)] = readFile(entry);
        }
    }
    return files;
}

Files readBuild(const Path& folder) {
    Files files = readFiles(folder);
    std::erase_if(files, [](const auto& file) {
        const Path path = file.first;
        // The package is matched by its whole relative path, so "sub/m.zvxc" is kept, while the
        // info files are dropped at any depth.
        return path == "m.zvxc" || path.filename() == "zorvel_cache.xml" ||
               path.filename() == "zorvel_cache.xml.pack_unfinished" ||
               path.parent_path().filename() == "_sharedutils_packaged";
    });
    return files;
}

// Never cuts a piece: "ab" with size 5 gives "abab". The piece must not be empty, or the text
// would never grow.
std::string repeated(std::string_view piece, std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() + piece.size() <= size) {
        text += piece;
    }
    return text;
}

// The same seed gives the same bytes, so a test can build its expected content again.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
    return bytes;
}

void replace(std::string& text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
}

Files readEntries(const Path& package) {
    opc::zippackage::ZipPhysicalPackage zip(u(package), true);
    zip.open(OpenMode::read);
    Files entries;
    for (const auto& item : zip.items()) {
        entries[fl::i18n::to_string(item.toString())] = opc::StreamHelper::readDocument(*zip.read(item));
    }
    return entries;
}

void writeEntries(const Path& package, const Files& entries) {
    fs::create_directories(package.parent_path());
    opc::zippackage::ZipPhysicalPackage zip(u(package), false);
    zip.open(OpenMode::create);
    for (const auto& [name, content] : entries) {
        const auto stream = zip.write(opc::model::PartName(u(name)), opc::interfaces::CompressionType::fast);
        stream->write(content);
        stream->close();
    }
    zip.commit();
}

// The package is rewritten only after the edit returns, so an edit that throws leaves it as it
// was.
void editEntries(const Path& package, const std::function<void(Files&)>& edit) {
    Files entries = readEntries(package);
    edit(entries);
    writeEntries(package, entries);
}

void removePart(Files& entries, const std::string& name) {
    entries.erase(name);
    std::string& relationships = entries.at("/_rels/.rels");
    // Relies on each relationship having its own line. The erased range starts at the newline
    // before it and stops short of the next one, so neighbouring lines stay whole. The quotes keep
    // "/a" from matching "/ab".
    const std::size_t begin = relationships.rfind('\n', relationships.find('"' + name + '"'));
    relationships.erase(begin, relationships.find('\n', begin + 1) - begin);
}

void renamePart(Files& entries, const std::string& name, const std::string& newName) {
    entries[newName] = entries.extract(name).mapped();
    for (auto& [entry, content] : entries) {
        // The search resumes at the last character of the new name, so a new name that ends in the
        // old one is not replaced again: "/a" to "/b/a" ends after one step.
        for (std::size_t at = 0; (at = content.find('"' + name + '"', at)) != std::string::npos;
             at += newName.size()) {
            content.replace(at + 1, name.size(), newName);
        }
    }
}

// The version goes into every file, so two versions differ in each. "m.c" and "M.c" differ only by
// case, which OPC part names do not distinguish.
Files simTarget(unsigned version) {
    const std::string mark = std::to_string(version);
    return {
        {"m_sim.so", noise(3000, version)},
        {"zvprj/layout.marker", "marker " + mark},
        {"zvprj/sim/_sharedutils/shared.h", "shared " + mark},
        {"zvprj/sim/m/klvinternal/binfo_mdlref.vxd", R"({"variables": {"version": ")" + mark + "\"}}"},
        {"zvprj/sim/m/m.c", "source " + mark},
        {"zvprj/sim/m/M.c", "other source " + mark},
        {"zvprj/sim/m/with space/Makefile", "rules " + mark},
    };
}

zvcache::UnpackReason unpackSim(const Path& folder) {
    beginBuild(folder);
    zvcache::unpackZVCacheSIM(u"m", u"m", u"SIM", u"gcc", false);
    return zvcache::ModelInstances::Instance().getInfo(u"m", zvcache::Modes::SIM)->getUnpackReason();
}

void packSim(const Path& folder) {
    beginBuild(folder);
    const auto record = zvcache::beginUnpack(u"m", zvcache::Modes::SIM, u"m");
    record->setCacheFolder(u(folder));
    record->setWasTargetBuilt(true);
    zvcache::prepareAndPack(u"SimPreparer", record, zvcache::CachePurpose::SIMULATION);
}

void buildSimWithoutChanges(const Path& folder) {
    unpackSim(folder);
    // This is the record the unpack left behind. Another beginBuild here would clear what the
    // tracker gathered during it.
    const auto record = zvcache::ModelInstances::Instance().getInfo(u"m", zvcache::Modes::SIM);
    record->setWasTargetBuilt(false);
    zvcache::prepareAndPack(u"SimPreparer", record, zvcache::CachePurpose::SIMULATION);
}

ChildFailure failureWithoutPrivileges(const Path& ownFolder, const std::function<void()>& action,
                                      const std::set<Path>& othersFiles) {
    // The file stays in the folder afterwards, so a later readFiles of it lists "answer" too.
    const Path answer = ownFolder / "answer";
    const pid_t child = ::fork();
    if (child == 0) {
        std::ofstream file(answer);
        for (const auto& entry : fs::recursive_directory_iterator(ownFolder)) {
            // Paths are compared as the iterator spells them, so those in othersFiles must start
            // with ownFolder as it was passed.
            if (!othersFiles.contains(entry.path())) {
                std::ignore = ::chown(entry.path().c_str(), nobody, -1);
            }
        }
        // Ownership must change before setuid, because the child can no longer give files away
        // afterwards. The iterator does not visit the folder itself, so it is handed over here.
        if (::geteuid() != 0 || (::chown(ownFolder.c_str(), nobody, -1) == 0 && ::setuid(nobody) == 0)) {
            const zvsvDiagnostic failure = failureOf(action);
            if (failure) {
                file << failure->id << '\n' << failure->text;
            }
            // _exit runs no destructors, which keeps the child from deleting the fixture's folder,
            // but also means the stream must be flushed by hand.
            file << std::flush;
        }
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string written = readFile(answer);
    // "x:y" and "bad" on two lines give end 3 and a text from 4. An empty answer gives 0 for both,
    // as the clamping keeps substr within range.
    const std::size_t end = std::min(written.find('\n'), written.size());
    return {written.substr(0, end), written.substr(std::min(end + 1, written.size()))};
}

std::string errorWithoutPrivileges(const Path& ownFolder, const std::function<void()>& action,
                                   const std::set<Path>& othersFiles) {
    return failureWithoutPrivileges(ownFolder, action, othersFiles).id;
}

void OtherUsers::SetUp() {
    // Tried in a child, since a process that has given up root this way cannot take it back.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(::geteuid() == 0 && ::setuid(nobody) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (status != 0) {
        GTEST_SKIP()
            << "only root can give a file to another user and then act as a user who does not own it";
    }
}

} // namespace test
