// Packages that the engine cannot make by itself: older ones, and ones whose information is wrong.
#include "engine/EntryPoints.hpp"
#include "engine/ModelInstances.hpp"
#include "engine/Reader.hpp"
#include "engine/pack/PackDriver.hpp"
#include "host/gateways/Gateways.hpp"
#include "services/DataFile.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using namespace zvcache;
using matrix::create;

// Both names start with a slash because they serve as keys into the map that readEntries gives.
// The master part has one fixed place, while the extra part lies under the release and platform
// that it describes.
constexpr const char* masterPart = "/info/masterInformation.xml";
constexpr const char* extraPart = "/2026-2/linux64/info/extraInformation.xml";

// A test here starts from a sound package of simTarget(1) and then edits entries by name, so that
// what fails afterwards comes from that one edit.
class StoredPackages : public Workspace {
protected:
    StoredPackages() {
        writeFiles(root, simTarget(1));
        packSim(root);
    }

    /// From a copy of the package, so that no stamp cuts the decision short.
    zvsvDiagnostic unpackFailure() const {
        // Emptied on each call, since one test unpacks here many times and leftovers of an earlier
        // round would count as a build. The result is null when the unpack succeeds, which some
        // tests expect.
        std::filesystem::remove_all(other);
        writeFile(other / "m.zvxc", readFile(file));
        return failureOf([&] { unpackSim(other); });
    }

    const Path file = root / "m.zvxc";
    const Path other = root / "other";
};

TEST_F(StoredPackages, HoldTheInformationPartsThatTheHostsToolsRead) {
    const Files entries = readEntries(file);
    EXPECT_THAT(
        entries.at("/info/currentFolderBrowser.xml"),
        testing::ContainsRegex("zorvel/2016/partCurrentFolderBrowser.*<Release[^>]* value=\"2026-2\">\\s*"
                               "<Platform value=\"linux64\"/>"));
    EXPECT_THAT(entries.at("/_rels/.rels"),
                HasSubstr("zorvelcache/2015/relationships/modelReferenceSimTarget_2026-2_linux64"));
    // The content, not just the name, is compared, since the target also holds an m.c, whose name
    // differs only in case.
    EXPECT_EQ(entries.at("/2026-2/linux64/accel/sim_2026-2_linux64/zvprj/sim/m/M.c"), "other source 1");

    updateZVCacheRelease(u(file), u"2020-1");
    Files updated = readEntries(file);
    // Undoing the one expected change lets the whole maps be compared: with 2020-1 turned back
    // into 2026-2 in host.xml, a difference in some other entry would still show.
    replace(updated.at("/properties/host.xml"), "2020-1", "2026-2");
    EXPECT_EQ(updated, entries) << "only the release may change";
}

// Unpack and pack must report the same id for the same damage, and the pack must leave the damaged
// file as it found it, byte for byte.
TEST_F(StoredPackages, BadInformationStopsAnUnpackAndAnEditAlike) {
    const std::string sound = readFile(file);
    // Retypes the folder browser's relationship, so that two relationships claim to be the master
    // information, though both parts are still there.
    const auto duplicate = [](Files& e) {
        replace(e.at("/_rels/.rels"), "relationships/currentFolderBrowser",
                "relationships/masterInformation");
    };
    // A package of another kind, which the user may well want to keep: no word of damage or of deleting it.
    const Files wordDocument{
        {"/[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.)"
         R"(wordprocessingml.document.main+xml"/></Types>)"},
        {"/_rels/.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Target="word/document.xml" Type="http://schemas.openxmlformats.org/)"
         R"(officeDocument/2006/relationships/officeDocument"/></Relationships>)"},
        {"/word/document.xml",
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/)"
         R"(2006/main"><w:body><w:p><w:r><w:t>plant</w:t></w:r></w:p></w:body></w:document>)"},
    };
    // The second and third cases hold well-formed XML of the wrong kind: a bare model element, and
    // the master's text where the extra information belongs. The last two remove a part altogether
    // and get ids of their own, not the one for corruption. Keep the extra information case last,
    // because the checks after the loop read the arguments of its diagnostics.
    const std::pair<const char*, std::function<void(Files&)>> cases[] = {
        {"Zorvel:cache:zipIsNoZorvelCache", [&](Files& e) { e = wordDocument; }},
        {corrupted, [](Files& e) { e.at(masterPart) = "<model/>"; }},
        {corrupted, [](Files& e) { e.at(extraPart) = e.at(masterPart); }},
        {corrupted, duplicate},
        {"Zorvel:cache:masterInformationNotFound", [](Files& e) { removePart(e, masterPart); }},
        {"Zorvel:cache:extraInformationNotFound", [](Files& e) { removePart(e, extraPart); }},
    };
    // Declared outside the loop so that the diagnostics of the last case are still there for the
    // argument checks below it.
    zvsvDiagnostic ofUnpack, ofPack;
    for (const auto& [expected, damage] : cases) {
        // Back to the sound bytes first, or the damage of one case would add to that of the next.
        writeFile(file, sound);
        editEntries(file, damage);
        // Read after the edit, because the comparison below is with the damaged package that the
        // pack was given, not with the sound one.
        const std::string damaged = readFile(file);
        // The assignments sit inside the condition: the pack runs only once the unpack has failed,
        // and a null diagnostic ends the test before the lines below follow the pointer.
        ASSERT_TRUE((ofUnpack = unpackFailure()) && (ofPack = failureOf([&] { packSim(root); }))) << expected;
        EXPECT_EQ(ofUnpack->id, expected);
        EXPECT_EQ(ofPack->id, expected);
        EXPECT_EQ(readFile(file), damaged);
    }
    using Arguments = std::vector<resource_core::Argument>;
    // The two differ only in the path: the unpack names the copy that it was given, the pack names
    // the package in the root. The platform comes before the release here.
    EXPECT_EQ(ofUnpack->arguments, (Arguments{u(other / "m.zvxc"), u"linux64", u"2026-2"}));
    EXPECT_EQ(ofPack->arguments, (Arguments{u(file), u"linux64", u"2026-2"}));

    writeEntries(file, wordDocument);
    const vyArray::Cells master{create(u(file))};
    // The gateway takes the release before the platform, the reverse of the order in the
    // diagnostic's arguments above.
    const vyArray::Cells extra{create(u(file)), create("2026-2"), create("linux64")};
    EXPECT_EQ(errorOf([&] { zvsvCallBuiltin(varx_getZVCacheMasterInformation, 2, master); }),
              "Zorvel:cache:zipIsNoZorvelCache");
    EXPECT_EQ(errorOf([&] { zvsvCallBuiltin(varx_getZVCacheExtraInformation, 2, extra); }),
              "Zorvel:cache:zipIsNoZorvelCache");
    EXPECT_EQ(errorOf([&] { zvsvCallBuiltin(mdlref::varx_isZVXCCompatible, 2, master); }),
              "Zorvel:cache:zipIsNoZorvelCache");
    const std::string document = readFile(file);
    // Changing the release must refuse the foreign package as well, and the comparison that
    // follows shows that it does so without rewriting the file.
    EXPECT_EQ(errorOf([&] { updateZVCacheRelease(u(file), u"2020-1"); }), "Zorvel:cache:zipIsNoZorvelCache");
    EXPECT_EQ(readFile(file), document);
}

// A package can make its texts as long as it likes, and a message shows only the beginning of one, but the
// paths that the user must act on whole. Before, a model name of 120 MiB made a message of 126 MB.
TEST_F(StoredPackages, AMessageShowsOnlyTheBeginningOfATextFromThePackage) {
    // The two long folders and the file name add 409 characters to the root, so a limit that
    // shortened paths like other texts would show up here.
    const Path folder = root / std::string(200, 'd') / std::string(200, 'e');
    const Path package = folder / "m.zvxc";
    // One repeated letter makes the cut easy to find: wherever the text is shortened, the message
    // reads nnn and then an ellipsis.
    const std::string name(100'000, 'n');
    // The long text reaches the message by three routes: as the model name, as the release, and
    // through what the XML parser reports about an element left open.
    const std::pair<const char*, std::function<void(Files&)>> cases[] = {
        {corruptedDetailed,
         [&](Files& e) { replace(e.at(masterPart), "<modelName>m<", "<modelName>" + name + '<'); }},
        {"Zorvel:cache:incompatibleWithCurrentRelease",
         [&](Files& e) { replace(e.at("/properties/host.xml"), "2026-2", name); }},
        {corruptedDetailed,
         [&](Files& e) { // a name that the parser takes, and an element that it never closes
             replace(e.at("/[Content_Types].xml"), "<Default", '<' + name.substr(0, 60'000) + "><Default");
         }},
    };
    for (const auto& [id, damage] : cases) {
        SCOPED_TRACE(id);
        std::filesystem::remove_all(folder);
        writeFile(package, readFile(file));
        editEntries(package, damage);
        const auto failure = failureOf([&] { unpackSim(folder); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->id, id);
        // The path must stay whole both as the first argument and in the finished text, where it
        // stands in quotes.
        EXPECT_EQ(failure->arguments.at(0), resource_core::Argument(u(package)));
        EXPECT_THAT(failure->text, HasSubstr("'" + package.string() + "'"));
        EXPECT_THAT(failure->text, HasSubstr("nnn\u2026 ("));
        // The allowance is for everything but the path. Even the shortest of the long names, with
        // 60,000 letters, would exceed 600 many times over if it were shown whole.
        EXPECT_LT(failure->text.size(), package.string().size() + 600) << failure->text.substr(0, 1000);
    }

    // A name that could be the package's own is shown whole, in the path that the user is told to rename it
    // to.
    const std::string other(200, 'o');
    // The folder still holds the package of the last case, so it is cleared before a sound copy is
    // put there.
    std::filesystem::remove_all(folder);
    writeFile(package, readFile(file));
    // With its extension the name has 205 characters, which fits the 255 bytes that common Linux
    // file systems allow for a file name. The file is still called m.zvxc, and this mismatch
    // brings the advice to rename it.
    editEntries(package,
                [&](Files& e) { replace(e.at(masterPart), "<modelName>m<", "<modelName>" + other + '<'); });
    const auto failure = failureOf([&] { unpackSim(folder); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, "Zorvel:cache:fileRenamed");
    EXPECT_THAT(failure->text, HasSubstr("'" + (folder / (other + ".zvxc")).string() + "'"));
}

TEST_F(StoredPackages, OneFromBefore2018NeedsNoMasterInformationAndGetsItWithTheNextPack) {
    editEntries(file, [](Files& e) { removePart(e, masterPart); });
    // The release has to change as well: with 2026-2 in the package, the same missing part is the
    // error masterInformationNotFound of the test above.
    updateZVCacheRelease(u(file), u"2017-2");
    // A skip is returned here, not an error. The pack that follows must then put the master
    // information back, or the unpack of the copy would fail.
    EXPECT_EQ(unpackSim(root), UnpackReason::UNPACK_SKIP_UNSUPPORTED_MODE);
    packSim(root);
    EXPECT_EQ(unpackFailure(), nullptr);
    EXPECT_EQ(readBuild(other), simTarget(1));
}

TEST_F(StoredPackages, TheEditorFallsBackOnTheInformationThatTheRecordHasRead) {
    // The unpack must come before the edit, since it is what reads the information while the
    // package still has it.
    ASSERT_EQ(unpackFailure(), nullptr);
    editEntries(other / "m.zvxc", [](Files& e) {
        removePart(e, masterPart);
        removePart(e, extraPart);
    });
    // Neither information part is left in the package by now, so the SIM mode found in the extra
    // part afterwards has to come from what was read before.
    prepareAndPack(u"SimPreparer", beginPack(u"m", Modes::SIM, true), CachePurpose::SIMULATION);
    EXPECT_THAT(readEntries(other / "m.zvxc").at(extraPart), HasSubstr("<mode>SIM</mode>"));
}

// Builds packages whose information is a variable in a data file instead of XML. No package exists
// at the start; the first part added creates it.
class LegacyPackages : public Workspace {
protected:
    // Relationship, variable name and value are separate parameters so that a test can get just
    // one of them wrong.
    void add(const char16_t* relationship, const char* variable, const vyArray& value) {
        vxd_developer_api::vxdSave(root / "data.vxd", {{variable, value}});
        addDataFile(relationship);
    }

    // Adds whatever data.vxd holds at the moment, so the file must be written first. A second call
    // opens the same package again and adds another part and relationship to it.
    void addDataFile(const char16_t* relationship) {
        const bool exists = std::filesystem::exists(file);
        OpenPackage open(u(file),
                         exists ? opc::interfaces::OpenMode::readWrite : opc::interfaces::OpenMode::create);
        mdlref::ZVCacheOPCPartDefinition part(u(root / "data.vxd"), u"/info/data.vxd", relationship, u"vxd",
                                              {});
        open.package.addPart(part);
        // Uses part.storedName instead of repeating the literal name, so that the relationship
        // points to the part under the name it is stored by.
        open.package.addRelationship(
            mdlref::ZVCacheOPCRelationshipDefinition(part.storedName, u"2015", relationship));
        open.package.close();
    }

    // Wraps a struct with the single field name, set to the class's short name.
    // object("Information"), for example, is of class Zorvel.packagedmodel.Information and has the
    // name Information.
    static vyArray object(const std::string& shortName) {
        return omCreateBuiltinBasedArrayFromUnderlyingArray(
            "Zorvel.packagedmodel." + shortName,
            matrix::create_struct({{"name", create(shortName.c_str())}}));
    }

    vyArray master() const {
        return zvsvCallBuiltin(mdlref::varx_get_packaged_model_master_information, 1, {create(u(file))})
            .at(0);
    }

    const Path file = root / "m.zvxc";
};

TEST_F(LegacyPackages, HandTheirInformationObjectsToTheHost) {
    add(u"masterInformation", "giMaster", object("MasterInformation"));
    add(u"extraInformation_2015-1_all", "gi", object("Information"));

    const vyArray found = master();
    EXPECT_TRUE(vyIsClass(&found, "Zorvel.packagedmodel.MasterInformation"));
    // Release and platform together must match the relationship added above,
    // extraInformation_2015-1_all. The call asks for 0 outputs and still gets its value as the
    // first result.
    const vyArray extra = zvsvCallBuiltin(mdlref::varx_get_packaged_model_extra_information, 0,
                                          {create(u(file)), create("2015-1"), create("all")})
                              .at(0);
    EXPECT_EQ(matrix::get_ustring(vyGetField(omGetUnderlyingArray(&extra), 0, "name")), u"Information");

    // The same read once more from a script in a process of its own, where the object's field must
    // be reachable by name; a failed assertion would make the exit status nonzero.
    writeFile(
        root / "read.lua",
        "assert(mdlref.varx_get_packaged_model_master_information(arg[1]).name == 'MasterInformation')");
    EXPECT_EQ(std::system((ZVHOST " " + (root / "read.lua").string() + ' ' + file.string()).c_str()), 0);
}

TEST_F(LegacyPackages, AreCorruptedWithoutExactlyOneObjectOfTheRightClass) {
    // In order: no master relationship, a wrong variable name, a wrong class, a plain logical
    // instead of an object, two masters, and a value that does not fit its type.
    const std::function<void()> cases[] = {
        [&] { add(u"other", "giMaster", object("MasterInformation")); },
        [&] { add(u"masterInformation", "gi", object("MasterInformation")); },
        [&] { add(u"masterInformation", "giMaster", object("Information")); },
        [&] { add(u"masterInformation", "giMaster", create(true)); },
        [&] {
            add(u"masterInformation", "giMaster", object("MasterInformation"));
            add(u"masterInformation", "giMaster", object("MasterInformation"));
        },
        [&] {
            // Written by hand, then added with addDataFile, because add would overwrite data.vxd.
            // Class and variable name are right, but 1e+300 is far above 2,147,483,647, the
            // largest int32.
            writeFile(root / "data.vxd",
                      R"({"variables": {"giMaster": {"object": {"class": )"
                      R"("Zorvel.packagedmodel.MasterInformation", "value": {"int32": 1e+300}}}}})");
            addDataFile(u"masterInformation");
        },
    };
    for (const auto& make : cases) {
        // A package left from the previous case would be extended, not replaced, and its parts
        // would count in this one.
        std::filesystem::remove(file);
        make();
        EXPECT_EQ(errorOf([&] { master(); }), corrupted);
    }
}

using CompileStatistics = Workspace;

TEST_F(CompileStatistics, APhaseEndsAlsoAfterAFailureAndAReferenceTargetHasNone) {
    EXPECT_EQ(
        packAccel(standin::loadModel(u"reference", {.modelReferenceTarget = true}), false, false, false),
        nullptr);
    // Plain text under the package's name makes the unpack fail after its phase has begun.
    writeFile(root / "m.zvxc", "no archive");
    EXPECT_EQ(unpackAccel(standin::loadModel(u"m"))->id, corruptedDetailed);
    // The failed unpack must not leave an instance of the model behind.
    EXPECT_TRUE(ModelInstances::Instance().isEmpty());

    using Event = standin::CompileEvent;
    // ElementsAre takes exactly these two events, a begin and its end, so the pack of the
    // reference target above has added none.
    EXPECT_THAT(standin::compileStatistics(),
                ElementsAre(Event{"Zorvel Compile", u"m", "Accel Unpack Zorvel Cache", true},
                            Event{"Zorvel Compile", u"m", "Accel Unpack Zorvel Cache", false}));
}

} // namespace
} // namespace test
