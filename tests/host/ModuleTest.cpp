/*
 * Checks how the module registers its classes with the host's class system, what a host object
 * does once the element behind it is gone, and when the log is written. Each test starts by
 * running VXInitialize_zv_cache, because classes are looked up by name in a registry that the
 * whole process shares. The log destination is shared in the same way, so the test that sets it
 * also clears it.
 */
#include "host/Module.hpp"
#include "classes/Marshalers.hpp"
#include "foundation/Logger.hpp"
#include "support/Workspace.hpp"

#include <sstream>

namespace test {
namespace {

using ocls::COSClass;

class Module : public Workspace {
protected:
    Module() { VXInitialize_zv_cache(); }
};

TEST_F(Module, RegistersItsClassesOnceAndInOrder) {
    const COSClass* first = COSClass::getClass("zvcache.Modes");
    // A second start must find the classes of the first: the pointer stays the same, and the list
    // below would show a class that was registered twice.
    VXTerminate_zv_cache();
    VXInitialize_zv_cache();
    EXPECT_EQ(COSClass::getClass("zvcache.Modes"), first);

    std::string names;
    for (const auto& type : ocls::COSPackage::getPackage("zvcache")->getClasses()) {
        names += type->getInfo().getShortName() + ' ';
    }
    EXPECT_EQ(
        names,
        "CoderTarget FileAttributes FileAttributesHelper Information MasterInformation PartAttributes "
        "PartInfo ReleaseMap ZVCacheInfoRoot TargetChecksum ActionType CachePurpose Modes UnpackReason ");
}

TEST_F(Module, DeclaresMembersInOrderAndWithTheirOptionalInputs) {
    std::string methods;
    for (const auto& method : COSClass::getClass("zvcache.Information")->getDefinition().methods) {
        // The number after the slash counts the optional inputs, so a changed default shows up
        // here as well as a changed order.
        methods += method->getName() + '/' + std::to_string(method->getSignature().optionalInputs) + ' ';
    }
    EXPECT_EQ(
        methods,
        "Information/2 createIntoEntries/2 createIntoCoderTargets/2 StaticMetaClass/0 addSupportedMode/5 "
        "supportsMode/1 getTargetChecksum/1 getGenCodeOnly/0 getFolderConfig/0 getSTFName/0 getCompiler/1 ");

    const auto& properties = COSClass::getClass("zvcache.ZVCacheInfoRoot")->getDefinition().properties;
    EXPECT_EQ(properties.at(27).name + ' ' + properties.at(28).name, "fileInfo objFileExtension");
}

TEST_F(Module, AHostObjectOfADestroyedElementIsAnInvalidHandle) {
    const auto information = zvcache::Information::create(qx::zero::Model::create());
    const COSClass& type = *COSClass::getClass("zvcache.Information");
    const vyArray object = qx::zero::mi::toHostObject(information);
    // Fetched while the element is alive, since the last use below checks that a map taken earlier
    // becomes invalid together with its owner.
    const vyArray entries = type.getProperty(object, "entries");
    information->destroy();

    const std::function<void()> uses[] = {
        [&] { type.getProperty(object, "release"); },
        [&] { type.setProperty(object, "release", matrix::create("r")); },
        [&] { type.findMethod("createIntoEntries")->call({object}); },
        [&] {
            type.findMethod("supportsMode")->call({object, matrix::create("SIM")});
        },
        [&] { COSClass::getClass("qx.zero.Map")->findMethod("size")->call({entries}); },
    };
    for (const auto& use : uses) {
        EXPECT_EQ(errorOf(use), "VARNIX:class:InvalidHandle");
    }
}

TEST_F(Module, LogsToItsChannelsOnlyWhenAsked) {
    std::ostringstream log;
    writeFiles(root, simTarget(1));
    foundation::log::set_destination(&log);
    packSim(root);
    // With the built files gone, the unpack has something to restore and reaches the merge whose
    // line is expected below.
    std::filesystem::remove_all(root / "zvprj");
    unpackSim(root);
    // The logger is given the address of a local stream, so it must let go of it before the test
    // ends.
    foundation::log::set_destination(nullptr);
    for (const char* line :
         {"Zorvel::zvcache::createZVXC [8] Attempting to create ZVXC for m\n",
          "Zorvel::zvcache::opcPackage [8] part: /2026-2/linux64/accel/sim_2026-2_linux64/zvprj/sim/m/m.c\n",
          "Zorvel::zvcache::opcPackage [8] uniquePart: "
          "/2026-2/linux64/accel/sim_2026-2_linux64/zvprj/sim/m/m_1.c\n",
          "Zorvel::zvcache::creator [8] Created ZVXC for m\n",
          "Zorvel::zvcache::reader [8] m - Merging: simsharedutils_2026-2_linux64 "}) {
        EXPECT_THAT(log.str(), HasSubstr(line));
    }

    // Emptied first, so that a line written by this second pack could not hide among the earlier
    // ones.
    log.str("");
    packSim(root);
    EXPECT_EQ(log.str(), "");
}

} // namespace
} // namespace test
