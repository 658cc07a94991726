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

namespace foundation::xml {
namespace {

using namespace xercesc;

constexpr std::size_t maxDepth = 64;

fl::ustring_view withoutPrefix(fl::ustring_view name) {
    return name.substr(name.find(u':') + 1);
}

constexpr auto isPlain = [](char16_t unit) {
    return unit >= u' ' && unit <= u'~' && unit != u'"' && unit != u'&' && unit != u'<' && unit != u'>';
};

class GuardedParser final : public SAXParser {
public:
    GuardedParser() {
        // This scanner knows neither DTDs nor schemas, so it has no way to load one.
        useScanner(XMLUni::fgWFXMLScanner);
        const_cast<XMLScanner&>(getScanner()).setDisallowDTD(true);
    }
};

class Adapter final : public HandlerBase {
public:
    explicit Adapter(Handler& handler) : handler_(handler) {}

    void startElement(const XMLCh* name, AttributeList& list) override {
        if (depth_ == maxDepth) {
            throw Error("its elements are nested too deeply");
        }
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

    void characters(const XMLCh* text, XMLSize_t length) override { text_.append(text, length); }

    void error(const SAXParseException& failure) override { fatalError(failure); }

    void fatalError(const SAXParseException& failure) override {
        throw Error(fl::i18n::to_string(failure.getMessage()) + " in line " +
                    std::to_string(failure.getLineNumber()));
    }

private:
    Handler& handler_;
    std::vector<Attribute> attributes_;
    fl::ustring text_;
    std::size_t depth_ = 0;
};

/// Pulls the document from its source, and refuses it where markup stops for too long: the parser would
/// hold such a text or attribute whole, and twice as large, as UTF-16. A failure cannot cross the parser
/// while it makes its reader, so it waits in `failure`, and the parser is told that the document ends.
class PulledStream final : public BinInputStream {
public:
    PulledStream(const Source& source, std::exception_ptr& failure) : source_(source), failure_(failure) {}

    XMLFilePos curPos() const override { return position_; }

    XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t size) override {
        if (failure_) {
            return 0;
        }
        try {
            const std::string_view bytes(reinterpret_cast<const char*>(buffer),
                                         source_({reinterpret_cast<char*>(buffer), size}));
            guard(bytes);
            position_ += bytes.size();
            return bytes.size();
        } catch (...) {
            failure_ = std::current_exception();
            return 0;
        }
    }

    const XMLCh* getContentType() const override { return nullptr; }

private:
    static constexpr std::size_t maxRun = std::size_t{1} << 20;

    void guard(std::string_view bytes) {
        const std::size_t first = bytes.find('<');
        sinceMarkup_ += first == std::string_view::npos ? bytes.size() : first;
        if (sinceMarkup_ > maxRun) {
            throw Error("more than 1 MiB stands between two tags");
        }
        if (first != std::string_view::npos) {
            sinceMarkup_ = bytes.size() - bytes.rfind('<') - 1;
        }
    }

    const Source& source_;
    std::exception_ptr& failure_;
    XMLFilePos position_ = 0;
    std::size_t sinceMarkup_ = 0;
};

class PulledSource final : public InputSource {
public:
    PulledSource(const Source& source, std::exception_ptr& failure)
        : InputSource(u"document"), source_(source), failure_(failure) {}

    BinInputStream* makeStream() const override { return new PulledStream(source_, failure_); }

private:
    const Source& source_;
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

void parse(const Source& source, Handler& handler) {
    initialize();
    Adapter adapter(handler);
    GuardedParser parser;
    parser.setDocumentHandler(&adapter);
    parser.setErrorHandler(&adapter);
    std::exception_ptr failure;
    try {
        parser.parse(PulledSource(source, failure));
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
        // Names and most values need neither a check nor an escape.
        if (std::all_of(text.begin(), text.end(), isPlain)) {
            target.text.append(text.begin(), text.end());
            return;
        }
        if (!canHold(text)) {
            throw Error(fl::i18n::to_string(text));
        }
        formatter.formatBuf(text.data(), text.size(), escapes);
    }

    void indent() { target.text.append(2 * openElements.size(), ' '); }

    void startTag(fl::ustring_view name, const Attributes& attributes) {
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

void Writer::open(fl::ustring_view name, const Attributes& attributes) {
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

void Writer::leaf(fl::ustring_view name, const Attributes& attributes, fl::ustring_view text) {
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
