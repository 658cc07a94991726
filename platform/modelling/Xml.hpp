// Elements as XML, read and written from the meta layer alone.
//
//     <model>
//       <pkg.Owner id="…" package="…">      an element, named by its class; the package's URI at top level
//         <flag>true</flag>                 a single value
//         <names>a</names>                  a set: one of these for each of its values
//         <parts>                           a child, or a map with all its elements
//           <pkg.Part id="…">…</pkg.Part>
//         </parts>
//         <partner ref="…"/>                a reference to an element of the same document
//       </pkg.Owner>
//     </model>
//
// A property that is left out has its default. Proxies that cannot be resolved are not written.
#pragma once

#include "foundation/Filesystem.hpp"
#include "foundation/Xml.hpp"
#include "modelling/Element.hpp"

#include <iosfwd>

namespace qx::zero::io {

class SerializationOutput {
public:
    static SerializationOutput forStream(std::ostream& stream);
    static SerializationOutput forUTF16String(fl::ustring& text);

    /// The file is replaced by rename, so it never holds half a document.
    static SerializationOutput forFile(const fl::filesystem::basic_path& file);

    void write(std::string_view document) const { write_(document); }

private:
    explicit SerializationOutput(std::function<void(std::string_view)> write) : write_(std::move(write)) {}

    std::function<void(std::string_view)> write_;
};

class XmlSerializer {
public:
    /// The element first, then whatever else is needed so that all references resolve. Gives the number of
    /// elements written.
    std::size_t serialize(const ModelElement& element, const SerializationOutput& output) const;
    void serialize(const Model& model, const SerializationOutput& output) const;
};

/// Every failure has a message id, and leaves the target model as it was.
class XmlParser {
public:
    void setTargetModel(Model model) { model_ = std::move(model); }

    /// Gives the elements fresh identifiers, so that one document can be read into a model many times.
    void setShouldRemapUuids(bool remap) { remap_ = remap; }

    /// All four give the top-level elements, in the order of the document. What reading it costs is charged
    /// to `meter`, which may bound it together with other documents.
    std::vector<ModelElement> parse(const foundation::xml::Source& document,
                                    foundation::xml::Meter& meter) const;
    std::vector<ModelElement> parseString(std::string_view document) const;
    std::vector<ModelElement> parseString(fl::ustring_view document) const;
    std::vector<ModelElement> parseFile(const fl::filesystem::basic_path& file) const;

private:
    Model model_;
    bool remap_ = false;
};

} // namespace qx::zero::io
