// A package of a few KiB can hold texts and markup that would cost a reader far more than any package of
// its entries needs: each piece within what a part may hold, but many of them, in one part or in several.
// A restore refuses such a package as damaged, and restores nothing of it.
#include "opc/Budget.hpp"
#include "services/DataFile.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

/// A kind of text that a reader keeps: where it stands, and a piece of markup that holds one such text,
/// told apart from the others by its number as pieces that a reader keeps must be.
struct KeptText {
    const char* kind;
    const char* part;
    const char* after; // the start tag that the pieces follow
    std::string (*piece)(const std::string& number, const std::string& text);
    bool perFile; // whether the part holds a row for each file, whose texts the entries' names pay for
};

const KeptText keptTexts[] = {
    {"Override part names", "/[Content_Types].xml", "<Types",
     [](const std::string& i, const std::string& text) {
         return "<Override PartName=\"/" + i + text + "\" ContentType=\"a/b\"/>";
     },
     true},
    {"Default extensions", "/[Content_Types].xml", "<Types",
     [](const std::string& i, const std::string& text) {
         return "<Default Extension=\"" + i + text + "\" ContentType=\"a/b\"/>";
     },
     true},
    {"content types", "/[Content_Types].xml", "<Types",
     [](const std::string& i, const std::string& text) {
         return "<Default Extension=\"x" + i + "\" ContentType=\"a/" + i + text + "\"/>";
     },
     true},
    {"External relationship targets", "/_rels/.rels", "<Relationships",
     [](const std::string& i, const std::string& text) {
         return "<Relationship Id=\"x" + i + "\" TargetMode=\"External\" Type=\"urn:x\" Target=\"" + i +
                text + "\"/>";
     },
     true},
    {"External relationship types", "/_rels/.rels", "<Relationships",
     [](const std::string& i, const std::string& text) {
         return "<Relationship Id=\"y" + i + "\" TargetMode=\"External\" Type=\"urn:" + i + text +
                "\" Target=\"urn:x\"/>";
     },
     true},
    {"signature values", "/info/partSignatures.xml", "<signatures",
     [](const std::string& i, const std::string& text) {
         return "<signature xmlns=\"\" part=\"/" + i + "\" md5=\"" + text + "\"/>";
     },
     true},
    {"signed part names", "/info/partSignatures.xml", "<signatures",
     [](const std::string& i, const std::string& text) {
         return "<signature xmlns=\"\" part=\"/" + i + text + "\" md5=\"AAAA\"/>";
     },
     true},
    {"releases of the master information", "/info/masterInformation.xml", "<entries",
     [](const std::string& i, const std::string& text) {
         return "<zvcache.ReleaseMap id=\"00000000-0000-4000-8000-" + std::string(12 - i.size(), '0') + i +
                "\"><release>" + i + text + "</release><platforms>linux64</platforms></zvcache.ReleaseMap>";
     },
     false},
    {"platforms of a release", "/info/masterInformation.xml", "<zvcache.ReleaseMap",
     [](const std::string& i, const std::string& text) { return "<platforms>" + i + text + "</platforms>"; },
     false},
    {"sub-models of the information", "/2026-2/linux64/info/extraInformation.xml", "<zvcache.Information",
     [](const std::string& i, const std::string& text) { return "<subModels>" + i + text + "</subModels>"; },
     false},
    {"core properties", "/properties/core.xml", "<cp:coreProperties",
     [](const std::string& i, const std::string& text) {
         return "<cp:t" + i + ">" + text + "</cp:t" + i + ">";
     },
     false},
    {"host properties", "/properties/host.xml", "<hostProperties",
     [](const std::string& i, const std::string& text) { return "<t" + i + ">" + text + "</t" + i + ">"; },
     false},
};

void insertAfter(std::string& content, std::string_view tag, std::string_view payload) {
    const std::size_t tagAt = content.find(tag);
    ASSERT_NE(tagAt, std::string::npos) << tag;
    content.insert(content.find('>', tagAt) + 1, payload);
}

/// `count` pieces of `kind`, each of whose texts is `size` bytes long.
void keep(Files& entries, const KeptText& kind, std::size_t count, std::size_t size) {
    std::string pieces;
    for (std::size_t i = 0; i < count; ++i) {
        pieces += kind.piece(std::to_string(i), std::string(size, 'k'));
    }
    insertAfter(entries.at(kind.part), kind.after, pieces);
}

class HostilePackages : public Workspace {
protected:
    HostilePackages() {
        writeFiles(root / "built", simTarget(1));
        packSim(root / "built");
    }

    /// Restores the package, with `edit`, into a folder of its own, and gives what it failed with.
    zvsvDiagnostic restoreEdited(const std::function<void(Files&)>& edit) {
        std::filesystem::remove_all(folder);
        writeFile(folder / "m.zvxc", readFile(root / "built/m.zvxc"));
        editEntries(folder / "m.zvxc", edit);
        return failureOf([&] { unpackSim(folder); });
    }

    void expectRestored(const std::function<void(Files&)>& edit) {
        const auto failure = restoreEdited(edit);
        EXPECT_FALSE(failure) << failure->text;
        EXPECT_EQ(readBuild(folder), simTarget(1));
    }

    void expectRefused(const std::function<void(Files&)>& edit) {
        const auto failure = restoreEdited(edit);
        ASSERT_TRUE(failure);
        EXPECT_THAT(failure->id, testing::StartsWith(corrupted)) << failure->text;
        EXPECT_THAT(readBuild(folder), IsEmpty());
    }

    const Path folder = root / "restored";
};

// A few texts of each kind are what a package of these entries may hold; a few of every kind at once, or
// many of one, are more, though each stands within what a part may hold.
constexpr std::size_t fewTexts = 4;
constexpr std::size_t fewTextsSize = 16 << 10;
constexpr std::size_t manyTexts = 8;
constexpr std::size_t manyTextsSize = 256 << 10;

TEST_F(HostilePackages, OfManyTextsThatAReaderKeepsAreRefusedWhateverPartHoldsThem) {
    for (const KeptText& kind : keptTexts) {
        SCOPED_TRACE(kind.kind);
        expectRestored([&](Files& entries) { keep(entries, kind, fewTexts, fewTextsSize); });
        expectRefused([&](Files& entries) { keep(entries, kind, manyTexts, manyTextsSize); });
    }
    expectRefused([&](Files& entries) {
        for (const KeptText& kind : keptTexts) {
            keep(entries, kind, fewTexts, fewTextsSize);
        }
    });
}

/// `count` empty entries beside the package's own, whose names in the central directory are `length`
/// bytes long, and which a content type covers: what a package of as many files of such names may hold.
void pad(Files& entries, std::size_t count, std::size_t length) {
    insertAfter(entries.at("/[Content_Types].xml"), "<Types",
                "<Default Extension=\"x\" ContentType=\"a/b\"/>");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string own = "/" + std::to_string(i) + ".x";
        entries["/" + std::string(length - own.size(), 'p') + own] = "";
    }
}

TEST_F(HostilePackages, OfManyTextsOfTheInformationOrPropertiesAreRefusedBesideEntriesOfLongNames) {
    // Entries that let the rows for each file hold more text than the many texts below.
    constexpr std::size_t entries = 1'000;
    constexpr std::size_t nameLength = 200;
    for (const KeptText& kind : keptTexts) {
        SCOPED_TRACE(kind.kind);
        const auto padded = [&](Files& held) {
            pad(held, entries, nameLength);
            keep(held, kind, manyTexts, manyTextsSize);
        };
        if (kind.perFile) {
            expectRestored(padded);
        } else {
            expectRefused(padded);
        }
    }
}

TEST_F(HostilePackages, LeaveTheLongestTextsOfTheInformationToASoundPackage) {
    // The sub-models of a large model, of the longest names, in its one information part.
    const Path built = root / "built";
    vyArray::Strings names;
    for (int i = 1'000; i < 2'000; ++i) {
        names.push_back(fl::ustring(246, u's') + fl::i18n::to_ustring(std::to_string(i)));
    }
    vxd_developer_api::vxdSave(built / "zvprj/sim/m/klvinternal/binfo_mdlref.vxd",
                               {{"infoStruct", matrix::create_struct({{"modelRefsAll", {names}}})}});
    const Files target = readBuild(built);
    packSim(built);
    EXPECT_FALSE(restoreEdited([](Files& /*entries*/) {}));
    EXPECT_EQ(readBuild(folder), target);

    // Reader and writer count those texts alike.
    opc::Budget::Table table = opc::Budget::allowances;
    auto& allowance = table[static_cast<std::size_t>(opc::Budget::Kind::wholeText)];
    allowance.constant = 250'000;
    const opc::Budget::Override less(table);
    expectRefused([](Files& /*entries*/) {});
    std::filesystem::remove(built / "m.zvxc");
    const auto failure = failureOf([&] { packSim(built); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, "Zorvel:cache:packageTooLargeToRead");
    EXPECT_THAT(failure->text, HasSubstr(allowance.what));
}

/// Markup that costs a reader by the piece: the same piece, as often as the case says, in each of `parts`.
struct ManyPieces {
    const char* kind;
    std::vector<std::pair<const char*, const char*>> parts; // and the start tags that the pieces follow
    std::string (*piece)(const std::string& number);
    std::size_t few;  // in each part
    std::size_t many; // in each part
};

// The parts that let other elements stand beside their own, with their root elements.
const std::vector<std::pair<const char*, const char*>> tolerantParts{
    {"/[Content_Types].xml", "<Types"},
    {"/info/partSignatures.xml", "<signatures"},
    {"/properties/core.xml", "<cp:coreProperties"},
    {"/properties/host.xml", "<hostProperties"},
};

const ManyPieces manyPieces[] = {
    {"empty elements", tolerantParts, [](const std::string& /*number*/) { return std::string("<e/>"); }, 100,
     10'000},
    {"tags of 31 attributes", tolerantParts,
     [](const std::string& /*number*/) {
         std::string tag = "<e";
         for (int i = 0; i < 31; ++i) {
             tag += " a" + std::to_string(i) + "=\"\"";
         }
         return tag + "/>";
     },
     100, 10'000},
    {"tags of 30 namespace declarations", tolerantParts,
     [](const std::string& /*number*/) {
         std::string tag = "<e";
         for (int i = 0; i < 30; ++i) {
             tag += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
         }
         return tag + "/>";
     },
     100, 10'000},
    {"runs of &amp;", tolerantParts,
     [](const std::string& /*number*/) { return "<e>" + repeated("&amp;", 64 << 10) + "</e>"; }, 1, 16},
    {"signature rows",
     {{"/info/partSignatures.xml", "<signatures"}},
     [](const std::string& i) { return "<signature xmlns=\"\" part=\"/s" + i + "\" md5=\"AAAA\"/>"; },
     8,
     2'000},
    {"rows of content types",
     {{"/[Content_Types].xml", "<Types"}},
     [](const std::string& i) { return "<Override PartName=\"/o" + i + "\" ContentType=\"a/b\"/>"; },
     8,
     2'000},
    {"releases of the master information",
     {{"/info/masterInformation.xml", "<entries"}},
     [](const std::string& i) {
         return "<zvcache.ReleaseMap id=\"00000000-0000-4000-8000-" + std::string(12 - i.size(), '0') + i +
                "\"><release>" + i + "</release></zvcache.ReleaseMap>";
     },
     8,
     2'000},
    {"External relationships",
     {{"/_rels/.rels", "<Relationships"}},
     [](const std::string& i) {
         return "<Relationship Id=\"x" + i + "\" TargetMode=\"External\" Type=\"urn:x\" Target=\"urn:x\"/>";
     },
     8,
     2'000},
};

TEST_F(HostilePackages, OfManyPiecesOfMarkupAreRefusedAlsoWhereEachPartHoldsFew) {
    for (const ManyPieces& kind : manyPieces) {
        SCOPED_TRACE(kind.kind);
        const auto put = [&](std::size_t count) {
            return [&kind, count](Files& entries) {
                for (const auto& [part, after] : kind.parts) {
                    std::string pieces;
                    for (std::size_t i = 0; i < count; ++i) {
                        pieces += kind.piece(std::to_string(i));
                    }
                    insertAfter(entries.at(part), after, pieces);
                }
            };
        };
        expectRestored(put(kind.few));
        expectRefused(put(kind.many));
    }
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(piece, at)) != std::string_view::npos; at += piece.size()) {
        ++count;
    }
    return count;
}

TEST_F(HostilePackages, AreHeldToRowsOfContentTypesAndModelElementsThatAPackCountsAlike) {
    const Path package = root / "built/m.zvxc";
    std::size_t rows = 0;
    std::size_t elements = 0;
    for (const auto& [name, content] : readEntries(package)) {
        if (name == "/[Content_Types].xml") {
            rows = occurrences(content, "<Default ") + occurrences(content, "<Override ");
        } else if (content.find("<model>") != std::string::npos) {
            elements += occurrences(content, " id=\"");
        }
    }
    ASSERT_GT(rows, 0U);
    ASSERT_GT(elements, 0U);

    for (const auto& [kind, held] : {std::pair(opc::Budget::Kind::contentTypes, rows),
                                     std::pair(opc::Budget::Kind::elements, elements)}) {
        opc::Budget::Table table = opc::Budget::allowances;
        auto& allowance = table[static_cast<std::size_t>(kind)];
        SCOPED_TRACE(allowance.what);
        const opc::Budget::Override exactly(table);
        allowance = {kind, allowance.what, held, 0, 0};
        std::filesystem::remove(package);
        packSim(root / "built");
        expectRestored([](Files& /*entries*/) {});

        allowance.constant = held - 1;
        expectRefused([](Files& /*entries*/) {});
        std::filesystem::remove(package);
        const auto failure = failureOf([&] { packSim(root / "built"); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->id, "Zorvel:cache:packageTooLargeToRead");
        EXPECT_THAT(failure->text, HasSubstr(allowance.what));
    }
}

} // namespace
} // namespace test
