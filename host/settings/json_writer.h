// JSON written as it is made, with no document held in memory: the tool's
// JSON answers and exported settings files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Writes one JSON text, or a list of them, token by token; commas, colons and
// the layout's white space are its own business. Strings are UTF-8: what is
// not part of a valid sequence goes out as U+FFFD, each maximal invalid
// part as one, so the output is always valid UTF-8. Quotes, backslashes and
// control characters are escaped (\b \f \n \r \t, the others as \u00XX);
// everything else goes out as it is.
//
// The writer calls must form JSON (a key before each member's value, every
// container closed); a writer abandoned halfway, as when a failure unwinds,
// is simply dropped with its output. Neither the writer nor its output
// allocates when destroyed.
class JsonWriter {
  public:
    enum class Layout {
        // One compact text, nothing after it: a value inside other output.
        kCompact,
        // Compact, each text on a line of its own; an array at the top is a
        // list of texts, each element on a line of its own.
        kLines,
        // Two spaces of indentation per level, ": " after names, and a line
        // end after the text: the form of a settings file.
        kIndented,
    };

    explicit JsonWriter(std::string& out, Layout layout = Layout::kCompact)
        : text_(&out), layout_(layout) {}
    explicit JsonWriter(std::FILE* out, Layout layout = Layout::kCompact)
        : file_(out), layout_(layout) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Int(int64_t number);
    JsonWriter& Bool(bool flag);
    JsonWriter& Null();
    // A value that is already JSON text, written as it is.
    JsonWriter& Value(std::string_view json);

    // Whether nothing has been written.
    bool Empty() const { return !wroteAny_; }

  private:
    struct Level {
        bool array;
        bool lines;  // the top-level array of the kLines layout
        bool any;    // whether it holds a member or element yet
    };

    void BeforeValue();
    void AfterValue();
    void Close(char bracket);
    void NewLineAndIndent(size_t depth);
    void Put(std::string_view bytes);
    void Put(char byte) { Put(std::string_view(&byte, 1)); }
    void PutEscaped(std::string_view utf8);

    std::string* text_ = nullptr;
    std::FILE* file_ = nullptr;
    Layout layout_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    bool wroteAny_ = false;
};
