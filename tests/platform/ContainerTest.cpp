#include "opc/CoreProperties.hpp"
#include "opc/Package.hpp"
#include "opc/ZipPhysicalPackage.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using namespace opc::model;
using opc::interfaces::OpenMode;

/// `piece` as often as fits into `size` bytes.
std::string repeated(std::string_view piece, std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() + piece.size() <= size) {
        text += piece;
    }
    return text;
}

/// The targets of the relationships of `type`, in the order in which the package gives them.
std::vector<fl::ustring> targetsOf(const Package& package, const fl::ustring& type) {
    std::vector<fl::ustring> targets;
    for (const Relationship& relationship : package.getRelationshipsByType(type)) {
        targets.push_back(relationship.getTargetURI().toString());
    }
    return targets;
}

struct Opened {
    Opened(const Path& file, OpenMode mode) : zip(u(file), false) { package.open(mode); }

    void add(const char16_t* name, std::string_view content) {
        package.createPart(PartName(name), ContentType(u"text/plain;release=r1")).setContent(content);
        package.createInternalRelationship(u"urn:file", URI(name));
    }

    std::string read(const char16_t* name) {
        return opc::StreamHelper::readDocument(*package.getPart(PartName(name)).getInputStream());
    }

    opc::zippackage::ZipPhysicalPackage zip;
    Package package{zip};
};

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
    EXPECT_EQ(reopened.package.getRelationshipsByType(u"urn:file").size(), 3);
    EXPECT_EQ(reopened.package.getPart(PartName(u"/a.bin")).getContentType().getParameterValue(u"release"),
              u"r1");
    EXPECT_EQ(opc::kvservices::CorePropertiesManager(&reopened.package).getCoreProperties().getTitle(),
              u"<title>");
    EXPECT_THROW(reopened.add(u"/d.bin", ""), PackagePermissionDenied);
}

TEST_F(Container, RelationshipsKeepTheOrderInWhichTheyWereMadeThroughDeletesAndAdds) {
    Opened edited(file, OpenMode::readWrite);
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
    for (int round = 0; round < 36; ++round) {
        const std::size_t last = expected.size() - 1;
        deleted.push_back(deleteAt(round % 5 == 0 ? 0 : round % 5 == 4 ? last : last / 2));
        if (round % 2 == 0) {
            addFile(100 + round);
        }
        ASSERT_EQ(targetsOf(edited.package, u"urn:file"), expected) << "round " << round;
        ASSERT_EQ(edited.package.countRelationshipsOfType(u"urn:file"), expected.size());
    }
    for (const fl::ustring& id : deleted) {
        EXPECT_THAT([&] { edited.package.deleteRelationship(id); },
                    testing::ThrowsMessage<opc::Exception>(HasSubstr("has no relationship")));
    }
    const fl::ustring kept = edited.package.getRelationshipsByType(u"urn:file").at(0).getID();
    EXPECT_THAT([&] { edited.package.createInternalRelationship(u"urn:other", URI(u"/a.bin"), kept); },
                testing::ThrowsMessage<opc::Exception>(HasSubstr("occurs twice")));
    edited.package.close();

    Opened reopened(file, OpenMode::read);
    EXPECT_EQ(targetsOf(reopened.package, u"urn:file"), expected);
    EXPECT_EQ(targetsOf(reopened.package, u"urn:other"), std::vector<fl::ustring>{u"/a.bin"});
}

TEST_F(Container, APackageReleasedWithoutCloseChangesNothing) {
    const Files before = readFiles(root);
    Opened(file, OpenMode::readWrite).add(u"/c.bin", large);
    Opened(root / "new.zip", OpenMode::create).add(u"/c.bin", large);
    EXPECT_EQ(readFiles(root), before);
}

TEST_F(Container, AClosedPackageIsNeverWrittenAgain) {
    Opened edited(file, OpenMode::readWrite);
    edited.add(u"/c.bin", "third");
    edited.package.close();
    const Files written = readFiles(root);
    EXPECT_THROW(edited.add(u"/d.bin", ""), PackagePermissionDenied);
    edited.package.close();
    EXPECT_THROW(edited.zip.commit(), opc::Exception);
    EXPECT_EQ(readFiles(root), written);
    EXPECT_EQ(Opened(file, OpenMode::read).read(u"/c.bin"), "third");
}

TEST_F(Container, DamageIsAnExceptionThatSaysWhatIsWrong) {
    const std::string sound = readFile(file);
    const std::size_t directoryEntry = sound.rfind("PK\1\2", sound.rfind("a.bin"));
    const auto patch = [&](std::size_t offset, std::string_view bytes) {
        return [=, this] { writeFile(file, std::string(sound).replace(offset, bytes.size(), bytes)); };
    };
    const auto edit = [&](std::function<void(Files&)> change) {
        return [=, this] { editEntries(file, change); };
    };

    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"empty", [&] { writeFile(file, ""); }},
        {"ZIP structure", [&] { writeFile(file, "no archive"); }},
        {"ZIP structure", [&] { writeFile(file, sound.substr(0, sound.size() / 2)); }},
        {"encrypted", patch(directoryEntry + 8, "\1")},
        {"CRC", patch(directoryEntry + 16, "crc!")},
        {"declared size", patch(directoryEntry + 24, std::string_view("\1\0\0\0", 4))},
        {"occurs twice", patch(sound.rfind("b.bin"), "A")},
        {"'r1' occurs twice", edit([](Files& entries) {
             std::string& relationships = entries["/_rels/.rels"];
             relationships.replace(relationships.find("\"r2\""), 4, "\"r1\"");
         })},
        {"[Content_Types].xml", edit([](Files& entries) { entries.erase("/[Content_Types].xml"); })},
        {"no content type", edit([](Files& entries) { entries["/stray.bin"]; })},
        {"missing part", edit([](Files& entries) { entries.erase("/b.bin"); })},
        {"malformed", edit([](Files& entries) { entries["/_rels/.rels"].resize(100); })},
        {"128 MiB", edit([](Files& entries) { entries["/_rels/.rels"] += repeated("<!---->", 129 << 20); })},
        {"1 MiB", edit([](Files& entries) { entries["/_rels/.rels"].append(2 << 20, ' '); })},
    };
    for (const auto& [complaint, damage] : cases) {
        writeFile(file, sound);
        damage();
        EXPECT_THAT([&] { Opened(file, OpenMode::read).read(u"/a.bin"); },
                    testing::ThrowsMessage<opc::Exception>(HasSubstr(complaint)));
    }
}

} // namespace
} // namespace test
