// An Open Packaging Conventions package (ECMA-376 Part 2): typed parts and package-level relationships.
//
//     /[Content_Types].xml   the content type of every part
//     /_rels/.rels           the relationships
//
// Both are read at `open` and written at `close`. A package that is released without `close` changes nothing,
// and `close` writes none that would cost a reader more than its entries allow (opc/Budget.hpp).
#pragma once

#include "opc/Exception.hpp"
#include "opc/PhysicalPackage.hpp"
#include "opc/ReadTable.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory_resource>
#include <optional>
#include <set>
#include <unordered_map>

namespace opc::model {

class Package;

struct StandardPartInfo {
    interfaces::CompressionType compression = interfaces::CompressionType::normal;
};

/// A handle to a part, valid while its package lives.
class Part {
public:
    const PartName& getName() const { return name_; }
    const ContentType& getContentType() const;
    Package& getPackage() const { return *package_; }

    std::unique_ptr<InputStream> getInputStream() const;

    /// What is written replaces the whole content, once the stream is closed.
    std::unique_ptr<OutputStream> getOutputStream() const;

    void setContent(std::string_view bytes) const;

private:
    friend class Package;
    Part(Package& package, PartName name) : package_(&package), name_(std::move(name)) {}

    Package* package_;
    PartName name_;
};

class Relationship {
public:
    const fl::ustring& getID() const { return id_; }
    const URI& getTargetURI() const { return target_; }

private:
    friend class Package;
    Relationship(fl::ustring id, URI target, bool external)
        : id_(std::move(id)), target_(std::move(target)), external_(external) {}

    fl::ustring id_;
    URI target_;
    bool external_;
};

class Package {
public:
    explicit Package(interfaces::IPhysicalPackage& physical) : physical_(physical) {}
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    void open(interfaces::OpenMode mode);

    /// Writes the package out, unless it was opened for reading. Closed, it holds nothing, also when writing
    /// has failed.
    void close();

    Part createPart(const PartName& name, const ContentType& contentType, StandardPartInfo info = {});
    bool hasPart(const PartName& name) const { return parts_.contains(name); }
    std::size_t countParts() const { return parts_.size(); }

    /// A part of this name, or one whose name this one continues by segments, or one whose name continues
    /// this one, without regard to case: no folder tree can hold both of two such names. A part whose
    /// name is shorter comes first.
    std::optional<PartName> findPartInTheWayOf(const PartName& name) const;
    Part getPart(const PartName& name);
    void deletePart(const PartName& name);

    /// What reading the package has cost so far, across all of its parts. Whoever reads an XML part of it
    /// charges this.
    Budget& reading();

    /// What reading the parts written since `open` will cost. Whoever writes an XML part of it charges
    /// this, and `close` holds it to what the package's entries then allow.
    Budget& writing() { return writing_; }

    /// The parts whose content type begins with `prefix`.
    std::vector<Part> getPartsByContentType(fl::ustring_view prefix);

    /// With an empty `id` the package chooses one.
    void createInternalRelationship(const fl::ustring& type, const URI& target, fl::ustring id = {});

    /// In the order in which they were made.
    std::vector<Relationship> getRelationshipsByType(const fl::ustring& type) const;

    /// The same without copies, for a type that a part of every file has. `visit` must not change them.
    void forEachRelationshipOfType(const fl::ustring& type,
                                   const std::function<void(const Relationship&)>& visit) const;
    std::size_t countRelationshipsOfType(const fl::ustring& type) const;
    void deleteRelationship(const fl::ustring& id);

private:
    friend class Part;

    struct PartEntry {
        const ContentType* contentType; // in `contentTypes_`
        StandardPartInfo info;
    };

    struct Relationships;

    /// A relationship in its place among those of its type. A deleted one belongs to no type and holds
    /// no text.
    struct Held {
        Relationship relationship;
        Relationships* ofType;
    };

    /// Those of one type in the order in which they were made. A deleted one leaves a gap, so that deleting
    /// costs little more than finding and the others, which the index points at, stay where they are.
    struct Relationships {
        std::deque<Held> held;
        std::size_t count = 0; // of those not deleted

        template <typename Visit>
        void forEach(const Visit& visit) const {
            for (const Held& each : held) {
                if (each.ofType != nullptr) {
                    visit(each.relationship);
                }
            }
        }
    };

    struct ById {
        using is_transparent = void;
        static fl::ustring_view idOf(const Held* held) { return held->relationship.getID(); }
        static fl::ustring_view idOf(fl::ustring_view id) { return id; }
        bool operator()(const auto& left, const auto& right) const { return idOf(left) < idOf(right); }
    };

    /// The same text in one place, however many parts have it.
    const ContentType& shared(fl::ustring_view text);
    const ContentType& shared(const ContentType& contentType);

    void forgetTables();
    void requireWritable() const;
    /// Throws `UnreadablePackage` where what has been written would cost a reader more than the package's
    /// entries allow.
    void requireReadable() const;
    std::pair<const PartName&, const PartEntry&> find(const PartName& name) const;
    /// Whether the relationship leads outside the package or to one of its parts.
    bool addRelationship(fl::ustring_view type, Relationship relationship);
    /// Fills `relationshipsById_`, which only a change needs.
    void indexIds();
    void requireDistinctIds() const;
    [[noreturn]] static void failTwice(fl::ustring_view id);
    /// Closes gaps that deleted relationships have left, as long as that costs no more than deleting them.
    void closeGaps(Relationships& ofType);
    void checkRelationshipTargets() const;
    void readContentTypes();
    void readRelationships();
    void writeContentTypes();
    void writeRelationships();

    interfaces::IPhysicalPackage& physical_;
    std::optional<interfaces::OpenMode> mode_;
    std::optional<Budget> reading_;
    Budget writing_;
    std::pmr::unsynchronized_pool_resource tables_;
    ReadTable<PartName, PartEntry, PartName::Order> parts_{&tables_};
    /// A folder of which no part has the name, nor the name of a folder on its way: the folder of the name
    /// that was last looked at. Parts are added folder by folder, so that most names need no lookup of
    /// their folders.
    mutable fl::ustring clearFolder_;
    mutable fl::ustring asFolder_; // the name last looked at, followed by a slash
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(fl::ustring_view text) const { return std::hash<fl::ustring_view>{}(text); }
    };
    std::unordered_map<fl::ustring, ContentType, TextHash, std::equal_to<>> contentTypes_;
    std::map<fl::ustring, Relationships> relationshipsByType_;
    std::map<fl::ustring, Relationships>::iterator lastType_ = relationshipsByType_.end();
    std::pmr::set<Held*, ById> relationshipsById_{&tables_};
    bool idsAreIndexed_ = false;
    bool idsAreOurs_ = true; // every id was made by `nextId_`
    std::size_t nextId_ = 1;
};

} // namespace opc::model
