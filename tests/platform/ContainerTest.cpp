/*
 * Tests the package container from the bytes of a ZIP archive up to parts, relationships and cost
 * limits. Helpers read and write little-endian fields, rebuild an archive in ZIP64 form, shift its
 * offsets or write plain stored entries, so that tests can damage chosen fields and compare the
 * complaint. Opened joins a physical package with the package over it. The Container fixture
 * writes p.zip with three parts; a test then typically edits and closes it and opens it again,
 * because changes reach the file when close() commits them.
 */
#include "opc/Budget.hpp"
#include "opc/CoreProperties.hpp"
#include "opc/Package.hpp"
#include "opc/ZipArchive.hpp"
#include "opc/ZipPhysicalPackage.hpp"
#include "services/FileNameUtils.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using namespace opc::model;
using opc::interfaces::OpenMode;

/// The little-endian bytes of `value`.
template <class Number>
std::string le(Number value) {
    // The type of value sets the width of the field, so callers choose it with care: a
    // std::uint16_t of 1 gives the bytes 01 00, a std::uint64_t gives eight.
    std::string bytes;
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

// Reads size bytes, at most eight, as a little-endian number: 34 12 gives 0x1234. They must lie
// inside the string, as operator[] does not check. Going through unsigned char keeps a byte of
// 0x80 or more from being sign-extended over the higher ones.
std::uint64_t fieldAt(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return value;
}

/// The same archive as one too large for the classic fields would be written: every size and offset in a
/// ZIP64 extra field, and the directory found through the ZIP64 end record.
std::string zip64Form(const std::string& zip) {
    // The last signature is taken for the end record, which holds as long as no archive comment
    // contains one. That record has the number of entries at 10 and the offset of the central
    // directory at 16.
    const std::size_t end = zip.rfind("PK\5\6");
    const std::uint64_t count = fieldAt(zip, end + 10, 2);
    const std::uint64_t begin = fieldAt(zip, end + 16, 4);
    const std::string saturated = "\xff\xff\xff\xff";
    std::string entries;
    std::string directory;
    // Walks the central headers. One is 46 fixed bytes followed by name, extra field and comment,
    // whose lengths stand at 28, 30 and 32, so at moves on at the end of the body, once these are
    // known.
    for (std::size_t at = begin, i = 0; i < count; ++i) {
        const std::size_t name = fieldAt(zip, at + 28, 2);
        const std::size_t extra = fieldAt(zip, at + 30, 2);
        const std::size_t comment = fieldAt(zip, at + 32, 2);
        const std::uint64_t size = fieldAt(zip, at + 24, 4);
        const std::uint64_t storedSize = fieldAt(zip, at + 20, 4);
        const std::size_t local = fieldAt(zip, at + 42, 4);
        const std::size_t localExtra = fieldAt(zip, local + 28, 2);
        // Offsets cannot be kept from the old archive, because an entry grows by the 20 bytes of
        // its local field: the second starts 20 bytes later than before, the third 40. The size of
        // what has been written so far is the new offset.
        const std::uint64_t position = entries.size();

        std::string localHeader = zip.substr(local, 30);
        // Both 32-bit sizes, at 18 and 22, are saturated, which sends a reader to the ZIP64 field.
        // That field is 2 bytes of id, 2 of length and two 8-byte sizes, hence 20 more bytes of
        // extra data.
        localHeader.replace(18, 8, saturated + saturated);
        localHeader.replace(28, 2, le(static_cast<std::uint16_t>(localExtra + 20)));
        entries += localHeader + zip.substr(local + 30, name + localExtra) + le<std::uint16_t>(1) +
                   le<std::uint16_t>(16) + le(size) + le(storedSize) +
                   zip.substr(local + 30 + name + localExtra, storedSize);

        // The field gives the full size before the stored one, the reverse of the classic header,
        // which has the stored size at 20 and the full one at 24. With the offset this makes 24
        // bytes of data, 28 with id and length.
        const std::string field =
            le<std::uint16_t>(1) + le<std::uint16_t>(24) + le(size) + le(storedSize) + le(position);
        std::string header = zip.substr(at, 46);
        header.replace(20, 8, saturated + saturated);
        header.replace(30, 2, le(static_cast<std::uint16_t>(extra + field.size())));
        header.replace(42, 4, saturated);
        directory +=
            header + zip.substr(at + 46, name + extra) + field + zip.substr(at + 46 + name + extra, comment);
        at += 46 + name + extra + comment;
    }
    std::string result = entries + directory;
    // Taken before the ZIP64 end record is appended, because the locator behind it must point to
    // its start. The record's own length field leaves out the signature and itself: 56 bytes less
    // 12 are 44.
    const std::uint64_t record = result.size();
    result += "PK\6\6" + le<std::uint64_t>(44) + le<std::uint16_t>(45) + le<std::uint16_t>(45) +
              le<std::uint32_t>(0) + le<std::uint32_t>(0) + le(count) + le(count) +
              le<std::uint64_t>(directory.size()) + le<std::uint64_t>(entries.size());
    result += "PK\6\7" + le<std::uint32_t>(0) + le(record) + le<std::uint32_t>(1);
    result +=
        "PK\5\6" + le<std::uint32_t>(0) + "\xff\xff\xff\xff" + saturated + saturated + le<std::uint16_t>(0);
    return result;
}

/// The archive with `bytes` before it and its offsets moved to match, which readers that find the central
/// directory by its end read alike, and a reader that goes front to back does not.
std::string prepended(const std::string& bytes, std::string zip) {
    const auto moved = [&](std::size_t at) {
        zip.replace(at, 4, le(static_cast<std::uint32_t>(fieldAt(zip, at, 4) + bytes.size())));
    };
    const std::size_t end = zip.rfind("PK\5\6");
    const std::uint64_t count = fieldAt(zip, end + 10, 2);
    for (std::size_t at = fieldAt(zip, end + 16, 4), i = 0; i < count; ++i) {
        moved(at + 42);
        at += 46 + fieldAt(zip, at + 28, 2) + fieldAt(zip, at + 30, 2) + fieldAt(zip, at + 32, 2);
    }
    // The directory offset is moved last because the loop reads it to find the first header. Moved
    // sooner, it would send the loop bytes.size() too far, as zip does not have the new bytes in
    // front yet.
    moved(end + 16);
    return bytes + zip;
}

/// The CRC-32 of ZIP, bit by bit.
std::uint32_t crc32Of(std::string_view bytes) {
    // ZIP starts from all ones and inverts at the end, so empty input gives the inverse of
    // 0xffffffff, which is 0.
    std::uint32_t crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // 0U - (crc & 1U) is all ones when the bit shifted out is 1 and zero otherwise, so the
            // polynomial is mixed in without a branch.
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

using opc::zippackage::ZipArchive;
using opc::zippackage::ZipEntry;
/// Names and contents, in the order of an archive.
using Contents = std::vector<std::pair<std::string, std::string>>;

/// An archive of stored entries, written as the container writes one.
void writeArchive(const Path& file, const Contents& contents) {
    // Holds a view and owns nothing, so the content must outlive the stream; here contents keeps
    // it for the whole call of write. A read copies what fits, and 0 marks the end.
    struct Bytes final : opc::InputStream {
        explicit Bytes(std::string_view bytes) : rest(bytes) {}
        std::size_t read(std::span<char> buffer) override {
            const std::size_t count = rest.copy(buffer.data(), buffer.size());
            rest.remove_prefix(count);
            return count;
        }
        std::string_view rest;
    };
    auto output = fl::filesystem::File::create(u(file));
    ZipArchive::write(
        [&](const ZipArchive::Visitor& visit) {
            for (const auto& named : contents) {
                const std::string& content = named.second;
                // The entry is stored and not deflated, so its two sizes are the same.
                const ZipEntry entry{
                    named.first, {false, crc32Of(content), content.size(), content.size()}, 0, 0};
                visit(entry, [&] { return std::make_unique<Bytes>(content); });
            }
        },
        output);
}

/// What the container reads of each entry of an archive.
Contents readArchive(const Path& file) {
    ZipArchive archive(fl::filesystem::File::open(u(file)));
    std::vector<ZipEntry> entries;
    archive.forEachEntry([&](ZipEntry&& entry) { entries.push_back(std::move(entry)); });
    Contents contents;
    for (const ZipEntry& entry : entries) {
        contents.emplace_back(entry.name, opc::StreamHelper::readDocument(*opc::zippackage::openContent(
                                              archive.openStored(entry), entry.content, entry.name)));
    }
    return contents;
}

/// The targets of the relationships of `type`, in the order in which the package gives them.
std::vector<fl::ustring> targetsOf(const Package& package, const fl::ustring& type) {
    std::vector<fl::ustring> targets;
    for (const Relationship& relationship : package.getRelationshipsByType(type)) {
        targets.emplace_back(relationship.getTargetURI().toString());
    }
    return targets;
}

// Opens a package for the length of a scope. zip is declared before package because package is
// built on it: members are made in the order of declaration and destroyed in reverse. Leaving the
// scope without package.close() drops the changes.
struct Opened {
    Opened(const Path& file, OpenMode mode) : zip(u(file), false) { package.open(mode); }

    // Makes a part and a urn:file relationship that leads to it, so tests can count files by their
    // relationships. The part comes first: when its name is refused, no relationship is left
    // behind.
    void add(const char16_t* name, std::string_view content) {
        package.createPart(PartName(name), ContentType(u"text/plain;release=r1")).setContent(content);
        package.createInternalRelationship(u"urn:file", URI(name));
    }

    std::string read(fl::ustring_view name) {
        return opc::StreamHelper::readDocument(*package.getPart(PartName(name)).getInputStream());
    }

    opc::zippackage::ZipPhysicalPackage zip;
    Package package{zip};
};

// Starts a test with p.zip holding a large, a small and an empty part, with their urn:file
// relationships in that order. root comes from the base class, and file and large have
// initializers, so they are ready when the constructor body runs although they are declared below
// it.
class Container : public Workspace {
protected:
    Container() {
        Opened created(file, OpenMode::create);
        created.add(u"/a.bin", large);
        created.add(u"/b.bin", "second");
        created.add(u"/empty.bin", "");
        created.package.close();
    }

    const Path file = root / "p.zip";
    const std::string large = noise(200'000, 1);
};

TEST_F(Container, AnEditKeepsWhatItDoesNotTouch) {
    Opened edited(file, OpenMode::readWrite);
    // Index 1 is b.bin, the second file that the fixture added. Relationship and part are deleted
    // separately, and the part is named in capitals, since names ignore ASCII case.
    edited.package.deleteRelationship(edited.package.getRelationshipsByType(u"urn:file").at(1).getID());
    edited.package.deletePart(PartName(u"/B.BIN"));
    edited.add(u"/c.bin", "third");
    opc::kvservices::CorePropertiesManager(&edited.package).setCoreProperties({u"type", u"<title>", u"r1"});
    EXPECT_THROW(edited.add(u"/A.bin", ""), opc::Exception);
    EXPECT_THROW(edited.add(u"/x/../y.bin", ""), opc::Exception);
    edited.package.close();

    Opened reopened(file, OpenMode::read);
    EXPECT_EQ(reopened.read(u"/a.bin"), large);
    EXPECT_EQ(reopened.read(u"/c.bin"), "third");
    EXPECT_EQ(reopened.read(u"/empty.bin"), "");
    EXPECT_FALSE(reopened.package.hasPart(PartName(u"/b.bin")));
    // Three at first, less the one of b.bin, plus the one of c.bin; the two refused adds left
    // none.
    EXPECT_EQ(reopened.package.getRelationshipsByType(u"urn:file").size(), 3);
    EXPECT_EQ(reopened.package.getPart(PartName(u"/a.bin")).getContentType().getParameterValue(u"release"),
              u"r1");
    EXPECT_EQ(opc::kvservices::CorePropertiesManager(&reopened.package).getCoreProperties().getTitle(),
              u"<title>");
    EXPECT_THROW(reopened.add(u"/d.bin", ""), PackagePermissionDenied);
}

// The stamp of a pack is this checksum, and an unpack compares it with the file's. The archive is written in
// several pieces, each of which the checksum must take.
TEST_F(Container, ACommitGivesTheChecksumOfTheFileThatItWrote) {
    Opened edited(file, OpenMode::readWrite);
    edited.add(u"/c.bin", noise(700'000, 2));
    EXPECT_EQ(edited.zip.committedChecksum(), nullptr);
    edited.package.close();
    ASSERT_NE(edited.zip.committedChecksum(), nullptr);
    // Makes sure that the archive is longer than three pieces of 256 KiB, or 786,432 bytes; the
    // 200,000 and 700,000 bytes of noise bring it to about 900,000.
    EXPECT_GT(std::filesystem::file_size(file), 3 * 256 * 1024);
    EXPECT_EQ(*edited.zip.committedChecksum(), zvu::crypto::getFileChecksum(u(file)));
}

TEST_F(Container, APartIsInTheWayOfTheNamesThatNoFolderTreeCouldHoldBesideIt) {
    Opened opened(file, OpenMode::readWrite);
    Package& package = opened.package;
    const auto inTheWay = [&](const char16_t* name) {
        const auto found = package.findPartInTheWayOf(PartName(name));
        return found ? fl::ustring(found->toString()) : fl::ustring();
    };
    // Each step creates a part, if any, and then asks for a name; the answers depend on what came before.
    const struct {
        // A part asked for by its own name is answered in the spelling of the question, as /A.BIN
        // is for /a.bin; one above or below the name is answered in its own spelling. In /d/e- the
        // hyphen stands where /d/e/f.c has a slash, so neither is a folder of the other. Twice a
        // part is made where an earlier step found the folder free, and the answer must change
        // with it.
        const char16_t* created;
        const char16_t* asked;
        const char16_t* expected;
    } steps[] = {
        {nullptr, u"/A.BIN", u"/A.BIN"},
        {nullptr, u"/a.bin/x", u"/a.bin"},
        {u"/d/e/f.c", u"/d/e/g.c", u""},
        {nullptr, u"/D", u"/d/e/f.c"},
        {nullptr, u"/d/e-", u""},
        {u"/d/e", u"/d/e/h.c", u"/d/e"},
        {u"/x/y/z/1.c", u"/x/y/z/2.c", u""},
        {u"/X/Y", u"/x/y/z/3.c", u"/X/Y"},
        {nullptr, u"/x/q/4.c", u""},
    };
    for (const auto& [created, asked, expected] : steps) {
        if (created != nullptr) {
            package.createPart(PartName(created), ContentType(u"text/plain"));
        }
        EXPECT_EQ(inTheWay(asked), expected) << Path(asked);
    }
}

// The parts that were read and those made since are one table, in the order of their names.
TEST_F(Container, PartsReadAndPartsMadeSinceAreFoundAndListedAsOne) {
    const Path other = root / "q.zip";
    {
        Opened created(other, OpenMode::create);
        for (const char16_t* name : {u"/a.bin", u"/b.bin", u"/d/1", u"/d/2", u"/empty.bin"}) {
            created.add(name, "");
        }
        created.package.close();
    }
    Opened edited(other, OpenMode::readWrite);
    Package& package = edited.package;
    const auto inTheWay = [&](const char16_t* name) {
        const auto found = package.findPartInTheWayOf(PartName(name));
        return found ? fl::ustring(found->toString()) : fl::ustring();
    };
    package.deletePart(PartName(u"/a.bin"));
    EXPECT_FALSE(package.hasPart(PartName(u"/A.BIN")));
    EXPECT_EQ(inTheWay(u"/a.bin/x"), u"");
    package.deletePart(PartName(u"/d/1"));
    package.deletePart(PartName(u"/d/2"));
    // The folder /d is out of the way once the last of its parts is gone. Five parts less three
    // leave two.
    EXPECT_EQ(inTheWay(u"/d"), u"");
    EXPECT_EQ(package.countParts(), 2U);

    package.createPart(PartName(u"/A.bin"), ContentType(u"text/plain"));
    package.createPart(PartName(u"/c/d.txt"), ContentType(u"text/plain"));
    // /b.bin was read from the archive and is still there, so its name in another case is refused,
    // while /A.bin could come back because /a.bin was deleted.
    EXPECT_THROW(package.createPart(PartName(u"/B.bin"), ContentType(u"text/plain")), opc::Exception);
    EXPECT_EQ(package.countParts(), 4U);
    EXPECT_EQ(inTheWay(u"/c"), u"/c/d.txt");
    EXPECT_EQ(inTheWay(u"/empty.bin/x"), u"/empty.bin");
    std::vector<fl::ustring> names;
    for (const auto& part : package.getPartsByContentType(u"text/")) {
        names.emplace_back(part.getName().toString());
    }
    EXPECT_EQ(names, (std::vector<fl::ustring>{u"/A.bin", u"/b.bin", u"/c/d.txt", u"/empty.bin"}));
}

TEST_F(Container, RelationshipsKeepTheOrderInWhichTheyWereMadeThroughDeletesAndAdds) {
    Opened edited(file, OpenMode::readWrite);
    // Says what the package should hold: the two lambdas below change it in step with the package,
    // so a difference is seen in the round that made it.
    std::vector<fl::ustring> expected{u"/a.bin", u"/b.bin", u"/empty.bin"};
    const auto addFile = [&](int number) {
        const fl::ustring name = u"/n" + fl::i18n::to_ustring(std::to_string(number)) + u".bin";
        edited.add(name.c_str(), "");
        expected.push_back(name);
    };
    const auto deleteAt = [&](std::size_t index) {
        const fl::ustring id = edited.package.getRelationshipsByType(u"urn:file").at(index).getID();
        edited.package.deleteRelationship(id);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
        return id;
    };
    for (int number = 0; number < 20; ++number) {
        addFile(number);
    }
    edited.package.createInternalRelationship(u"urn:other", URI(u"/a.bin"), u"other");

    // From the front, the middle and the back, with adds between, until few are left: the gaps in the middle
    // are closed twice on the way.
    std::vector<fl::ustring> deleted;
    // A round deletes one file and the 18 even rounds add one, so 3 + 20 + 18 - 36 leaves 5. In
    // five rounds the first deletes the front, the last the back and the others the middle: round
    // 1 has 23 files and deletes index 22 / 2 = 11.
    for (int round = 0; round < 36; ++round) {
        const std::size_t last = expected.size() - 1;
        deleted.push_back(deleteAt(round % 5 == 0 ? 0 : round % 5 == 4 ? last : last / 2));
        if (round % 2 == 0) {
            addFile(100 + round);
        }
        ASSERT_EQ(targetsOf(edited.package, u"urn:file"), expected) << "round " << round;
        ASSERT_EQ(edited.package.countRelationshipsOfType(u"urn:file"), expected.size());
    }
    // Had a later add been given the id of a deleted relationship, this would delete the new one
    // and not throw, so ids must not be used twice.
    for (const fl::ustring& id : deleted) {
        EXPECT_THAT([&] { edited.package.deleteRelationship(id); },
                    testing::ThrowsMessage<opc::Exception>(HasSubstr("has no relationship")));
    }
    // Ids are unique in the whole package and not just within a type, so the id of a urn:file
    // relationship cannot be given to a urn:other one. The last check of the test shows that the
    // refused one left nothing.
    const fl::ustring kept = edited.package.getRelationshipsByType(u"urn:file").at(0).getID();
    EXPECT_THAT([&] { edited.package.createInternalRelationship(u"urn:other", URI(u"/a.bin"), kept); },
                testing::ThrowsMessage<opc::Exception>(HasSubstr("occurs twice")));
    edited.package.close();

    Opened reopened(file, OpenMode::read);
    EXPECT_EQ(targetsOf(reopened.package, u"urn:file"), expected);
    EXPECT_EQ(targetsOf(reopened.package, u"urn:other"), std::vector<fl::ustring>{u"/a.bin"});
}

// A new package makes the ids of its relationships without looking them up, until one is given.
TEST_F(Container, AnIdThatThePackageMakesNeverTakesOneGivenBefore) {
    const Path created = root / "created.zip";
    {
        Opened opened(created, OpenMode::create);
        opened.add(u"/a.bin", "a");
        // add() took r1, so r2 is the next id that the package would make. Giving it here forces
        // the next made one on to r3, and the attempt with r1 shows that a given id may not repeat
        // a made one either.
        opened.package.createInternalRelationship(u"urn:given", URI(u"/a.bin"), u"r2");
        opened.package.createInternalRelationship(u"urn:made", URI(u"/a.bin"));
        EXPECT_THAT([&] { opened.package.createInternalRelationship(u"urn:given", URI(u"/a.bin"), u"r1"); },
                    testing::ThrowsMessage<opc::Exception>(HasSubstr("'r1' occurs twice")));
        opened.package.close();
    }
    Opened reopened(created, OpenMode::read);
    std::vector<fl::ustring> ids;
    for (const auto* type : {u"urn:file", u"urn:given", u"urn:made"}) {
        for (const Relationship& relationship : reopened.package.getRelationshipsByType(type)) {
            ids.push_back(relationship.getID());
        }
    }
    EXPECT_EQ(ids, (std::vector<fl::ustring>{u"r1", u"r2", u"r3"}));
}

// What a link leads to may be another folder's package, so a commit replaces the link, as it replaces a file.
TEST_F(Container, ACommitReplacesALinkInThePackagesPlaceAndNeverWritesThroughIt) {
    const Path shared = root / "elsewhere/p.zip";
    const Path link = root / "link.zip";
    std::filesystem::create_directories(shared.parent_path());
    std::filesystem::copy_file(file, shared);
    const std::string before = readFile(shared);
    for (const OpenMode mode : {OpenMode::readWrite, OpenMode::create}) {
        // The round before left a plain file here, so it is removed and the link made again. On
        // the first round there is nothing to remove, which std::filesystem::remove takes without
        // an error.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(shared, link);
        Opened edited(link, mode);
        edited.add(u"/c.bin", "third");
        edited.package.close();
        EXPECT_FALSE(std::filesystem::is_symlink(link)) << static_cast<int>(mode);
        EXPECT_EQ(Opened(link, OpenMode::read).read(u"/c.bin"), "third");
        EXPECT_TRUE(readFile(shared) == before) << static_cast<int>(mode);
    }
}

TEST_F(Container, APackageReleasedWithoutCloseChangesNothing) {
    const Files before = readFiles(root);
    // The temporary is destroyed at the end of the statement without a close. The comparison takes
    // in the names of the files too, so neither new.zip nor a working file may be left.
    Opened(file, OpenMode::readWrite).add(u"/c.bin", large);
    Opened(root / "new.zip", OpenMode::create).add(u"/c.bin", large);
    EXPECT_EQ(readFiles(root), before);
}

TEST_F(Container, APartNameTooLongForZipFailsTheCloseAndKeepsThePackage) {
    const Files before = readFiles(root);
    Opened edited(file, OpenMode::readWrite);
    // ZIP holds the length of a name in 16 bits, at most 65,535, and this one has 65,536
    // characters even without its slash. The add still succeeds; the failure comes with the close.
    const fl::ustring name = u"/" + fl::ustring(0x10000, u'n');
    edited.add(name.c_str(), "long");
    EXPECT_THAT([&] { edited.package.close(); },
                testing::ThrowsMessage<opc::Exception>(HasSubstr("is too long for ZIP")));
    EXPECT_EQ(readFiles(root), before);
}

// What a reader may spend on a package grows with its entries and the length of their names; so markup,
// text or bytes that would make a package of three files damaged are fine in one of many files.
TEST_F(Container, WhatAPackageMayCostGrowsWithItsEntries) {
    const std::string sound = readFile(file);
    const std::string longName(4'000, 'n');
    const auto addFiles = [&](int count, const std::string& stem) {
        Opened edited(file, OpenMode::readWrite);
        for (int index = 0; index < count; ++index) {
            edited.add(u("/more/" + stem + std::to_string(index)).c_str(), "");
        }
        edited.package.close();
    };
    // The added text is legal XML, as blanks, comments and processing instructions may follow the
    // root element, so its cost is the one thing wrong with it. The first case appends 150,000
    // bytes, which are 30,000 instructions of 5 bytes.
    const struct {
        const char* refusal;
        std::function<void()> makeRoom;
        std::string added;
    } cases[] = {
        {"pieces of markup", [&] { addFiles(3'000, "f"); }, repeated("<?a?>", 5 * 30'000)},
        {"bytes of text", [&] { addFiles(40, longName); }, std::string(768 << 10, ' ')},
        {"bytes of XML", [&] { addFiles(300, longName); },
         repeated("<!--" + std::string(60'000, 'x') + "-->", 8 << 20)},
    };
    for (const auto& [refusal, makeRoom, added] : cases) {
        SCOPED_TRACE(refusal);
        const auto addToIndex = [&] {
            editEntries(file, [&](Files& entries) { entries["/_rels/.rels"] += added; });
        };
        writeFile(file, sound);
        addToIndex();
        EXPECT_THAT([&] { Opened(file, OpenMode::read); },
                    testing::ThrowsMessage<opc::Exception>(HasSubstr(refusal)));

        writeFile(file, sound);
        // Room is made before the costly index goes in, since addFiles opens the package and would
        // be refused.
        makeRoom();
        addToIndex();
        EXPECT_EQ(Opened(file, OpenMode::read).read(u"/b.bin"), "second");
    }
}

// A package that a reader would refuse is never written, and the one before stays as it was.
TEST_F(Container, ACloseThatWouldWriteWhatAReaderRefusesFailsAndKeepsThePackage) {
    const Files before = readFiles(root);
    const auto withContentTypes = [&](int parts, std::size_t length) {
        Opened edited(file, OpenMode::readWrite);
        for (int index = 0; index < parts; ++index) {
            const fl::ustring name = u"/c" + fl::i18n::to_ustring(std::to_string(index)) + u".bin";
            edited.package.createPart(PartName(name),
                                      ContentType(u"text/plain;a=" + fl::ustring(length, u'v')));
        }
        edited.package.close();
    };
    // One type of 2 MiB breaks the limit on a single value. Ten of 80,000 characters stay below it
    // one by one and fail by their sum of 800,000. Ten of 10,000, written after the loop, are
    // accepted.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"longer than 1 MiB", [&] { withContentTypes(1, 2 << 20); }},
        {"bytes of text", [&] { withContentTypes(10, 80'000); }},
    };
    for (const auto& [refusal, write] : cases) {
        EXPECT_THAT(write, testing::ThrowsMessage<UnreadablePackage>(HasSubstr(refusal)));
        EXPECT_EQ(readFiles(root), before);
    }
    withContentTypes(10, 10'000);
    EXPECT_EQ(Opened(file, OpenMode::read)
                  .package.getPart(PartName(u"/c9.bin"))
                  .getContentType()
                  .getParameterValue(u"a")
                  .size(),
              10'000);
}

// The table that packages are held to can be put aside for a test, and holds reader and writer alike.
TEST_F(Container, AnotherTableHoldsReaderAndWriterAlike) {
    opc::Budget::Table table = opc::Budget::allowances;
    auto& relationships = table[static_cast<std::size_t>(opc::Budget::Kind::relationships)];
    // Lowers one allowance to a flat 3, with the other two amounts at zero, and leaves the rest of
    // the copied table as it is.
    relationships = {relationships.kind, relationships.what, 3, 0, 0};
    {
        const opc::Budget::Override other(table);
        Opened edited(file, OpenMode::readWrite);
        edited.add(u"/c.bin", "");
        EXPECT_THAT([&] { edited.package.close(); },
                    testing::ThrowsMessage<UnreadablePackage>(HasSubstr("4 relationships, more than the 3")));
        // The override works through table itself, so this change takes effect at once, and table
        // has to outlive other. The failed close left the three relationships of the fixture in
        // the file, one more than 2.
        relationships.constant = 2;
        EXPECT_THROW(Opened(file, OpenMode::read), opc::TooCostly);
    }
    EXPECT_EQ(Opened(file, OpenMode::read).read(u"/b.bin"), "second");
}

TEST_F(Container, AClosedPackageIsNeverWrittenAgain) {
    Opened edited(file, OpenMode::readWrite);
    edited.add(u"/c.bin", "third");
    edited.package.close();
    const Files written = readFiles(root);
    EXPECT_THROW(edited.add(u"/d.bin", ""), PackagePermissionDenied);
    // A second close passes quietly and writes nothing, while a direct commit on the physical
    // package is an error.
    edited.package.close();
    EXPECT_THROW(edited.zip.commit(), opc::Exception);
    EXPECT_EQ(readFiles(root), written);
    EXPECT_EQ(Opened(file, OpenMode::read).read(u"/c.bin"), "third");
}

TEST_F(Container, DamageIsAnExceptionThatSaysWhatIsWrong) {
    const std::string sound = readFile(file);
    // The name a.bin occurs last in the central directory, and the nearest central signature
    // before it starts its header, which holds the offset of the local header at 42.
    const std::size_t directoryEntry = sound.rfind("PK\1\2", sound.rfind("a.bin"));
    const std::size_t localHeader = fieldAt(sound, directoryEntry + 42, 4);
    const std::size_t end = sound.rfind("PK\5\6");
    // The first entry whole: 30 fixed bytes, then name, extra field and stored content, whose
    // lengths stand at 26, 28 and 18.
    const std::string firstEntry =
        sound.substr(0, 30 + fieldAt(sound, 26, 2) + fieldAt(sound, 28, 2) + fieldAt(sound, 18, 4));
    const auto patch = [&](std::size_t offset, std::string_view bytes) {
        return [=, this] { writeFile(file, std::string(sound).replace(offset, bytes.size(), bytes)); };
    };
    // A field that both headers of a.bin hold, at its offset in the central one; the local one, which lacks
    // the version that made it, holds it two bytes sooner.
    const auto patchBoth = [&](std::size_t offset, std::string_view bytes) {
        return [=, this] {
            std::string damaged(sound);
            damaged.replace(directoryEntry + offset, bytes.size(), bytes);
            writeFile(file, damaged.replace(localHeader + offset - 2, bytes.size(), bytes));
        };
    };
    const auto edit = [&](std::function<void(Files&)> change) {
        return [=, this] { editEntries(file, change); };
    };

    // Pairs a fragment of the expected message with the damage that should cause it. A central
    // header has its flags at 8, whose lowest bit means encrypted, the checksum at 16, the full
    // size at 24 and the local offset at 42. The end record has its disk number at 4, entry counts
    // at 8 and 10 and the directory offset at 16.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"empty", [&] { writeFile(file, ""); }},
        {"ZIP structure", [&] { writeFile(file, "no archive"); }},
        {"ZIP structure", [&] { writeFile(file, sound.substr(0, sound.size() / 2)); }},
        {"encrypted", patch(directoryEntry + 8, "\1")},
        {"CRC", patchBoth(16, "crc!")},
        {"declared size", patchBoth(24, std::string_view("\1\0\0\0", 4))},
        {"occurs twice", patch(sound.rfind("b.bin"), "A")},
        {"NUL", patch(sound.rfind("b.bin"), std::string(1, '\0'))},
        {"central directory is damaged", patch(directoryEntry, "PK\1\3")},
        {"local header", patch(localHeader, "PK\3\5")},
        {"overlap",
         patch(sound.rfind("PK\1\2", sound.rfind("b.bin")) + 42, sound.substr(directoryEntry + 42, 4))},
        {"outside", patch(directoryEntry + 42, "\xff\xff\xff\x7f")},
        {"does not fit", patch(end + 8, std::string_view("\xff\0\xff\0", 4))},
        {"does not fit", patch(end + 16, "\xff\xff\xff\x7f")},
        {"split", patch(end + 4, "\1")},
        {"end record", patch(end, "PK\5\7")},
        // Other readers would take the bytes between the directory and its end record for bytes before the
        // archive, and read every entry from as far on.
        {"central directory does not end where its end record begins",
         [&] { writeFile(file, std::string(sound).insert(end, "junk")); }},
        // A comment that holds a record whose own comment would reach past the file: passed over by a reader
        // that looks for a record whose comment fits, and taken for the end record by one that looks for the
        // last signature, which then reads the entries that the record's central directory lists.
        {"another end record follows its end record",
         [&] {
             // The comment length becomes 22: the 20 bytes copied from the end record and the 2 of
             // the length behind them, 0xffff, which reaches past the end of the file.
             writeFile(file, std::string(sound).replace(end + 20, 2, le<std::uint16_t>(22)) +
                                 sound.substr(end, 20) + le<std::uint16_t>(0xffff));
         }},
        // The first entry once more, which a reader that goes front to back would take for one.
        {"bytes stand before its first entry", [&] { writeFile(file, prepended(firstEntry, sound)); }},
        {"bytes stand after one of its entries",
         [&] {
             // The copy goes in between the last entry and the directory, so the directory offset
             // grows by firstEntry.size(). The field that holds it has moved by as much, hence the
             // shifted position in replace.
             const std::size_t directory = fieldAt(sound, end + 16, 4);
             std::string damaged = std::string(sound).insert(directory, firstEntry);
             writeFile(file, damaged.replace(end + firstEntry.size() + 16, 4,
                                             le(static_cast<std::uint32_t>(directory + firstEntry.size()))));
         }},
        {"bytes stand before its first entry",
         [&] {
             // An archive without entries: the 12 zero bytes are disks, counts and directory size,
             // and the directory begins at 4, behind the junk, which must be noticed although
             // there is no entry.
             writeFile(file,
                       "junkPK\5\6" + std::string(12, '\0') + le<std::uint32_t>(4) + le<std::uint16_t>(0));
         }},
        {"'r1' occurs twice", edit([](Files& entries) {
             std::string& relationships = entries["/_rels/.rels"];
             relationships.replace(relationships.find("\"r2\""), 4, "\"r1\"");
         })},
        {"[Content_Types].xml", edit([](Files& entries) { entries.erase("/[Content_Types].xml"); })},
        {"no content type", edit([](Files& entries) { entries["/stray.bin"]; })},
        {"missing part", edit([](Files& entries) { entries.erase("/b.bin"); })},
        {"malformed", edit([](Files& entries) { entries["/_rels/.rels"].resize(100); })},
        {"NUL character", edit([](Files& entries) { entries["/_rels/.rels"].append("\n\0<junk/>", 9); })},
        // What no limit of one piece refuses, but a package of three files may not cost.
        {"bytes of XML", edit([](Files& entries) {
             // One comment is 1,048,476 characters and 7 of delimiters, just under 1 MiB, and it
             // is repeated to about 3 MiB.
             entries["/_rels/.rels"] += repeated("<!--" + std::string((1 << 20) - 100, 'x') + "-->", 3 << 20);
         })},
        {"bytes of text", edit([](Files& entries) { entries["/_rels/.rels"].append(512 << 10, ' '); })},
        {"pieces of markup",
         edit([](Files& entries) { entries["/[Content_Types].xml"] += repeated("<?a?>", 100'000); })},
        {"relationships", edit([](Files& entries) {
             std::string rows;
             // Ids from r10 to r39 stay clear of those that the fixture's relationships have; the
             // 30 rows come on top of these.
             for (int id = 10; id < 40; ++id) {
                 rows +=
                     "<Relationship Id=\"r" + std::to_string(id) + "\" Type=\"urn:file\" Target=\"/a.bin\"/>";
             }
             replace(entries["/_rels/.rels"], "</Relationships>", rows + "</Relationships>");
         })},
    };
    for (const auto& [complaint, damage] : cases) {
        // The file is made sound again before each damage, because edit() changes the file as it
        // finds it. /a.bin is read after the package is opened, for damage that shows only in the
        // content.
        writeFile(file, sound);
        damage();
        EXPECT_THAT([&] { Opened(file, OpenMode::read).read(u"/a.bin"); },
                    testing::ThrowsMessage<opc::Exception>(HasSubstr(complaint)));
    }
}

// Another writer may list the entries in any order; an edit removes, writes anew and adds among them.
TEST_F(Container, EntriesAreKeptAndWrittenInTheOrderOfTheirNamesThroughAnEdit) {
    const Path other = root / "q.zip";
    writeArchive(other, {{"c.txt", "c"}, {"A.txt", "a"}, {"b.txt", "b"}});
    opc::zippackage::ZipPhysicalPackage zip(u(other), true);
    zip.open(OpenMode::readWrite);
    std::vector<fl::ustring> items;
    for (const PartName& item : zip.items()) {
        items.emplace_back(item.toString());
    }
    EXPECT_EQ(items, (std::vector<fl::ustring>{u"/A.txt", u"/b.txt", u"/c.txt"}));
    const auto put = [&](const char16_t* name, std::string_view content) {
        const auto stream = zip.write(PartName(name), opc::interfaces::CompressionType::normal);
        stream->write(content);
        stream->close();
    };
    zip.remove(PartName(u"/b.txt"));
    EXPECT_FALSE(zip.has(PartName(u"/B.TXT")));
    put(u"/b.txt", "again");
    put(u"/0.txt", "zero");
    put(u"/d.txt", "d");
    zip.remove(PartName(u"/C.txt"));
    EXPECT_FALSE(zip.has(PartName(u"/c.txt")));
    EXPECT_EQ(opc::StreamHelper::readDocument(*zip.read(PartName(u"/B.txt"))), "again");
    EXPECT_EQ(opc::StreamHelper::readDocument(*zip.read(PartName(u"/a.TXT"))), "a");
    zip.commit();
    EXPECT_EQ(readArchive(other),
              (Contents{{"0.txt", "zero"}, {"A.txt", "a"}, {"b.txt", "again"}, {"d.txt", "d"}}));
}

// Another writer may list the overrides in any order and case, and for parts that are not there.
TEST_F(Container, ContentTypesAreReadInWhateverOrderTheTableGivesThem) {
    editEntries(file, [](Files& entries) {
        entries["/[Content_Types].xml"] =
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="BIN" ContentType="text/common"/>)"
            R"(<Override PartName="/EMPTY.bin" ContentType="text/e"/>)"
            R"(<Override PartName="/nowhere.bin" ContentType="text/n"/>)"
            R"(<Override PartName="/a.bin" ContentType="text/old"/>)"
            R"(<Override PartName="/A.BIN" ContentType="text/a"/></Types>)";
    });
    Opened read(file, OpenMode::read);
    // a.bin is listed twice, in two cases, and the later type holds. b.bin has no override and
    // takes the default of its extension, matched without regard to case. The override for
    // EMPTY.bin applies to empty.bin, and the one for nowhere.bin makes no part.
    const std::vector<std::pair<const char16_t*, const char16_t*>> expected{
        {u"/a.bin", u"text/a"}, {u"/b.bin", u"text/common"}, {u"/empty.bin", u"text/e"}};
    for (const auto& [name, type] : expected) {
        EXPECT_EQ(read.package.getPart(PartName(name)).getContentType().toString(), type)
            << fl::i18n::to_string(name);
    }
    EXPECT_FALSE(read.package.hasPart(PartName(u"/nowhere.bin")));
}

TEST_F(Container, AZip64ArchiveReadsAlikeAndItsDamageIsSeen) {
    const std::string zip64 = zip64Form(readFile(file));
    writeFile(file, zip64);
    {
        Opened opened(file, OpenMode::read);
        EXPECT_EQ(opened.read(u"/a.bin"), large);
        EXPECT_EQ(opened.read(u"/b.bin"), "second");
        EXPECT_EQ(opened.read(u"/empty.bin"), "");
    }

    const std::size_t record = zip64.rfind("PK\6\6");
    // The id 1 is followed by the length, 24 in the directory and 16 in a local header, which
    // tells the two fields apart. Searching from the back finds the last central header's field,
    // and from the front the first entry's, ahead of its noise.
    const std::size_t field = zip64.rfind(le<std::uint16_t>(1) + le<std::uint16_t>(24));
    const std::size_t localField = zip64.find(le<std::uint16_t>(1) + le<std::uint16_t>(16));
    // In a local field the stored size stands 12 bytes in, after 4 of id and length and 8 of full
    // size. Junk before the record moves it by 4, so the offset in its locator, at 8 behind the
    // record's 56 bytes, is corrected and the gap is the one fault left. The last case writes a
    // count of 2 where the ZIP64 record has 3.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"ZIP64 end record is missing", std::string(zip64).replace(record, 4, "PK\6\5")},
        {"ZIP64 field is missing", std::string(zip64).replace(field, 2, le<std::uint16_t>(9))},
        {"extra field ends early", std::string(zip64).replace(field + 2, 2, le<std::uint16_t>(0x7fff))},
        {"disagrees", std::string(zip64).replace(localField + 12, 8, le<std::uint64_t>(1))},
        {"central directory does not end where its ZIP64 end record begins",
         std::string(zip64)
             .insert(record, "junk")
             .replace(record + 4 + 56 + 8, 8, le<std::uint64_t>(record + 4))},
        {"ZIP64 end record does not end where its locator begins",
         std::string(zip64).insert(record + 56, "junk")},
        // A reader that turns to the ZIP64 end record only for the fields too small for their values reads
        // the others from the end record.
        {"end record disagrees with its ZIP64 end record",
         std::string(zip64).replace(zip64.rfind("PK\5\6") + 8, 4,
                                    le<std::uint16_t>(2) + le<std::uint16_t>(2))},
    };
    for (const auto& [complaint, damaged] : cases) {
        writeFile(file, damaged);
        EXPECT_THAT([&] { Opened(file, OpenMode::read).read(u"/a.bin"); },
                    testing::ThrowsMessage<opc::Exception>(HasSubstr(complaint)));
    }
}

// More entries than the end record can count: the archive must be written in the ZIP64 form, and read back
// alike by us and by another reader.
TEST_F(Container, AnArchiveOfMoreEntriesThanTheEndRecordCountsIsWrittenInTheZip64Form) {
    Contents contents;
    // The end record has 16 bits for the count, so 65,535 is its limit, and this makes 65,538.
    // Names alternate between plain ASCII and ones with a two-byte UTF-8 letter, and both must
    // come back unchanged.
    for (std::size_t index = 0; index < 0x10000 + 2; ++index) {
        contents.emplace_back("e/" + std::to_string(index) + (index % 2 == 0 ? ".txt" : "-\xc3\xa9.txt"),
                              "entry " + std::to_string(index));
    }
    writeArchive(file, contents);
    EXPECT_NE(readFile(file).rfind("PK\6\6"), std::string::npos);
    EXPECT_EQ(readArchive(file), contents);
    EXPECT_EQ(std::system(("unzip -tqq " + file.string() + " >/dev/null").c_str()), 0);
}

// Entries of a few KiB are held until they are whole and deflated apart from larger ones, whatever pieces
// they come in, and the bytes of many entries are gathered before they are written: each entry reads back
// alike before the commit, and another reader inflates every one alike after it.
TEST_F(Container, EntriesOfEverySizeAreStandardDeflateAndReadBackBeforeTheCommit) {
    const std::string content = repeated("small ", 30'000) + noise(600'000, 3);
    // Three sizes lie just below, at and just above 2 KiB, to try the edge there, and the 3 at the
    // end puts a tiny entry after the largest.
    const std::size_t sizes[] = {1, 2047, 2048, 2049, 70'000, 600'000, 3};
    const auto nameOf = [](std::size_t size) { return "s" + std::to_string(size) + ".bin"; };
    {
        Opened edited(file, OpenMode::readWrite);
        for (const std::size_t size : sizes) {
            const PartName name(fl::i18n::to_ustring("/" + nameOf(size)));
            const auto stream = edited.package.createPart(name, ContentType(u"text/plain")).getOutputStream();
            // Pieces of 1000 bytes, the last cut to what is left: 2049 comes as 1000, 1000 and 49.
            for (std::size_t at = 0; at < size; at += 1000) {
                stream->write(std::string_view(content).substr(at, std::min<std::size_t>(1000, size - at)));
            }
            stream->close();
            EXPECT_EQ(edited.read(name.toString()), content.substr(0, size)) << size;
        }
        edited.package.close();
    }
    ASSERT_EQ(std::system(("unzip -qq " + file.string() + " -d " + (root / "out").string()).c_str()), 0);
    for (const std::size_t size : sizes) {
        EXPECT_EQ(readFile(root / "out" / nameOf(size)), content.substr(0, size)) << size;
    }
}

TEST_F(Container, EntriesThatShareBytesOrLocalHeadersThatSayOtherwiseMakeAnArchiveDamaged) {
    // Three entries hold the same four bytes, so one that is pointed at another's bytes still has
    // the right size and checksum, and the overlap must be found from the positions.
    const Contents contents{{"a.txt", "same"}, {"b.txt", "same"}, {"c.txt", "other"}, {"d.txt", "same"}};
    writeArchive(file, contents);
    const std::string sound = readFile(file);
    std::vector<std::size_t> central;
    for (std::size_t at = 0; (at = sound.find("PK\1\2", at + 1)) != std::string::npos;) {
        central.push_back(at);
    }
    ASSERT_EQ(central.size(), contents.size());
    const auto patched = [&](std::size_t offset, std::string_view bytes) {
        return std::string(sound).replace(offset, bytes.size(), bytes);
    };
    // An extra field of four bytes moves the first entry's bytes onto the next local header, whose first
    // bytes its CRC is made to match.
    std::string reaching = patched(28, le<std::uint16_t>(4));
    // The header of a.txt takes 30 bytes, the name 5 and the extra field now 4, so the content
    // starts at 39 and no longer at 35. The old content has become the extra field, and the four
    // bytes read instead are the signature of the next local header. Their checksum goes into the
    // local header at 14 and the central one at 16.
    const std::string crc = le(crc32Of(std::string_view(reaching).substr(30 + 5 + 4, 4)));
    reaching.replace(14, 4, crc).replace(central[0] + 16, 4, crc);

    // The patches with small fixed offsets hit the local header of the first entry: name at 30,
    // method at 8, where the value 8 means deflate, checksum at 14, stored size at 18 and full
    // size at 22. The directory keeps the true values, and the two must agree.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"overlap", patched(central[1] + 42, le<std::uint32_t>(0))},
        {"overlap", patched(central[3] + 42, le<std::uint32_t>(0))},
        {"overlap", reaching},
        {"disagrees", patched(30, "x")},
        {"disagrees", patched(8, "\x08")},
        {"disagrees", patched(14, "crc!")},
        {"disagrees", patched(18, le<std::uint32_t>(3))},
        {"disagrees", patched(22, le<std::uint32_t>(3))},
    };
    for (const auto& [complaint, damaged] : cases) {
        writeFile(file, damaged);
        EXPECT_THAT([&] { readArchive(file); }, testing::ThrowsMessage<opc::Exception>(HasSubstr(complaint)))
            << complaint;
    }

    // Sizes and a CRC that the local header leaves to a data descriptor are the central directory's alone.
    std::string deferred = patched(6, "\x08");
    // Bit 3 of the flags at 6 announces a data descriptor, and the 12 bytes from 14 are the
    // checksum and the two sizes, which are then left zero.
    deferred.replace(14, 12, std::string(12, '\0'));
    writeFile(file, deferred);
    EXPECT_EQ(readArchive(file), contents);
}

TEST(PartNames, IgnoreOnlyAsciiCaseAndFollowTheNameTheyContinue) {
    using std::strong_ordering;
    // Letters compare as small ones: the underscore, 0x5F, comes before A only because A counts as
    // a, 0x61. The characters [ and { lie 0x20 apart, as capitals and small letters do, but are
    // not folded. The slash, 0x2F, lies between the hyphen and the digit 0, so what is below /a
    // comes after /a- and before /a0. The last pair goes by code point: as UTF-16 units, U+1F600
    // begins with 0xD83D and would come before U+FFFD.
    const struct {
        const char16_t* left;
        const char16_t* right;
        strong_ordering order;
    } cases[] = {
        {u"/folder/Sub/PART.bin", u"/FOLDER/sub/part.BIN", strong_ordering::equal},
        {u"/folder/sub/ABCDEFGHIJKLm.c", u"/folder/sub/abcdefghijklM.d", strong_ordering::less},
        {u"/Folder/sub/part1.c", u"/folder/sub/part0.d", strong_ordering::greater},
        {u"/a", u"/a/b", strong_ordering::less},
        {u"/a-", u"/a/", strong_ordering::less},
        {u"/a/", u"/A/x", strong_ordering::less},
        {u"/A/x", u"/a0", strong_ordering::less},
        {u"/_", u"/A", strong_ordering::less},
        {u"/[", u"/{", strong_ordering::less},
        {u"/\u00c9", u"/\u00e9", strong_ordering::less},
        {u"/\uFFFD", u"/\U0001F600", strong_ordering::less},
    };
    for (const auto& [left, right, order] : cases) {
        const PartName leftName(left);
        const PartName rightName(right);
        EXPECT_EQ(leftName <=> rightName, order) << Path(left) << " " << Path(right);
        // 0 <=> order turns less into greater and leaves equal as it is, so swapping the names
        // must give the opposite answer.
        EXPECT_EQ(rightName <=> leftName, 0 <=> order) << Path(left) << " " << Path(right);
        EXPECT_EQ(leftName == rightName, order == 0) << Path(left) << " " << Path(right);
    }
}

} // namespace
} // namespace test
