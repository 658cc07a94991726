// An ordered map that remembers the entry that it last found or made.
//
// The tables of a package are keyed by long names that share most of their length, and a search in a table
// of many compares a name at every level. They are mostly filled and read in their own order, one entry
// after the other: then the key that is wanted next is the one found last or the one right after it, and
// an entry is made right after the one made last. Tried first, that costs one or two comparisons; when it
// does not fit, the search follows as always.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

namespace fl {

template <class Map>
class OrderedTable {
public:
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    template <class... Arguments>
    explicit OrderedTable(Arguments&&... arguments) : map_(std::forward<Arguments>(arguments)...) {}

    // Iterators into the map stay valid as it grows, so that copying would leave the copy's pointing here.
    OrderedTable(const OrderedTable&) = delete;
    OrderedTable& operator=(const OrderedTable&) = delete;

    /// Every other use of the table, which leaves the remembered entry where it is.
    const Map& all() const { return map_; }
    iterator end() { return map_.end(); }
    const_iterator end() const { return map_.end(); }
    std::size_t size() const { return map_.size(); }

    template <class Key>
    const_iterator find(const Key& key) const {
        // Looking up moves nothing but the remembered entry.
        return const_cast<OrderedTable&>(*this).find(key);
    }

    template <class Key>
    iterator find(const Key& key) {
        if (at_ != map_.end()) {
            if (holds(at_, key)) {
                return at_;
            }
            if (const auto next = std::next(at_); next != map_.end() && holds(next, key)) {
                return at_ = next;
            }
        }
        const auto found = map_.find(key);
        if (found != map_.end()) {
            at_ = found;
        }
        return found;
    }

    /// The first entry not before `key`. The table's place moves nothing, but an entry after the one found or
    /// made last, or that one itself, is found without a search.
    template <class Key>
    const_iterator lower_bound(const Key& key) const {
        const auto less = map_.key_comp();
        if (at_ != map_.end()) {
            if (less(at_->first, key)) {
                if (const auto next = std::next(at_); next == map_.end() || !less(next->first, key)) {
                    return next;
                }
            } else if (at_ == map_.begin() || less(std::prev(at_)->first, key)) {
                return at_;
            }
        }
        return map_.lower_bound(key);
    }

    template <class Key>
    bool contains(const Key& key) const {
        return find(key) != map_.end();
    }

    /// The entry, and whether it was made now.
    template <class Key, class... Arguments>
    std::pair<iterator, bool> try_emplace(Key&& key, Arguments&&... arguments) {
        const std::size_t before = map_.size();
        at_ =
            map_.try_emplace(placeAfterLast(), std::forward<Key>(key), std::forward<Arguments>(arguments)...);
        return {at_, map_.size() != before};
    }

    template <class Key, class Value>
    iterator insert_or_assign(Key&& key, Value&& value) {
        return at_ = map_.insert_or_assign(placeAfterLast(), std::forward<Key>(key),
                                           std::forward<Value>(value));
    }

    template <class Key>
    void erase(const Key& key) {
        forget();
        map_.erase(key);
    }

    void clear() {
        forget();
        map_.clear();
    }

private:
    template <class Key>
    bool holds(const_iterator entry, const Key& key) const {
        const auto less = map_.key_comp();
        return !less(entry->first, key) && !less(key, entry->first);
    }

    iterator placeAfterLast() { return at_ == map_.end() ? at_ : std::next(at_); }
    void forget() { at_ = map_.end(); }

    Map map_;
    iterator at_ = map_.end(); // the end when there is none to remember
};

} // namespace fl
