// The one place where XML is parsed and the one way it is streamed out, both through Xerces-C.
//
// Documents come from packages that may be damaged or hostile. The parser therefore refuses a DOCTYPE,
// and with it every entity and every file outside the document, and it limits how deep elements nest.
#pragma once

#include "foundation/Text.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace foundation::xml {

class Error final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Attribute {
    fl::ustring_view name;
    fl::ustring_view value;
};

/// A start tag. Its texts are valid only during the call that receives it.
struct Tag {
    fl::ustring_view name; // without a namespace prefix
    std::span<const Attribute> attributes;
    std::size_t depth; // 0 for the document element

    std::optional<fl::ustring_view> find(fl::ustring_view attribute) const;

    /// Throws `Error` when the attribute is missing.
    fl::ustring_view require(fl::ustring_view attribute) const;
};

class Handler {
public:
    virtual ~Handler() = default;
    virtual void startElement(const Tag& tag) = 0;

    /// `text` is what stood between this end tag and the tag before it.
    virtual void endElement(fl::ustring_view /*name*/, fl::ustring_view /*text*/) {}
};

/// Gives the next bytes of a document into the buffer, and 0 at its end.
using Source = std::function<std::size_t(std::span<char> buffer)>;

/// What reading some bytes of a document costs: the bytes themselves, how many of them are text that a
/// handler may keep (attribute values, runs of text, CDATA sections), and the pieces of markup that begin
/// in them. A handler adds the objects that it builds from the document, such as the elements of a model,
/// each of which costs it far more than the few pieces of markup that it is made from.
struct Cost {
    std::uint64_t bytes = 0;
    std::uint64_t text = 0;
    std::uint64_t markup = 0;
    std::uint64_t objects = 0;
};

/// Is charged what documents cost as they are read or written, a buffer at a time, so that what several
/// of them cost together can be bounded: those of one package, say, each within the limits of a document,
/// could otherwise cost what many such documents do. It throws to refuse.
class Meter {
public:
    virtual ~Meter() = default;
    virtual void charge(const Cost& cost) = 0;
};

/// Follows a document as it is written, refuses what `parse` refuses of its pieces, and charges the meter
/// what reading it will cost.
class Measure {
public:
    explicit Measure(Meter& meter);
    ~Measure();

    void follow(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Throws `Error` for a document that is refused; what the handler or the source throws passes unchanged.
/// The document is read piece by piece, and what reading it costs grows with its size alone: the parser
/// never holds much at once, and never does more for a piece than that piece's size asks. So a document is
/// refused
/// - unless it is in UTF-8;
/// - where a run of text, a tag, a comment, a processing instruction, a CDATA section or the XML
///   declaration is longer than 1 MiB, or where the text of one element, which the handler is given whole,
///   has more than 1 Mi characters in all, whatever stands between its pieces;
/// - where a start tag has more than 32 attributes, or where elements have more than 1,000 distinct names,
///   or names of more than 64 Ki characters together;
/// - where elements nest more than 64 deep.
/// None of ours comes near any of these. What the document costs in all is the meter's business.
void parse(const Source& source, Handler& handler, Meter& meter);

/// A document on its own, which may hold up to 2 Mi pieces of markup.
void parse(const Source& source, Handler& handler);
void parse(std::string_view document, Handler& handler);

/// Starts Xerces-C, once. Only code that uses the library directly needs to call this.
void initialize();

/// False for text with a character that XML 1.0 has no way to write.
bool canHold(fl::ustring_view text);

/// Writes an indented UTF-8 document without building a tree first.
class Writer {
public:
    using Attributes = std::vector<Attribute>;
    using Sink = std::function<void(std::string_view)>;

    /// Without a sink, the document is held until `finish`. With one, it is given in pieces as it grows,
    /// so that a document of many lines is never held whole.
    explicit Writer(Sink sink = {});
    ~Writer();

    void open(fl::ustring_view name, std::span<const Attribute> attributes = {});
    void open(fl::ustring_view name, std::initializer_list<Attribute> attributes) {
        open(name, std::span(attributes.begin(), attributes.size()));
    }
    void close();

    /// An element without child elements. Throws `Error` for text that XML cannot hold.
    void leaf(fl::ustring_view name, std::span<const Attribute> attributes, fl::ustring_view text = {});
    /// The same for the attributes as they are written down, which need not be gathered first.
    void leaf(fl::ustring_view name, std::initializer_list<Attribute> attributes,
              fl::ustring_view text = {}) {
        leaf(name, std::span(attributes.begin(), attributes.size()), text);
    }

    /// Closes the elements that are still open and gives what the sink has not had yet.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace foundation::xml
