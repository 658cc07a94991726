// The storage under a package: named items of bytes, with no notion of types or relationships.
#pragma once

#include "opc/Budget.hpp"
#include "opc/Names.hpp"
#include "opc/Streams.hpp"

#include <memory>

namespace opc::interfaces {

enum class OpenMode : std::int32_t { read = 0, create = 1, readWrite = 2 };

enum class CompressionType : std::int32_t { fast = 1, normal = 2 };

class IPhysicalPackage {
public:
    virtual ~IPhysicalPackage() = default;

    virtual void open(OpenMode mode) = 0;
    virtual std::vector<model::PartName> items() const = 0;

    /// What the items take where they are stored: as they were found, or as `commit` would store them.
    virtual Extent extent() const = 0;
    virtual bool has(const model::PartName& item) const = 0;
    virtual std::unique_ptr<InputStream> read(const model::PartName& item) const = 0;

    /// Only one output stream is open at a time.
    virtual std::unique_ptr<OutputStream> write(const model::PartName& item, CompressionType compression) = 0;
    virtual void remove(const model::PartName& item) = 0;

    /// Makes all changes since `open` visible at once. Without it the storage stays as it was. Once it has
    /// begun, the storage holds no items and takes no changes, until it is opened again.
    virtual void commit() = 0;
};

} // namespace opc::interfaces
