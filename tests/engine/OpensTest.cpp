// How often a pack and a restore open each file: once, so that a file cannot change between two reads, and
// so that a large target costs no more system calls than it must.
#include "support/Workspace.hpp"

#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>

namespace test {
namespace {

/// The text at `address` in the traced process.
std::string textOf(pid_t process, std::uint64_t address) {
    std::string text;
    for (std::array<char, 256> piece{};; address += piece.size()) {
        iovec local{piece.data(), piece.size()};
        iovec remote{reinterpret_cast<void*>(address), piece.size()};
        const ssize_t count = ::process_vm_readv(process, &local, 1, &remote, 1, 0);
        if (count <= 0) {
            return text;
        }
        const std::string_view read(piece.data(), static_cast<std::size_t>(count));
        text += read.substr(0, read.find('\0'));
        if (read.find('\0') != std::string_view::npos) {
            return text;
        }
    }
}

/// Where a name that the traced process opens relative to `folder` lies, with a separator at its end.
std::string folderOf(pid_t process, int folder) {
    if (folder == AT_FDCWD) {
        return {};
    }
    std::error_code error;
    const Path path = std::filesystem::read_symlink(
        "/proc/" + std::to_string(process) + "/fd/" + std::to_string(folder), error);
    return error ? std::string() : path.string() + '/';
}

/// The files that the action opens, in a child process, each as often as it is opened.
std::multiset<std::string> filesOpenedBy(const std::function<void()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::_exit(failureOf(action) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    std::multiset<std::string> opened;
    while (::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) == 0 && ::waitpid(child, &status, 0) == child &&
           WIFSTOPPED(status)) {
        __ptrace_syscall_info call{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_openat) {
            opened.insert(folderOf(child, static_cast<int>(call.entry.args[0])) +
                          textOf(child, call.entry.args[1]));
        } else if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_open) {
            opened.insert(textOf(child, call.entry.args[0]));
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the action failed";
    return opened;
}

using Opens = Workspace;

TEST_F(Opens, EachFileOfATargetIsOpenedOnceByAPackAndOnceByARestore) {
    const Path built = root / "built";
    const Path restored = root / "restored";
    writeFiles(built, simTarget(1));
    const auto byPack = filesOpenedBy([&] { packSim(built); });
    writeFile(restored / "m.zvxc", readFile(built / "m.zvxc"));
    const auto byRestore = filesOpenedBy([&] { unpackSim(restored); });
    ASSERT_EQ(readBuild(restored), readBuild(built));

    // The target file is also digested on its own, to decide whether a folder is up to date. Shared
    // utilities are restored into a side folder, from which the host's merge reads them once more.
    const std::string targetFile = "zvprj/sim/m/klvinternal/binfo_mdlref.vxd";
    const std::string sharedUtilities = "zvprj/sim/_sharedutils/";
    for (const auto& [name, content] : readBuild(built)) {
        if (name != targetFile) {
            EXPECT_EQ(byPack.count((built / name).string()), 1) << name;
        }
        if (name.starts_with(sharedUtilities)) {
            const Path side =
                restored / "zvprj/sim/_sharedutils_packaged" / name.substr(sharedUtilities.size());
            EXPECT_EQ(byRestore.count(side.string()), 2) << name;
        } else if (name != targetFile) {
            EXPECT_EQ(byRestore.count((restored / name).string()), 1) << name;
        }
    }
}

} // namespace
} // namespace test
