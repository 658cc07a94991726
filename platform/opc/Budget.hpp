// What reading a package may cost, counted across all of its parts, from what the package holds on disk.
//
// Each piece of an XML part is bounded by the parser, but a package of a few KiB can hold many pieces in
// many parts, and what readers keep of them adds up. So a package may cost what a package of its entries,
// as our writer makes it, could cost at most, and a little more. The writer holds every package to the
// same table before it writes it, so that it never writes one that a restore would refuse.
//
// What our writer puts into the index parts for one file, whose entry's name in the central directory
// has n bytes (the part name is "/" and that name; the kind's name and the file's extension stand in it):
//
//     [Content_Types].xml  <Override PartName="/…" ContentType="…"/>                 1 piece
//                          the content type holds the kind's name, the release and platform, and the
//                          extension, of which each "@" takes 3 bytes: at most 4n + 126 bytes
//     _rels/.rels          <Relationship Id="r…" Type="…/relationships/kind" Target="/…"/>      1 piece
//                          the type holds the kind's name: at most 2n + 121 bytes
//     partSignatures.xml   <signature xmlns="" part="/…" md5="88 characters"/>                  1 piece
//                          n + 128 bytes
//     partInformation.xml  a row of 6 pieces: the row's identifier, the stored name, and the requested
//                          name, of which each character takes at most 5/3 of what it takes in the
//                          stored name ("&amp;" for "%26"): at most 8n/3 + 174 bytes
//
// So one file takes at most 9 pieces of markup, 9.7n + 549 bytes, of which less is text, one relationship,
// one signature, one row of content types and one element of the model (its row of part information).
// Those are counted on their own, since their readers keep each one, at a cost of some hundred bytes or,
// for an element, a KiB, that a row of a few bytes would otherwise buy 12 times an entry, or twice. The
// other elements (the releases, the targets of each mode) are a few for each package.
// The allowance for each entry is that with a margin of a fifth or more; the parts that are not one for each
// file (the properties, the model's information) take less than a KiB each, an entry of their own, and what
// the constant adds. So what a package costs a reader stays in proportion to what it holds on disk, however
// its XML was made.
//
// The texts of those parts are counted on their own, within a constant: their readers keep them whole, in
// UTF-16, and the texts that the entries' names pay for are those of the rows for each file. Our writer puts
// into them the model's name, the releases and platforms of the package, and for each of those an
// information part with some KiB of the modes' targets and the names of the model's sub-models, each a
// file's name of at most 255 bytes. 1 MiB holds 4 such parts of 1,000 sub-models of 250 bytes, and a
// reader keeps it in 2 MiB.
#pragma once

#include "foundation/Xml.hpp"
#include "opc/Exception.hpp"

#include <array>
#include <cstdint>
#include <tuple>

namespace opc {

/// What a package holds on disk: its entries, and the bytes of their names in the central directory.
struct Extent {
    std::uint64_t entries = 0;
    std::uint64_t nameBytes = 0;
};

class Budget final : public foundation::xml::Meter {
public:
    enum class Kind : std::uint8_t {
        xml,           // bytes of the XML parts that are read, inflated
        markup,        // pieces of markup in them
        text,          // bytes of their attribute values, text and CDATA sections, which readers may keep
        relationships, // of the package
        signatures,    // rows of the part signatures
        contentTypes,  // rows of the table of content types, each of which its reader keeps
        elements,      // of the model that the information parts hold
        wholeText,     // bytes of text of the parts that hold no row for each file (see `WholePart`)
    };

    struct Allowance {
        Kind kind;
        const char* what;
        std::uint64_t constant;
        std::uint64_t perEntry;
        std::uint64_t perNameByte;

        std::uint64_t of(const Extent& extent) const {
            return constant + perEntry * extent.entries + perNameByte * extent.nameBytes;
        }
    };

    using Table = std::array<Allowance, 8>;

    // clang-format off
    static constexpr Table allowances{{
        {Kind::xml,           "bytes of XML",     std::uint64_t{1} << 20,  1024, 12},
        {Kind::markup,        "pieces of markup", std::uint64_t{16} << 10,   12,  0},
        {Kind::text,          "bytes of text",    std::uint64_t{256} << 10, 768, 12},
        {Kind::relationships, "relationships",    16,                         1,  0},
        {Kind::signatures,    "signatures",       16,                         1,  0},
        {Kind::contentTypes,  "content types",    16,                         1,  0},
        {Kind::elements,      "model elements",   1024,                       1,  0},
        {Kind::wholeText,     "bytes of text in the information and properties", std::uint64_t{1} << 20, 0, 0},
    }};
    // clang-format on

    /// The table that packages are held to: `allowances`, unless a test has put another in its place.
    static const Table& table();

    /// Puts `table` in place of `allowances` while it lives, so that a test can show at a small scale
    /// what a package of many entries meets.
    class Override {
    public:
        explicit Override(const Table& table);
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;
        ~Override();

    private:
        const Table* replaced_;
    };

    /// Allows what the table allows a package of this extent.
    explicit Budget(const Extent& extent);

    /// Allows anything and only counts, for a package that is being written: its extent is known once all
    /// of its parts are.
    Budget();

    void charge(Kind kind, std::uint64_t amount);
    void charge(const foundation::xml::Cost& cost) override;

    /// Throws `TooCostly` for the first kind of which more has been charged than `extent` allows.
    void requireWithin(const Extent& extent) const;

private:
    std::array<std::uint64_t, std::tuple_size_v<Table>> spent_{};
    std::array<std::uint64_t, std::tuple_size_v<Table>> allowed_{};
};

/// Charges a budget what reading or writing one of the parts that hold no row for each file costs: the
/// properties and the model's information, whose texts are `Budget::Kind::wholeText`, not `text`.
class WholePart final : public foundation::xml::Meter {
public:
    explicit WholePart(Budget& budget) : budget_(budget) {}

    void charge(const foundation::xml::Cost& cost) override;

private:
    Budget& budget_;
};

/// A package that would cost a reader more than its entries allow, which makes it damaged.
class TooCostly final : public Exception {
public:
    TooCostly(const Budget::Allowance& allowance, std::uint64_t spent, std::uint64_t allowed);

    const Budget::Allowance& allowance() const { return allowance_; }
    std::uint64_t spent() const { return spent_; }
    std::uint64_t allowed() const { return allowed_; }

private:
    Budget::Allowance allowance_;
    std::uint64_t spent_; // so far: reading stops at the first that is too many
    std::uint64_t allowed_;
};

} // namespace opc
