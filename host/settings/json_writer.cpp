/*
 * Writes JSON straight to a string or a stream, keeping only a stack of the open containers. Every
 * value passes through BeforeValue, which puts the comma and indentation due before it, and ends
 * in AfterValue, which puts the line end due after it. Key does the separator's work for object
 * members and sets afterKey_, so that the value behind it adds none. All bytes leave through Put.
 * The order of calls is not checked here.
 */
#include "host/settings/json_writer.h"

#include <charconv>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at text[at] (lead byte 0x80 or
// above); else 0, with *invalid set to how many bytes form the maximal part
// that is no character: the lead and the continuations that fit it so far.
size_t SequenceAt(std::string_view text, size_t at, size_t* invalid) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80;  // the range of the first continuation byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        *invalid = 1;
        return 0;
    }
    // low and high narrow only the first continuation byte; after it the full range 0x80 to 0xBF
    // applies again.
    for (size_t k = 1; k < length; ++k) {
        const size_t i = at + k;
        const unsigned char byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (i >= text.size() || byte < low || byte > high) {
            *invalid = k;
            // For E2 82 41 the loop fails at k = 2, so E2 82 become one replacement and 41 is read
            // afresh. For ED A0 80 it fails at k = 1, and the two bytes left are each replaced on
            // their own.
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

}  // namespace

JsonWriter& JsonWriter::BeginObject() {
    // Must come before the push, since the comma and indentation belong to the enclosing level.
    BeforeValue();
    Put('{');
    levels_.push_back({false, false, false});
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    Close('}');
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    // Such a list has no brackets of its own, so an empty one writes nothing and Empty() stays
    // true.
    const bool lines = layout_ == Layout::kLines && levels_.empty();
    if (!lines) Put('[');
    levels_.push_back({true, lines, false});
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    Close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    // Needs an open object: back() on an empty stack is undefined.
    Level& object = levels_.back();
    if (object.any) Put(',');
    if (layout_ == Layout::kIndented) NewLineAndIndent(levels_.size());
    object.any = true;
    PutEscaped(name);
    Put(layout_ == Layout::kIndented ? std::string_view(": ") : std::string_view(":"));
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    PutEscaped(utf8);
    AfterValue();
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t number) {
    // The longest int64_t, -9223372036854775808, takes 20 characters, so to_chars cannot run out
    // of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return Value(std::string_view(digits, static_cast<size_t>(end - digits)));
}

JsonWriter& JsonWriter::Bool(bool flag) {
    return Value(flag ? "true" : "false");
}

JsonWriter& JsonWriter::Null() {
    return Value("null");
}

JsonWriter& JsonWriter::Value(std::string_view json) {
    BeforeValue();
    Put(json);
    AfterValue();
    return *this;
}

void JsonWriter::BeforeValue() {
    // The separator went out with the key already; clearing the flag lets the next array element
    // get its comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& array = levels_.back();
    if (array.lines) return;  // each element on a line of its own, no commas
    if (array.any) Put(',');
    if (layout_ == Layout::kIndented) NewLineAndIndent(levels_.size());
    array.any = true;
}

void JsonWriter::AfterValue() {
    // With no container open, a whole text has just ended, and every layout but kCompact ends it
    // with a line feed. Inside a container only the elements of the top-level kLines list get one.
    if (levels_.empty() ? layout_ != Layout::kCompact : levels_.back().lines) Put('\n');
}

void JsonWriter::Close(char bracket) {
    const Level closed = levels_.back();
    // Popped first, so that the bracket is indented like the enclosing level and AfterValue judges
    // by that level too.
    levels_.pop_back();
    if (closed.lines) return;
    // An empty container stays on one line, as {} or [].
    if (closed.any && layout_ == Layout::kIndented) NewLineAndIndent(levels_.size());
    Put(bracket);
    AfterValue();
}

void JsonWriter::NewLineAndIndent(size_t depth) {
    Put('\n');
    for (size_t i = 0; i < depth; ++i) Put("  ");
}

void JsonWriter::Put(std::string_view bytes) {
    wroteAny_ = true;
    if (text_)
        text_->append(bytes.data(), bytes.size());
    else
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void JsonWriter::PutEscaped(std::string_view utf8) {
    Put('"');
    size_t plain = 0;  // where the bytes not yet written start
    size_t at = 0;
    // Writes the plain bytes before at, then what stands for what is there.
    auto replace = [&](std::string_view with, size_t skip) {
        // With a"b the quote is found at 1: this writes a, then the escaped quote, and sets plain
        // to 2; the b goes out with the rest after the loop.
        Put(utf8.substr(plain, at - plain));
        Put(with);
        at += skip;
        plain = at;
    };
    while (at < utf8.size()) {
        const unsigned char byte = static_cast<unsigned char>(utf8[at]);
        if (byte >= 0x80) {
            size_t invalid = 0;
            const size_t length = SequenceAt(utf8, at, &invalid);
            if (length)
                at += length;
            else
                replace(kReplacement, invalid);
            continue;
        }
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            ++at;
            continue;
        }
        switch (byte) {
            case '"':
                replace("\\\"", 1);
                break;
            case '\\':
                replace("\\\\", 1);
                break;
            case '\b':
                replace("\\b", 1);
                break;
            case '\f':
                replace("\\f", 1);
                break;
            case '\n':
                replace("\\n", 1);
                break;
            case '\r':
                replace("\\r", 1);
                break;
            case '\t':
                replace("\\t", 1);
                break;
            default: {
                const char hex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                replace(std::string_view(escaped, sizeof escaped), 1);
            }
        }
    }
    Put(utf8.substr(plain));
    Put('"');
}
