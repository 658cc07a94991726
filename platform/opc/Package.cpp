/*
 * Keeps the tables of an open package, its parts, content types and relationships, above a
 * physical archive that holds the bytes. open() fills the tables from the two index items, parts
 * first, because relationships are checked against them. Changes go to the tables, and a part's
 * content goes straight to the archive; close() checks the relationships, writes the index items
 * and commits. Relationships live in sequences by type, with an index by id that is built only
 * when needed and points into those sequences.
 */
#include "opc/Package.hpp"

#include "foundation/Filesystem.hpp"
#include "opc/XmlPart.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace opc::model {
namespace {

namespace xml = foundation::xml;
using interfaces::CompressionType;
using interfaces::OpenMode;

const PartName contentTypesItem(u"/[Content_Types].xml");
const PartName relationshipsItem(u"/_rels/.rels");

/// Whether `name`, without regard to ASCII case, is `folder` or the name of a folder on its way.
bool isOnTheWayTo(fl::ustring_view name, fl::ustring_view folder) {
    // "/a" is on the way to "/a/b", because a slash follows its length there, but it is not on the
    // way to "/ab". An empty folder has no name on its way.
    return name.size() <= folder.size() && (name.size() == folder.size() || folder[name.size()] == u'/') &&
           PartName::isSame(name, folder.substr(0, name.size()));
}

/// What a deleted relationship leads to: one text for all of them, so that deleting allocates nothing.
const URI& nowhere() {
    static const URI none{fl::ustring()};
    return none;
}

[[noreturn]] void fail(const char* before, fl::ustring_view name, const char* after = "") {
    throw Exception(before + (" '" + fl::i18n::to_string(name) + "'") + after);
}

} // namespace

const ContentType& Part::getContentType() const {
    return *package_->find(name_).second.contentType;
}

std::unique_ptr<InputStream> Part::getInputStream() const {
    // A part that was created but not yet written has no entry in the archive. It is given empty
    // content first, so that reading it yields nothing instead of failing.
    if (!package_->physical_.has(package_->find(name_).first)) {
        setContent({});
    }
    return package_->physical_.read(name_);
}

std::unique_ptr<OutputStream> Part::getOutputStream() const {
    package_->requireWritable();
    return package_->physical_.write(name_, package_->find(name_).second.info.compression);
}

void Part::setContent(std::string_view bytes) const {
    const auto stream = getOutputStream();
    stream->write(bytes);
    stream->close();
}

// mode_ is set last: while the tables are being read, or after reading them has failed,
// requireWritable() refuses changes and close() writes nothing.
void Package::open(OpenMode mode) {
    forgetTables();
    physical_.open(mode);
    reading_.emplace(physical_.extent());
    writing_ = Budget();
    if (mode != OpenMode::create) {
        readContentTypes();
        readRelationships();
    }
    mode_ = mode;
}

// The order matters. Targets are checked before anything is written here, parts without content
// get an empty entry, and the limits are judged after both index items are written, when all
// charges are in. An exception from any of these steps leaves the archive uncommitted. A package
// open for reading only drops its tables.
void Package::close() {
    const bool writes = mode_ && mode_ != OpenMode::read;
    if (writes) {
        checkRelationshipTargets();
        parts_.forEach([&](const PartName& name, const PartEntry& /*entry*/) {
            if (!physical_.has(name)) {
                getPart(name).setContent({});
            }
        });
        writeContentTypes();
        writeRelationships();
        requireReadable();
    }
    // They are written, and of no use while the archive is: a package of many parts needs their room.
    forgetTables();
    if (writes) {
        physical_.commit();
    }
}

// The index by id points into the sequences by type, and part entries point into contentTypes_, so
// they are all dropped together. lastType_ has to be set again because clearing the map
// invalidates it.
void Package::forgetTables() {
    mode_.reset();
    parts_.clear();
    clearFolder_.clear();
    contentTypes_.clear();
    relationshipsById_.clear();
    idsAreIndexed_ = false;
    idsAreOurs_ = true;
    relationshipsByType_.clear();
    lastType_ = relationshipsByType_.end();
    tables_.release();
}

Part Package::createPart(const PartName& name, const ContentType& contentType, StandardPartInfo info) {
    requireWritable();
    // The relationships item has a name that the grammar allows, so it is refused by itself. The
    // content types item needs no such test, as isValid() already refuses its brackets.
    if (!name.isValid() || name == relationshipsItem) {
        fail("a part cannot be named", name.toString());
    }
    if (!parts_.tryEmplace(name, PartEntry{&shared(contentType), info})) {
        fail("it already has a part", name.toString());
    }
    // The new part may itself be named like a folder that was found clear: with "/a/b" remembered,
    // creating "/a" makes that wrong. Deleting a part needs no such step, since it can only clear
    // the way.
    if (isOnTheWayTo(name.toString(), clearFolder_)) {
        clearFolder_.clear();
    }
    return {*this, name};
}

// A part is in the way if it has this name, if its name is one of this name's folders, or if this
// name is one of its folders. They are looked for in the order folders, same name, names below.
std::optional<PartName> Package::findPartInTheWayOf(const PartName& name) const {
    const fl::ustring_view text = name.toString();
    bool isClear = true; // so far, the folders on the way lie on the way to the clear folder
    for (std::size_t end = text.find(u'/', 1); end != fl::ustring::npos; end = text.find(u'/', end + 1)) {
        const fl::ustring_view folder = text.substr(0, end);
        // After "/a/b/c.xml" has passed, "/a/b" is the clear folder, and "/a/b/d.xml" needs no
        // search for its folders. For "/a/x/e.xml", "/a" is skipped but "/a/x" is searched. Once a
        // folder is off the way, the longer ones are too.
        isClear = isClear && isOnTheWayTo(folder, clearFolder_);
        if (isClear) {
            continue;
        }
        if (const PartName* above = parts_.find(folder).key) {
            return *above;
        }
    }
    // Reached only when no part has the name of any of these folders, which is what clearFolder_
    // stands for. For a name at the root it becomes empty.
    clearFolder_ = text.substr(0, text.rfind(u'/'));
    // Parts are mostly made in the order of their names, so that of the parts made since the package was
    // read each of these lies next to the one made last and is found there without a search; the parts that
    // it was read with are searched by halves.
    if (const PartName* same = parts_.lowerBound(name); same != nullptr && *same == name) {
        return name;
    }
    // The names that continue this one follow it in order, ahead of every other name.
    asFolder_.assign(text).push_back(u'/');
    // Searching from the name with its slash is needed because '-' and '.' sort before '/': "/a.b"
    // lies between "/a" and "/a/c", so the part next after "/a" need not be one below it.
    if (const PartName* below = parts_.lowerBound(fl::ustring_view(asFolder_))) {
        const fl::ustring_view found = below->toString();
        if (found.size() > asFolder_.size() && isOnTheWayTo(text, found)) {
            return *below;
        }
    }
    return std::nullopt;
}

Part Package::getPart(const PartName& name) {
    // The part gets the name as the table holds it, sharing its text, even if the caller wrote it
    // in another case.
    return {*this, find(name).first};
}

// Relationships that lead to the part stay. Unless they are deleted too, or the part is made
// again, close() fails on them.
void Package::deletePart(const PartName& name) {
    requireWritable();
    physical_.remove(find(name).first);
    parts_.remove(name);
}

void Package::requireReadable() const {
    const Extent extent = physical_.extent();
    try {
        // Compares what was charged while writing with what an archive of this extent allows, so
        // that a package beyond those limits is refused here, before the commit.
        writing_.requireWithin(extent);
    } catch (const TooCostly& refusal) {
        throw UnreadablePackage("it would hold " + std::to_string(refusal.spent()) + " " +
                                refusal.allowance().what + ", more than the " +
                                std::to_string(refusal.allowed()) + " that its " +
                                std::to_string(extent.entries) + " entries allow");
    }
}

Budget& Package::reading() {
    if (!reading_) {
        throw Exception("the package is not open");
    }
    return *reading_;
}

std::vector<Part> Package::getPartsByContentType(fl::ustring_view prefix) {
    std::vector<Part> parts;
    parts_.forEach([&](const PartName& name, const PartEntry& entry) {
        // This is a plain prefix test: it finds a type whatever parameters follow, but
        // "application/x" also finds "application/xml".
        if (entry.contentType->toString().starts_with(prefix)) {
            parts.push_back({*this, name});
        }
    });
    return parts;
}

void Package::createInternalRelationship(const fl::ustring& type, const URI& target, fl::ustring id) {
    requireWritable();
    // Ids of our own making are told apart without the index, as long as there are no others.
    if (!id.empty()) {
        idsAreOurs_ = false;
    }
    if (!idsAreOurs_) {
        indexIds();
    }
    if (id.empty()) {
        // While all ids come from nextId_, none can repeat and no index is needed. Once there are
        // others, taken ids are skipped: if "r1" is in the index and nextId_ is 1, the new id is
        // "r2".
        do {
            id = fl::i18n::to_ustring("r" + std::to_string(nextId_++));
        } while (idsAreIndexed_ && relationshipsById_.contains(id));
    }
    // The result is ignored on purpose of order: the target part may be created after the
    // relationship, and close() checks that it exists.
    addRelationship(type, {std::move(id), target, false});
}

std::vector<Relationship> Package::getRelationshipsByType(const fl::ustring& type) const {
    std::vector<Relationship> found;
    // The list holds copies, so it stays as it is when relationships are added or deleted later.
    found.reserve(countRelationshipsOfType(type));
    forEachRelationshipOfType(type, [&](const Relationship& relationship) { found.push_back(relationship); });
    return found;
}

void Package::forEachRelationshipOfType(const fl::ustring& type,
                                        const std::function<void(const Relationship&)>& visit) const {
    if (const auto ofType = relationshipsByType_.find(type); ofType != relationshipsByType_.end()) {
        ofType->second.forEach(visit);
    }
}

std::size_t Package::countRelationshipsOfType(const fl::ustring& type) const {
    const auto ofType = relationshipsByType_.find(type);
    return ofType == relationshipsByType_.end() ? 0 : ofType->second.count;
}

void Package::deleteRelationship(const fl::ustring& id) {
    requireWritable();
    indexIds();
    const auto found = relationshipsById_.find(id);
    if (found == relationshipsById_.end()) {
        fail("it has no relationship", id);
    }
    Held& held = **found;
    // The index is ordered by id, so the entry has to leave it before the id is emptied below.
    relationshipsById_.erase(found);
    Relationships& ofType = *std::exchange(held.ofType, nullptr);
    --ofType.count;
    // Its texts go now, its place with the next gap that closes.
    held.relationship.id_ = {};
    held.relationship.target_ = nowhere();
    // This may remove or overwrite the place that held refers to, so held must not be used after
    // it.
    closeGaps(ofType);
}

void Package::closeGaps(Relationships& ofType) {
    // Gaps at either end close for nothing; those between others once they are the greater part.
    std::deque<Held>& sequence = ofType.held;
    // Removing at the ends of a deque leaves the other elements where they are, so the index's
    // pointers to them stay good. When the last relationship of a type goes, this empties the
    // sequence.
    while (!sequence.empty() && sequence.front().ofType == nullptr) {
        sequence.pop_front();
    }
    while (!sequence.empty() && sequence.back().ofType == nullptr) {
        sequence.pop_back();
    }
    // With 3 relationships left in 5 places nothing moves, as 5 is not above 6; with 2 left, 5 is
    // above 4 and the gaps are closed. The cost of moving is thus spread over many deletions.
    if (sequence.size() <= 2 * ofType.count) {
        return;
    }
    auto kept = sequence.begin();
    for (Held& held : sequence) {
        if (held.ofType == nullptr) {
            continue;
        }
        // Ahead of the first gap, an element is already in its place and must not be moved onto
        // itself.
        if (&held != &*kept) {
            // The same id keeps the same place in the index; only what the index points at moves.
            const auto found = relationshipsById_.find(&held);
            const auto next = std::next(found);
            // The entry is found and taken out while held still has its id, which the move takes
            // away. Its node is used again, and next tells where it goes back, so neither an
            // allocation nor a search is needed.
            auto entry = relationshipsById_.extract(found);
            *kept = std::move(held);
            entry.value() = &*kept;
            relationshipsById_.insert(next, std::move(entry));
        }
        ++kept;
    }
    sequence.erase(kept, sequence.end());
}

// Gives one object for each distinct text. Part entries keep pointers to it, so an element of
// contentTypes_ must stay until forgetTables() drops the parts as well.
const ContentType& Package::shared(fl::ustring_view text) {
    const auto found = contentTypes_.find(text);
    return found != contentTypes_.end()
               ? found->second
               : contentTypes_.emplace(text, ContentType(fl::ustring(text))).first->second;
}

const ContentType& Package::shared(const ContentType& contentType) {
    return shared(contentType.toString());
}

void Package::requireWritable() const {
    // An empty mode_ means that the package is closed or still being opened. Reading therefore
    // adds its relationships through addRelationship(), which does not ask.
    if (!mode_ || mode_ == OpenMode::read) {
        throw PackagePermissionDenied("the package is not open for writing");
    }
}

// Both references point into the table and hold only as long as the part stays in it.
std::pair<const PartName&, const Package::PartEntry&> Package::find(const PartName& name) const {
    const auto found = parts_.find(name);
    if (found.key == nullptr) {
        fail("it has no part", name.toString());
    }
    return {*found.key, *found.value};
}

// Adds the relationship even if its target is missing, and returns false then. Reading treats that
// as an error, while createInternalRelationship() lets it pass until close().
bool Package::addRelationship(fl::ustring_view type, Relationship relationship) {
    bool isSound = relationship.external_;
    if (!isSound) {
        const PartName* target = parts_.find(PartName(relationship.target_)).key;
        isSound = target != nullptr;
        // Most relationships lead to a part of their own; its name then holds the one copy of the text.
        if (isSound && target->toString() == relationship.target_.toString()) {
            // A target spelled in another case than the part's name keeps its own text, and is
            // written back as it was given.
            relationship.target_ = target->getURI();
        }
    }
    auto place = relationshipsById_.end();
    if (idsAreIndexed_) {
        // One search serves twice: it shows whether the id is taken, before any table has changed,
        // and where to insert it. Without the index, repeated ids are found later by
        // requireDistinctIds() or indexIds().
        place = relationshipsById_.lower_bound(relationship.getID());
        if (place != relationshipsById_.end() && (*place)->relationship.getID() == relationship.getID()) {
            failTwice(relationship.getID());
        }
    }
    // Relationships come in runs of one type, whose long texts share most of their length.
    if (lastType_ == relationshipsByType_.end() || lastType_->first != type) {
        lastType_ = relationshipsByType_.try_emplace(fl::ustring(type)).first;
    }
    Relationships& ofType = lastType_->second;
    // Adding at the end of a deque moves no element, so pointers held by the index stay good. The
    // pointer to ofType marks the place as in use; a deleted one has null there.
    Held& held = ofType.held.emplace_back(Held{std::move(relationship), &ofType});
    if (idsAreIndexed_) {
        try {
            relationshipsById_.insert(place, &held);
        } catch (...) {
            // The sequence must not keep a relationship that the index lacks, so it is taken back.
            // The count has not been raised yet.
            ofType.held.pop_back();
            throw;
        }
    }
    ++ofType.count;
    return isSound;
}

void Package::indexIds() {
    if (idsAreIndexed_) {
        return;
    }
    for (auto& [type, ofType] : relationshipsByType_) {
        for (Held& held : ofType.held) {
            // Gaps are left out: their ids are empty, so two of them would look like a repeated
            // id.
            if (held.ofType != nullptr && !relationshipsById_.insert(&held).second) {
                relationshipsById_.clear();
                idsAreIndexed_ = false;
                idsAreOurs_ = true;
                failTwice(held.relationship.getID());
            }
        }
    }
    idsAreIndexed_ = true;
}

void Package::requireDistinctIds() const {
    std::vector<const Held*> all;
    for (const auto& [type, ofType] : relationshipsByType_) {
        for (const Held& held : ofType.held) {
            if (held.ofType != nullptr) {
                all.push_back(&held);
            }
        }
    }
    const ById byId;
    std::sort(all.begin(), all.end(), byId);
    // In sorted order a neighbour is either greater or equal, so "not less" means equal: for r1,
    // r2, r2 the second pair is found. The list of pointers is gone after the check, unlike an
    // index.
    const auto same = std::adjacent_find(
        all.begin(), all.end(), [&](const Held* left, const Held* right) { return !byId(left, right); });
    if (same != all.end()) {
        failTwice((*same)->relationship.getID());
    }
}

void Package::failTwice(fl::ustring_view id) {
    fail("the relationship", id, " occurs twice");
}

void Package::checkRelationshipTargets() const {
    for (const auto& [type, ofType] : relationshipsByType_) {
        ofType.forEach([&](const Relationship& relationship) {
            // Asked only at the end, since parts may be created and deleted in any order with the
            // relationships that lead to them.
            if (!relationship.external_ && !hasPart(PartName(relationship.getTargetURI()))) {
                fail("a relationship leads to the missing part", relationship.getTargetURI().toString());
            }
        });
    }
}

// Overrides are noted per item in own, and defaults per extension. Types are given to the parts
// only after the whole list is read, so a default may stand anywhere in it, and an override wins
// over it.
void Package::readContentTypes() {
    // The items come in the order of their names, as the overrides do when this package wrote them: each
    // override is then the item after the one before, and is found by one comparison, without a name made
    // for it.
    const std::vector<PartName> items = physical_.items();
    std::vector<const ContentType*> own(items.size(), nullptr);
    std::size_t next = 0;
    const auto indexOf = [&](fl::ustring_view name) {
        if (next < items.size() && PartName::isSame(items[next].toString(), name)) {
            return next;
        }
        // Reached when the override is not for the expected item, for example because an index
        // item lies between two parts. The search relies on items being in the order of PartName.
        const auto found = std::lower_bound(items.begin(), items.end(), name, PartName::Order());
        return found != items.end() && PartName::isSame(found->toString(), name)
                   ? static_cast<std::size_t>(found - items.begin())
                   : items.size();
    };
    std::map<fl::ustring, const ContentType*> byExtension;
    readXmlChildren(*physical_.read(contentTypesItem), reading(), [&](const xml::Tag& tag) {
        if (tag.name == u"Default" || tag.name == u"Override") {
            reading().charge(Budget::Kind::contentTypes, 1);
        }
        if (tag.name == u"Default") {
            // The key has a leading dot and lower case, as the lookup below uses it: "XML" becomes
            // ".xml". If an extension is repeated, the last one counts.
            byExtension[u'.' + fl::i18n::to_lower_ascii(tag.require(u"Extension"))] =
                &shared(tag.require(u"ContentType"));
        } else if (tag.name == u"Override") {
            const std::size_t at = indexOf(tag.require(u"PartName"));
            const ContentType& contentType = shared(tag.require(u"ContentType"));
            // An override for a name that the archive does not hold is passed over and leaves the
            // expected item as it was.
            if (at < items.size()) {
                own[at] = &contentType;
                next = at + 1;
            }
        }
    });

    // The package's own index items are no parts of it.
    const auto isIndex = [](const PartName& item) {
        return item == contentTypesItem || item == relationshipsItem;
    };
    // The index items are counted, not assumed to be two, because a package may lack the
    // relationships item.
    parts_.reserveRead(items.size() -
                       static_cast<std::size_t>(std::count_if(items.begin(), items.end(), isIndex)));
    for (std::size_t at = 0; at < items.size(); ++at) {
        const PartName& item = items[at];
        if (isIndex(item)) {
            continue;
        }
        const ContentType* contentType = own[at];
        if (contentType == nullptr) {
            const fl::ustring extension = fl::filesystem::detail::extract_extension(item.toString());
            const auto common = byExtension.find(fl::i18n::to_lower_ascii(extension));
            if (common == byExtension.end()) {
                fail("the part", item.toString(), " has no content type");
            }
            contentType = common->second;
        }
        parts_.addRead(item, PartEntry{contentType, {}});
    }
    // The archive has refused two entries of one name already.
    parts_.finishReading();
}

void Package::readRelationships() {
    if (!physical_.has(relationshipsItem)) {
        return;
    }
    readXmlChildren(*physical_.read(relationshipsItem), reading(), [&](const xml::Tag& tag) {
        reading().charge(Budget::Kind::relationships, 1);
        const bool external = tag.find(u"TargetMode") == u"External";
        const fl::ustring_view target = tag.require(u"Target");
        // An internal target without a leading slash is taken from the root, so "doc/a.xml"
        // becomes "/doc/a.xml" and can be found among the parts. An external one stays as it is.
        const URI uri(!external && !target.starts_with(u'/') ? u'/' + fl::ustring(target)
                                                             : fl::ustring(target));
        if (!addRelationship(tag.require(u"Type"), {fl::ustring(tag.require(u"Id")), uri, external})) {
            fail("a relationship leads to the missing part", uri.toString());
        }
    });
    // Checked once they are all read, so that a package that is only read never needs their index.
    idsAreOurs_ = false;
    requireDistinctIds();
}

void Package::writeContentTypes() {
    writeXml(*measured(physical_.write(contentTypesItem, CompressionType::normal), writing_),
             [&](xml::Writer& writer) {
                 writer.open(u"Types",
                             {{u"xmlns", u"http://schemas.openxmlformats.org/package/2006/content-types"}});
                 // The charges match those made on reading, one for the default and one for each
                 // override: 3 parts make 4.
                 writing_.charge(Budget::Kind::contentTypes, 1);
                 writer.leaf(u"Default",
                             {{u"Extension", u"rels"},
                              {u"ContentType", u"application/vnd.openxmlformats-package.relationships+xml"}});
                 parts_.forEach([&](const PartName& name, const PartEntry& entry) {
                     writing_.charge(Budget::Kind::contentTypes, 1);
                     writer.leaf(u"Override", {{u"PartName", name.toString()},
                                               {u"ContentType", entry.contentType->toString()}});
                 });
             });
}

void Package::writeRelationships() {
    writeXml(*measured(physical_.write(relationshipsItem, CompressionType::normal), writing_),
             [&](xml::Writer& writer) {
                 writer.open(u"Relationships",
                             {{u"xmlns", u"http://schemas.openxmlformats.org/package/2006/relationships"}});
                 // Relationships are written type by type, so their order across types may differ
                 // from the one in which they were added.
                 for (const auto& ofType : relationshipsByType_) {
                     const fl::ustring& type = ofType.first;
                     ofType.second.forEach([&](const Relationship& relationship) {
                         xml::Writer::Attributes attributes{
                             {u"Id", relationship.getID()},
                             {u"Type", type},
                             {u"Target", relationship.getTargetURI().toString()}};
                         // Only external targets carry the mode; on reading, one without it is
                         // taken as internal.
                         if (relationship.external_) {
                             attributes.push_back({u"TargetMode", u"External"});
                         }
                         writing_.charge(Budget::Kind::relationships, 1);
                         writer.leaf(u"Relationship", attributes);
                     });
                 }
             });
}

} // namespace opc::model
