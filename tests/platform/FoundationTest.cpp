#include "foundation/Beneath.hpp"
#include "foundation/File.hpp"
#include "foundation/OrderedTable.hpp"
#include "services/DataFile.hpp"
#include "services/Release.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using Foundation = Workspace;

TEST_F(Foundation, TextSurvivesBothConversionsAndStrayBytesAreRefused) {
    EXPECT_EQ(fl::i18n::to_ustring("aä€😀"), u"aä€😀");
    EXPECT_EQ(fl::i18n::to_string(u"aä€😀"), "aä€😀");
    for (const char* stray : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80"}) {
        EXPECT_EQ(errorOf([&] { fl::i18n::to_ustring(stray); }), "fl:i18n:InvalidUtf8");
    }
}

// The fast forms must agree with the plain ones: on sizes around the blocks they compare, on a difference in
// each place of a block, and on stray surrogates.
TEST_F(Foundation, TheFastTextMeasuresAgreeWithThePlainOnes) {
    const fl::ustring shared(70, u'p');
    std::vector<fl::ustring> texts = {u"", u"a", u"aä€😀", u"\xD800", u"x\xDC00y", u"\xD83D", u"é/\xFFFF"};
    for (std::size_t size : {15, 16, 17, 31, 32, 33, 70}) {
        texts.push_back(shared.substr(0, size));
        for (std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
            fl::ustring changed = shared.substr(0, size);
            changed[at] = u'o';
            texts.push_back(changed);
            changed[at] = u'\xE000';
            texts.push_back(changed + u"tail");
        }
    }
    for (const fl::ustring& left : texts) {
        EXPECT_EQ(fl::i18n::utf8_size(left), fl::i18n::to_string(left).size());
        for (const fl::ustring& right : texts) {
            EXPECT_EQ(fl::less_by_units(left, right), left < right);
            const auto [leftEnd, rightEnd] =
                std::mismatch(left.begin(), left.end(), right.begin(), right.end());
            EXPECT_EQ(fl::first_difference(left, right), static_cast<std::size_t>(leftEnd - left.begin()));
        }
    }
}

// Whatever the order of the keys, in order, backwards, or jumping about, and whatever was erased, the table
// answers as a plain map does, also where the key that it remembers is gone.
TEST_F(Foundation, AnOrderedTableAnswersAsAPlainMapWhereverItsKeysArrive) {
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {3, 1, 4, 1, 5, 9, 2, 6}, {2, 2, 3, 3, 1, 1}};
    for (const std::vector<int>& order : orders) {
        fl::OrderedTable<std::map<int, int>> table;
        std::map<int, int> plain;
        for (const int key : order) {
            EXPECT_EQ(table.try_emplace(key, key).second, plain.try_emplace(key, key).second);
            EXPECT_EQ(table.insert_or_assign(key + 1, -key)->second, -key);
            plain.insert_or_assign(key + 1, -key);
            for (const int wanted : {key - 1, key, key + 1, key + 2}) {
                const auto found = table.find(wanted);
                ASSERT_EQ(found == table.end(), !plain.contains(wanted)) << wanted;
                if (found != table.end()) {
                    EXPECT_EQ(found->second, plain.at(wanted));
                }
            }
            // The entry just found goes; the next search must not start from it.
            ASSERT_NE(table.find(key), table.end());
            table.erase(key);
            plain.erase(key);
            EXPECT_FALSE(table.contains(key));
            EXPECT_EQ(table.all(), plain);
        }
        table.clear();
        EXPECT_FALSE(table.contains(order.front() + 1));
        EXPECT_TRUE(table.try_emplace(order.front(), 0).second);
    }
}

TEST_F(Foundation, AnAtomicFileShowsNothingUntilItsCommitAndKeepsThePermissions) {
    using fl::filesystem::AtomicFile;
    writeFile(root / "file", "old");
    std::filesystem::permissions(root / "file", std::filesystem::perms(0640));

    AtomicFile(u(root / "file")).file().writeAt(0, "abandoned");
    AtomicFile next(u(root / "file"));
    next.file().writeAt(0, "new");
    EXPECT_EQ(readFile(root / "file"), "old");

    next.commit(AtomicFile::Durability::survivesMachine);
    EXPECT_EQ(readFiles(root), (Files{{"file", "new"}}));
    EXPECT_EQ(std::filesystem::status(root / "file").permissions(), std::filesystem::perms(0640));
}

TEST_F(Foundation, AFileIsCreatedInPlaceOfALinkAndWhatTheLinkLeadsToStays) {
    writeFile(root / "outside/precious", "precious");
    std::filesystem::create_directories(root / "folder");
    std::filesystem::create_symlink(root / "outside/precious", root / "folder/linked");
    std::filesystem::create_symlink(root / "outside/new", root / "folder/dangling");
    for (const char* name : {"linked", "dangling"}) {
        fl::filesystem::File::create(u(root / "folder" / name)).writeAt(0, name);
    }
    EXPECT_EQ(readFiles(root / "outside"), (Files{{"precious", "precious"}}));
    EXPECT_EQ(readFiles(root / "folder"), (Files{{"dangling", "dangling"}, {"linked", "linked"}}));
    EXPECT_FALSE(std::filesystem::is_symlink(root / "folder/linked"));
}

// A replace killed between its link and its rename leaves the temporary; the next replace of that file
// takes it away, and leaves the temporaries of other files and names that only look alike.
TEST_F(Foundation, AReplaceRemovesTheTemporariesThatAnEarlierOneLeft) {
    using fl::filesystem::AtomicFile;
    const Files left{{"file.0123456789abcdef.tmp", "left"}, {"file.fedcba9876543210.tmp", "left"}};
    const Files others{
        {"other.0123456789abcdef.tmp", "other"}, {"file.0123.tmp", "alike"}, {"file.tmp", "alike"}};
    writeFile(root / "file", "old");
    writeFiles(root, left);
    writeFiles(root, others);
    for (const auto& [name, content] : left) {
        EXPECT_TRUE(fl::filesystem::isTemporaryName(fl::i18n::to_ustring(name)));
    }

    AtomicFile next(u(root / "file"));
    next.file().writeAt(0, "new");
    next.commit(AtomicFile::Durability::survivesProcess);
    Files expected = others;
    expected.emplace("file", "new");
    EXPECT_EQ(readFiles(root), expected);
}

// Each operation below the folder meets a link on its way or in its place. Whatever the link leads to stays
// as it was, and what is written lies in real folders below the root.
TEST_F(Foundation, NothingBelowAFolderIsWrittenOrRemovedThroughALink) {
    namespace std_fs = std::filesystem;
    using fl::filesystem::Beneath;
    const Path below = root / "below";
    const Path outside = root / "outside";
    const Files precious{{"a/file", "precious"}, {"file", "precious"}};
    struct Case {
        const char* name;
        const char* link; // below the root, to the outside folder
        std::function<void(Beneath&)> act;
        Files expected; // below the root afterwards
    };
    const Files untouched{{"x", "link"}};
    const auto at = [&](const char* name) { return fl::filesystem::basic_path(u(below / name)); };
    const std::vector<Case> cases = {
        {"a new file on the way",
         "x",
         [&](Beneath& b) { b.createFile(at("x/a/new")).writeAt(0, "new"); },
         {{"x/a/new", "new"}}},
        {"a new file in its place",
         "x",
         [&](Beneath& b) { b.createFile(at("x")).writeAt(0, "new"); },
         {{"x", "new"}}},
        {"a replaced file on the way",
         "x",
         [&](Beneath& b) { b.writeFile(at("x/file"), "new"); },
         {{"x/file", "new"}}},
        {"a folder in its place", "x/y", [&](Beneath& b) { EXPECT_TRUE(b.createDirectory(at("x/y"))); }, {}},
        {"a removal on the way", "x", [&](Beneath& b) { EXPECT_FALSE(b.remove(at("x/file"))); }, untouched},
        {"a removal of all on the way", "x", [&](Beneath& b) { b.removeAll(at("x/a")); }, untouched},
        {"a removal of all in its place", "x/y", [&](Beneath& b) { b.removeAll(at("x")); }, {}},
        {"the execute bits", "x", [&](Beneath& b) { EXPECT_ANY_THROW(b.addPermissions(at("x"), 0111)); },
         untouched},
        {"a look on the way", "x",
         [&](Beneath& b) {
             EXPECT_EQ(b.symlinkStatus(at("x/file")).type, fl::filesystem::file_status::Type::missing);
         },
         untouched},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std_fs::remove_all(below);
        std_fs::remove_all(outside);
        writeFiles(outside, precious);
        std_fs::create_directories((below / test.link).parent_path());
        std_fs::create_symlink(outside, below / test.link);
        {
            Beneath folder(u(below));
            test.act(folder);
        }
        EXPECT_EQ(readFiles(outside), precious);
        Files found;
        for (const auto& entry : std_fs::recursive_directory_iterator(below)) {
            const std::string name = entry.path().lexically_relative(below).string();
            if (entry.is_symlink()) {
                found.emplace(name, "link");
            } else if (!entry.is_directory()) {
                found.emplace(name, readFile(entry.path()));
            }
        }
        EXPECT_EQ(found, test.expected);
    }
}

TEST_F(Foundation, ANameThatLeavesTheFolderIsRefusedAndALinkAtTheFolderIsFollowed) {
    using fl::filesystem::Beneath;
    writeFile(root / "real/kept", "kept");
    std::filesystem::create_symlink(root / "real", root / "root");
    Beneath below(u(root / "root"));
    for (const char* name : {"../escaped", "a/../../escaped", "."}) {
        EXPECT_ANY_THROW(below.createFile(u(root / "root") + u"/" + fl::i18n::to_ustring(name))) << name;
    }
    EXPECT_ANY_THROW(below.createFile(u(root / "elsewhere")));
    below.writeFile(u(root / "root/sub/new"), "new");
    EXPECT_EQ(readFiles(root / "real"), (Files{{"kept", "kept"}, {"sub/new", "new"}}));
    EXPECT_FALSE(std::filesystem::exists(root / "escaped"));
}

TEST_F(Foundation, OnlyReleasesUpToTheRunningOneAreKnown) {
    const auto isKnown = [](const char16_t* text) {
        return zvu::ZorvelVersions::isKnownRelease(zvu::ZorvelRelease::fromString(text));
    };
    for (const char16_t* known : {u"2015-1", u"2018-2", u"2026-2"}) {
        EXPECT_TRUE(isKnown(known));
    }
    for (const char16_t* unknown : {u"2014-2", u"2027-1", u"2020-3", u"2020", u"-1", u""}) {
        EXPECT_FALSE(isKnown(unknown));
    }
}

TEST_F(Foundation, ADataFileGivesBackItsVariablesAndADamagedOneDoesNotOpen) {
    using namespace vxd_developer_api;
    const Path file = root / "data.vxd";
    vxdSave(file, {{"info", matrix::create_struct({{"names", {vyArray::Strings{u"a", u"ü"}}}})}});
    const auto info = vxdGetVariable(vxdOpen(file), "info");
    EXPECT_THAT(matrix::get_ustring_array(vyGetField(info.get(), 0, "names")), ElementsAre(u"a", u"ü"));
    EXPECT_EQ(vxdGetVariable(vxdOpen(file), "other"), nullptr);

    std::string deep = R"({"variables": {"x": )";
    for (int i = 0; i < 20'000; ++i) {
        deep += R"({"cell": [)";
    }
    const std::string uneven = R"({"variables": {"x": {"struct": {"fields": ["f"], "elements": [[]]}}}})";
    for (const std::string& content : {std::string(), std::string("[1]"), uneven, deep}) {
        writeFile(file, content);
        EXPECT_EQ(vxdOpen(file), nullptr) << content.substr(0, 80);
    }

    const auto holding = [](const std::string& value) { return R"({"variables": {"x": )" + value + "}}"; };
    for (const char* fits :
         {R"({"int32": -2147483648})", R"({"int32": 2147483647})", R"({"double": [1e+300, 7, null]})"}) {
        writeFile(file, holding(fits));
        EXPECT_NE(vxdOpen(file), nullptr) << fits;
    }
    for (const char* doesNotFit :
         {R"({"int32": 1e+300})", R"({"int32": 2147483648})", R"({"int32": -2147483649})",
          R"({"int32": 18446744073709551615})", R"({"int32": 2.5})", R"({"int32": true})",
          R"({"double": [true]})", R"({"double": ["1"]})"}) {
        writeFile(file, holding(doesNotFit));
        EXPECT_EQ(vxdOpen(file), nullptr) << doesNotFit;
    }
}

} // namespace
} // namespace test
