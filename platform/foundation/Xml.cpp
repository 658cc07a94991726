#include "foundation/Xml.hpp"

#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLChar.hpp>

#include <algorithm>
#include <bit>
#include <unordered_set>
#include <utility>

namespace foundation::xml {
namespace {

using namespace xercesc;

// The limits that `parse` promises. Each bounds what the parser or the handler would otherwise hold, or
// the work that the parser would otherwise do, for a piece of the document that costs little to send.
constexpr std::size_t maxDepth = 64;
constexpr std::size_t maxRun = std::size_t{1} << 20;  // bytes of a run of text or of a piece of markup
constexpr std::size_t maxText = std::size_t{1} << 20; // UTF-16 units of an element's text
constexpr std::size_t maxAttributes = 32;             // of a start tag
// Pieces of markup of a document on its own; those of a package are its meter's business. The scanner's
// work for each piece would otherwise make a few KiB of document cost seconds.
constexpr std::size_t maxMarkup = std::size_t{2} << 20;
constexpr std::size_t maxNames = 1000;                      // the distinct names of elements
constexpr std::size_t maxNameUnits = std::size_t{64} << 10; // the UTF-16 units of those names together

fl::ustring_view withoutPrefix(fl::ustring_view name) {
    return name.substr(name.find(u':') + 1);
}

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(fl::ustring_view name) const { return std::hash<fl::ustring_view>()(name); }
};

class GuardedParser final : public SAXParser {
public:
    GuardedParser() {
        // This scanner knows neither DTDs nor schemas, so it has no way to load one.
        useScanner(XMLUni::fgWFXMLScanner);
        const_cast<XMLScanner&>(getScanner()).setDisallowDTD(true);
    }

    /// The document is read as UTF-8 whatever it says (see `PulledSource`), so one that names another
    /// encoding would be read wrongly.
    void XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
                 const XMLCh* const actualEncoding) override {
        const auto is = [encoding](const XMLCh* name) {
            return XMLString::compareIString(encoding, name) == 0;
        };
        if (*encoding != 0 && !is(u"UTF-8") && !is(u"UTF8")) {
            throw Error("it is in " + fl::i18n::to_string(encoding) + ", not in UTF-8");
        }
        SAXParser::XMLDecl(version, encoding, standalone, actualEncoding);
    }
};

class Adapter final : public HandlerBase {
public:
    explicit Adapter(Handler& handler) : handler_(handler) {}

    void startElement(const XMLCh* name, AttributeList& list) override {
        if (depth_ == maxDepth) {
            throw Error("its elements are nested too deeply");
        }
        learn(name);
        attributes_.clear();
        for (XMLSize_t i = 0; i < list.getLength(); ++i) {
            attributes_.push_back({list.getName(i), list.getValue(i)});
        }
        text_.clear();
        handler_.startElement({withoutPrefix(name), attributes_, depth_++});
    }

    void endElement(const XMLCh* name) override {
        --depth_;
        handler_.endElement(withoutPrefix(name), text_);
        text_.clear();
    }

    /// The parser gives text in pieces, which may come from several runs of text and CDATA sections; what
    /// matters is what the handler would be given at once.
    void characters(const XMLCh* text, XMLSize_t length) override {
        if (length > maxText - text_.size()) {
            throw Error("an element has more than 1 Mi characters of text");
        }
        text_.append(text, length);
    }

    void error(const SAXParseException& failure) override { fatalError(failure); }

    void fatalError(const SAXParseException& failure) override {
        throw Error(fl::i18n::to_string(failure.getMessage()) + " in line " +
                    std::to_string(failure.getLineNumber()));
    }

private:
    /// The scanner keeps a declaration for every name of an element that it meets, until the document ends.
    void learn(fl::ustring_view name) {
        // Elements come in runs of one name, so the last one saves most lookups.
        if (last_ != nullptr && *last_ == name) {
            return;
        }
        auto known = names_.find(name);
        if (known == names_.end()) {
            nameUnits_ += name.size();
            if (names_.size() == maxNames || nameUnits_ > maxNameUnits) {
                throw Error("its elements have too many names");
            }
            known = names_.emplace(name).first;
        }
        last_ = &*known;
    }

    Handler& handler_;
    std::vector<Attribute> attributes_;
    fl::ustring text_;
    std::size_t depth_ = 0;
    std::unordered_set<fl::ustring, NameHash, std::equal_to<>> names_;
    const fl::ustring* last_ = nullptr; // in `names_`
    std::size_t nameUnits_ = 0;
};

/// Follows the document's bytes on their way to the parser, which holds each run of text outside the
/// document element and each piece of markup whole before it hands any of it on, and which takes time that
/// grows with the square of a start tag's attributes. So it refuses a piece longer than `maxRun`, and a
/// start tag of more than `maxAttributes`, before the parser has seen its end. Since the parser reads the
/// document as UTF-8, every byte below 0x80 is the character that the parser sees there, and no other byte
/// can be markup.
///
/// It needs to agree with the parser only while the document is sound: the parser refuses what is not,
/// and this guard refuses nothing that is sound and within the limits. Where the parser reads less than
/// the document, though, what it leaves unread is refused here: it takes a NUL byte for the document's end,
/// and it drops a character that the end cuts short, so that after the root element either would pass
/// whatever follows it, which other parsers refuse. On the way it adds up what the bytes cost, which is the
/// same whether the document is read or written.
class MarkupGuard {
public:
    void follow(std::string_view bytes) {
        if (bytes.find('\0') != std::string_view::npos) {
            throw Error("it holds a NUL character");
        }
        owe(bytes);
        cost_.bytes += bytes.size();
        for (std::size_t at = 0; at < bytes.size();) {
            // Between the bytes at which the place can change, it only grows.
            const std::size_t stop = nextStop(bytes, at);
            if (stop > at) {
                grow(stop - at);
                if (place_ == Place::text || place_ == Place::quoted || place_ == Place::cdata) {
                    cost_.text += stop - at;
                }
                matched_ = 0;
            }
            if (stop == bytes.size()) {
                return;
            }
            if (place_ != Place::text) {
                grow(1); // and the "<" that ends a run of text begins the markup
            }
            step(bytes[stop]);
            at = stop + 1;
        }
    }

    /// What the bytes followed since the last call cost.
    Cost take() { return std::exchange(cost_, {}); }

    /// At the end of the document.
    void finish() const {
        if (owed_ > 0) {
            throw Error("it ends within a character");
        }
    }

private:
    enum class Place {
        text,
        open,
        startTag,
        quoted,
        endTag,
        bang,
        comment,
        instruction,
        target, // of the first piece of markup's instruction, which may be the XML declaration
        xmlDeclaration,
        cdata,
        declaration
    };

    static constexpr std::string_view commentOpening = "--";
    static constexpr std::string_view cdataOpening = "[CDATA[";
    static constexpr std::string_view xmlTarget = "xml";

    /// What the parser still waits for to complete the last character: the bytes that a lead byte among the
    /// last five asks for, up to six in all as the parser counts them, beyond those that follow it.
    void owe(std::string_view bytes) {
        constexpr std::size_t longest = 6;
        owed_ -= std::min(owed_, bytes.size());
        for (std::size_t after = 0; after < std::min(longest - 1, bytes.size()); ++after) {
            const auto byte = static_cast<unsigned char>(bytes[bytes.size() - 1 - after]);
            if (byte >= 0xC0) {
                const std::size_t length = std::min<std::size_t>(std::countl_one(byte), longest);
                owed_ = std::max(owed_, length - 1 - std::min(after, length - 1));
            }
        }
    }

    /// The bytes at which `place` can change; empty where any byte can change it.
    std::string_view stopsOf(Place place) const {
        switch (place) {
        case Place::text:
            return "<";
        case Place::startTag:
            return "\"'=>";
        case Place::quoted:
            return {&quote_, 1};
        case Place::xmlDeclaration:
            return "\"'?>";
        case Place::endTag:
        case Place::declaration:
            return ">";
        case Place::comment:
            return "->";
        case Place::instruction:
            return "?>";
        case Place::cdata:
            return "]>";
        case Place::open:
        case Place::bang:
        case Place::target:
            break;
        }
        return {};
    }

    std::size_t nextStop(std::string_view bytes, std::size_t at) const {
        const std::string_view stops = stopsOf(place_);
        if (stops.empty()) {
            return at;
        }
        if (stops.size() == 1) {
            // Markup often follows markup at once.
            return bytes[at] == stops.front() ? at : std::min(bytes.find(stops.front(), at), bytes.size());
        }
        const auto isStop = [stops](char byte) {
            return std::find(stops.begin(), stops.end(), byte) != stops.end();
        };
        return static_cast<std::size_t>(
            std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), isStop) -
            bytes.begin());
    }

    void step(char byte) {
        switch (place_) {
        case Place::text:
            beginMarkup();
            break;
        case Place::quoted:
            place_ = quotedIn_;
            break;
        case Place::open:
            place_ = byte == '!'   ? Place::bang
                     : byte == '?' ? (pieces_ == 1 ? Place::target : Place::instruction)
                     : byte == '/' ? Place::endTag
                                   : Place::startTag; // at the first character of its name
            break;
        case Place::startTag:
            if (isQuote(byte)) {
                quote(byte);
            } else if (byte == '=' && ++attributes_ > maxAttributes) {
                throw Error("a start tag has more than 32 attributes");
            } else if (byte == '>') {
                end();
            }
            break;
        case Place::bang:
            // "<!" opens a comment, a CDATA section or a declaration, which the parser refuses.
            if (opening_.empty()) {
                opening_ = byte == '-' ? commentOpening : byte == '[' ? cdataOpening : std::string_view();
            }
            if (matched_ < opening_.size() && byte == opening_[matched_]) {
                if (++matched_ == opening_.size()) {
                    place_ = opening_ == commentOpening ? Place::comment : Place::cdata;
                    matched_ = 0;
                }
            } else if (byte == '>') {
                end();
            } else {
                place_ = Place::declaration;
            }
            break;
        case Place::comment:
            endAfter(byte, '-', 2);
            break;
        case Place::instruction:
            endAfter(byte, '?', 1);
            break;
        case Place::target:
            // In the first piece of markup, "<?xml" and white space begin the declaration. The parser
            // refuses a declaration anywhere else, and in any other case of its letters, before it reads on.
            if (matched_ < xmlTarget.size() && byte == xmlTarget[matched_]) {
                ++matched_;
            } else if (matched_ == xmlTarget.size() &&
                       (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n')) {
                place_ = Place::xmlDeclaration;
                matched_ = 0;
            } else {
                place_ = Place::instruction;
                matched_ = 0;
                step(byte);
            }
            break;
        case Place::xmlDeclaration:
            // The parser holds each quoted value whole, whatever it holds.
            if (isQuote(byte)) {
                quote(byte);
                matched_ = 0;
            } else {
                endAfter(byte, '?', 1);
            }
            break;
        case Place::cdata:
            endAfter(byte, ']', 2);
            break;
        case Place::endTag:
        case Place::declaration:
            end(); // at ">"
            break;
        }
    }

    static bool isQuote(char byte) { return byte == '"' || byte == '\''; }

    void quote(char byte) {
        quote_ = byte;
        quotedIn_ = place_;
        place_ = Place::quoted;
    }

    /// Markup that ends with at least `count` times `closing` and then ">".
    void endAfter(char byte, char closing, std::size_t count) {
        if (byte == '>' && matched_ >= count) {
            end();
        } else {
            matched_ = byte == closing ? matched_ + 1 : 0;
        }
    }

    /// At the "<" that ends a run of text.
    void beginMarkup() {
        ++pieces_;
        ++cost_.markup;
        place_ = Place::open;
        length_ = 1;
        attributes_ = 0;
        matched_ = 0;
        opening_ = {};
    }

    void end() {
        place_ = Place::text;
        length_ = 0;
    }

    void grow(std::size_t count) {
        length_ += count;
        if (length_ > maxRun) {
            throw Error(describe(place_ == Place::quoted ? quotedIn_ : place_) + " is longer than 1 MiB");
        }
    }

    static std::string describe(Place place) {
        switch (place) {
        case Place::text:
            return "a run of text";
        case Place::comment:
            return "a comment";
        case Place::instruction:
        case Place::target:
            return "a processing instruction";
        case Place::xmlDeclaration:
            return "the XML declaration";
        case Place::cdata:
            return "a CDATA section";
        case Place::bang:
        case Place::declaration:
            return "a declaration";
        case Place::open:
        case Place::startTag:
        case Place::quoted:
        case Place::endTag:
            break;
        }
        return "a tag";
    }

    Place place_ = Place::text;
    std::size_t length_ = 0; // of the current run of text or piece of markup
    std::size_t attributes_ = 0;
    std::uint64_t pieces_ = 0; // of markup, so far
    std::size_t matched_ = 0;  // of the opening after "<!", or of the closing characters before ">"
    std::string_view opening_;
    char quote_ = 0;
    Place quotedIn_ = Place::startTag;
    std::size_t owed_ = 0;
    Cost cost_;
};

class DocumentMeter final : public Meter {
public:
    void charge(const Cost& cost) override {
        markup_ += cost.markup;
        if (markup_ > maxMarkup) {
            throw Error("it holds more than 2 Mi elements and other pieces of markup");
        }
    }

private:
    std::uint64_t markup_ = 0;
};

/// Pulls the document from its source through a `MarkupGuard`, which charges the meter. A failure cannot
/// cross the parser while it makes its reader, so it waits in `failure`, and the parser is told that the
/// document ends.
class PulledStream final : public BinInputStream {
public:
    PulledStream(const Source& source, Meter& meter, std::exception_ptr& failure)
        : source_(source), meter_(meter), failure_(failure) {}

    XMLFilePos curPos() const override { return position_; }

    XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t size) override {
        if (failure_) {
            return 0;
        }
        try {
            // The parser looks for a byte order mark in what the first call gives, so it gets all it asks
            // for, as far as the document goes.
            std::size_t filled = 0;
            while (filled < size && !ended_) {
                char* const rest = reinterpret_cast<char*>(buffer) + filled;
                const std::size_t count = source_({rest, size - filled});
                guard_.follow({rest, count});
                filled += count;
                ended_ = count == 0;
            }
            if (ended_) {
                guard_.finish();
            }
            meter_.charge(guard_.take());
            position_ += filled;
            return filled;
        } catch (...) {
            failure_ = std::current_exception();
            return 0;
        }
    }

    const XMLCh* getContentType() const override { return nullptr; }

private:
    const Source& source_;
    Meter& meter_;
    std::exception_ptr& failure_;
    XMLFilePos position_ = 0;
    bool ended_ = false;
    MarkupGuard guard_;
};

/// Read as UTF-8 whatever the document says, which is what `MarkupGuard` needs.
class PulledSource final : public InputSource {
public:
    PulledSource(const Source& source, Meter& meter, std::exception_ptr& failure)
        : InputSource(u"document"), source_(source), meter_(meter), failure_(failure) {
        setEncoding(u"UTF-8");
    }

    BinInputStream* makeStream() const override { return new PulledStream(source_, meter_, failure_); }

private:
    const Source& source_;
    Meter& meter_;
    std::exception_ptr& failure_;
};

class StringTarget final : public XMLFormatTarget {
public:
    void writeChars(const XMLByte* bytes, XMLSize_t count, XMLFormatter* /*formatter*/) override {
        text.append(reinterpret_cast<const char*>(bytes), count);
    }

    std::string text;
};

} // namespace

std::optional<fl::ustring_view> Tag::find(fl::ustring_view attribute) const {
    for (const Attribute& candidate : attributes) {
        if (candidate.name == attribute) {
            return candidate.value;
        }
    }
    return std::nullopt;
}

fl::ustring_view Tag::require(fl::ustring_view attribute) const {
    if (const auto value = find(attribute)) {
        return *value;
    }
    throw Error("'" + fl::i18n::to_string(name) + "' lacks the attribute '" + fl::i18n::to_string(attribute) +
                "'");
}

void initialize() {
    // Never terminated: static objects may still hold documents while the process exits.
    [[maybe_unused]] static const bool done = (XMLPlatformUtils::Initialize(), true);
}

struct Measure::State {
    Meter& meter;
    MarkupGuard guard;
};

Measure::Measure(Meter& meter) : state_(std::make_unique<State>(State{meter, {}})) {}

Measure::~Measure() = default;

void Measure::follow(std::string_view bytes) {
    state_->guard.follow(bytes);
    state_->meter.charge(state_->guard.take());
}

void parse(const Source& source, Handler& handler, Meter& meter) {
    initialize();
    Adapter adapter(handler);
    GuardedParser parser;
    parser.setDocumentHandler(&adapter);
    parser.setErrorHandler(&adapter);
    std::exception_ptr failure;
    try {
        parser.parse(PulledSource(source, meter, failure));
    } catch (const XMLException& refusal) {
        if (!failure) {
            throw Error(fl::i18n::to_string(refusal.getMessage()));
        }
    } catch (...) {
        // What stopped the source also cut the document short.
        if (!failure) {
            throw;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void parse(const Source& source, Handler& handler) {
    DocumentMeter meter;
    parse(source, handler, meter);
}

void parse(std::string_view document, Handler& handler) {
    parse(
        [&document](std::span<char> buffer) {
            const std::size_t count = document.copy(buffer.data(), buffer.size());
            document.remove_prefix(count);
            return count;
        },
        handler);
}

bool canHold(fl::ustring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool isPair =
            (text[i] & 0xFC00) == 0xD800 && i + 1 < text.size() && (text[i + 1] & 0xFC00) == 0xDC00;
        if (isPair) {
            ++i;
        } else if (!XMLChar1_0::isXMLChar(text[i])) {
            return false;
        }
    }
    return true;
}

struct Writer::State {
    void put(fl::ustring_view text, XMLFormatter::EscapeFlags escapes = XMLFormatter::NoEscapes) {
        // Names and most values need neither a check nor an escape, so they are copied as they are judged,
        // in one pass.
        std::string& out = target.text;
        const std::size_t start = out.size();
        out.resize(start + text.size());
        if (fl::narrow_ascii(text, out.data() + start, u' ', u'~', u"\"&<>") == text.size()) {
            return;
        }
        out.resize(start);
        if (!canHold(text)) {
            throw Error(fl::i18n::to_string(text));
        }
        formatter.formatBuf(text.data(), text.size(), escapes);
    }

    void indent() { target.text.append(2 * openElements.size(), ' '); }

    void startTag(fl::ustring_view name, std::span<const Attribute> attributes) {
        indent();
        target.text += '<';
        put(name);
        for (const Attribute& attribute : attributes) {
            target.text += ' ';
            put(attribute.name);
            target.text += "=\"";
            put(attribute.value, XMLFormatter::AttrEscapes);
            target.text += '"';
        }
    }

    void endTag(fl::ustring_view name) {
        target.text += "</";
        put(name);
        target.text += ">\n";
    }

    void giveToSink() {
        static constexpr std::size_t pieceSize = std::size_t{64} * 1024;
        if (sink && target.text.size() >= pieceSize) {
            sink(target.text);
            target.text.clear();
        }
    }

    Sink sink;
    StringTarget target;
    XMLFormatter formatter{"UTF-8", &target};
    std::vector<fl::ustring> openElements;
};

Writer::Writer(Sink sink) {
    initialize();
    state_ = std::make_unique<State>();
    state_->sink = std::move(sink);
    state_->target.text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

Writer::~Writer() = default;

void Writer::open(fl::ustring_view name, std::span<const Attribute> attributes) {
    state_->startTag(name, attributes);
    state_->target.text += ">\n";
    state_->openElements.emplace_back(name);
    state_->giveToSink();
}

void Writer::close() {
    const fl::ustring name = std::move(state_->openElements.back());
    state_->openElements.pop_back();
    state_->indent();
    state_->endTag(name);
    state_->giveToSink();
}

void Writer::leaf(fl::ustring_view name, std::span<const Attribute> attributes, fl::ustring_view text) {
    state_->startTag(name, attributes);
    if (text.empty()) {
        state_->target.text += "/>\n";
    } else {
        state_->target.text += '>';
        state_->put(text, XMLFormatter::CharEscapes);
        state_->endTag(name);
    }
    state_->giveToSink();
}

std::string Writer::finish() {
    while (!state_->openElements.empty()) {
        close();
    }
    return std::move(state_->target.text);
}

} // namespace foundation::xml
