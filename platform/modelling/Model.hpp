// A model: the owner of elements, and the scope of transactions.
#pragma once

#include "modelling/Element.hpp"

#include <map>

namespace qx::zero {

/// Changes made while it is open stand only if it is committed, and with it every one around it.
class Transaction {
public:
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    explicit Transaction(Model model);
    void commit();

private:
    Model model_;
    std::size_t depth_; // 0 once committed
};

class Model::Impl final : public ElementImpl {
public:
    using Listener = std::function<void(const ModelElement::Impl::Changes&)>;

    const meta::Class& getMetaClass() const override { return Model::metaClass(); }

    [[nodiscard]] Transaction beginTransaction() { return Transaction(Model(this)); }

    /// False when a change that cannot fail half-way may do without a transaction of its own: either
    /// one is open already, or nobody would notice.
    bool needsTransaction() const;

    /// The listener hears of every element that an outermost transaction changed, once that is committed.
    /// It must not hold a handle into this model, which would then never be dropped.
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

    /// Whether what fails half-way can be undone by taking every element away: the model holds none, no
    /// transaction is open and nobody listens.
    bool isBlank() const;

    /// Takes every element away, leaving the model as it was made.
    void discardElements();

    /// Empty when no live element has that identifier.
    ModelElement findElement(const Uuid& identifier) const;

    /// All live elements, oldest first.
    std::vector<ModelElement> elements() const;

    /// The element that `proxy` stands for, or the proxy itself while the model has none.
    ModelElement resolveProxy(const ModelElement& proxy) const;

    /// The same, but empty while the model has none.
    ModelElement peekResolveProxy(const ModelElement& proxy) const;

    /// Keyed maps resolve their proxies on access only while this is below 1.
    int proxyResolutionHolds = 0;

private:
    friend class Model;
    friend class Model::Freezer;
    friend class ModelElement::Impl;
    friend class Transaction;

    struct Frame;
    struct Member {
        Link<ModelElement::Impl> element;
        std::size_t rank;
    };

    explicit Impl(const Uuid& identifier);
    ~Impl() override;
    void invalidate() override;

    void add(ModelElement::Impl& element);
    void remove(ModelElement::Impl& element);

    /// The element's record in the innermost transaction; null outside transactions.
    ModelElement::Impl::Storage* storageFor(const ModelElement::Impl& element);

    void commitInnermost();
    void rollBackInnermost();
    void announce(const Frame& frame) const;

    std::map<Uuid, Member> elements_;
    std::vector<Frame> frames_;
    std::vector<Listener> listeners_;
    std::size_t nextRank_ = 0;
    bool frozen_ = false;
};

/// Keeps a model from changing, except while it is thawed.
class Model::Freezer {
public:
    class Thawer {
    public:
        explicit Thawer(Model model) : model_(std::move(model)), wasFrozen_(setFrozen(model_, false)) {}
        Thawer(const Thawer&) = delete;
        Thawer& operator=(const Thawer&) = delete;
        ~Thawer() { setFrozen(model_, wasFrozen_); }

    private:
        Model model_;
        bool wasFrozen_;
    };

    explicit Freezer(Model model) : model_(std::move(model)) { setFrozen(model_, true); }

    [[nodiscard]] Thawer thaw() const { return Thawer(model_); }

private:
    static bool setFrozen(const Model& model, bool frozen) {
        return std::exchange(model.get()->frozen_, frozen);
    }

    Model model_;
};

} // namespace qx::zero
