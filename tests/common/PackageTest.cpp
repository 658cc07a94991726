/*
 * Packs small folders into a package, unpacks them again and checks which names, contents and
 * errors come out. The tests share a fixture with one package path and one output folder: pack
 * writes source files and records them under a release, and extract unpacks one relationship and
 * gives an error id, empty on success. Between these two steps the tests edit package entries,
 * tables or the output folder to imitate damage, other writers and links. A relationship is named
 * after release and platform, so packing another release in read-write mode adds to the package.
 */
#include "common/PackageNames.hpp"
#include "engine/Reader.hpp"
#include "services/FileNameUtils.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace mdlref;
using opc::interfaces::OpenMode;
using opc::model::PartName;

constexpr const char* signatures = "/info/partSignatures.xml";
constexpr const char* partInformation = "/info/partInformation.xml";

// One read takes at most 65536 bytes, and the string is then cut to what arrived. A nonzero exit
// status fails the test but still returns the output.
std::string outputOf(const std::string& command) {
    std::string output(1 << 16, '\0');
    FILE* pipe = ::popen(command.c_str(), "r");
    output.resize(std::fread(output.data(), 1, output.size(), pipe));
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
}

/// Packs files as the web view of a model, which is one plain folder.
class ModelPackage : public Workspace {
protected:
    // Only the source tree is cleared here, so the mode decides whether earlier releases stay in
    // the package. Release "r" yields the relationship "zvwebview_r_p" and "r2" yields
    // "zvwebview_r2_p", which is the name to give to extract.
    void pack(const Files& files, OpenMode mode = OpenMode::create, const char16_t* release = u"r") const {
        fs::remove_all(root / "zvprj");
        writeFiles(root / "zvprj/zvwebview/m", files);
        const auto record = zvcache::ZVCacheInfoRoot::create(qx::zero::Model::create());
        record->setModelName(u"m");
        record->setCacheFolder(u(root));
        record->setRelease(release);
        record->setPlatform(u"p");
        record->getRelationshipsMutable().insert(u"ZVCacheRelationshipZVWebView");
        getRelationship(u"ZVCacheRelationshipZVWebView").populate(record);

        zvcache::OpenPackage open(u(file), mode);
        open.package.addRelationshipsAndParts(record);
        open.package.close();
    }

    // Results can be joined with +, since the sum is empty only if both extractions succeeded. The
    // output folder is not cleared first, so files of an earlier extraction are still there.
    std::string extract(const fl::ustring& name = u"zvwebview_r_p") const {
        return errorOf([&] {
            zvcache::Reader(u(file)).getPackage().writePartsInRelationshipToDir(u(out), name, u"2019",
                                                                                zvcache::mapPartNameToFolder);
        });
    }

    const Path file = root / "m.zvxc";
    const Path out = root / "out";
    // Stored names of files packed with the default release start with this. Names are escaped
    // behind it: "a b.c" is stored as "a%20b.c".
    const std::string folder = "/r/p/zvwebview/zvwebview_r_p/";
};

TEST_F(ModelPackage, AwkwardNamesComeBackExactlyAndOtherReadersAcceptThePackage) {
    Files files{{"empty", ""}, {"large.bin", noise(300'000, 1)}};
    // Many of these names would meet once stored: '%' becomes '_', so "50%.c" runs into "50_.c"; a
    // name without a dot gains ".packagedMdlMisc"; "dot." becomes "dot._"; and names that differ
    // only in case count as equal.
    for (const char* name : {"a b.c",
                             "50%.c",
                             "50_.c",
                             "%41.c",
                             "a#b?c+d;e=f.x;y",
                             "back\\slash",
                             "grüße/😀.ü",
                             "Makefile",
                             "Makefile.packagedMdlMisc",
                             ".hidden",
                             "dot.",
                             "dot._",
                             "folder./a",
                             "folder._",
                             "Foo.c",
                             "foo.c/x.h",
                             "...",
                             "case.c",
                             "CASE.c",
                             "Case.c",
                             "<&'\">",
                             " padded ",
                             "tab\tline\nreturn\r",
                             "_rels/.rels",
                             "zvwebview_r_p/a.c"}) {
        // With its own name as content, a file that comes back under another file's name shows up
        // in the comparison.
        files[name] = name;
    }
    pack(files);
    EXPECT_EQ(extract(), "");
    EXPECT_EQ(readFiles(out), files);

    outputOf("unzip -tq " + file.string());
    outputOf("unzip -q " + file.string() + " -d " + (root / "unzipped").string());
    const std::string parts =
        outputOf("/usr/bin/python3 -B " TEST_SUPPORT "/read_package.py " + file.string());
    // The 25 names above and the two fixed ones make 27 files, so the reader has to print 29
    // lines.
    EXPECT_EQ(std::count(parts.begin(), parts.end(), '\n'), files.size() + 2);
    EXPECT_THAT(parts, HasSubstr(folder + "large.bin 300000 application/vnd.kelvane.zorvel.zorvelcache."
                                          "zvwebview_r_p+bin;platform=p;release=r"));
}

TEST_F(ModelPackage, ATakenNameGetsACounterBeforeItsLastDot) {
    writeFile(root / "source", "");
    zvcache::OpenPackage open(u(file), OpenMode::create);
    // The order of the rows matters, because each adds a part to the same open package. "FILE.c"
    // gets _2 since "file.c" and "file_1.c" are taken whatever their case. The last dot may stand
    // in a folder, so the second "/x.y/readme" becomes "/x_1.y/readme". A file and a folder cannot
    // share a name either: "Foo.c" turns the folder "foo.c" into "foo_1.c", which the next file in
    // that folder then shares.
    const std::pair<const char16_t*, fl::ustring> cases[] = {
        {u"/g/file.c", u"/g/file.c"},
        {u"/g/file.c", u"/g/file_1.c"},
        {u"/g/FILE.c", u"/g/FILE_2.c"},
        {u"/g/file_1.c", u"/g/file_1_1.c"},
        {u"/g/readme", u"/g/readme.packagedMdlMisc"},
        {u"/x.y/readme", u"/x.y/readme"},
        {u"/x.y/readme", u"/x_1.y/readme"},
        {u"/g/5% a\\+@.c", u"/g/5_%20a_+@.c"},
        {u"/g/Foo.c", u"/g/Foo.c"},
        {u"/g/foo.c/x.h", u"/g/foo_1.c/x.h"},
        {u"/g/foo.c/y.h", u"/g/foo_1.c/y.h"},
        {u"/h/y./z.c", u"/h/y._/z.c"},
        {u"/h/y._", u"/h/y_1._"},
        {u"/k.d/sub", u"/k.d/sub"},
        {u"/k.d/SUB/x.c", u"/k.d/SUB_1/x.c"},
    };
    for (const auto& [requested, stored] : cases) {
        ZVCacheOPCPartDefinition part(u(root / "source"), requested, u"type", u"c", {});
        open.package.addPart(part);
        EXPECT_EQ(part.storedName, stored);
        EXPECT_EQ(open.package.getOrigPartName(stored), requested);
    }
}

TEST_F(ModelPackage, ASecondExtractionRewritesOnlyWhatDiffersButTellsOfEveryFile) {
    pack({{"a.c", "a"}, {"b.c", "b"}});
    extract();
    // An hour back is far enough that a rewrite of the file could not leave the same time.
    const auto longAgo = fs::last_write_time(out / "a.c") - std::chrono::hours(1);
    fs::last_write_time(out / "a.c", longAgo);
    writeFile(out / "b.c", "edited");
    std::vector<std::vector<fl::ustring>> notices;
    // Set after the first extraction, so that just the second one is recorded. It has to give one
    // notice that also lists the untouched a.c.
    standin::pathManager() = [&](const auto& files) { notices.push_back(files); };

    EXPECT_EQ(extract(), "");
    EXPECT_EQ(fs::last_write_time(out / "a.c"), longAgo);
    EXPECT_EQ(readFile(out / "b.c"), "b");
    EXPECT_THAT(notices, ElementsAre(ElementsAre(u(out / "a.c"), u(out / "b.c"))));
}

TEST_F(ModelPackage, AnEditKeepsBothTablesInStepWithTheParts) {
    pack({{"a b.c", "first"}});
    pack({{"c.c", "second"}}, OpenMode::readWrite, u"r2");
    EXPECT_EQ(extract() + extract(u"zvwebview_r2_p"), "");
    EXPECT_EQ(readFiles(out), (Files{{"a b.c", "first"}, {"c.c", "second"}}));

    zvcache::OpenPackage open(u(file), OpenMode::readWrite);
    EXPECT_THAT(
        open.package.getListOfPartsInRelationship(u"zvwebview_r_p", u"2019", zvcache::mapPartNameToFolder),
        ElementsAre(u"a b.c"));
    for (const fl::ustring release : {u"r", u"r2"}) {
        const auto type = getRelationshipType(u"zvwebview_" + release + u"_p", u"2019", u"zorvelcache");
        const auto relationship = open.package.getRelationshipsByType(type).at(0);
        // The target is looked up before the relationship goes, since the lookup starts from the
        // relationship. The platform is compared with its case: "P" does not match "p".
        const auto part = open.package.getTargetPart(relationship);
        EXPECT_TRUE(partMatchesReleaseAndPlatform(part, release, u"p") &&
                    !partMatchesReleaseAndPlatform(part, release, u"P"));
        open.package.deleteRelationship(relationship.getID(), {}, {});
        open.package.deletePart(part.getName());
    }
    // The table is empty now, and must not be loaded again.
    ZVCacheOPCPartDefinition added(u(out / "c.c"), u"/new.c", u"type", u"c", {});
    open.package.addPart(added, {}, {});
    open.package.close();

    const Files entries = readEntries(file);
    EXPECT_THAT(entries.at(signatures),
                testing::AllOf(HasSubstr("part=\"/new.c\" md5="), testing::Not(HasSubstr("zvwebview"))));
    EXPECT_FALSE(entries.contains(partInformation));
    EXPECT_EQ(entries.at("/new.c"), "");
}

TEST_F(ModelPackage, ASignatureIsWrittenBackAndComparedAsTheTextThatWasStored) {
    // The search includes the closing quote of the part name, so that a longer name cannot match,
    // and the 5 skips the characters of md5=" to reach the value.
    const auto storedSignature = [&] {
        const std::string table = readEntries(file).at(signatures);
        const std::size_t start = table.find("md5=\"", table.find(folder + "a.c\"")) + 5;
        return table.substr(start, table.find('"', start) - start);
    };
    pack({{"a.c", "a"}});
    const std::string canonical = storedSignature();
    ASSERT_EQ(canonical.size(), 88U);
    // The last digit before the padding carries four bits that are not part of the digest.
    std::string sameDigest = canonical;
    // The 88 characters are 86 base64 digits and "==", which hold 64 bytes. Digit 85 gives two
    // bits to the digest and has four zero bits left over, so it is A, Q, g or w, and the next
    // character, such as B after A, decodes to the same bytes.
    ++sameDigest.at(85);
    const std::pair<const char*, std::string> cases[] = {
        {"unused bits set", sameDigest},
        {"no padding", canonical.substr(0, 86)},
        {"other characters", std::string(88, '*')},
        {"short", "not a digest"},
    };
    for (const auto& [text, signature] : cases) {
        pack({{"a.c", "a"}});
        editEntries(file, [&](Files& e) { replace(e.at(signatures), canonical, signature); });
        // Adding another release rewrites the table, and the row of a.c must pass through with its
        // text unchanged, even where that text is no digest.
        pack({{"b.c", "b"}}, OpenMode::readWrite, u"r2");
        EXPECT_EQ(storedSignature(), signature) << text;
        // Also holds for the row with unused bits set: a comparison of decoded bytes would accept
        // it, a comparison of text does not.
        EXPECT_EQ(extract(), corrupted) << text;
        EXPECT_EQ(extract(u"zvwebview_r2_p"), "") << text;
    }
}

// A pack adds rows out of order where case orders names otherwise than their files, an edit rewrites the
// table, and another writer may give the rows in any order and a name twice: the later row holds.
TEST_F(ModelPackage, EachPartHasTheSignatureOfItsLastRowInWhateverOrderTheRowsCome) {
    // Finds the quoted part name, goes back to the start of its element and takes everything up to
    // and including "/>", which is where the 2 comes from.
    const auto rowOf = [&](const std::string& table, const std::string& name) {
        const std::size_t start = table.rfind("<signature", table.find(folder + name + "\""));
        return table.substr(start, table.find("/>", start) + 2 - start);
    };
    pack({{"B.c", "b"}, {"a.c", "a"}, {"c.c", "c"}});
    const std::string table = readEntries(file).at(signatures);
    const std::string a = rowOf(table, "a.c"), b = rowOf(table, "B.c"), c = rowOf(table, "c.c");
    // The stretch from the row of a.c to the end of the row of c.c, with B.c between them, is what
    // each case replaces as a whole.
    const std::string sorted = table.substr(table.find(a), table.find(c) + c.size() - table.find(a));
    ASSERT_TRUE(sorted.starts_with(a) && sorted.find(b) != std::string::npos) << table;
    // A row that names a.c but carries the signature of B.c. It does no harm before the true row
    // of a.c and makes the extraction fail after it.
    std::string forged = b;
    replace(forged, folder + "B.c", folder + "a.c");
    const std::pair<std::string, std::string> cases[] = {
        {c + b + a, ""},
        {c + forged + b + a, ""},
        {c + b + a + forged, corrupted},
    };
    for (const auto& [rows, outcome] : cases) {
        editEntries(file, [&](Files& e) { replace(e.at(signatures), sorted, rows); });
        EXPECT_EQ(extract(), outcome) << rows;
        pack({{"b.c", "other"}}, OpenMode::readWrite, u"r2");
        const std::string written = readEntries(file).at(signatures);
        // Equal first and last positions mean that the rewritten table names a.c in one row, so
        // the duplicate is gone.
        EXPECT_EQ(written.find(folder + "a.c\""), written.rfind(folder + "a.c\"")) << rows;
        EXPECT_EQ(extract() + extract(u"zvwebview_r2_p"), outcome) << rows;
        // Restores the table that the next case expects, because its replacement looks for the
        // original rows.
        pack({{"B.c", "b"}, {"a.c", "a"}, {"c.c", "c"}});
    }
}

TEST_F(ModelPackage, DamageIsReportedAndLeavesNoFileBehind) {
    const std::string part = folder + "a%20b.c";
    const std::pair<const char*, std::function<void(Files&)>> cases[] = {
        {"other content", [&](Files& e) { e.at(part) = "forged"; }},
        {"no signature", [](Files& e) { replace(e.at(signatures), "<signature ", "<other "); }},
        {"no signature part", [](Files& e) { removePart(e, signatures); }},
        {"lost relationship",
         [](Files& e) { replace(e.at("/_rels/.rels"), "relationships/zvwebview", "relationships/x"); }},
        {"no element", [](Files& e) { e.at(partInformation) = "<model/>"; }},
        {"malformed information", [](Files& e) { e.at(partInformation).resize(100); }},
        {"another class",
         [](Files& e) {
             e.at(partInformation) =
                 "<model><zvcache.PartInfo id='00000000-0000-4000-8000-000000000001'/></model>";
         }},
        {"other requested name", [](Files& e) { replace(e.at(partInformation), "a b.c", "a c.c"); }},
        {"name outside the folder",
         [](Files& e) { replace(e.at(partInformation), "a b.c", "../escaped.c"); }},
    };
    fs::create_directory(out);
    for (const auto& [damage, apply] : cases) {
        // The second file is sound in itself. It must not appear in the output either when its
        // neighbour is damaged.
        pack({{"a b.c", "content"}, {"z.c", "more"}});
        editEntries(file, apply);
        EXPECT_EQ(extract(), corrupted) << damage;
        EXPECT_THAT(readFiles(out), IsEmpty()) << damage;
    }
    EXPECT_FALSE(fs::exists(root / "escaped.c"));
    EXPECT_EQ(extract(u"absent"), corrupted);

    pack({{"a.c", "content"}});
    // Moves the content to an entry that differs only in case, while the tables still say "a.c".
    editEntries(file, [&](Files& e) { e[folder + "A.c"] = e.extract(folder + "a.c").mapped(); });
    EXPECT_EQ(extract(), corrupted) << "an entry's name has changed its case";
}

TEST_F(ModelPackage, NoNameLeadsOutOfTheFolderEvenWhenAllTablesAgreeOnIt) {
    // The relationship name must be a whole folder of the part name with a plain relative path
    // behind it. So "/g/relx" fails for its longer folder, "/g/rel/" for having nothing behind it,
    // and "/g/rel//etc/x" for what would be an absolute path.
    for (const char16_t* name :
         {u"/g/rel/../x", u"/g/rel/a/../../x", u"/g/rel//etc/x", u"/g/rel/", u"/g/relx", u"/g/x"}) {
        EXPECT_FALSE(zvcache::mapPartNameToFolder(name, u"/folder", u"rel")) << Path(name);
    }
    pack({{"a.c", "content"}});
    zvcache::OpenPackage open(u(file), OpenMode::readWrite);
    // Added through the package itself, so signature, information and relationship all fit the
    // name, and just the mapping to a folder is left to refuse it.
    ZVCacheOPCPartDefinition part(u(root / "zvprj/zvwebview/m/a.c"), u(folder + "../escaped.c"), u"type",
                                  u"c", {});
    open.package.addPart(part);
    // Comes after addPart, which fills in the stored name used here.
    open.package.addRelationship(
        ZVCacheOPCRelationshipDefinition(part.storedName, u"2019", u"zvwebview_r_p"));
    open.package.close();
    EXPECT_EQ(extract(), corrupted);
    EXPECT_FALSE(fs::exists(root / "escaped.c"));
}

TEST_F(ModelPackage, OnlyTheHookAndTheReadersOfOlderPackagesTolerateAnUnsignedPart) {
    pack({{"a.c", "content"}});
    editEntries(file, [](Files& e) { replace(e.at(signatures), "<signature ", "<other "); });
    const zvcache::Reader reader(u(file));
    reader.getPackage().extractAndVerifyPart(reader.getPackage().getPart(PartName(u(folder + "a.c"))),
                                             u(root / "a.c"));
    EXPECT_EQ(readFile(root / "a.c"), "content");

    ZVTH_ProtectedModelPartChecksumChecks->setValue(0);
    // Succeeds because the output folder has no a.c yet. The file it writes is what makes the next
    // call fail.
    EXPECT_EQ(extract(), "");
    EXPECT_EQ(extract(), corrupted) << "an existing file cannot be judged without a signature";
}

TEST_F(ModelPackage, ALinkAtATargetOrInPlaceOfAFolderIsReplacedAndNothingOutsideIsTouched) {
    // Each link tempts in its own way: writing through "dangling.c" would create a file elsewhere,
    // writing through "linked.c" would overwrite one, and "matching.c" and "sub/c.c" already show
    // the right content through their links, yet must become real files.
    const Files files{{"dangling.c", "a"}, {"linked.c", "b"},  {"matching.c", "same"},
                      {"sub/c.c", "c"},    {"sub/d/e.c", "e"}, {"deeper/sub/f.c", "f"}};
    pack(files);
    const Files outside{{"precious", "precious"}, {"matching.c", "same"}, {"c.c", "c"}, {"sub/f.c", "f"}};
    writeFiles(root / "elsewhere", outside);
    fs::create_directories(out / "deeper");
    fs::create_symlink(root / "elsewhere/new", out / "dangling.c");
    fs::create_symlink(root / "elsewhere/precious", out / "linked.c");
    fs::create_symlink(root / "elsewhere/matching.c", out / "matching.c");
    fs::create_symlink(root / "elsewhere", out / "sub");
    fs::create_symlink(root / "elsewhere", out / "deeper/sub");

    // The first round meets the links, the second the real files that replaced them, and both must
    // end alike.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(extract(), "");
        EXPECT_EQ(readFiles(root / "elsewhere"), outside);
        EXPECT_EQ(readFiles(out), files);
        // The iterator does not follow links to folders by default, so a folder that is still a
        // link is seen as one.
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            EXPECT_FALSE(entry.is_symlink()) << entry.path();
        }
    }
}

TEST_F(ModelPackage, AReadOnlyTargetIsLeftAlone) {
    pack({{"a.c", "content"}});
    writeFile(out / "a.c", "mine");
    // The content differs, so the extraction has a reason to write, and must report an error
    // instead of replacing the file.
    fs::permissions(out / "a.c", fs::perms::owner_read);
    EXPECT_EQ(extract(), "Zorvel:cache:cannotUnpackFile");
    EXPECT_EQ(readFile(out / "a.c"), "mine");
}

} // namespace
} // namespace test
