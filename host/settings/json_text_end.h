// Where a settings file's JSON text read from a stream can no longer go on,
// so that reading an endless input (a device, a pipe) ends.
#pragma once

#include <cstddef>

#include "host/settings/settings_file.h"

// Follows the text byte by byte and tells the first byte after which no
// settings file (one JSON object, nested at most kMaxSettingsDepth deep)
// can go on. The parse refuses the text read up to there exactly as it
// would refuse the whole input, so the reading stops at that byte: it
// accepts more than JSON (any byte in a string, any escape, any integer),
// never less, and stops only where the verdict no longer depends on what
// follows: after a whole token that cannot stand where it is, at a byte
// that cannot go on with a token or start one (a NUL among them), or at any
// byte but white space after the top object.
class JsonTextEnd {
  public:
    // False when the text cannot go on after byte.
    bool Continues(unsigned char byte);

  private:
    enum class Expect : unsigned char {
        kTopObject,
        kValue,
        kValueOrClose,  // after "["
        kName,
        kNameOrClose,  // after "{"
        kColon,
        kCommaOrClose,
        kNothing,  // after the top object
    };
    enum class Token : unsigned char {
        kNone,  // between tokens
        kByteOrderMark,
        kString,
        kEscape,  // the byte after a backslash in a string
        kLiteral,
        kNumber,
    };
    enum class Number : unsigned char {
        kMinus,
        kZero,
        kInteger,
        kPoint,
        kFraction,
        kExponent,
        kExponentSign,
        kExponentDigits,
    };
    enum class Step : unsigned char { kMore, kEnded, kInvalid };

    Step NumberStep(unsigned char byte);
    bool StartToken(unsigned char byte);
    bool Took(char token);  // '"' a string, 's' a number or literal, or the structural byte
    bool Open(char bracket);
    bool AfterValue();

    Expect expect_ = Expect::kTopObject;
    Token token_ = Token::kNone;
    Number number_ = Number::kMinus;
    bool started_ = false;
    const char* rest_ = nullptr;         // kLiteral and kByteOrderMark: the bytes still due
    char open_[kMaxSettingsDepth] = {};  // the open brackets, innermost last
    size_t depth_ = 0;
};
