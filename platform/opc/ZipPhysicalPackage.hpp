// A package in a ZIP file.
//
// The file is never changed in place. What is written is deflated straight into a scratch file; `commit`
// builds a new archive from those bytes and from the untouched entries of the old one, flushes it and
// renames it into place. Memory use is therefore independent of the size of the parts, and whatever
// happens, the file is the old package or the new one.
#pragma once

#include "foundation/File.hpp"
#include "opc/PhysicalPackage.hpp"

namespace opc::zippackage {

class ZipPhysicalPackage final : public interfaces::IPhysicalPackage {
public:
    /// With `mustExist`, opening it as a new package is refused.
    ZipPhysicalPackage(fl::ustring path, bool mustExist);
    ~ZipPhysicalPackage() override;

    void open(interfaces::OpenMode mode) override;
    std::vector<model::PartName> items() const override;
    Extent extent() const override;
    bool has(const model::PartName& item) const override;
    std::unique_ptr<InputStream> read(const model::PartName& item) const override;
    std::unique_ptr<OutputStream> write(const model::PartName& item,
                                        interfaces::CompressionType compression) override;
    void remove(const model::PartName& item) override;
    void commit() override;

    /// The file as `open` found it; null until there is one. It stays that file when another process
    /// takes the name meanwhile.
    const fl::filesystem::File* openedFile() const;

    /// The `FileChecksum` of the bytes that `commit` wrote, taken as it wrote them: another process may
    /// have written into the file, or put another under its name, before anyone could read it back. Null
    /// until a commit has succeeded.
    const fl::ustring* committedChecksum() const;

private:
    struct Storage;
    class EntryWriter;

    Storage& storage() const;

    fl::ustring path_;
    bool mustExist_;
    std::unique_ptr<Storage> storage_;
};

} // namespace opc::zippackage
