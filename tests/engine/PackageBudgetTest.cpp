// A pack holds its package to the table that a restore holds it to, so that it never writes a package that
// every restore would refuse and every later build would pack again.
#include "opc/Budget.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

namespace fs = std::filesystem;

class PackageBudget : public Workspace {
protected:
    PackageBudget() {
        // Less markup for each entry than a file whose name needs a row of the part information takes (9
        // pieces), so that a few hundred such files meet what hundreds of thousands would.
        auto& markup = table[static_cast<std::size_t>(opc::Budget::Kind::markup)];
        markup.constant = 1'000;
        markup.perEntry = 4;
        writeFiles(built, simTarget(1));
    }

    void addFiles(int count) const {
        for (int index = 0; index < count; ++index) {
            writeFile(built / "zvprj/sim/m/rows" / ("f%" + std::to_string(index) + "\u00e9"), "");
        }
    }

    opc::Budget::Table table = opc::Budget::allowances;
    const opc::Budget::Override scaled{table};
    const Path built = root / "built";
    const Path package = built / "m.zvxc";
};

TEST_F(PackageBudget, APackThatARestoreWouldRefuseFailsAndWritesNothing) {
    // More markup than the constant allows, which the entries of the files make room for.
    addFiles(100);
    packSim(built);
    const Path elsewhere = root / "elsewhere";
    writeFile(elsewhere / "m.zvxc", readFile(package));
    EXPECT_EQ(unpackSim(elsewhere), zvcache::UnpackReason::UNPACKED_NO_TARGET);
    EXPECT_EQ(readBuild(elsewhere), readBuild(built));

    // What the package holds, and no temporary, but for the info file and the mark that say the pack failed.
    const auto held = [&] {
        Files files = readFiles(built);
        std::erase_if(files, [](const auto& file) {
            const Path name = Path(file.first).filename();
            return name == "zorvel_cache.xml" || name == "zorvel_cache.xml.pack_unfinished";
        });
        return files;
    };
    addFiles(400);
    for (const bool isEdit : {true, false}) {
        SCOPED_TRACE(isEdit ? "over the package" : "a new package");
        if (!isEdit) {
            fs::remove(package);
        }
        const Files before = held();
        const auto failure = failureOf([&] { packSim(built); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->id, "Zorvel:cache:packageTooLargeToRead");
        EXPECT_THAT(failure->text, HasSubstr("pieces of markup"));
        EXPECT_EQ(held(), before);
    }
}

} // namespace
} // namespace test
