#include "common/Relationship.hpp"
#include "support/Workspace.hpp"

#include <sys/stat.h>

namespace test {
namespace {

namespace fs = std::filesystem;
using mdlref::getRelationship;

class Catalogue : public Workspace {
protected:
    Catalogue() {
        record->setModelName(u"m");
        record->setPlatform(u"linux64");
        record->setCacheFolder(u(root));
        record->setCodeGenFolder(u(root));
        record->setTargetSuffix(u"x");
    }

    /// The part names that the kind requests, without the prefix of release and platform.
    std::vector<std::string> collect(const fl::ustring& kind) const {
        auto& relationship = getRelationship(u"ZVCacheRelationship" + kind);
        relationship.populate(record);
        std::vector<std::string> names;
        for (const auto& file : relationship.getCollectedFiles()) {
            names.push_back(
                fl::i18n::to_string(relationship.getDestination(u"r", u"p", file)).substr(std::size("/r/p")));
        }
        return names;
    }

    void touch(std::initializer_list<const char*> files) const {
        for (const char* file : files) {
            writeFile(root / file, "");
        }
    }

    zvcache::ZVCacheInfoRoot record = zvcache::ZVCacheInfoRoot::create(qx::zero::Model::create());
};

TEST_F(Catalogue, EachKindLeavesOutWhatIsNotItsOwn) {
    touch({"zvprj/sim/m/a.c", "zvprj/sim/m/build.MK", "zvprj/sim/m/sub/kpl", "zvprj/sim/m/kpl/b.c",
           "zvprj/sim/m/qcggen_kpl/b.c", "zvprj/sim/m/klvinternal/zorvel_cache.xml",
           "zvprj/sim/_sharedutils/u.h", "zvprj/sim/_sharedutils/sub/v.h", "zvprj/sim/varcache/m/sub/w.vxd",
           "zvprj/code/m/SIL/a.c", "zvprj/code/m/a.o", "zvprj/code/m/x/sil/b.c", "zvprj/_cxprj/m/c1/s.c",
           "zvprj/_cxprj/m/c1/qcg/x/g.c", "zvprj/_cxprj/m/c1/qcg/modelrefsim/d/h.c",
           "zvprj/zvwebview/m/d/i.html", "zvprj/sim/_sharedutils/u.h.0123456789abcdef.tmp",
           "zvprj/sim/m/a.c.0123456789abcdef.tmp", "zvprj/sim/m/b.012345.tmp"});
    record->getObjFileExtensionMutable().insert(u".o");

    // What a killed replace left is no file of the build; a name that only looks alike is.
    EXPECT_THAT(collect(u"Sim"),
                ElementsAre("accel/sim_r_p/zvprj/sim/m/a.c", "accel/sim_r_p/zvprj/sim/m/b.012345.tmp",
                            "accel/sim_r_p/zvprj/sim/m/sub/kpl"));
    EXPECT_THAT(collect(u"SimSharedUtils"), ElementsAre("accel/simsharedutils_r_p/u.h"));
    EXPECT_THAT(collect(u"VarCache"), ElementsAre("varcache/VarCache_r_p/w.vxd"));
    EXPECT_THAT(collect(u"ZVWebView"), ElementsAre("zvwebview/zvwebview_r_p/d/i.html"));
    EXPECT_THAT(collect(u"Coder"), ElementsAre("coder/coder_x_r_p/zvprj/code/m/SIL/a.c"));
    EXPECT_EQ(collect(u"CoderTopRef").size(), 3);
    EXPECT_THAT(collect(u"CharvoxSFunction"), ElementsAre("cx/cxSFunction_r_p/zvprj/_cxprj/m/c1/s.c"));
    EXPECT_THAT(collect(u"SimCharvox"), ElementsAre("cx/cxSim_r_p/zvprj/_cxprj/m/c1/qcg/modelrefsim/d/h.c"));
    EXPECT_THAT(collect(u"CoderCharvox"), ElementsAre("cx/cxCoder_x_r_p/zvprj/_cxprj/m/c1/qcg/x/g.c"));
    EXPECT_THAT(collect(u"Rapid"), IsEmpty());
}

TEST_F(Catalogue, EachKindRestoresUnderTheNamesThatItCollectsAndUnderNoOthers) {
    touch({"zvprj/sim/m/a.c", "zvprj/sim/m/sub/b.c", "m_sim.so", "zvprj/sim/_sharedutils/u.h",
           "zvprj/sim/varcache/m/sub/w.vxd", "zvprj/zvwebview/m/d/i.html", "zvprj/_cxprj/m/c1/s.c",
           "zvprj/_cxprj/m/c1/qcg/modelrefsim/d/h.c", "zvprj/_cxprj/m/c1/qcg/x/g.c", "zvprj/code/m/a.c",
           "zvprj/code/m/sil/b.c", "m_code/main.c", "m", "zvprj/raccel/m/build_rtp.vxd"});
    record->setVexFileName(u(root / "m_sim.so"));
    const std::pair<const char16_t*, std::vector<const char*>> cases[] = {
        {u"Sim",
         {"a.c", "zvprj/sim/n/a.c", "zvprj/sim/m", "zvprj/sim/m/kpl/a.c", "zvprj/sim/m/qcggen_kpl/a.c"}},
        {u"SimVex", {"other.so", "sub/m_sim.so"}},
        {u"SimSharedUtils", {"sub/u.h"}},
        {u"VarCache", {"sub/w.vxd"}},
        {u"ZVWebView", {}},
        {u"CharvoxSFunction", {"zvprj/_cxprj/m/c1/qcg/s.c", "zvprj/_cxprj/n/s.c"}},
        {u"SimCharvox", {"zvprj/_cxprj/m/c1/qcg/accel/h.c", "zvprj/_cxprj/m/c1/h.c"}},
        {u"CoderCharvox", {"zvprj/_cxprj/m/c1/qcg/y/g.c"}},
        {u"Coder", {"zvprj/code/m/sil/b.c", "m_code/main.c"}},
        {u"CoderTopRef", {"m_code/main.c"}},
        {u"CoderTop", {"zvprj/code/m/a.c"}},
        {u"CoderTopBinaries", {"m.exe", "sub/m"}},
        {u"RapidRTP", {"zvprj/raccel/m/build_rtp.vxd"}},
        {u"MasterInfo", {"info/masterInformation.xml", "masterInformation.xml"}},
    };
    for (const auto& [kind, refused] : cases) {
        const auto& relationship = getRelationship(u"ZVCacheRelationship" + fl::ustring(kind));
        const std::vector<std::string> collected = collect(kind);
        const mdlref::CollectedNames names = relationship.getCollectedNames(record);
        EXPECT_EQ(collected.empty(), fl::ustring(kind) == u"MasterInfo") << Path(kind);
        for (const std::string& name : collected) {
            const fl::ustring below =
                fl::i18n::to_ustring(name.substr(name.find('/', name.find('/') + 1) + 1));
            EXPECT_TRUE(names.contains(fl::split(below, u'/'))) << name;
        }
        for (const char* name : refused) {
            EXPECT_FALSE(names.contains(fl::split(fl::i18n::to_ustring(name), u'/')))
                << Path(kind) << ' ' << name;
        }
    }
}

TEST_F(Catalogue, OneRecordsExclusionsDoNotReachTheNext) {
    touch({"zvprj/raccel/m/a.o"});
    record->getObjFileExtensionMutable().insert(u".o");
    EXPECT_THAT(collect(u"Rapid"), IsEmpty());
    record->getObjFileExtensionMutable().assign(std::vector<fl::ustring>());
    EXPECT_EQ(collect(u"Rapid").size(), 1);
}

TEST_F(Catalogue, TheRelativeFolderIsFoundAlsoWhereThePathRepeatsIt) {
    touch({"zvprj/sim/m/cache/zvprj/sim/m/zvprj/sim/m/a.c"});
    record->setCacheFolder(u(root / "zvprj/sim/m/cache/"));
    EXPECT_THAT(collect(u"Sim"), ElementsAre("accel/sim_r_p/zvprj/sim/m/zvprj/sim/m/a.c"));
}

TEST_F(Catalogue, RegularFilesAreCollectedThroughLinksToFilesAndFoldersAndABrokenLinkIsNamed) {
    touch({"outside/a.c", "zvprj/zvwebview/m/b.c"});
    const Path folder = root / "zvprj/zvwebview/m";
    fs::create_symlink(root / "outside/a.c", folder / "link.c");
    fs::create_symlink(root / "outside", folder / "linkedFolder");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_THAT(collect(u"ZVWebView"),
                ElementsAre("zvwebview/zvwebview_r_p/b.c", "zvwebview/zvwebview_r_p/link.c",
                            "zvwebview/zvwebview_r_p/linkedFolder/a.c"));

    record->setVexFileName(u(folder / "pipe"));
    EXPECT_THAT(collect(u"SimVex"), IsEmpty());

    for (const char* broken : {"nowhere", "loop"}) {
        fs::create_symlink(broken, folder / "loop");
        const auto failure = failureOf([&] { collect(u"ZVWebView"); });
        ASSERT_TRUE(failure) << broken;
        EXPECT_THAT(failure->text, HasSubstr("zvwebview/m/loop'")) << broken;
        fs::remove(folder / "loop");
    }

    // Where no file of its name would be collected, a link that leads nowhere is passed over.
    touch({"zvprj/raccel/m/a.o"});
    fs::create_symlink("nowhere", root / "zvprj/raccel/m/gone.o");
    record->getObjFileExtensionMutable().insert(u".o");
    EXPECT_THAT(collect(u"Rapid"), IsEmpty());
}

TEST_F(Catalogue, ANameThatCannotBeStoredIsAnErrorThatNamesTheFile) {
    for (const char* name : {"latin\xE4.c", "bell\a.c"}) {
        writeFile(root / "zvprj/sim/m" / name, "");
        const auto failure = failureOf([&] { collect(u"Sim"); });
        ASSERT_TRUE(failure);
        EXPECT_THAT(failure->text, HasSubstr("zvprj/sim/m/" + std::string(name, 4)));
        fs::remove_all(root / "zvprj");
    }
}

TEST_F(Catalogue, AKeyGivesOneSharedObjectOrAnErrorThatNamesIt) {
    EXPECT_EQ(&getRelationship(u"ZVCacheRelationshipSim"), &getRelationship(u"ZVCacheRelationshipSim"));
    EXPECT_THAT(failureOf([] { getRelationship(u"Nonsense"); })->text, HasSubstr("'Nonsense'"));
}

} // namespace
} // namespace test
