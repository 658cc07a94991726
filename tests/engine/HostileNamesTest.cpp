// A package is input like any other. Whatever names it holds, a restore writes only where the build that
// was packed had files, and nothing that the cache keeps for itself.
#include "support/Workspace.hpp"

#include <cstring>
#include <span>

namespace test {
namespace {

namespace fs = std::filesystem;

constexpr const char* sim = "/2026-2/linux64/accel/sim_2026-2_linux64/";
constexpr const char* simVex = "/2026-2/linux64/binaries/modelReferenceSimTarget_2026-2_linux64/";
constexpr const char* sharedUtils = "/2026-2/linux64/accel/simsharedutils_2026-2_linux64/";
constexpr const char* marker = "/2026-2/linux64/simzvproj/simzvproj_2026-2_linux64/";

class HostileNames : public Workspace {
protected:
    HostileNames() {
        writeFiles(root / "built", simTarget(1));
        packSim(root / "built");
    }

    const Path folder = root / "other";
    const Path package = folder / "m.zvxc";
};

/// Replaces each text in the names and the contents of the entries, as a forger would.
void renameEverywhere(Files& entries, std::span<const std::pair<std::string, std::string>> renamed) {
    Files forged;
    for (const auto& [entry, bytes] : entries) {
        std::string name = entry;
        std::string content = bytes;
        for (std::string* text : {&name, &content}) {
            for (const auto& [from, to] : renamed) {
                for (std::size_t at = 0; (at = text->find(from, at)) != std::string::npos;) {
                    text->replace(at, from.size(), to);
                }
            }
        }
        forged.emplace(std::move(name), std::move(content));
    }
    entries = std::move(forged);
}

TEST_F(HostileNames, AreRefusedAndNothingIsWrittenUnderThem) {
    const char* binfo = "zvprj/sim/m/klvinternal/binfo_mdlref.vxd";
    const struct {
        const char* relationship;
        const char* into; // the folder that it is extracted into
        const char* name;
        const char* forgedName; // below the relationship, and so below the folder it is extracted into
        bool hasBystander;      // a file of that name that is there already
    } cases[] = {
        {simVex, "", "m_sim.so", "n.zvxc", true},   // another model's package
        {simVex, "", "m_sim.so", "m.zvxc", false},  // the package itself
        {simVex, "", "m_sim.so", "other.so", true}, // a kind of one file holds that file alone
        {simVex, "", "m_sim.so", "zvprj/m_sim.so", true},
        {sharedUtils, "zvprj/sim/_sharedutils_packaged", "shared.h", "sub/shared.h", false}, // a flat kind
        {marker, "zvprj", "layout.marker", "zvprj/other.marker", true},
        {sim, "", binfo, "zvprj/sim/n/klvinternal/binfo_mdlref.vxd", true}, // another model's build folder
        {sim, "", binfo, "m_sim.so", true},
        {sim, "", binfo, "zvprj/sim/m/klvinternal/zorvel_cache.xml", false},
        {sim, "", binfo, "zvprj/sim/m/klvinternal/unpack_unfinished", false},
        {sim, "", binfo, "zvprj/sim/m/klvinternal/unpack_unfinished/x", false},
        {sim, "", binfo, "zvprj/sim/m/kpl/binfo_mdlref.vxd", true}, // a folder that collection never enters
    };
    for (const auto& [relationship, into, name, forgedName, hasBystander] : cases) {
        SCOPED_TRACE(forgedName);
        fs::remove_all(folder);
        writeFile(package, readFile(root / "built/m.zvxc"));
        editEntries(package, [&](Files& entries) {
            renamePart(entries, std::string(relationship) + name, std::string(relationship) + forgedName);
        });
        const std::string forged = readFile(package);
        const Path target = folder / into / forgedName;
        if (hasBystander) {
            writeFile(target, "bystander");
        }

        const auto failure = failureOf([&] { unpackSim(folder); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->id, corrupted);
        EXPECT_EQ(failure->arguments.at(0), resource_core::Argument(u(package)));
        EXPECT_EQ(readFile(package), forged);
        if (hasBystander) {
            EXPECT_EQ(readFile(target), "bystander");
        } else if (target != package) {
            EXPECT_FALSE(fs::is_regular_file(target));
        }
        writeFile(package, readFile(root / "built/m.zvxc"));
        unpackSim(folder);
        EXPECT_EQ(readBuild(folder), [&] {
            Files expected = simTarget(1);
            if (hasBystander) {
                expected.insert({target.lexically_relative(folder), "bystander"});
            }
            return expected;
        }());
    }
}

TEST_F(HostileNames, OnTheFolderOfTheInfoFileAndTheMarkAreRefused) {
    // A name without a dot is stored under another, so the forgery starts from a file that has one. The
    // folder then holds no file of the package, only what the unpack makes there.
    const std::pair<std::string, std::string> renamed[] = {
        {"zvprj/sim/m/sub/klvinternal", "zvprj/sim/m/klvinternal"},
        {"zvprj/sim/m/klvinternal/binfo_mdlref.vxd", "zvprj/sim/m/binfo_mdlref.vxd"},
    };
    Files built = simTarget(1);
    built[renamed[0].first] = "in a sub-folder";
    writeFiles(root / "built", built);
    packSim(root / "built");
    writeFile(package, readFile(root / "built/m.zvxc"));
    editEntries(package, [&](Files& entries) { renameEverywhere(entries, renamed); });

    const auto failure = failureOf([&] { unpackSim(folder); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, corrupted);
    EXPECT_FALSE(fs::exists(folder / "zvprj/sim/m/m.c")) << "nothing of the relationship is written";
    writeFile(package, readFile(root / "built/m.zvxc"));
    unpackSim(folder);
    EXPECT_EQ(readBuild(folder), built);
}

TEST_F(HostileNames, ThatNoFilesCanHaveNameThePackageToDelete) {
    const std::string binfo = std::string(sim) + "zvprj/sim/m/klvinternal/binfo_mdlref.vxd";
    std::string deep = std::string(sim) + "zvprj/sim/m/";
    for (int depth = 0; depth < 5000; ++depth) {
        deep += "a/";
    }
    const std::pair<std::string, std::string> cases[] = {
        {binfo, std::string(sim) + "zvprj/sim/m/M.c/inner.c"},                        // a file and a folder
        {std::string(sim) + "zvprj/sim/m/M.c", std::string(sim) + "zvprj/sim/m/m.c"}, // two files
        {binfo, deep + "binfo_mdlref.vxd"},
        {binfo, std::string(sim) + "zvprj/sim/m/" + std::string(300, 'x') + ".c"},
    };
    for (const auto& [part, forgedName] : cases) {
        SCOPED_TRACE(forgedName.substr(0, 100));
        fs::remove_all(folder);
        writeFile(package, readFile(root / "built/m.zvxc"));
        editEntries(package, [&](Files& entries) { renamePart(entries, part, forgedName); });

        const auto failure = failureOf([&] { unpackSim(folder); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->id, corruptedDetailed);
        EXPECT_EQ(failure->arguments.at(0), resource_core::Argument(u(package)));
        EXPECT_FALSE(fs::exists(folder / "zvprj/sim/m/m.c")) << "nothing of the relationship is written";
        writeFile(package, readFile(root / "built/m.zvxc"));
        unpackSim(folder);
        EXPECT_EQ(readBuild(folder), simTarget(1));
    }
}

TEST_F(HostileNames, ThatPutAFileWhereAnotherRelationshipHasAFolderAreRefusedBeforeAnythingIsWritten) {
    // Each relationship holds names that fit together, and the shared code of the charts is restored
    // after their own. A name without a dot is stored under another, so the forgery starts from one.
    Files built = simTarget(1);
    built["zvprj/_cxprj/m/c1/qcg/modelrefsim/c1.c"] = "code of the chart";
    built["zvprj/_cxprj/m/c1/sub/qcg"] = "shared code of the charts";
    writeFiles(root / "built", built);
    packSim(root / "built");
    writeFile(package, readFile(root / "built/m.zvxc"));
    const std::pair<std::string, std::string> renamed[] = {
        {"zvprj/_cxprj/m/c1/sub/qcg", "zvprj/_cxprj/m/c1/qcg"}};
    editEntries(package, [&](Files& entries) { renameEverywhere(entries, renamed); });

    const auto failure = failureOf([&] { unpackSim(folder); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, corruptedDetailed);
    EXPECT_EQ(failure->arguments.at(0), resource_core::Argument(u(package)));
    EXPECT_TRUE(readBuild(folder).empty()) << "the rest of the target was written";
    writeFile(package, readFile(root / "built/m.zvxc"));
    unpackSim(folder);
    EXPECT_EQ(readBuild(folder), built);
}

} // namespace
} // namespace test
