#include "foundation/Beneath.hpp"
#include "foundation/File.hpp"
#include "foundation/Logger.hpp"
#include "foundation/OrderedTable.hpp"
#include "foundation/Xml.hpp"
#include "services/DataFile.hpp"
#include "services/Release.hpp"
#include "support/Workspace.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test {
namespace {

using Foundation = Workspace;
namespace xml = foundation::xml;

/// What a handler is given, written down as text.
struct Record final : xml::Handler {
    void startElement(const xml::Tag& tag) override {
        events += '<' + fl::i18n::to_string(tag.name);
        for (const xml::Attribute& attribute : tag.attributes) {
            events += ' ' + fl::i18n::to_string(attribute.name) + "=" + fl::i18n::to_string(attribute.value);
        }
        events += '>';
    }

    void endElement(fl::ustring_view name, fl::ustring_view text) override {
        events += fl::i18n::to_string(text) + "</" + fl::i18n::to_string(name) + '>';
    }

    std::string events;
};

/// What the parser gives for a document that comes in pieces of `pieceSize` bytes, or what it says to refuse
/// it.
std::string parsed(std::string_view document, std::size_t pieceSize = std::string_view::npos) {
    Record record;
    try {
        xml::parse(
            [&](std::span<char> buffer) {
                const std::size_t count = document.copy(buffer.data(), std::min(buffer.size(), pieceSize));
                document.remove_prefix(count);
                return count;
            },
            record);
    } catch (const xml::Error& refusal) {
        return std::string("refused: ") + refusal.what();
    }
    return record.events;
}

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

// The guard in front of the parser follows the markup on its own, so it must agree with the parser on every
// kind of markup, wherever the pieces of the document break it.
TEST_F(Foundation, TheXmlParserReadsEveryKindOfMarkupAlikeInPiecesOfAnySize) {
    const std::string document = "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n"
                                 "<!-- a - comment -->\n<?pi with > and ? and ?>\n"
                                 "<root a='x>y=z' b=\"'/>\" c = \"\">"
                                 "one &lt;&#60; <![CDATA[<<a>> ]] ]> ]]]> two<!----><!--->-->three<?p?>"
                                 "<leaf/><e x='1'\t>ä€😀</e >four"
                                 "</root>\n<!-- after -->\n";
    const std::string expected = "<root a=x>y=z b='/> c=><leaf></leaf><e x=1>ä€😀</e>four</root>";
    for (const std::size_t pieceSize :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::string_view::npos}) {
        EXPECT_EQ(parsed(document, pieceSize), expected) << pieceSize;
    }
    EXPECT_EQ(parsed("<a>one &lt;&#60; <![CDATA[<<a>> ]] ]> ]]]> two<!---->three<?p?></a>"),
              "<a>one << <<a>> ]] ]> ] twothree</a>");
}

// Other readers refuse a document with anything but white space, comments and instructions after its
// document element, so ours must not read it either: each reader would see another document.
TEST_F(Foundation, OnlyWhiteSpaceCommentsAndInstructionsFollowTheDocumentElement) {
    EXPECT_EQ(parsed("<a/> \t\r\n<!-- c --><?p ?>\n<?q <a/>?>"), "<a></a>");
    for (const std::string& trailing : std::initializer_list<std::string>{
             "junk", "<b/>", "</a>", "&amp;", "<![CDATA[x]]>", "<!DOCTYPE a>", std::string("\0junk", 5),
             std::string("\n\0", 2), "\xC3", "\xE2\x82", "\xF0\x9F\x98"}) {
        for (const std::size_t pieceSize : {std::size_t{1}, std::string_view::npos}) {
            EXPECT_THAT(parsed("<a/>" + trailing, pieceSize), testing::StartsWith("refused"))
                << testing::PrintToString(trailing) << " in pieces of " << pieceSize;
        }
    }
}

// Each limit of the parser, first reached and then passed by one. The parser holds whatever stands between
// two pieces of markup, and the markup itself, whole; the handler holds an element's text, whatever lies
// between its pieces; the scanner keeps a declaration for every name of an element; and its check for
// attributes that occur twice takes time that grows with the square of their number.
TEST_F(Foundation, TheXmlParserRefusesADocumentJustPastEachOfItsLimits) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const auto element = [](const std::string& content) { return "<a>" + content + "</a>"; };
    const auto attributes = [](std::size_t count) {
        std::string tag = "<a";
        for (std::size_t i = 0; i < count; ++i) {
            tag += " n" + std::to_string(i) + "='='";
        }
        return tag + "/>";
    };
    // The names of elements below "a", each "n", a number and as many "x" as make it `size` long.
    const auto names = [&element](std::size_t count, std::size_t size, std::size_t lastSize) {
        std::string elements;
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = 'n' + std::to_string(i);
            elements += '<' + name.append((i + 1 < count ? size : lastSize) - name.size(), 'x') + "/>";
        }
        return element(elements);
    };
    const auto declaration = [](std::size_t spaces) {
        return "<?xml version='1.0'" + std::string(spaces, ' ') + "?><a/>";
    };
    // `units` characters of text in pieces, with `between` after each piece of 999.
    const auto pieces = [](std::string_view between, std::size_t units) {
        return repeated(std::string(999, 'x') + std::string(between), units / 999 * (999 + between.size())) +
               std::string(units % 999, 'x');
    };
    const struct {
        std::string within;
        std::string past;
        const char* refusal;
    } cases[] = {
        {element(std::string(MiB, 'x')), element(std::string(MiB + 1, 'x')),
         "a run of text is longer than 1 MiB"},
        {std::string(MiB - 4, ' ') + "<a/>", std::string(MiB + 1, ' ') + "<a/>",
         "a run of text is longer than 1 MiB"},
        {element(pieces("<!---->", MiB)), element(pieces("<!---->", MiB + 1)), "more than 1 Mi characters"},
        {element(pieces("<?p?>", MiB)), element(pieces("<?p?>", MiB + 1)), "more than 1 Mi characters"},
        {element("<![CDATA[" + pieces("]]><![CDATA[", MiB) + "]]>"),
         element("<![CDATA[" + pieces("]]><![CDATA[", MiB + 1) + "]]>"), "more than 1 Mi characters"},
        {element(repeated("\xE3\xB0\xBC", 3 * (MiB / 3))),
         element(repeated("\xE3\xB0\xBC", 3 * (MiB / 3) + 3)), "1 MiB"},
        {element("<!--" + std::string(MiB - 7, '<') + "-->"),
         element("<!--" + std::string(MiB - 6, '<') + "-->"), "a comment is longer than 1 MiB"},
        {element("<?p " + std::string(MiB - 6, '<') + "?>"),
         element("<?p " + std::string(MiB - 5, '<') + "?>"), "a processing instruction is longer than 1 MiB"},
        {element("<![CDATA[" + std::string(MiB - 12, '<') + "]]>"),
         element("<![CDATA[" + std::string(MiB - 11, '<') + "]]>"), "a CDATA section is longer than 1 MiB"},
        {"<a b='" + std::string(MiB - 9, '>') + "'/>", "<a b='" + std::string(MiB - 8, '>') + "'/>",
         "a tag is longer than 1 MiB"},
        {declaration(MiB - 21), declaration(MiB - 20), "the XML declaration is longer than 1 MiB"},
        {attributes(32), attributes(33), "more than 32 attributes"},
        // "a" begins and ends with two of them.
        {element(repeated("<b/>", 2 * 4 * MiB - 8)), element(repeated("<b/>", 2 * 4 * MiB - 4)),
         "more than 2 Mi elements"},
        {names(999, 4, 4), names(1000, 4, 4), "too many names"}, // and "a" makes 1,000 and 1,001
        {names(16, 4096, 4095), names(16, 4096, 4096), "too many names"},
        {"<?xml version='1.0' encoding='UTF-8'?><a/>", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
         "not in UTF-8"},
    };
    for (const auto& [within, past, refusal] : cases) {
        EXPECT_THAT(parsed(within), testing::Not(testing::StartsWith("refused"))) << refusal;
        EXPECT_THAT(parsed(past), testing::AllOf(testing::StartsWith("refused"), HasSubstr(refusal)));
    }
    EXPECT_THAT(parsed(std::string("\xFF\xFE<\0a\0/\0>\0", 10)), testing::StartsWith("refused"));
    // The scanner holds a quoted value of the declaration whole, whatever markup it seems to hold.
    EXPECT_THAT(parsed("<?xml version='1.0' encoding='" + repeated("?><b/>", MiB) + "'?><a/>"),
                HasSubstr("the XML declaration is longer than 1 MiB"));
}

TEST_F(Foundation, AMessageCutsTheTextsFromOutsideAndNothingElse) {
    using Detailed = resource_core::MessageClass<"Zorvel:cache", "zorvelCacheChangedOrCorruptedDetailed",
                                                 fl::ustring, resource_core::Outside<std::string>>;
    const fl::ustring package = u"/" + fl::ustring(1000, u'p') + u".zvxc";
    const std::string kept = std::string(255, 'c') + "\xC3\xA4";
    const Detailed message(package, kept + std::string(10'000, 'x'));
    EXPECT_EQ(message.id(), "Zorvel:cache:zorvelCacheChangedOrCorruptedDetailed");
    const std::string quoted = kept + "\u2026 (10256 characters in all)";
    EXPECT_EQ(message.arguments(), (std::vector<resource_core::Argument>{package, quoted}));
    EXPECT_EQ(message.text(), "The cache package '" + fl::i18n::to_string(package) +
                                  "' has been changed or is corrupted: " + quoted +
                                  ". Delete it and build again.");

    using Unknown =
        resource_core::MessageClass<"qx0:messages", "UnknownType", resource_core::Outside<fl::ustring>>;
    const fl::ustring whole = fl::ustring(255, u'u') + u"😀"; // of 256 characters, the last of two units
    EXPECT_EQ(Unknown(whole).arguments().at(0), resource_core::Argument(whole));
    EXPECT_EQ(Unknown(whole + u"😀").arguments().at(0),
              resource_core::Argument(whole + u"\u2026 (257 characters in all)"));

    std::ostringstream log;
    foundation::log::set_destination(&log);
    foundation::log::basic_diagnostic_logger<char>("channel").log(
        1, "read ", resource_core::Outside<fl::ustring>(whole + u"😀"), ", kept ", package);
    EXPECT_EQ(log.str(), "channel [1] read " + fl::i18n::to_string(whole) +
                             "\u2026 (257 characters in all), kept " + fl::i18n::to_string(package) + "\n");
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
                const auto bound = table.lower_bound(wanted);
                EXPECT_EQ(bound == table.end() ? -100 : bound->first,
                          plain.lower_bound(wanted) == plain.end() ? -100 : plain.lower_bound(wanted)->first)
                    << wanted;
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

// The listing's own types stand in for a look at each entry; where it cannot tell, the entry is looked at.
TEST_F(Foundation, AListingGivesTheTypeThatAStatusOfEachEntryGives) {
    const Path folder = root / "folder";
    writeFile(folder / "b-file", "file");
    std::filesystem::create_directories(folder / "a-folder");
    std::filesystem::create_symlink(folder / "b-file", folder / "c-link-to-file");
    std::filesystem::create_symlink(folder / "a-folder", folder / "d-link-to-folder");
    std::filesystem::create_symlink(folder / "missing", folder / "e-dangling");
    ASSERT_EQ(::mkfifo((folder / "f-fifo").c_str(), 0600), 0);
    using Type = fl::filesystem::file_status::Type;
    const std::vector<std::pair<std::string, Type>> expected{
        {"a-folder", Type::directory},     {"b-file", Type::regular},
        {"c-link-to-file", Type::regular}, {"d-link-to-folder", Type::directory},
        {"e-dangling", Type::missing},     {"f-fifo", Type::other}};
    std::vector<std::pair<std::string, Type>> listed;
    for (const auto& [path, type] : fl::filesystem::list_directory_types(u(folder))) {
        listed.emplace_back(fl::i18n::to_string(path.filename()), type);
        EXPECT_EQ(type, fl::filesystem::status(path).type) << path.narrow();
        EXPECT_EQ(path, fl::filesystem::basic_path(u(folder)) / path.filename());
    }
    EXPECT_EQ(listed, expected);
    EXPECT_THROW(fl::filesystem::list_directory_types(u(root / "none")), fl::filesystem::filesystem_error);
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

// A writer that is still at work holds its temporary, and a replace that meets it leaves it alone.
TEST_F(Foundation, AReplaceLeavesTheTemporaryThatALiveWriterHolds) {
    using fl::filesystem::AtomicFile;
    writeFile(root / "file", "old");
    const Path live = root / "file.0123456789abcdef.tmp";
    writeFile(live, "being written");
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    AtomicFile next(u(root / "file"));
    next.file().writeAt(0, "new");
    next.commit(AtomicFile::Durability::survivesProcess);
    EXPECT_EQ(readFiles(root), (Files{{"file", "new"}, {live.filename(), "being written"}}));
    ::close(held);
}

TEST_F(Foundation, ASaveThatCannotMakeItsTemporaryKeepsNoDescriptor) {
    // A folder in which no file can be made, for root too.
    const fl::ustring folder = u"/proc/self";
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const std::pair<const char*, std::function<void()>> saves[] = {
        {"by path", [&] { fl::filesystem::write_file(folder + u"/saved", "content"); }},
        {"below a folder", [&] { fl::filesystem::Beneath(folder).writeFile(folder + u"/saved", "content"); }},
    };
    for (const auto& [how, save] : saves) {
        const auto before = openDescriptors();
        for (int i = 0; i < 100; ++i) {
            EXPECT_THROW(save(), fl::filesystem::filesystem_error) << how;
        }
        EXPECT_EQ(openDescriptors(), before) << how;
    }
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

// Also renewed at once, as two processes may renew it, it differs each time.
TEST_F(Foundation, AnEntryRenewedAtOnceIsToldFromWhatItWasAndOnlyThen) {
    using fl::filesystem::Beneath;
    const fl::filesystem::basic_path entry = u(root / "mark");
    Beneath below(u(root));
    EXPECT_EQ(below.identityOf(entry), std::nullopt);
    below.createDirectories(entry);
    std::vector<Beneath::Identity> seen{*below.identityOf(entry)};
    EXPECT_EQ(below.identityOf(entry), seen.back());
    for (int renewal = 0; renewal < 3; ++renewal) {
        below.renew(entry);
        const Beneath::Identity now = *below.identityOf(entry);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << renewal;
        seen.push_back(now);
    }
}

// The system ends a name at a NUL, so that "a\0b" would be "a".
TEST_F(Foundation, ANameThatLeavesTheFolderOrHoldsANulIsRefusedAndALinkAtTheFolderIsFollowed) {
    using fl::filesystem::Beneath;
    using namespace std::string_literals;
    writeFile(root / "real/kept", "kept");
    std::filesystem::create_symlink(root / "real", root / "root");
    Beneath below(u(root / "root"));
    for (const std::string& name : {"../escaped"s, "a/../../escaped"s, "."s, "a\0b"s, "a\0b/c"s}) {
        EXPECT_ANY_THROW(below.createFile(u(root / "root") + u"/" + fl::i18n::to_ustring(name))) << name;
    }
    EXPECT_ANY_THROW(below.createFile(u(root / "elsewhere")));
    const fl::ustring cut = u(root / "real") + u'\0' + u"x";
    EXPECT_ANY_THROW(Beneath(cut).createFile(cut + u"/file"));
    below.writeFile(u(root / "root/sub/new"), "new");
    EXPECT_EQ(readFiles(root / "real"), (Files{{"kept", "kept"}, {"sub/new", "new"}}));
    EXPECT_FALSE(std::filesystem::exists(root / "escaped"));
}

// An empty folder is the working folder, as a package path without a folder is a file there; and the top
// folder holds every absolute path. What lies outside a folder is refused for that reason, not another.
TEST_F(Foundation, TheWorkingFolderAndTheTopFolderHoldWhatLiesBelowThem) {
    using fl::filesystem::Beneath;
    using Type = fl::filesystem::file_status::Type;
    const Path before = std::filesystem::current_path();
    std::filesystem::current_path(root);
    std::string outside;
    try {
        Beneath working(u"");
        working.writeFile(u"sub/file", "new");
        EXPECT_EQ(working.symlinkStatus(u"sub").type, Type::directory);
        outside = failureOf([&] { working.createFile(u(root / "absolute")); })->text;
    } catch (...) {
        std::filesystem::current_path(before);
        throw;
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(readFiles(root), (Files{{"sub/file", "new"}}));
    EXPECT_THAT(outside, HasSubstr("lies outside"));
    EXPECT_EQ(Beneath(u"/").symlinkStatus(u(root / "sub/file")).type, Type::regular);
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
