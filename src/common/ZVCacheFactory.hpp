// The named registries. Work records and scripts name relationship kinds, preparers and unpackers by
// key; a registry makes the one object of a key when it is first asked for, and shares it from then on.
#pragma once

#include "common/Messages.hpp"

#include <memory>
#include <unordered_map>

namespace zvcache {

template <class T>
class MakerInterface {
public:
    using Product = T;

    virtual std::unique_ptr<Product> make() const = 0;
    virtual ~MakerInterface() = default;
};

template <class Interface>
class ZVCacheFactory {
public:
    using Product = typename Interface::Product;

    static ZVCacheFactory& Instance() {
        static ZVCacheFactory factory;
        return factory;
    }

    /// The maker must outlive all requests. It replaces an earlier one of the same key.
    void registerMaker(const fl::ustring& key, const Interface& maker) { makers_[key] = &maker; }

    /// Raises "unknownRegistryKey" when no maker has the key.
    const std::shared_ptr<Product>& getOrCreate(const fl::ustring& key) {
        if (const auto made = instances_.find(key); made != instances_.end()) {
            return made->second;
        }
        const auto maker = makers_.find(key);
        if (maker == makers_.end()) {
            foundation::core::except::raise(Zorvel::cache::unknownRegistryKey(key));
        }
        return instances_.emplace(key, maker->second->make()).first->second;
    }

private:
    std::unordered_map<fl::ustring, std::shared_ptr<Product>> instances_;
    std::unordered_map<fl::ustring, const Interface*> makers_;
};

/// A static object of this class registers `T` when the library is loaded.
template <class Interface, class T>
class Maker final : public Interface {
public:
    explicit Maker(const fl::ustring& key) {
        ZVCacheFactory<Interface>::Instance().registerMaker(key, *this);
    }

    std::unique_ptr<typename Interface::Product> make() const override { return std::make_unique<T>(); }
};

} // namespace zvcache
