#include "host/settings/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "host/settings/file_io.h"
#include "platform/utf8.h"
#include "qxcp/qxcp_host.h"

namespace {

std::string DescribeProblem(const std::string& source, const SettingsProblem& problem) {
    if (problem.line == 0) return source + ": " + problem.message;
    return source + ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column) +
           ": " + problem.message;
}

}  // namespace

std::string SettingsError::Describe() const {
    std::string text = DescribeProblem(source, *this);
    for (const SettingsProblem& problem : further) text += "\n" + DescribeProblem(source, problem);
    return text;
}

namespace {

// A byte iterator over the file that publishes how far the parser has read,
// so that the tree builder can tell where each token lies.
class TrackingIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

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

bool IsJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool HasFractionOrExponent(const std::string& token) {
    return token.find_first_of(".eE") != std::string::npos;
}

// How much of a mapped file the parse passes before it hands the pages back.
constexpr size_t kDropStep = 16 << 20;

// Where a token starts, as the end of the token before it: only blanks,
// commas and colons (and a leading byte order mark) lie between. The start
// itself is found only where it is reported, so that the tokens of a file
// that loads are never scanned for it.
struct Token {
    size_t after = 0;
};

// One open object or array.
struct Frame {
    enum class Kind {
        kObject,  // an object whose first member has not been seen yet
        kNode,
        kArray,
        kTagged,  // {"$int64": N} or {"$kind5": N}
    };
    Kind kind = Kind::kObject;
    Token start;  // its opening bracket

    // kNode: the node being filled. The top node is owned by root; a nested
    // node lives inside nodeValue, which owns it.
    ParamNode* node = nullptr;
    QxRef<NodeValue> nodeValue;
    WString pendingName;
    Token pendingNameStart;

    // The tree path of the container, kept only when locations are asked for.
    WString path;
    // The value after a duplicate name is left out; the parse goes on, so
    // that every duplicate is found.
    bool dropValue = false;

    // kArray: grown by one element at a time, so that no second list of
    // the elements is ever held.
    QxRef<ParamArray> array;
    int32_t size = 0;

    // kTagged
    bool tagKind5 = false;
    QxRef<ParamValue> tagged;
};

// Builds the tree from the parser's events. Every object made so far is held
// by the frames or by root, so an abandoned parse releases all of it.
class TreeBuilder {
  public:
    // offsets, when given, receives the tree path of every member and array
    // element that wanted keeps, with the offset where it starts (its name,
    // for a member).
    // mapped, when given, holds text; what the parse has passed is handed
    // back to it as the parse goes on.
    TreeBuilder(std::string_view text, const char** furthest, QXPAR::ValuesFactory* factory,
                std::vector<std::pair<WString, size_t>>* offsets, const SettingsLocations* wanted,
                MappedFile* mapped)
        : text_(text),
          furthest_(furthest),
          factory_(factory),
          offsets_(offsets),
          wanted_(wanted),
          mapped_(mapped) {}

    QxRef<ParamNode> TakeTree() { return std::move(root_); }
    size_t errorOffset() const { return errorOffset_; }
    const std::string& errorMessage() const { return errorMessage_; }
    // The duplicate names found, as (offset, message) in the order of the
    // file, up to kMaxListedDuplicates; and how many more there were.
    std::vector<std::pair<size_t, std::string>>& duplicates() { return duplicates_; }
    size_t unlistedDuplicates() const { return unlistedDuplicates_; }
    // Refuses anything after the top object but white space. The parser
    // itself takes a NUL byte there for the end of the input.
    bool CheckTrailingBytes() {
        const size_t at = SkipBlanks(topEnd_);
        if (at == text_.size()) return true;
        return Fail(at, text_[at] == '\0'
                            ? "U+0000 after the top object: only white space may follow it"
                            : "text after the top object: only white space may follow it");
    }

    // The parser's events.
    bool null() {
        const Token start = BeginToken();
        QxRef<ParamValue> value;
        factory_->CreateEmptyValue(value.Out());
        return Place(std::move(value), start);
    }
    bool boolean(bool flag) {
        const Token start = BeginToken();
        QxRef<BoolValue> value;
        factory_->CreateBoolValue(value.Out());
        value->SetValue(flag);
        return Place(std::move(value), start);
    }
    bool number_integer(int64_t number) {
        const Token start = BeginNumber();
        if (InTaggedForm()) return PlaceTagged(number < 0, static_cast<uint64_t>(number), start);
        return PlaceInteger(number, start);
    }
    bool number_unsigned(uint64_t number) {
        const Token start = BeginNumber();
        if (InTaggedForm()) return PlaceTagged(false, number, start);
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return FailBeyondInt64(start);
        return PlaceInteger(static_cast<int64_t>(number), start);
    }
    bool number_float(double, const std::string& token) { return FailNumber(BeginNumber(), token); }
    bool string(std::string& utf8) {
        const Token start = BeginToken();
        if (!ToSettingText(utf8, start, valueText_)) return false;
        // A member's value is made by the node itself, once the name is
        // known to be absent, and holds no count that is taken and dropped.
        if (!frames_.empty() && frames_.back().kind == Frame::Kind::kNode)
            return PlaceMember(frames_.back(), start, [&](ParamNode* node, const WChar* name) {
                return QXCP_AddStringIfAbsent(node, name, valueText_.data(), valueText_.size());
            });
        QxRef<StringValue> value;
        factory_->CreateStringValue(value.Out());
        value->SetValue(valueText_.c_str());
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
    void CompleteQuotedCharacter(std::string& message, size_t offset) const;
    bool NamePlainMistake(size_t offset, const std::string& parsed, size_t& at,
                          std::string& message) const;

  private:
    // The byte at i, or NUL past the end: the text may be a part of a larger
    // buffer, whose bytes are none of its own.
    char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    bool StartsComment(size_t at) const {
        return At(at) == '/' && (At(at + 1) == '/' || At(at + 1) == '*');
    }
    size_t SkipBlanks(size_t at) const {
        while (IsJsonBlank(At(at))) ++at;
        return at;
    }
    // Where the token after the last one read starts.
    size_t NextTokenStart() const { return StartOf(Token{lastEnd_}); }
    // Where the token starts: past blanks and separators (and a leading byte
    // order mark).
    size_t StartOf(Token token) const {
        size_t at = token.after;
        if (at == 0 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
        while (at < text_.size() &&
               (IsJsonBlank(text_[at]) || text_[at] == ',' || text_[at] == ':'))
            ++at;
        return at;
    }
    // The first byte of the value after the name just read (past the colon),
    // or whatever stands there instead.
    char ValueLead() const {
        size_t at = SkipBlanks(lastEnd_);
        if (At(at) == ':') at = SkipBlanks(at + 1);
        return At(at);
    }
    // A duplicate name that starts at start, for the error's list.
    void RecordDuplicate(Token start, const std::string& name);
    // The token of the current event.
    Token BeginToken() {
        const Token token{lastEnd_};
        lastEnd_ = static_cast<size_t>(*furthest_ - text_.data());
        // The parse never reads before the token it is at again; only a
        // report of a position does, and a mapped file reads it back then.
        if (mapped_ && token.after - dropped_ >= kDropStep) {
            mapped_->DropBefore(token.after);
            dropped_ = token.after;
        }
        return token;
    }
    // The parser reads one byte past a number, so its end is found by
    // scanning rather than by how far the parser has read.
    Token BeginNumber() {
        const size_t start = StartOf(BeginToken());
        size_t end = start;
        while (end < text_.size() && IsNumberByte(text_[end])) ++end;
        lastEnd_ = end;
        return Token{start};
    }
    std::string NumberToken(Token token) const {
        const size_t start = StartOf(token);
        size_t end = start;
        while (end < text_.size() && IsNumberByte(text_[end])) ++end;
        return std::string(text_.substr(start, end - start));
    }

    bool Fail(size_t offset, std::string message) {
        errorOffset_ = offset;
        errorMessage_ = std::move(message);
        return false;
    }
    bool Fail(Token token, std::string message) { return Fail(StartOf(token), std::move(message)); }
    bool FailBeyondInt64(Token start) {
        return Fail(start, "integer " + NumberToken(start) +
                               " is out of range: it does not fit a signed 64-bit integer");
    }
    bool FailNumber(Token start, const std::string& token) {
        if (HasFractionOrExponent(token))
            return Fail(start, "number " + token +
                                   " has a fraction or an exponent: settings hold integers only");
        return Fail(start, "integer " + token + " is out of range: it needs more than 64 bits");
    }

    bool InTaggedForm() const {
        return !frames_.empty() && frames_.back().kind == Frame::Kind::kTagged;
    }
    bool ToSettingText(const std::string& utf8, Token start, WString& text) {
        if (std::memchr(utf8.data(), 0, utf8.size()))
            return Fail(start, "text holds U+0000, which a setting cannot store");
        size_t bad = 0;
        if (!FromUtf8(utf8, text, &bad)) return Fail(start, "text is not valid UTF-8");
        return true;
    }

    bool Open(Frame::Kind kind) {
        const Token start = BeginToken();
        if (frames_.size() >= kMaxSettingsDepth)
            return Fail(start, "objects and arrays nest deeper than " +
                                   std::to_string(kMaxSettingsDepth) + " levels");
        if (frames_.empty() && kind != Frame::Kind::kObject)
            return Fail(start, "a settings file holds one JSON object");
        if (InTaggedForm()) return FailTagged(start);
        WString path;
        if (offsets_ && !frames_.empty()) path = MemberPath(frames_.back());
        frames_.emplace_back();
        frames_.back().kind = kind;
        frames_.back().start = start;
        frames_.back().path = std::move(path);
        return true;
    }
    // The tree path of the value the frame receives next.
    static WString MemberPath(const Frame& frame) {
        WString path = frame.path;
        if (!path.empty()) path += WTXT('\\');
        if (frame.kind == Frame::Kind::kArray) {
            const std::string index = std::to_string(frame.size);
            path.append(index.begin(), index.end());
        } else {
            path += frame.pendingName;
        }
        return path;
    }
    void RecordOffset(const Frame& frame, Token start) {
        if (!offsets_) return;
        WString path = MemberPath(frame);
        const bool element = frame.kind == Frame::Kind::kArray;
        const WString name = element ? path.substr(path.rfind(WTXT('\\')) + 1) : frame.pendingName;
        if (!wanted_->Wanted(path, name, frames_.size())) return;
        offsets_->emplace_back(std::move(path), StartOf(element ? start : frame.pendingNameStart));
    }
    bool FailTagged(Token start) {
        return Fail(
            start,
            std::string("\"") + (frames_.back().tagKind5 ? kTagKind5 : kTagInt64) + "\" takes " +
                (frames_.back().tagKind5 ? "an integer from 0 to 4294967295" : "an integer") +
                " as its only member");
    }
    // Turns a fresh object frame into a node frame with a node to fill.
    void MakeNode(Frame& frame) {
        frame.kind = Frame::Kind::kNode;
        if (frames_.size() == 1) {
            factory_->CreateNode(root_.Out());
            frame.node = root_.Get();
        } else {
            factory_->CreateNodeValue(frame.nodeValue.Out());
            frame.node = frame.nodeValue->GetValue();
        }
    }

    bool PlaceInteger(int64_t number, Token start) {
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
    bool PlaceTagged(bool negative, uint64_t bits, Token start);

    // Adds the value of the pending name to the node frame through
    // addIfAbsent(node, name), which answers false for a name the node holds
    // already. A name before an object or array was looked for when it was
    // read, and the value after a duplicate is left out then.
    template <class AddIfAbsent>
    bool PlaceMember(Frame& frame, Token start, AddIfAbsent&& addIfAbsent) {
        if (frame.dropValue) {
            frame.dropValue = false;
            return true;
        }
        if (!addIfAbsent(frame.node, frame.pendingName.c_str())) {
            RecordDuplicate(frame.pendingNameStart, ToUtf8(frame.pendingName));
            return true;
        }
        RecordOffset(frame, start);
        return true;
    }
    // Hands a finished value to the innermost open container.
    bool Place(QxRef<ParamValue> value, Token start) {
        if (frames_.empty()) return Fail(start, "a settings file holds one JSON object");
        Frame& frame = frames_.back();
        switch (frame.kind) {
            case Frame::Kind::kNode:
                return PlaceMember(frame, start, [&](ParamNode* node, const WChar* name) {
                    return QXCP_AddValueIfAbsent(node, name, value.Get());
                });
            case Frame::Kind::kArray:
                if (frame.size == std::numeric_limits<int32_t>::max())
                    return Fail(frame.start,
                                "an array with more elements than the library can hold");
                RecordOffset(frame, start);
                frame.array->SetSize(frame.size + 1);
                frame.array->SetAt(frame.size, value.Get());
                ++frame.size;
                return true;
            case Frame::Kind::kTagged:
                return FailTagged(start);
            case Frame::Kind::kObject:
                break;  // the parser never gives a value before the first name
        }
        return Fail(start, "a value without a name");
    }

    std::string_view text_;
    const char** furthest_;
    QXPAR::ValuesFactory* factory_;
    std::vector<std::pair<WString, size_t>>* offsets_;
    const SettingsLocations* wanted_;  // which offsets to keep, when offsets_ is given
    MappedFile* mapped_;
    size_t dropped_ = 0;  // where the text last went back to the mapped file
    QxRef<ParamNode> root_;
    std::vector<Frame> frames_;
    // The text of the string value being made, kept from one to the next so
    // that its storage is reused.
    WString valueText_;
    size_t lastEnd_ = 0;
    size_t topEnd_ = 0;  // just past the top object's closing brace
    size_t errorOffset_ = 0;
    std::string errorMessage_;
    std::vector<std::pair<size_t, std::string>> duplicates_;
    size_t unlistedDuplicates_ = 0;
};

bool TreeBuilder::key(std::string& name) {
    const Token start = BeginToken();
    Frame& frame = frames_.back();
    // Both tags start with '$', which few names do.
    const bool tag = name[0] == '$' && (name == kTagInt64 || name == kTagKind5);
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
    if (!ToSettingText(name, start, frame.pendingName)) return false;
    frame.pendingNameStart = start;
    // The node's own index finds an earlier member of the same name, so the
    // names need no second copy here. Before an object or array the name is
    // looked for now, so that duplicates are found in the order of the file;
    // before any other value it is looked for as the value is added, which
    // takes one lookup instead of two.
    const char lead = ValueLead();
    const bool beforeContainer = lead == '{' || lead == '[';
    QxRef<ParamValue> earlier;
    if (beforeContainer && frame.node->TryGetValue(frame.pendingName.c_str(), earlier.Out())) {
        RecordDuplicate(start, name);
        frame.dropValue = true;
    }
    if (!beforeContainer) QXCP_PrefetchMember(frame.node, frame.pendingName.c_str());
    return true;
}

void TreeBuilder::RecordDuplicate(Token start, const std::string& name) {
    if (duplicates_.size() < kMaxListedDuplicates)
        duplicates_.emplace_back(StartOf(start), "duplicate name \"" + name + "\" in one object");
    else
        ++unlistedDuplicates_;
}

bool TreeBuilder::PlaceTagged(bool negative, uint64_t bits, Token start) {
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
    if (!negative && bits > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return FailBeyondInt64(start);
    QxRef<Int64Value> value;
    factory_->CreateInt64Value(value.Out());
    value->SetValue(static_cast<int64_t>(bits));
    frame.tagged = std::move(value);
    return true;
}

bool TreeBuilder::end_object() {
    const Token start = BeginToken();
    Frame& open = frames_.back();
    if (open.kind == Frame::Kind::kObject) MakeNode(open);  // {} is an empty node
    if (open.kind == Frame::Kind::kTagged && !open.tagged) return FailTagged(start);
    Frame frame = std::move(open);
    frames_.pop_back();
    if (frame.kind == Frame::Kind::kTagged) return Place(std::move(frame.tagged), frame.start);
    if (frames_.empty()) {  // the top node is complete
        topEnd_ = lastEnd_;
        return true;
    }
    return Place(std::move(frame.nodeValue), frame.start);
}

bool TreeBuilder::end_array() {
    BeginToken();
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return Place(std::move(frame.array), frame.start);
}

bool TreeBuilder::parse_error(size_t position, const std::string& token,
                              const nlohmann::json::exception& problem) {
    // The parser reports how many bytes it had read; the last one is where
    // it stopped.
    const size_t offset = position > 0 ? position - 1 : 0;
    constexpr int kNumberOverflow = 406;
    if (problem.id == kNumberOverflow) return FailNumber(BeginToken(), token);
    // Keep the parser's own description without its position prefix, which
    // would repeat ours.
    std::string message = problem.what();
    const size_t column = message.find("column ");
    const size_t colon = column == std::string::npos ? column : message.find(": ", column);
    if (colon != std::string::npos) message.erase(0, colon + 2);
    size_t at = offset;
    std::string plain;
    if (NamePlainMistake(offset, message, at, plain)) return Fail(at, std::move(plain));
    CompleteQuotedCharacter(message, offset);
    return Fail(offset, std::move(message));
}

// The mistakes of JSON written by hand, which the parser names by the token
// it could not take: at and message become the character at fault and what
// to write instead. parsed is the parser's message, offset where it stopped.
bool TreeBuilder::NamePlainMistake(size_t offset, const std::string& parsed, size_t& at,
                                   std::string& message) const {
    // A Windows path as "C:\Temp" or "C:\users": the parser stops at the
    // character after the backslash, or after the "\u" that it takes for the
    // start of four hexadecimal digits.
    if (parsed.find("after backslash") != std::string::npos ||
        parsed.find("must be followed by 4 hex digits") != std::string::npos) {
        const size_t backslash = text_.rfind('\\', offset);
        if (backslash != std::string_view::npos) {
            at = backslash;
            message =
                "a backslash that starts no escape: write \\\\ for a backslash "
                "(\"C:\\\\Temp\")";
            return true;
        }
    }
    // A comment where a token should start: the parser stops at its "/".
    if (offset == NextTokenStart() && StartsComment(offset)) {
        message = "a comment: comments are not part of JSON";
        return true;
    }
    // The comma after the last member or element, where the parser expected
    // another and met the closing bracket.
    const size_t comma = SkipBlanks(lastEnd_);
    if (!frames_.empty() && At(comma) == ',' && SkipBlanks(comma + 1) == offset) {
        const bool array = frames_.back().kind == Frame::Kind::kArray;
        if (At(offset) == (array ? ']' : '}')) {
            at = comma;
            message = array ? "a comma before ']': JSON allows none after the last element"
                            : "a comma before '}': JSON allows none after the last member";
            return true;
        }
    }
    return false;
}

// The parser quotes what it read up to the byte where it stopped, which may
// be the first byte of a character of several. In a file of valid UTF-8
// the rest of that character follows at offset in the text; the quote is
// completed with it, and the message stays valid UTF-8. (A file that is not
// valid UTF-8 gets another message instead.)
void TreeBuilder::CompleteQuotedCharacter(std::string& message, size_t offset) const {
    size_t bad = 0;
    if (IsValidUtf8(message.data(), message.size(), &bad)) return;
    const size_t length = Utf8SequenceLength(static_cast<unsigned char>(message[bad]));
    size_t end = bad + 1;
    while (end < message.size() && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) ++end;
    const size_t have = end - bad;
    if (length > have && offset + length <= text_.size() && text_[offset] == message[bad])
        message.insert(end, text_.substr(offset + have, length - have));
    // Whatever still is no whole character is left out.
    std::string whole;
    size_t from = 0;
    while (!IsValidUtf8(message.data() + from, message.size() - from, &bad)) {
        whole.append(message, from, bad);
        from += bad + 1;
    }
    whole.append(message, from, std::string::npos);
    message = std::move(whole);
}

// 1-based line and column of each offset, in one walk over the text;
// columns count characters, and a byte order mark at the start takes no
// column. offsets must be in ascending order.
template <class OffsetAt, class Place>
void LinesAndColumns(std::string_view text, size_t count, OffsetAt&& offsetAt, Place&& place) {
    size_t line = 1;
    size_t column = 1;
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t offset = offsetAt(k);
        for (; i < offset && i < text.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            if (byte == '\n') {
                ++line;
                column = 1;
            } else if ((byte & 0xC0) != 0x80) {
                ++column;
            }
        }
        place(k, line, column);
    }
}

const char kOutOfMemory[] = "not enough memory to read the settings file";

// A file saved as UTF-16: by its byte order mark, or by the NUL byte that an
// ASCII character has beside it there. problem: where that byte lies, and why.
bool LooksLikeUtf16(std::string_view text, std::pair<size_t, std::string>& problem) {
    if (text.size() < 2) return false;
    if ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')) {
        problem = {0, "the file looks like UTF-16 (by its byte order mark): save it as UTF-8"};
        return true;
    }
    if ((text[0] == '\0') != (text[1] == '\0')) {
        problem = {text[0] == '\0' ? 0 : 1,
                   "the file looks like UTF-16 (by its NUL bytes): save it as UTF-8"};
        return true;
    }
    return false;
}

// The error of problems given as (offset, message): each with its line and
// column, in the order of the file, the first in the error's own fields.
void SetProblems(std::string_view text, std::vector<std::pair<size_t, std::string>>& problems,
                 size_t unlistedDuplicates, SettingsError& error) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SettingsProblem> placed(problems.size());
    LinesAndColumns(
        text, problems.size(), [&](size_t k) { return problems[k].first; },
        [&](size_t k, size_t line, size_t column) {
            placed[k] = SettingsProblem{line, column, std::move(problems[k].second)};
        });
    std::vector<SettingsProblem> further(std::make_move_iterator(placed.begin() + 1),
                                         std::make_move_iterator(placed.end()));
    if (unlistedDuplicates > 0) {
        further.emplace_back();
        further.back().message = std::to_string(unlistedDuplicates) +
                                 (unlistedDuplicates == 1 ? " more duplicate name, not listed"
                                                          : " more duplicate names, not listed");
    }
    // Nothing is set until all is made: moves that cannot fail.
    static_cast<SettingsProblem&>(error) = std::move(placed.front());
    error.further = std::move(further);
}

}  // namespace

const SettingsLocation* SettingsLocations::Find(const WString& path) const {
    const auto found = byPath_.find(path);
    return found == byPath_.end() ? nullptr : &found->second;
}

namespace {

bool Parse(std::string_view text, const std::string& source, QXPAR::ValuesFactory* factory,
           QxRef<ParamNode>& tree, SettingsError& error, SettingsLocations* locations,
           MappedFile* mapped) {
    tree.Reset();
    error = SettingsError{};
    error.source = source;
    if (locations) locations->Clear();
    try {
        std::vector<std::pair<size_t, std::string>> problems(1);
        size_t unlistedDuplicates = 0;
        if (!LooksLikeUtf16(text, problems[0])) {
            std::vector<std::pair<WString, size_t>> offsets;
            const char* furthest = text.data();
            TreeBuilder builder(text, &furthest, factory, locations ? &offsets : nullptr, locations,
                                mapped);
            TrackingIterator first(text.data(), &furthest);
            TrackingIterator last(text.data() + text.size(), &furthest);
            const bool parsed =
                nlohmann::json::sax_parse(first, last, &builder) && builder.CheckTrailingBytes();
            problems = std::move(builder.duplicates());
            if (parsed && problems.empty()) {
                tree = builder.TakeTree();
                if (locations) locations->Fill(text, std::move(offsets));
                return true;
            }
            // A parse that succeeds has read every byte as JSON, which takes
            // valid UTF-8 inside strings and ASCII outside them: the file is
            // checked apart only when the parse fails. Text that is not UTF-8
            // anywhere in it is the one problem named then, so that no message
            // quotes invalid bytes and an earlier mistake does not hide it.
            size_t invalid = 0;
            if (!parsed && !IsValidUtf8(text.data(), text.size(), &invalid)) {
                problems.assign(1, {invalid, "text is not valid UTF-8"});
            } else {
                if (!parsed) problems.emplace_back(builder.errorOffset(), builder.errorMessage());
                unlistedDuplicates = builder.unlistedDuplicates();
            }
        }
        SetProblems(text, problems, unlistedDuplicates, error);
    } catch (const std::bad_alloc&) {
        // Everything made so far was held by the builder and is gone again.
        tree.Reset();
        if (locations) locations->Clear();
        static_cast<SettingsProblem&>(error) = SettingsProblem{};
        error.message = kOutOfMemory;
        error.outOfMemory = true;
    }
    return false;
}

}  // namespace

bool ParseSettings(std::string_view text, const std::string& source, QXPAR::ValuesFactory* factory,
                   QxRef<ParamNode>& tree, SettingsError& error, SettingsLocations* locations) {
    return Parse(text, source, factory, tree, error, locations, nullptr);
}

void SettingsLocations::Fill(std::string_view text,
                             std::vector<std::pair<WString, size_t>> offsets) {
    // Every member starts at an offset of its own.
    std::sort(offsets.begin(), offsets.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    LinesAndColumns(
        text, offsets.size(), [&](size_t k) { return offsets[k].second; },
        [&](size_t k, size_t line, size_t column) {
            byPath_[std::move(offsets[k].first)] = SettingsLocation{line, column};
        });
}

bool LoadSettingsFile(const std::string& path, QXPAR::ValuesFactory* factory,
                      QxRef<ParamNode>& tree, SettingsError& error, SettingsLocations* locations) {
    tree.Reset();
    const bool fromStdin = path == "-";
    const std::string source = fromStdin ? "standard input" : path;
    error = SettingsError{};
    error.source = source;
    std::string reason;
    try {
        // A large file is read where it lies, and the parse hands back what
        // it has passed; any other is read into memory (a file below one
        // step would gain nothing). A mapped file that another program cuts
        // short or writes to while it is read gives no tree: what was parsed
        // is not the file's text.
        MappedFile mapped;
        if (!fromStdin && mapped.Open(path, kDropStep)) {
            const bool parsed =
                Parse(mapped.Text(), source, factory, tree, error, locations, &mapped);
            if (!mapped.Changed()) return parsed;
            tree.Reset();
            if (locations) locations->Clear();
            error = SettingsError{};
            error.source = source;
            error.message = "changed while it was read";
            return false;
        }
        std::string text;
        if (ReadSettingsText(path, text, reason))
            return Parse(text, source, factory, tree, error, locations, nullptr);
        error.message = "cannot read the settings file: " + reason;
    } catch (const std::bad_alloc&) {
        error = SettingsError{};
        error.source = source;
        error.message = kOutOfMemory;
        error.outOfMemory = true;
    }
    return false;
}
