// What users rely on when a process is killed, a disk is full, another process interferes or a package rots.
#include "host/gateways/Gateways.hpp"
#include "services/Functions.hpp"
#include "support/Workspace.hpp"

#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace test {
namespace {

namespace fs = std::filesystem;
using zvcache::UnpackReason;
using enum UnpackReason;

/// An action in a child process, held before one of its system calls. Only those calls can change what
/// others see, so holding it before each in turn covers every moment there is.
class HeldProcess {
public:
    HeldProcess(int systemCalls, const std::function<void()>& action) : child_(::fork()) {
        if (child_ == 0) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            ::_exit(failureOf(action) ? 1 : 0);
        }
        ::waitpid(child_, &status_, WUNTRACED);
        ::ptrace(PTRACE_SETOPTIONS, child_, nullptr, PTRACE_O_TRACESYSGOOD);
        for (int seen = 0; seen <= systemCalls && isHeld(); seen += isBeforeAMomentousCall() ? 1 : 0) {
            resume(PTRACE_SYSCALL);
        }
    }

    ~HeldProcess() { kill(); }

    bool isHeld() const { return WIFSTOPPED(status_); }

    void kill() {
        if (isHeld()) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status_, 0);
        }
    }

    bool runsToSuccess() {
        if (isHeld()) {
            resume(PTRACE_CONT);
        }
        return status_ == 0;
    }

private:
    /// Passing over the calls that only look makes the tests several times faster.
    bool isBeforeAMomentousCall() const {
        static const std::set<std::uint64_t> onlyLook{
            SYS_newfstatat, SYS_read,      SYS_pread64, SYS_lseek,  SYS_close,
            SYS_getdents64, SYS_getrandom, SYS_mmap,    SYS_munmap, SYS_madvise};
        __ptrace_syscall_info call{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child_, sizeof call, &call);
        return call.op == PTRACE_SYSCALL_INFO_ENTRY && !onlyLook.contains(call.entry.nr);
    }

    void resume(__ptrace_request how) {
        if (::ptrace(how, child_, nullptr, nullptr) != 0) {
            kill();
            throw std::runtime_error("this system does not let a process trace its child");
        }
        ::waitpid(child_, &status_, 0);
    }

    pid_t child_;
    int status_ = 0;
};

zvsvDiagnostic failureWithFilesLimitedTo(rlim_t size, const std::function<void()>& action) {
    rlimit before;
    ::getrlimit(RLIMIT_FSIZE, &before);
    const rlimit limited{size, before.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    zvsvDiagnostic failure = failureOf(action);
    ::setrlimit(RLIMIT_FSIZE, &before);
    return failure;
}

struct OwnFileSystem {
    std::string outcome;
    std::string whyNot; ///< what kept the action from running, if anything
};

/// Empty when this process now sees a file system of its own at `folder`; otherwise what kept it from one.
std::string mountOwnFileSystem(const Path& folder, const char* options) {
    const auto failed = [](const char* what) {
        const int error = errno;
        return std::string(what) + " (" + std::strerror(error) + ")";
    };
    if (::unshare(CLONE_NEWNS) != 0) {
        return failed("this process may not have mounts of its own");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // As in a chroot; a mount would then reach the processes that share the root's mount.
        return errno == EINVAL ? "the root of this process is no mount point, so its mounts cannot be kept "
                                 "from other processes"
                               : failed("this process may not keep its mounts from other processes");
    }
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) {
        return failed("this process may not mount a file system of its own");
    }
    return "";
}

/// Runs the action in a child process that sees a file system of its own at `folder`, mounted with
/// `options`, and gives what the action returns, or why it could not run.
OwnFileSystem onOwnFileSystem(const Path& folder, const char* options,
                              const std::function<std::string()>& action) {
    const Path answer = folder.parent_path() / "answer";
    fs::create_directories(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string whyNot = mountOwnFileSystem(folder, options);
        std::ofstream(answer) << (whyNot.empty() ? "ran\n" + action() : "not\n" + whyNot) << std::flush;
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string written = fs::exists(answer) ? readFile(answer) : "ran\nno answer from the child";
    fs::remove(answer);
    const std::string rest = written.substr(std::min(written.find('\n') + 1, written.size()));
    return written.starts_with("ran\n") ? OwnFileSystem{rest, ""} : OwnFileSystem{"", rest};
}

/// The parameter says whether the folder has seen an older version of the target.
class Faults : public Workspace, public testing::WithParamInterface<bool> {
protected:
    std::string packageOf(const Files& target) const {
        fs::remove_all(folder);
        writeFiles(folder, target);
        packSim(folder);
        return readFile(file);
    }

    void beginWith(const Files& files) const {
        fs::remove_all(folder);
        writeFiles(folder, files);
    }

    /// A folder in which version 1 may have been packed, and what has been put there since.
    Files folderWith(Files newer) const {
        if (GetParam()) {
            packageOf(simTarget(1));
            newer.merge(readFiles(folder));
        }
        return newer;
    }

    /// How another writer puts its package in place: in the one step of a repack that others can see, as the
    /// killed packs show, or as a download or a copy does, into the file that is there.
    enum class Replacement { renamed, rewrittenInPlace };

    /// Holds the action before each of its moments in turn, there puts `other` in place of the package, and
    /// lets the action finish.
    void replacingThePackageAtEachMomentOf(const std::function<void()>& action, const Files& before,
                                           const std::string& other,
                                           const std::function<void(int moment)>& check,
                                           Replacement how = Replacement::renamed) const {
        for (int moment = 0; !HasFailure(); ++moment) {
            beginWith(before);
            HeldProcess held(moment, action);
            if (!held.isHeld()) {
                EXPECT_GT(moment, 20);
                return;
            }
            if (how == Replacement::renamed) {
                writeFile(root / "other", other);
                fs::rename(root / "other", file);
            } else {
                writeFile(file, other);
            }
            ASSERT_TRUE(held.runsToSuccess()) << moment;
            check(moment);
        }
    }

    /// Whatever the other writer leaves, the next unpack finds the folder stamped with the package that the
    /// pack wrote, and so restores the other writer's.
    void expectEachPackStampedWithItsOwnPackage(const Files& before, Replacement how) const {
        const std::string foreign = packageOf(simTarget(3));
        replacingThePackageAtEachMomentOf([&] { packSim(folder); }, before, foreign,
                                          [&](int moment) {
                                              const Files packaged =
                                                  readFile(file) == foreign ? simTarget(3) : simTarget(2);
                                              unpackSim(folder);
                                              ASSERT_TRUE(readBuild(folder) == packaged)
                                                  << "stamped as another writer's package at " << moment;
                                          },
                                          how);
    }

    Files restoredFromPackage() const {
        fs::remove_all(root / "check");
        writeFile(root / "check/m.zvxc", readFile(file));
        unpackSim(root / "check");
        return readBuild(root / "check");
    }

    bool packageIsAsIn(const Files& before) const {
        return before.contains("m.zvxc") ? readFile(file) == before.at("m.zvxc") : !fs::exists(file);
    }

    const Path folder = root / "outer/build";
    const Path file = folder / "m.zvxc";
    const std::string newPackage = packageOf(simTarget(2));
};

INSTANTIATE_TEST_SUITE_P(, Faults, testing::Bool(),
                         [](const auto& test) { return test.param ? "OverOlder" : "Fresh"; });

TEST_P(Faults, AKilledPackLeavesTheOldPackageOrTheNewOneWhole) {
    const Files before = folderWith(simTarget(2));
    int moment = 0;
    for (bool wasHeld = true; wasHeld; ++moment) {
        beginWith(before);
        wasHeld = HeldProcess(moment, [&] { packSim(folder); }).isHeld();
        if (!wasHeld || !packageIsAsIn(before)) {
            ASSERT_EQ(restoredFromPackage(), simTarget(2)) << moment;
        }
        ASSERT_EQ(errorOf([&] { unpackSim(folder); }), "") << moment;
    }
    EXPECT_GT(moment, 20);
}

// Such as the probe of the folder, and the temporary of a mark.
TEST_P(Faults, WhatAKilledPackLeavesGoesAtTheNextPackOrUnpack) {
    const Files before = folderWith(simTarget(2));
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".tmp") {
                found.push_back(entry.path().lexically_relative(folder));
            }
        }
        return found;
    };
    const std::pair<const char*, std::function<void()>> nextOnes[] = {
        {"unpack", [&] { unpackSim(folder); }},
        {"pack", [&] { packSim(folder); }},
    };
    for (const auto& [next, action] : nextOnes) {
        int moment = 0;
        for (bool wasHeld = true; wasHeld; ++moment) {
            beginWith(before);
            wasHeld = HeldProcess(moment, [&] { packSim(folder); }).isHeld();
            action();
            ASSERT_THAT(temporaries(), IsEmpty()) << "at the " << next << " after a kill at " << moment;
        }
        EXPECT_GT(moment, 20);
    }
}

TEST_P(Faults, AKilledUnpackIsCompletedByTheNextOne) {
    const Files before = folderWith({{"m.zvxc", newPackage}});
    int moment = 0;
    for (bool wasHeld = true; wasHeld; ++moment) {
        beginWith(before);
        wasHeld = HeldProcess(moment, [&] { unpackSim(folder); }).isHeld();
        unpackSim(folder);
        // Replacing a file takes two steps, and a process killed between them leaves the temporary name,
        // which the next one to replace the file takes away.
        ASSERT_EQ(readBuild(folder), simTarget(2)) << moment;
        ASSERT_EQ(unpackSim(folder), UNPACK_SKIP_OPC_CHECKSUM_MATCH) << moment;
    }
    EXPECT_GT(moment, 20);
}

// Stamped with the package that it restored: the next unpack restores the newer one, or knows that the folder
// holds it.
TEST_P(Faults, AnUnpackDuringARepackSeesOnePackageAndIsStampedWithIt) {
    const Files before = folderWith({{"m.zvxc", newPackage}});
    const std::string newest = packageOf(simTarget(3));
    replacingThePackageAtEachMomentOf([&] { unpackSim(folder); }, before, newest,
                                      [&](int moment) {
                                          const Files restored = readBuild(folder);
                                          ASSERT_THAT(restored, testing::AnyOf(simTarget(2), simTarget(3)))
                                              << moment;
                                          const UnpackReason next = unpackSim(folder);
                                          ASSERT_EQ(readBuild(folder), simTarget(3)) << moment;
                                          if (restored == simTarget(3)) {
                                              ASSERT_EQ(next, UNPACK_SKIP_OPC_CHECKSUM_MATCH)
                                                  << "stamped as the older package at " << moment;
                                          }
                                      });
}

// Also the target file, whose checksum the package records: a folder restored from the package must agree
// with it by that checksum, or it is restored again whenever its info file is missing.
TEST_P(Faults, AFileEditedWhileItIsPackedGivesAPackageThatRestoresWhatWasRead) {
    const Files before = folderWith(simTarget(2));
    const std::vector<std::pair<std::string, std::string>> edits{
        {"zvprj/sim/m/m.c", "source edited during the pack"},
        {"zvprj/sim/m/klvinternal/binfo_mdlref.vxd", R"({"variables": {"version": "edited"}})"},
    };
    for (const auto& [name, edited] : edits) {
        int moment = 0;
        for (bool wasHeld = true; wasHeld; ++moment) {
            beginWith(before);
            HeldProcess pack(moment, [&] { packSim(folder); });
            wasHeld = pack.isHeld();
            writeFile(folder / name, edited);
            if (!pack.runsToSuccess()) {
                continue;
            }
            Files restored;
            ASSERT_EQ(errorOf([&] { restored = restoredFromPackage(); }), "") << name << " at " << moment;
            Files expected = simTarget(2);
            if (restored[name] == edited) {
                expected[name] = edited;
            }
            ASSERT_EQ(restored, expected) << name << " at " << moment;
            fs::remove(root / "check/zvprj/sim/m/klvinternal/zorvel_cache.xml");
            ASSERT_EQ(unpackSim(root / "check"), UNPACK_SKIP_TARGET_CHECKSUM_MATCH)
                << name << " at " << moment;
        }
        EXPECT_GT(moment, 20);
    }
}

// Also where not even the info file can say that the pack has failed.
TEST_P(Faults, APackThatCannotWriteSaysSoChangesNoPackageAndIsTriedAgain) {
    const Files before = folderWith(simTarget(2));
    for (rlim_t limit = 0; limit < newPackage.size() - 500; limit += 199) {
        beginWith(before);
        const auto failure = failureWithFilesLimitedTo(limit, [&] { packSim(folder); });
        ASSERT_TRUE(failure) << limit;
        EXPECT_EQ(failure->id, "Zorvel:cache:cannotWriteZorvelCacheDetailed");
        EXPECT_THAT(failure->text, HasSubstr("File too large"));
        ASSERT_TRUE(packageIsAsIn(before)) << limit;
        ASSERT_EQ(readBuild(folder), simTarget(2)) << "no temporary file may stay";
        buildSimWithoutChanges(folder);
        ASSERT_EQ(restoredFromPackage(), simTarget(2)) << "not packed again after " << limit;
    }
}

TEST_P(Faults, AnUnpackThatCannotWriteSaysSoAndLeavesNoPartialFile) {
    const Files before = folderWith({{"m.zvxc", newPackage}});
    for (const rlim_t limit : {0, 10, 20, 100, 2999}) {
        beginWith(before);
        const auto failure = failureWithFilesLimitedTo(limit, [&] { unpackSim(folder); });
        ASSERT_TRUE(failure) << limit;
        EXPECT_EQ(failure->id, "Zorvel:cache:cannotUnpackFile");
        for (const auto& [name, content] : readBuild(folder)) {
            EXPECT_THAT(content, testing::AnyOf(simTarget(1).at(name), simTarget(2).at(name))) << name;
        }
        unpackSim(folder);
        ASSERT_EQ(readBuild(folder), simTarget(2)) << limit;
    }
}

// Such a pack cannot say in the info file that it has failed, which takes room. A disk filled by others
// gives it no room for anything at all.
TEST_P(Faults, APackThatFillsTheDiskOrFindsItFullIsTriedAgainByTheNextBuild) {
    Files newer = simTarget(2);
    newer["zvprj/sim/m/large.bin"] = noise(1200 * 1024, 2);
    const Files before = folderWith(newer);
    const Path filler = folder / "filler";
    const std::pair<const char*, std::function<void()>> disks[] = {
        {"filled by the pack", [] {}},
        {"full before",
         [&] {
             std::ofstream out(filler, std::ios::binary);
             const std::string block(4096, 'f');
             while (out.write(block.data(), block.size())) {
             }
         }},
    };
    for (const auto& [disk, fill] : disks) {
        fs::remove_all(folder);
        const auto [outcome, whyNot] = onOwnFileSystem(folder, "size=2m", [&] {
            writeFiles(folder, before);
            fill();
            const auto failure = failureOf([&] { packSim(folder); });
            if (!failure || failure->text.find("No space left on device") == std::string::npos) {
                return std::string("the pack did not meet a full disk");
            }
            fs::remove(filler);
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, "size=16m");
            buildSimWithoutChanges(folder);
            return failure->id +
                   (restoredFromPackage() == newer ? " and packed again" : " and left an old package");
        });
        if (!whyNot.empty()) {
            GTEST_SKIP() << whyNot;
        }
        EXPECT_EQ(outcome, "Zorvel:cache:cannotWriteZorvelCacheDetailed and packed again") << disk;
    }
}

TEST_P(Faults, APackIsStampedWithThePackageThatItWroteWhateverReplacesIt) {
    expectEachPackStampedWithItsOwnPackage(folderWith(simTarget(2)), Replacement::renamed);
}

// A cancelled job has no chance to say that its pack failed, and the next build, which has nothing to build,
// must not take the old package for this build.
TEST_P(Faults, APackKilledAfterItHasDecidedToPackIsTriedAgainByTheNextBuild) {
    const Files before = folderWith(simTarget(2));
    // The pack asks for it while it collects its files.
    const Path collecting = root / "collecting";
    const std::string query = "Zorvel.packagedmodel.getZvprojMarkerFile";
    standin::replaceFunction(query, [&](const vyArray::Cells& inputs) {
        writeFile(collecting, "");
        return standin::defaultFunction(query)(inputs);
    });
    int moment = 0;
    for (bool wasHeld = true; wasHeld; ++moment) {
        beginWith(before);
        fs::remove(collecting);
        wasHeld = HeldProcess(moment, [&] { packSim(folder); }).isHeld();
        if (fs::exists(collecting)) {
            ASSERT_EQ(errorOf([&] { buildSimWithoutChanges(folder); }), "") << moment;
            ASSERT_TRUE(restoredFromPackage() == simTarget(2)) << "the build was lost at " << moment;
        }
    }
    EXPECT_GT(moment, 20);
}

// Neither takes what the other writes for what a killed pack left, and the later commit wins.
TEST_P(Faults, TwoPacksAtOnceBothSucceedAndTheNextBuildAgreesWithThePackage) {
    const Files before = folderWith(simTarget(2));
    for (int moment = 0; !HasFailure(); ++moment) {
        beginWith(before);
        HeldProcess held(moment, [&] { packSim(folder); });
        if (!held.isHeld()) {
            EXPECT_GT(moment, 20);
            return;
        }
        ASSERT_EQ(errorOf([&] { packSim(folder); }), "") << moment;
        ASSERT_TRUE(held.runsToSuccess()) << moment;
        ASSERT_EQ(restoredFromPackage(), simTarget(2)) << moment;
        buildSimWithoutChanges(folder);
        ASSERT_EQ(unpackSim(folder), UNPACK_SKIP_OPC_CHECKSUM_MATCH) << moment;
        ASSERT_EQ(readBuild(folder), simTarget(2)) << moment;
    }
}

// Into the file that a pack has just committed. Only into a package that no pack holds open: one written
// while a pack reads it is damaged for that pack.
using Rewrites = Faults;

TEST_F(Rewrites, APackIsStampedWithWhatItWroteAlsoWhenThePackageIsRewrittenInPlace) {
    expectEachPackStampedWithItsOwnPackage(simTarget(2), Replacement::rewrittenInPlace);
}

class Damage : public Faults {
protected:
    using Edits = std::span<const std::pair<const char*, std::function<void(Files&)>>>;

    /// Each edit of the new package makes an unpack fail with an id that `id` accepts, and leaves the folder
    /// as it was.
    void expectEachRefused(Edits edits, const testing::Matcher<std::string>& id) {
        for (const auto& [kind, edit] : edits) {
            SCOPED_TRACE(kind);
            beginWith(simTarget(2));
            writeFile(file, newPackage);
            editEntries(file, edit);
            const auto failure = failureOf([&] { unpackSim(folder); });
            EXPECT_THAT(failure ? failure->id : "restored", id);
            EXPECT_EQ(readBuild(folder), simTarget(2));
        }
    }

    /// Whatever has happened to the package, an unpack ends in an error of ours, a skip or the right files.
    void expectSafeOutcome() {
        UnpackReason reason{};
        if (const auto failure = failureOf([&] { reason = unpackSim(folder); })) {
            EXPECT_THAT(failure->id, testing::StartsWith("Zorvel:cache:")) << failure->text;
            ++errors;
        } else if (reason != UNPACK_SKIP_UNSUPPORTED_MODE && reason != UNPACK_SKIP_UNSUPPORTED_COMPILER) {
            EXPECT_EQ(readBuild(folder), simTarget(2));
        }
        EXPECT_THAT(simTarget(2), testing::IsSupersetOf(readBuild(folder)));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.parent_path()), {}), 1)
            << "written outside the folder";
    }

    std::string damaged(std::string bytes) {
        const std::size_t position = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            return bytes.erase(position);
        case 1:
            return bytes.erase(position, 1 + random() % 200);
        default:
            bytes[position] = static_cast<char>(bytes[position] ^ (1 << random() % 8));
            return bytes;
        }
    }

    std::mt19937 random{1};
    int errors = 0;
};

TEST_F(Damage, ToTheZipFileNeverEndsInAWrongRestore) {
    for (int round = 0; round < 1000 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        beginWith({{"m.zvxc", damaged(newPackage)}});
        expectSafeOutcome();
    }
    EXPECT_GT(errors, 500);
}

TEST_F(Damage, ToAnXmlPartOfASoundZipFileNeverEndsInAWrongRestore) {
    const Files sound = readEntries(file);
    for (const auto& [name, content] : sound) {
        for (int round = 0; content.starts_with("<?xml") && round < 120 && !HasFailure(); ++round) {
            Files entries = sound;
            entries[name] = damaged(content);
            SCOPED_TRACE(entries[name]);
            beginWith({});
            writeEntries(file, entries);
            expectSafeOutcome();
        }
    }
    EXPECT_GT(errors, 500);
}

TEST_F(Damage, AnXmlPartWithAHugeTextIsRefusedBeforeItIsHeld) {
    // Deflated, such a text takes a thousandth of its size, so a small package could claim much memory.
    editEntries(file, [](Files& entries) {
        replace(entries.at("/info/masterInformation.xml"), "<modelName>m",
                "<modelName>" + std::string(4 << 20, 'm'));
    });
    const auto failure = failureOf([&] { unpackSim(folder); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, corrupted);
    EXPECT_EQ(readBuild(folder), simTarget(2));
}

/// Puts `content` first into the list of content types, where a reader passes over text and elements.
std::function<void(Files&)> intoContentTypes(const std::string& content) {
    return [content](Files& entries) {
        std::string& types = entries.at("/[Content_Types].xml");
        types.insert(types.find('>', types.find("<Types")) + 1, content);
    };
}

// Each a little past a limit of the parser. Before, the guard counted the bytes since the last "<" alone, and
// each of these was restored; at the size of a part they took from 273 to 756 MiB.
TEST_F(Damage, AnXmlPartIsRefusedWhereTextOrMarkupPilesUpWhateverStandsBetween) {
    constexpr std::size_t size = std::size_t{3} << 19; // 1.5 MiB
    const auto utf16 = [](Files& entries) {
        std::string& types = entries.at("/[Content_Types].xml");
        replace(types, "encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        const fl::ustring text = fl::i18n::to_ustring(types);
        const std::size_t at = text.find(u'>', text.find(u"<Types")) + 1;
        const fl::ustring document = text.substr(0, at) + fl::ustring(size / 2, u'\x3C3C') + text.substr(at);
        types = "\xFF\xFE";
        for (const char16_t unit : document) {
            types += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        }
    };
    const std::pair<const char*, std::function<void(Files&)>> cases[] = {
        {"text between comments", intoContentTypes(repeated(std::string(1000, 'x') + "<!---->", size))},
        {"text between instructions", intoContentTypes(repeated(std::string(1000, 'x') + "<?p?>", size))},
        {"CDATA sections", intoContentTypes(repeated("<![CDATA[" + std::string(1000, '<') + "]]>", size))},
        {"a CDATA section of '<'", intoContentTypes("<![CDATA[" + std::string(size, '<') + "]]>")},
        {"a comment of '<'", intoContentTypes("<!--" + std::string(size, '<') + "-->")},
        {"an instruction of '<'", intoContentTypes("<?p " + std::string(size, '<') + "?>")},
        {"UTF-16 of units that hold '<'", utf16},
        {"a model name between comments",
         [](Files& entries) {
             replace(entries.at("/info/masterInformation.xml"), "<modelName>m",
                     "<modelName>m" + repeated(std::string(1000, 'm') + "<!---->", size));
         }},
    };
    expectEachRefused(cases, testing::StartsWith(corrupted));
}

// The scanner keeps a declaration for each name of an element that it meets, and its check for attributes
// that occur twice takes time that grows with the square of their number. Before, each of these packages was
// restored, and at 2,000,000 names or 90,000 attributes took 693 MB or 34.6 s of CPU.
TEST_F(Damage, AnXmlPartOfManyNamesOrAttributesIsRefusedBeforeTheyCost) {
    const auto elements = [](std::size_t count, std::size_t size) {
        std::string content;
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = 'e' + std::to_string(i);
            content += '<' + name.append(size - std::min(size, name.size()), 'x') + "/>";
        }
        return content;
    };
    std::string manyAttributes = "<x";
    for (int i = 0; i < 1000; ++i) {
        manyAttributes += " a" + std::to_string(i) + "=''";
    }
    const std::pair<const char*, std::function<void(Files&)>> cases[] = {
        {"names", intoContentTypes(elements(2000, 0))},
        {"long names", intoContentTypes(elements(100, 1000))},
        {"attributes", intoContentTypes(manyAttributes + "/>")},
    };
    expectEachRefused(cases, testing::Eq(corruptedDetailed));
}

using Permissions = Workspace;

TEST_F(Permissions, AFolderThatRefusesWritesIsNamedBeforeAnythingIsTouched) {
    const Path folder = root / "build";
    writeFiles(folder, simTarget(1));
    fs::permissions(folder, fs::perms(0555));
    EXPECT_EQ(errorWithoutPrivileges(root, [&] { packSim(folder); }),
              "Zorvel:protectedModel:CannotWriteToDir");
    fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(readFiles(folder), simTarget(1));
}

TEST_F(Permissions, APackThatCannotReadThePackageIsTriedAgain) {
    const Path folder = root / "build";
    writeFiles(folder, simTarget(1));
    packSim(folder);
    writeFiles(folder, simTarget(2));
    fs::permissions(folder / "m.zvxc", fs::perms(0200));
    EXPECT_EQ(errorWithoutPrivileges(root, [&] { packSim(folder); }),
              "Zorvel:cache:cannotWriteZorvelCachePermissionDenied");
    fs::permissions(folder / "m.zvxc", fs::perms(0644));
    buildSimWithoutChanges(folder);
    fs::remove_all(root / "check");
    writeFile(root / "check/m.zvxc", readFile(folder / "m.zvxc"));
    unpackSim(root / "check");
    EXPECT_TRUE(readBuild(root / "check") == simTarget(2)) << "the failed pack was not tried again";
}

TEST_F(OtherUsers, APackageOfAnotherUserIsLeftAsItWas) {
    const Path folder = root / "build";
    writeFiles(folder, simTarget(1));
    packSim(folder);
    writeFiles(folder, simTarget(2));
    const std::string package = readFile(folder / "m.zvxc");
    fs::permissions(folder / "m.zvxc", fs::perms(0644));
    EXPECT_EQ(errorWithoutPrivileges(root, [&] { packSim(folder); }, {folder / "m.zvxc"}),
              "Zorvel:cache:cannotWriteZorvelCachePermissionDenied");
    EXPECT_TRUE(readFile(folder / "m.zvxc") == package) << "the package was replaced";
    EXPECT_EQ(fs::status(folder / "m.zvxc").permissions(), fs::perms(0644));
}

TEST_F(OtherUsers, APackageThatTheyMayNotReadIsNamedAndNotCalledDamaged) {
    const Path folder = root / "build";
    const Path file = folder / "m.zvxc";
    writeFiles(folder, simTarget(1));
    packSim(folder);
    fs::remove_all(folder / "zvprj");
    // Its owner may read it, and so the permission bits of its owner say that it can be read.
    fs::permissions(file, fs::perms(0600));
    using matrix::create;
    const std::function<void()> uses[] = {
        [&] { unpackSim(folder); },
        [&] { zvsvCallBuiltin(mdlref::varx_get_packaged_model_master_information, 1, {create(u(file))}); },
        [&] { zvsvCallBuiltin(zvcache::varx_getZVCacheMasterInformation, 2, {create(u(file))}); },
    };
    for (const auto& use : uses) {
        const ChildFailure failure = failureWithoutPrivileges(root, use, {file});
        EXPECT_EQ(failure.id, "Zorvel:cache:noReadPermissions");
        EXPECT_THAT(failure.text, HasSubstr(file.string()));
        EXPECT_THAT(failure.text, testing::Not(HasSubstr("elete")));
    }
    const auto askFirst = [&] {
        const vyArray::Cells answer =
            zvsvCallBuiltin(mdlref::varx_verify_packaged_model_read_permissions, 1, {create(u(file))});
        if (matrix::get_logical(&answer.at(0))) {
            throw std::runtime_error("the package is said to be readable");
        }
    };
    EXPECT_EQ(errorWithoutPrivileges(root, askFirst, {file}), "");
}

} // namespace
} // namespace test
