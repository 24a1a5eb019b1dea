/*
 * Turns JSON text into a settings tree in one pass. ParseSettings first checks that the whole text
 * is UTF-8, then lets nlohmann's SAX parser drive TreeBuilder, whose handlers keep a stack with
 * one Frame per open object or array and hand each finished value to the innermost one. The parser
 * gives no positions with its events, so TrackingIterator and the builder share a pointer to the
 * end of what was read, from which token offsets are worked out. A handler that returns false
 * stops the parse, and only then is the byte offset turned into a line and column.
 */
#include "host/settings_file.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/file_io.h"
#include "platform/utf8.h"

std::string SettingsError::Describe() const {
    if (line == 0) return source + ": " + message;
    return source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

namespace {

const char kTagInt64[] = "$int64";
const char kTagKind5[] = "$kind5";

// A byte iterator over the file that publishes how far the parser has read,
// so that the tree builder can tell where each token lies.
class TrackingIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // All copies share furthest, so whichever copy the parser takes and advances, the builder sees
    // the progress. The pointer must outlive them all.
    TrackingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
    reference operator*() const { return *at_; }
    TrackingIterator& operator++() {
        ++at_;
        *furthest_ = at_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

  private:
    const char* at_;
    const char** furthest_;
};

// Also accepts runs that are no number, such as 1-2. That is enough to find where a number ends,
// since in valid JSON a blank, comma or closing bracket follows it.
bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool HasFractionOrExponent(const std::string& token) {
    return token.find_first_of(".eE") != std::string::npos;
}

// One open object or array.
struct Frame {
    // The opening bracket does not tell a node from a tagged form, so an object starts as kObject
    // and its first name settles it as kNode or kTagged. An object closed without any name becomes
    // kNode.
    enum class Kind {
        kObject,  // an object whose first member has not been seen yet
        kNode,
        kArray,
        kTagged,  // {"$int64": N} or {"$kind5": N}
    };
    Kind kind = Kind::kObject;
    size_t start = 0;  // offset of its opening bracket

    // kNode: the node being filled. The top node is owned by root; a nested
    // node lives inside nodeValue, which owns it.
    ParamNode* node = nullptr;
    QxRef<NodeValue> nodeValue;
    std::unordered_set<std::string> names;
    // The name that the next value will take. Each frame has its own, so the name of a nested
    // object waits here, untouched by the names inside it, until that object is closed and placed.
    WString pendingName;

    // kArray
    QxRef<ParamArray> array;
    // Collected here first because the array is given its size before its elements are set, and
    // the count is known only at the closing bracket.
    std::vector<QxRef<ParamValue>> elements;

    // kTagged
    bool tagKind5 = false;
    QxRef<ParamValue> tagged;
};

// Builds the tree from the parser's events. Every object made so far is held
// by the frames or by root, so an abandoned parse releases all of it.
class TreeBuilder {
  public:
    // Keeps references only, so text, furthest and factory must outlive the builder. The shared
    // pointer must point into text's own buffer, since offsets are distances from text.data().
    TreeBuilder(const std::string& text, const char** furthest, QXPAR::ValuesFactory* factory)
        : text_(text), furthest_(furthest), factory_(factory) {}

    QxRef<ParamNode> TakeTree() { return std::move(root_); }
    size_t errorOffset() const { return errorOffset_; }
    const std::string& errorMessage() const { return errorMessage_; }

    // The parser's events.
    bool null() {
        // A value's handler calls BeginToken or BeginNumber exactly once, before any check,
        // because the call also moves lastEnd_ past the token; a second call would look for the
        // token after it.
        const size_t start = BeginToken();
        QxRef<ParamValue> value;
        factory_->CreateEmptyValue(value.Out());
        return Place(std::move(value), start);
    }
    bool boolean(bool flag) {
        const size_t start = BeginToken();
        QxRef<BoolValue> value;
        factory_->CreateBoolValue(value.Out());
        value->SetValue(flag);
        return Place(std::move(value), start);
    }
    bool number_integer(int64_t number) {
        const size_t start = BeginNumber();
        if (InTaggedForm()) return PlaceTagged(number < 0, static_cast<uint64_t>(number), start);
        return PlaceInteger(number, start);
    }
    bool number_unsigned(uint64_t number) {
        const size_t start = BeginNumber();
        if (InTaggedForm()) return PlaceTagged(false, number, start);
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return FailBeyondInt64(start);
        return PlaceInteger(static_cast<int64_t>(number), start);
    }
    // The parser also falls back to a float for an integer too wide for 64 bits, such as
    // 18446744073709551616, so the token's text decides the message and the rounded double is
    // ignored.
    bool number_float(double, const std::string& token) { return FailNumber(BeginNumber(), token); }
    bool string(std::string& utf8) {
        const size_t start = BeginToken();
        WString text;
        if (!ToSettingText(utf8, start, text)) return false;
        QxRef<StringValue> value;
        factory_->CreateStringValue(value.Out());
        value->SetValue(text.c_str());
        return Place(std::move(value), start);
    }
    bool binary(nlohmann::json::binary_t&) { return Fail(BeginToken(), "binary data"); }
    bool start_object(size_t) { return Open(Frame::Kind::kObject); }
    bool start_array(size_t) {
        if (!Open(Frame::Kind::kArray)) return false;
        factory_->CreateArrayValue(frames_.back().array.Out());
        return true;
    }
    bool key(std::string& name);
    bool end_object();
    bool end_array();
    bool parse_error(size_t position, const std::string& token,
                     const nlohmann::json::exception& problem);

  private:
    // Where the token of the current event starts: after the end of the
    // previous one, past blanks and separators (and a leading byte order mark).
    size_t BeginToken() {
        // In {"a": 5} the name ends at offset 4; the event for the value starts there, skips the
        // colon and the blank, and returns 6. Commas and colons are skipped because the parser
        // raises no event for them.
        size_t at = lastEnd_;
        if (at == 0 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
        while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' ||
                                     text_[at] == '\r' || text_[at] == ',' || text_[at] == ':'))
            ++at;
        lastEnd_ = static_cast<size_t>(*furthest_ - text_.data());
        return at;
    }
    // The parser reads one byte past a number, so its end is found by
    // scanning rather than by how far the parser has read.
    size_t BeginNumber() {
        const size_t start = BeginToken();
        size_t end = start;
        while (end < text_.size() && IsNumberByte(text_[end])) ++end;
        // In {"a":7} the parser has already read the closing brace, up to offset 7, when it
        // reports the number. Setting the end to 6 lets the brace's own event find its place.
        lastEnd_ = end;
        return start;
    }
    std::string NumberToken(size_t start) const {
        size_t end = start;
        while (end < text_.size() && IsNumberByte(text_[end])) ++end;
        return text_.substr(start, end - start);
    }

    bool Fail(size_t offset, std::string message) {
        errorOffset_ = offset;
        errorMessage_ = std::move(message);
        return false;
    }
    bool FailBeyondInt64(size_t start) {
        return Fail(start, "integer " + NumberToken(start) +
                               " is out of range: it does not fit a signed 64-bit integer");
    }
    bool FailNumber(size_t start, const std::string& token) {
        if (HasFractionOrExponent(token))
            return Fail(start, "number " + token +
                                   " has a fraction or an exponent: settings hold integers only");
        return Fail(start, "integer " + token + " is out of range: it needs more than 64 bits");
    }

    bool InTaggedForm() const {
        return !frames_.empty() && frames_.back().kind == Frame::Kind::kTagged;
    }
    bool ToSettingText(const std::string& utf8, size_t start, WString& text) {
        if (utf8.find('\0') != std::string::npos)
            return Fail(start, "text holds U+0000, which a setting cannot store");
        size_t bad = 0;
        if (!FromUtf8(utf8, text, &bad)) return Fail(start, "text is not valid UTF-8");
        return true;
    }

    bool Open(Frame::Kind kind) {
        const size_t start = BeginToken();
        // Tested before the push: with 256 containers open the next bracket is refused, so the
        // stack never holds more than kMaxSettingsDepth frames.
        if (frames_.size() >= kMaxSettingsDepth)
            return Fail(start, "objects and arrays nest deeper than " +
                                   std::to_string(kMaxSettingsDepth) + " levels");
        if (frames_.empty() && kind != Frame::Kind::kObject)
            return Fail(start, "a settings file holds one JSON object");
        if (InTaggedForm()) return FailTagged(start);
        // The vector may move its frames when it grows, so a Frame reference taken earlier must
        // not be used after this.
        frames_.emplace_back();
        frames_.back().kind = kind;
        frames_.back().start = start;
        return true;
    }
    bool FailTagged(size_t start) {
        return Fail(
            start,
            std::string("\"") + (frames_.back().tagKind5 ? kTagKind5 : kTagInt64) + "\" takes " +
                (frames_.back().tagKind5 ? "an integer from 0 to 4294967295" : "an integer") +
                " as its only member");
    }
    // Turns a fresh object frame into a node frame with a node to fill.
    void MakeNode(Frame& frame) {
        frame.kind = Frame::Kind::kNode;
        // One open frame means this is the top object, whose node goes to root_. A deeper one is
        // wrapped in a NodeValue so that it can be placed in its parent when it closes.
        if (frames_.size() == 1) {
            factory_->CreateNode(root_.Out());
            frame.node = root_.Get();
        } else {
            factory_->CreateNodeValue(frame.nodeValue.Out());
            frame.node = frame.nodeValue->GetValue();
        }
    }

    bool PlaceInteger(int64_t number, size_t start) {
        // 2147483647 becomes an IntValue, 2147483648 an Int64Value.
        if (number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max()) {
            QxRef<IntValue> value;
            factory_->CreateIntValue(value.Out());
            value->SetValue(static_cast<int32_t>(number));
            return Place(std::move(value), start);
        }
        QxRef<Int64Value> value;
        factory_->CreateInt64Value(value.Out());
        value->SetValue(number);
        return Place(std::move(value), start);
    }
    // bits: the value's two's-complement bits; negative tells how to read them.
    bool PlaceTagged(bool negative, uint64_t bits, size_t start);

    // Hands a finished value to the innermost open container.
    bool Place(QxRef<ParamValue> value, size_t start) {
        if (frames_.empty()) return Fail(start, "a settings file holds one JSON object");
        Frame& frame = frames_.back();
        switch (frame.kind) {
            case Frame::Kind::kNode:
                frame.node->AddValue(frame.pendingName.c_str(), value.Get());
                return true;
            case Frame::Kind::kArray:
                frame.elements.push_back(std::move(value));
                return true;
            case Frame::Kind::kTagged:
                return FailTagged(start);
            case Frame::Kind::kObject:
                break;  // the parser never gives a value before the first name
        }
        return Fail(start, "a value without a name");
    }

    const std::string& text_;
    const char** furthest_;
    QXPAR::ValuesFactory* factory_;
    QxRef<ParamNode> root_;
    std::vector<Frame> frames_;
    size_t lastEnd_ = 0;
    size_t errorOffset_ = 0;
    std::string errorMessage_;
};

bool TreeBuilder::key(std::string& name) {
    const size_t start = BeginToken();
    Frame& frame = frames_.back();
    const bool tag = name == kTagInt64 || name == kTagKind5;
    // A tag name is accepted only as the first name of a nested object. At the top or after other
    // names it is an error, and a tagged object takes no second name at all.
    if (frame.kind == Frame::Kind::kObject) {
        if (!tag) {
            MakeNode(frame);
        } else if (frames_.size() == 1) {
            return Fail(start, "the top of a settings file is a node, not \"" + name + "\"");
        } else {
            frame.kind = Frame::Kind::kTagged;
            frame.tagKind5 = name == kTagKind5;
            return true;
        }
    } else if (frame.kind == Frame::Kind::kTagged) {
        return FailTagged(start);
    } else if (tag) {
        return Fail(start, "\"" + name + "\" must be the only member of its object");
    }
    if (!frame.names.insert(name).second)
        return Fail(start, "duplicate name \"" + name + "\" in one object");
    return ToSettingText(name, start, frame.pendingName);
}

bool TreeBuilder::PlaceTagged(bool negative, uint64_t bits, size_t start) {
    Frame& frame = frames_.back();
    if (frame.tagged) return FailTagged(start);
    if (frame.tagKind5) {
        if (negative || bits > std::numeric_limits<uint32_t>::max())
            return Fail(start, std::string("\"") + kTagKind5 +
                                   "\" takes an integer from 0 to 4294967295, not " +
                                   NumberToken(start));
        QxRef<Kind5Value> value;
        factory_->CreateKind5Value(value.Out());
        value->SetValue(static_cast<uint32_t>(bits));
        frame.tagged = std::move(value);
        return true;
    }
    // For -1 the bits are 18446744073709551615, above the int64 maximum, so negative numbers must
    // skip this test; the cast below gives -1 back.
    if (!negative && bits > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return FailBeyondInt64(start);
    QxRef<Int64Value> value;
    factory_->CreateInt64Value(value.Out());
    value->SetValue(static_cast<int64_t>(bits));
    frame.tagged = std::move(value);
    return true;
}

bool TreeBuilder::end_object() {
    const size_t start = BeginToken();
    Frame& open = frames_.back();
    // This has to come before the pop, as MakeNode tells the top object by the number of open
    // frames.
    if (open.kind == Frame::Kind::kObject) MakeNode(open);  // {} is an empty node
    if (open.kind == Frame::Kind::kTagged && !open.tagged) return FailTagged(start);
    // Taken off the stack before placing, because Place gives the value to frames_.back(), which
    // must by then be the parent. The reference open is dangling after the pop.
    Frame frame = std::move(open);
    frames_.pop_back();
    if (frame.kind == Frame::Kind::kTagged) return Place(std::move(frame.tagged), frame.start);
    if (frames_.empty()) return true;  // the top node is complete
    return Place(std::move(frame.nodeValue), frame.start);
}

bool TreeBuilder::end_array() {
    // The offset is not needed, but the call must be made so that lastEnd_ moves past the bracket.
    BeginToken();
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.elements.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return Fail(frame.start, "an array with more elements than the library can hold");
    frame.array->SetSize(static_cast<int32_t>(frame.elements.size()));
    for (size_t i = 0; i < frame.elements.size(); ++i)
        frame.array->SetAt(static_cast<int32_t>(i), frame.elements[i].Get());
    return Place(std::move(frame.array), frame.start);
}

bool TreeBuilder::parse_error(size_t position, const std::string& token,
                              const nlohmann::json::exception& problem) {
    // The parser reports how many bytes it had read; the last one is where
    // it stopped.
    const size_t offset = position > 0 ? position - 1 : 0;
    constexpr int kNumberOverflow = 406;
    // A number too large for a double, such as 1e999, arrives as an error rather than through
    // number_float; it gets the same wording as other refused numbers.
    if (problem.id == kNumberOverflow) return FailNumber(BeginToken(), token);
    // Keep the parser's own description without its position prefix, which
    // would repeat ours.
    std::string message = problem.what();
    const size_t column = message.find("column ");
    const size_t colon = column == std::string::npos ? column : message.find(": ", column);
    if (colon != std::string::npos) message.erase(0, colon + 2);
    return Fail(offset, std::move(message));
}

// 1-based line and column of a byte offset; columns count characters, and a
// byte order mark at the start takes no column.
void LineAndColumn(const std::string& text, size_t offset, size_t& line, size_t& column) {
    line = 1;
    column = 1;
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 && offset >= 3 ? 3 : 0;
    for (; i < offset && i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            // Only the first byte of a character counts, as continuation bytes have the form
            // 10xxxxxx. With é in bytes 0 and 1, offset 2 is column 2, not 3.
            ++column;
        }
    }
}

}  // namespace

bool ParseSettings(const std::string& text, const std::string& source,
                   QXPAR::ValuesFactory* factory, QxRef<ParamNode>& tree, SettingsError& error) {
    tree.Reset();
    error = SettingsError{};
    error.source = source;

    // Text that is not UTF-8 anywhere in the file is refused before parsing,
    // so that no message ever quotes invalid bytes.
    WString unused;
    size_t offset = 0;
    bool ok = FromUtf8(text, unused, &offset);
    std::string message = "text is not valid UTF-8";
    if (ok) {
        const char* furthest = text.data();
        TreeBuilder builder(text, &furthest, factory);
        TrackingIterator first(text.data(), &furthest);
        TrackingIterator last(text.data() + text.size(), &furthest);
        // By default the parser also demands the end of the text after the top value, so trailing
        // bytes other than white space are an error.
        ok = nlohmann::json::sax_parse(first, last, &builder);
        if (ok) {
            tree = builder.TakeTree();
            return true;
        }
        // Copied out because the builder, and with it its hold on every object made so far, goes
        // at the end of this block.
        offset = builder.errorOffset();
        message = builder.errorMessage();
    }
    LineAndColumn(text, offset, error.line, error.column);
    error.message = std::move(message);
    return false;
}

bool LoadSettingsFile(const std::string& path, QXPAR::ValuesFactory* factory,
                      QxRef<ParamNode>& tree, SettingsError& error) {
    tree.Reset();
    std::string text;
    std::string reason;
    const bool fromStdin = path == "-";
    const std::string source = fromStdin ? "standard input" : path;
    const bool read =
        fromStdin ? ReadWholeStream(stdin, text, reason) : ReadWholeFile(path, text, reason);
    if (!read) {
        // The line stays 0, so Describe leaves out the position.
        error = SettingsError{};
        error.source = source;
        error.message = "cannot read the settings file: " + reason;
        return false;
    }
    return ParseSettings(text, source, factory, tree, error);
}
