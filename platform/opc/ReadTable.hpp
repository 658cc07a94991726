// A table of what a package holds, by name, kept small: a package may have a hundred thousand entries.
//
// Those read with the package stand in one array in the order of their names, at a fraction of what a tree
// costs for each, and those written since in a tree; writing or removing an entry removes the read one of
// its name. Reading fills the array in order, and most lookups ask for the entry after the one found last, so
// that one is tried first.
#pragma once

#include "foundation/OrderedTable.hpp"

#include <algorithm>
#include <map>
#include <memory_resource>
#include <numeric>
#include <utility>
#include <vector>

namespace opc {

template <class Key, class Value, class Order>
class ReadTable {
public:
    using Row = std::pair<Key, Value>;

    struct Found {
        const Key* key = nullptr;
        const Value* value = nullptr;
    };

    explicit ReadTable(std::pmr::memory_resource* tree) : written_(tree) {}

    void reserveRead(std::size_t count) { read_.reserve(count); }
    void addRead(Key key, Value value) { read_.emplace_back(std::move(key), std::move(value)); }

    /// Once every read entry is added: puts them in order, and gives one whose key another has too, if there
    /// is one.
    const Row* finishReading() {
        const auto byKey = [](const Row& left, const Row& right) { return Order()(left.first, right.first); };
        // What this package wrote lists them in order already.
        if (!std::is_sorted(read_.begin(), read_.end(), byKey)) {
            std::sort(read_.begin(), read_.end(), byKey);
        }
        read_.shrink_to_fit();
        const auto twice =
            std::adjacent_find(read_.begin(), read_.end(), [](const Row& left, const Row& right) {
                return !Order()(left.first, right.first);
            });
        return twice == read_.end() ? nullptr : &*twice;
    }

    template <class Wanted>
    Found find(const Wanted& key) const {
        if (const auto written = written_.find(key); written != written_.end()) {
            return {&written->first, &written->second};
        }
        const std::size_t at = indexOfRead(key);
        return at == read_.size() ? Found{} : Found{&read_[at].first, &read_[at].second};
    }

    template <class Wanted>
    bool contains(const Wanted& key) const {
        return find(key).key != nullptr;
    }

    /// The first key not before `key`, or none.
    template <class Wanted>
    const Key* lowerBound(const Wanted& key) const {
        const auto written = written_.lower_bound(key);
        const Key* fromWritten = written == written_.end() ? nullptr : &written->first;
        auto read =
            std::lower_bound(read_.begin(), read_.end(), key,
                             [](const Row& row, const Wanted& wanted) { return Order()(row.first, wanted); });
        const std::size_t at = nextLive(static_cast<std::size_t>(read - read_.begin()));
        if (at == read_.size()) {
            return fromWritten;
        }
        return fromWritten != nullptr && Order()(*fromWritten, read_[at].first) ? fromWritten
                                                                                : &read_[at].first;
    }

    /// Whether there was none of this key.
    bool tryEmplace(const Key& key, Value value) {
        if (indexOfRead(key) != read_.size()) {
            return false;
        }
        return written_.try_emplace(key, std::move(value)).second;
    }

    void assign(const Key& key, Value value) {
        removeRead(key);
        written_.insert_or_assign(key, std::move(value));
    }

    void remove(const Key& key) {
        removeRead(key);
        written_.erase(key);
    }

    std::size_t size() const { return read_.size() - removedCount_ + written_.size(); }

    /// In the order of the keys.
    template <class Visit>
    void forEach(const Visit& visit) const {
        auto written = written_.all().begin();
        const auto writtenEnd = written_.all().end();
        const Order less;
        for (std::size_t at = 0; at < read_.size(); ++at) {
            if (isRemoved(at)) {
                continue;
            }
            for (; written != writtenEnd && less(written->first, read_[at].first); ++written) {
                visit(written->first, written->second);
            }
            visit(read_[at].first, read_[at].second);
        }
        for (; written != writtenEnd; ++written) {
            visit(written->first, written->second);
        }
    }

    void clear() {
        written_.clear();
        read_ = std::vector<Row>();
        nextLive_ = std::vector<std::size_t>();
        removedCount_ = 0;
        last_ = 0;
    }

private:
    bool isRemoved(std::size_t at) const { return !nextLive_.empty() && nextLive_[at] != at; }

    /// The first read entry from `at` on that is not removed. Each step on the way is pointed at the end,
    /// so that many lookups across a long run of removed entries cost no more than one.
    std::size_t nextLive(std::size_t at) const {
        if (nextLive_.empty()) {
            return at;
        }
        std::size_t live = at;
        while (live < read_.size() && nextLive_[live] != live) {
            live = nextLive_[live];
        }
        while (at != live) {
            at = std::exchange(nextLive_[at], live);
        }
        return live;
    }

    void removeRead(const Key& key) {
        if (const std::size_t at = indexOfRead(key); at != read_.size()) {
            if (nextLive_.empty()) {
                nextLive_.resize(read_.size());
                std::iota(nextLive_.begin(), nextLive_.end(), std::size_t{0});
            }
            nextLive_[at] = at + 1;
            ++removedCount_;
        }
    }

    /// Of a read entry that is not removed, or the count of them.
    template <class Wanted>
    std::size_t indexOfRead(const Wanted& key) const {
        const Order less;
        const auto holds = [&](std::size_t at) {
            return at < read_.size() && !less(read_[at].first, key) && !less(key, read_[at].first);
        };
        std::size_t at = read_.size();
        if (holds(last_)) {
            at = last_;
        } else if (holds(last_ + 1)) {
            at = last_ + 1;
        } else {
            const auto found =
                std::lower_bound(read_.begin(), read_.end(), key, [&](const Row& row, const Wanted& wanted) {
                    return less(row.first, wanted);
                });
            if (found == read_.end() || less(key, found->first)) {
                return read_.size();
            }
            at = static_cast<std::size_t>(found - read_.begin());
        }
        last_ = at;
        return isRemoved(at) ? read_.size() : at;
    }

    std::vector<Row> read_;
    // Once one of the read entries has been removed: for each, itself, or one before the next that is not.
    mutable std::vector<std::size_t> nextLive_;
    std::size_t removedCount_ = 0;
    mutable std::size_t last_ = 0;
    fl::OrderedTable<std::pmr::map<Key, Value, Order>> written_;
};

} // namespace opc
