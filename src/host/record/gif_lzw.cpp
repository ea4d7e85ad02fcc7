#include "host/record/gif_lzw.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace retrace::host::record {
namespace {

constexpr int kMaxCodes = 4096;  // GIF codes are at most 12 bits
constexpr int kMaxWidth = 12;
// Entries in the table before a clear is weighed at row ends: a younger table has not
// yet learnt enough for the old content to cost much.
constexpr int kWeighClearAfter = 1024;

// String table: (prefix code, next index) to code, open addressing. A clear starts a new
// generation instead of wiping the slots.
class Table {
public:
    Table() : slots_(kSlots) {}

    void clear() {
        if (++generation_ == 0) {  // after 2^32 clears: wipe once
            std::fill(slots_.begin(), slots_.end(), Slot{});
            generation_ = 1;
        }
    }

    [[nodiscard]] int find(std::uint32_t key) const {
        for (std::uint32_t h = hash(key);; h = (h + 1) & (kSlots - 1)) {
            const Slot& s = slots_[h];
            if (s.generation != generation_) return -1;
            if (s.entry >> 12 == key) return static_cast<int>(s.entry & 0xFFF);
        }
    }

    // The slot the entry went to.
    std::uint32_t insert(std::uint32_t key, int code) {
        std::uint32_t h = hash(key);
        while (slots_[h].generation == generation_) h = (h + 1) & (kSlots - 1);
        slots_[h] = Slot{generation_, key << 12 | static_cast<std::uint32_t>(code)};
        return h;
    }

    // Takes back entries, the latest first: entries put in after them probed past them,
    // and are gone already.
    void erase(std::uint32_t slot) { slots_[slot].generation = 0; }

private:
    static constexpr std::uint32_t kSlots = 8192;  // at most 3,838 entries: under half full
    struct Slot {
        std::uint32_t generation = 0;
        std::uint32_t entry = 0;  // key (12-bit prefix, 8-bit index) << 12 | code
    };
    static std::uint32_t hash(std::uint32_t key) { return (key * 2654435761u) >> 19; }

    std::vector<Slot> slots_;
    std::uint32_t generation_ = 1;
};

// The coder's state between indices, cheap to copy for a trial.
struct State {
    int next = 0;        // the code the next entry takes
    int width = 0;       // bits a code is written with
    int prefix = -1;     // code of the string matched so far; -1 right after a clear
    bool widthReset = false;
    std::uint64_t bits = 0;  // bits written so far
};

// LZW as GIF decoders read it: a code's width grows when the next entry would not fit, and
// a clear code resets the table and the width.
class Coder {
public:
    Coder(int minCodeSize, Table& table, Table& spare)
        : minCodeSize_(minCodeSize), clearCode_(1 << minCodeSize), table_(&table), spare_(&spare) {
        state_.next = clearCode_ + 2;
        state_.width = minCodeSize + 1;
    }

    // Writes codes to out (null: counts their bits only). With undo, entries put in the
    // table are logged (to be taken back), and a clear moves to the spare table.
    void writeTo(std::vector<std::uint8_t>* out) { out_ = out; }
    void logTo(std::vector<std::uint32_t>* undo) { undo_ = undo; }

    [[nodiscard]] const State& state() const { return state_; }
    void setState(const State& s) { state_ = s; }
    [[nodiscard]] int entries() const { return state_.next - (clearCode_ + 2); }

    void feed(const std::uint8_t* p, std::size_t n) {
        State s = state_;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t c = p[i];
            if (s.prefix < 0) {
                s.prefix = c;
                continue;
            }
            const std::uint32_t key = static_cast<std::uint32_t>(s.prefix) << 8 | c;
            const int code = table_->find(key);
            if (code >= 0) {
                s.prefix = code;
                continue;
            }
            put(s, s.prefix);
            if (s.next < kMaxCodes) {
                const std::uint32_t slot = table_->insert(key, s.next++);
                if (undo_ != nullptr) undo_->push_back(slot);
            } else {
                reset(s);
            }
            s.prefix = c;
        }
        state_ = s;
    }

    // Ends the string matched so far and starts a fresh table.
    void clear() {
        State s = state_;
        if (s.prefix >= 0) put(s, s.prefix);
        s.prefix = -1;
        reset(s);
        state_ = s;
    }

    void start() { put(state_, clearCode_); }

    void finish() {
        State s = state_;
        if (s.prefix >= 0) put(s, s.prefix);
        put(s, clearCode_ + 1);  // end of information
        if (out_ != nullptr && accBits_ > 0) out_->push_back(static_cast<std::uint8_t>(acc_));
        acc_ = 0, accBits_ = 0;
        state_ = s;
    }

private:
    void put(State& s, int code) {
        s.bits += static_cast<std::uint64_t>(s.width);
        if (out_ != nullptr) {
            acc_ |= static_cast<std::uint32_t>(code) << accBits_;
            accBits_ += s.width;
            while (accBits_ >= 8) {
                out_->push_back(static_cast<std::uint8_t>(acc_));
                acc_ >>= 8;
                accBits_ -= 8;
            }
        }
        // The decoder widens its codes once the entry it is about to make would not fit.
        if (s.widthReset) {
            s.width = minCodeSize_ + 1;
            s.widthReset = false;
        } else if (s.next >= (1 << s.width) && s.width < kMaxWidth) {
            ++s.width;
        }
    }

    void reset(State& s) {
        if (undo_ != nullptr) {  // a trial: the real table stays as it is
            undo_ = nullptr;
            table_ = spare_;
        }
        table_->clear();
        s.next = clearCode_ + 2;
        s.widthReset = true;
        put(s, clearCode_);
    }

    int minCodeSize_;
    int clearCode_;
    Table* table_;
    Table* spare_;
    std::vector<std::uint8_t>* out_ = nullptr;
    std::vector<std::uint32_t>* undo_ = nullptr;
    std::uint32_t acc_ = 0;
    int accBits_ = 0;
    State state_;
};

// True when row codes shorter after a clear than from the table as it is.
bool clearPays(Coder& coder, Table& table, Table& spare, int minCodeSize, const std::uint8_t* row, std::size_t n,
               std::vector<std::uint32_t>& undo) {
    const State before = coder.state();

    Coder keep(minCodeSize, table, spare);
    keep.setState(before);
    keep.logTo(&undo);
    keep.feed(row, n);
    // Only entries of the real table are logged: a clear in the trial moved it to the spare.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) table.erase(*it);
    undo.clear();

    Coder fresh(minCodeSize, spare, spare);
    fresh.setState(before);
    fresh.clear();
    fresh.feed(row, n);
    return fresh.state().bits < keep.state().bits;
}

}  // namespace

void appendGifLzw(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> indices, int rowLength,
                  int minCodeSize, GifClearing clearing) {
    assert(minCodeSize >= 2 && minCodeSize <= 8 && rowLength > 0);
    thread_local Table table, spare;
    thread_local std::vector<std::uint8_t> codes;
    thread_local std::vector<std::uint32_t> undo;
    table.clear();
    codes.clear();

    Coder coder(minCodeSize, table, spare);
    coder.writeTo(&codes);
    coder.start();
    const auto row = static_cast<std::size_t>(rowLength);
    for (std::size_t at = 0; at < indices.size(); at += row) {
        const std::size_t n = std::min(row, indices.size() - at);
        if (at > 0) {
            // A row that repeats the one before codes best from the table that just learnt it.
            if (clearing == GifClearing::EveryRow ||
                (clearing == GifClearing::Chosen && coder.entries() >= kWeighClearAfter && n == row &&
                 !std::equal(indices.begin() + static_cast<std::ptrdiff_t>(at - row),
                             indices.begin() + static_cast<std::ptrdiff_t>(at), indices.begin() + static_cast<std::ptrdiff_t>(at)) &&
                 clearPays(coder, table, spare, minCodeSize, indices.data() + at, n, undo))) {
                coder.clear();
            }
        }
        coder.feed(indices.data() + at, n);
    }
    coder.finish();

    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
}

}  // namespace retrace::host::record
