#include "masks/masklist.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "masks/matcher.h"
#include "params/qxref.h"
#include "platform/wide_runtime.h"

namespace {

WString ListPath(const WChar* listName) {
    return WString(WTXT("FILTER_LIST")) + WTXT('\\') + WTXT("AV_FILTER") + WTXT('\\') + listName;
}

// Calls visit(text) for each string member of the list node, in the node's
// order, until visit answers true; answers whether it did. A missing list,
// or one that is no node, has no members (the getter has logged it); any
// other failure to read it is raised, so that it cannot pass for no masks. The
// node is held for the walk, and every reference taken here is dropped on
// every way out, a library error raised mid-walk included.
template <class Visit>
bool VisitStringMembers(ParamHelper& settings, const WString& listPath, Visit&& visit) {
    const auto node = QxRef<ParamNode>::Retain(settings.GetNodeValueChecked(listPath, nullptr));
    if (!node) return false;

    std::vector<WString> names;
    node->GetNames(names);
    for (const WString& name : names) {
        QxRef<ParamValue> value;
        node->GetValue(name.c_str(), value.Out());
        if (!value || value->GetKind() != VK_STRING) continue;
        if (visit(static_cast<StringValue*>(value.Get())->GetValue())) return true;
    }
    return false;
}

// One mask of a list, where it lies in the buffer that holds them all.
struct MaskSpan {
    size_t offset;
    size_t length;
};

// The masks of one list side by side, each followed by ";" as the joined
// text holds them, so that reading a list costs one buffer rather than a
// string per mask.
struct ListTexts {
    WString units;
    std::vector<MaskSpan> spans;
};

// Sorts spans ascending, code unit by code unit as unsigned 16-bit numbers,
// a prefix before the longer mask. A comparison sort would cost n log n
// comparisons, each as long as the masks' common prefix; this radix sort
// reads each unit of a mask a bounded number of times, so that its work grows
// with the total text alone. It splits a range by the unit at one depth into
// as many buckets as the units there span (a mask that ended takes the first
// bucket, so that it sorts first); units spread wider than kBuckets are split
// by their high bits first, at the same depth. A range whose masks share the
// unit moves on without a split, and short ranges are finished by insertion.
// Ranges wait on a stack of their own, not on the call stack, so that masks
// of any length sort in constant stack.
class MaskSorter {
  public:
    MaskSorter(const WChar* units, std::vector<MaskSpan>& spans) : units_(units), spans_(spans) {}

    void Sort() {
        scratch_.resize(spans_.size());
        unitsAt_.resize(spans_.size());
        pending_.push_back(Range{0, spans_.size(), 0});
        while (!pending_.empty()) {
            const Range range = pending_.back();
            pending_.pop_back();
            if (range.end - range.begin <= kInsertionRange) {
                InsertionSort(range);
            } else {
                Split(range);
            }
        }
    }

  private:
    // Spans [begin, end) share their first depth units.
    struct Range {
        size_t begin;
        size_t end;
        size_t depth;
    };
    static constexpr size_t kInsertionRange = 24;
    static constexpr uint32_t kBuckets = 256;
    // Past the last unit of every mask.
    static constexpr uint32_t kEnded = 0x10000;

    uint32_t UnitAt(const MaskSpan& span, size_t depth) const {
        return depth < span.length ? static_cast<uint16_t>(units_[span.offset + depth]) : kEnded;
    }

    void Split(Range range) {
        uint32_t low = 0;
        uint32_t high = 0;
        for (;;) {
            low = kEnded;
            high = 0;
            bool ended = false;
            // Each unit is read from the text once per depth, in this pass;
            // the passes below take it from unitsAt_, in order.
            for (size_t i = range.begin; i < range.end; ++i) {
                const uint32_t unit = UnitAt(spans_[i], range.depth);
                unitsAt_[i] = unit;
                if (unit == kEnded) {
                    ended = true;
                    continue;
                }
                low = std::min(low, unit);
                high = std::max(high, unit);
            }
            if (ended || low != high) break;
            ++range.depth;  // one unit for all: nothing to split here
        }
        if (low == kEnded) return;  // every mask ended: all are equal
        uint32_t shift = 0;
        while (((high - low) >> shift) >= kBuckets) ++shift;

        // Bucket 0 for the masks that ended, then one per unit (or per
        // 2^shift units).
        size_t starts[kBuckets + 2] = {};
        const uint32_t used = ((high - low) >> shift) + 2;
        for (size_t i = range.begin; i < range.end; ++i) {
            const uint32_t unit = unitsAt_[i];
            const uint32_t key = unit == kEnded ? 0 : ((unit - low) >> shift) + 1;
            unitsAt_[i] = key;
            ++starts[key + 1];
        }
        starts[0] = range.begin;
        for (uint32_t key = 1; key <= used; ++key) starts[key] += starts[key - 1];
        size_t next[kBuckets + 1];
        std::copy(starts, starts + used, next);
        for (size_t i = range.begin; i < range.end; ++i) scratch_[next[unitsAt_[i]]++] = spans_[i];
        std::copy(scratch_.begin() + range.begin, scratch_.begin() + range.end,
                  spans_.begin() + range.begin);
        // The masks that ended here are equal, so already in order. A bucket
        // of one unit moves on to the next; a wider one is split again here.
        const size_t depth = shift == 0 ? range.depth + 1 : range.depth;
        for (uint32_t key = 1; key < used; ++key) {
            if (starts[key + 1] - starts[key] > 1)
                pending_.push_back(Range{starts[key], starts[key + 1], depth});
        }
    }

    // Compares from depth: the units before it are equal throughout the
    // range.
    bool Less(const MaskSpan& a, const MaskSpan& b, size_t depth) const {
        const size_t common = std::min(a.length, b.length);
        for (size_t i = depth; i < common; ++i) {
            const uint16_t x = static_cast<uint16_t>(units_[a.offset + i]);
            const uint16_t y = static_cast<uint16_t>(units_[b.offset + i]);
            if (x != y) return x < y;
        }
        return a.length < b.length;
    }

    void InsertionSort(const Range& range) {
        for (size_t i = range.begin + 1; i < range.end; ++i) {
            const MaskSpan moving = spans_[i];
            size_t j = i;
            for (; j > range.begin && Less(moving, spans_[j - 1], range.depth); --j)
                spans_[j] = spans_[j - 1];
            spans_[j] = moving;
        }
    }

    const WChar* units_;
    std::vector<MaskSpan>& spans_;
    std::vector<MaskSpan> scratch_;
    // Per span of the range being split: its unit at the depth, then its
    // bucket.
    std::vector<uint32_t> unitsAt_;
    std::vector<Range> pending_;
};

ListTexts ReadListTexts(ParamHelper& settings, const WString& listPath) {
    ListTexts list;
    VisitStringMembers(settings, listPath, [&list](const WChar* text) {
        const size_t length = std::char_traits<WChar>::length(text);
        list.spans.push_back(MaskSpan{list.units.size(), length});
        list.units.append(text, length);
        list.units += WTXT(';');
        return false;
    });
    // No mask holds a zero unit, so one pass upper-cases them all; ";" has
    // no upper case of its own.
    WideUpper(list.units);
    MaskSorter(list.units.data(), list.spans).Sort();
    return list;
}

// Appends each mask with the ";" that follows it in the buffer.
void AppendList(WString& joined, const ListTexts& list) {
    for (const MaskSpan& span : list.spans) joined.append(list.units, span.offset, span.length + 1);
}

}  // namespace

const WString& IncludeListPath() {
    static const WString path = ListPath(WTXT("QXMT_SE_INCLUDE_LIST"));
    return path;
}

const WString& ExcludeListPath() {
    static const WString path = ListPath(WTXT("QXMT_SE_EXCLUDE_LIST"));
    return path;
}

std::vector<WString> ReadMaskList(ParamHelper& settings, const WString& listPath) {
    std::vector<WString> masks;
    VisitStringMembers(settings, listPath, [&masks](const WChar* text) {
        masks.emplace_back(text);
        WideUpper(masks.back());
        return false;
    });
    return masks;
}

// The text grows to hold every mask of both lists: a list of any length is
// joined whole, none is cut at a fixed capacity. When memory runs out the
// failure passes to the caller as std::bad_alloc.
WString JoinMaskLists(ParamHelper& settings) {
    const ListTexts include = ReadListTexts(settings, IncludeListPath());
    const ListTexts exclude = ReadListTexts(settings, ExcludeListPath());
    WString joined;
    joined.reserve(include.units.size() + exclude.units.size());
    AppendList(joined, include);
    AppendList(joined, exclude);
    return joined;
}

bool FileMatchesMaskList(ParamHelper& settings, const WString& listPath, WString fileName) {
    // Every check walks the list node afresh; nothing of it (no compiled
    // form of the whole list) is kept between calls. The node is the host's
    // own settings node, which the host may change in place at any time, and
    // the parameter library does not say when it does, so anything kept
    // could answer from masks that are no longer there.
    //
    // The name is upper-cased once, in place; the matcher upper-cases each
    // mask as it reads it, so that no mask is copied to the heap.
    const size_t length = WideUpper(fileName);
    return VisitStringMembers(settings, listPath, [&](const WChar* text) {
        return MatchMaskUpperCased(fileName.c_str(), length, text) != 0;
    });
}
