/*
 * Runs two state machines over the bytes. The lower one, in Continues, StartToken and NumberStep,
 * cuts the text into tokens; the upper one, in Took, Open and AfterValue, checks whether a
 * finished token may stand where it is. A finished token reaches Took as a single character, and a
 * false from there goes straight back to the caller. The state lives between calls, so one object
 * follows one text from its first byte, and nothing resets it after a false.
 */
#include "host/settings/json_text_end.h"

namespace {

// Narrower than isspace, which would also take the vertical tab and form feed that JSON does not
// allow between tokens.
bool IsBlank(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool IsDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

}  // namespace

bool JsonTextEnd::Continues(unsigned char byte) {
    if (!started_) {
        // Only the very first byte can open a mark: a 0xEF between later tokens reaches
        // StartToken, which refuses it.
        started_ = true;
        if (byte == 0xEF) {  // a byte order mark must be whole
            token_ = Token::kByteOrderMark;
            rest_ = "\xBB\xBF";
            return true;
        }
    }
    switch (token_) {
        case Token::kByteOrderMark:
        case Token::kLiteral:
            if (byte != static_cast<unsigned char>(*rest_)) return false;
            // rest_ walks a string literal, so its closing NUL tells that no byte is due any more.
            if (*++rest_) return true;
            if (token_ == Token::kByteOrderMark) {
                token_ = Token::kNone;
                return true;
            }
            token_ = Token::kNone;
            // A literal counts as soon as its last letter is read. In "truex" the x therefore
            // arrives between tokens, and StartToken refuses it.
            return Took('s');
        case Token::kString:
            if (byte == '\\') {
                token_ = Token::kEscape;
                return true;
            }
            if (byte == '"') {
                token_ = Token::kNone;
                return Took('"');
            }
            return byte >= 0x20;  // control characters stand in strings only escaped
        case Token::kEscape:
            token_ = Token::kString;
            return true;
        case Token::kNumber:
            switch (NumberStep(byte)) {
                case Step::kMore:
                    return true;
                case Step::kInvalid:
                    return false;
                case Step::kEnded:
                    // The byte after a number ends it, and is read as what
                    // comes next.
                    token_ = Token::kNone;
                    // The number has to be counted before the byte that ended it: in {"a":1} the
                    // brace is accepted only because Took('s') has just moved expect_ on to
                    // kCommaOrClose.
                    if (!Took('s')) return false;
                    break;
            }
            break;
        case Token::kNone:
            break;
    }
    return StartToken(byte);
}

bool JsonTextEnd::StartToken(unsigned char byte) {
    if (IsBlank(byte)) return true;
    switch (byte) {
        case '"':
            token_ = Token::kString;
            return true;
        case 't':
            token_ = Token::kLiteral;
            rest_ = "rue";
            return true;
        case 'f':
            token_ = Token::kLiteral;
            rest_ = "alse";
            return true;
        case 'n':
            token_ = Token::kLiteral;
            rest_ = "ull";
            return true;
        case '-':
            token_ = Token::kNumber;
            number_ = Number::kMinus;
            return true;
        case '{':
        case '}':
        case '[':
        case ']':
        case ':':
        case ',':
            return Took(static_cast<char>(byte));
        default:
            if (!IsDigit(byte)) return false;
            token_ = Token::kNumber;
            // A leading zero takes no more digits: in "01" the 1 starts a second number, which
            // Took refuses once that number ends.
            number_ = byte == '0' ? Number::kZero : Number::kInteger;
            return true;
    }
}

// The steps of a JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
JsonTextEnd::Step JsonTextEnd::NumberStep(unsigned char byte) {
    // StartToken has taken the first byte already, so this sees the second one onwards. For
    // "-1.5e3," the states run kMinus, kInteger, kPoint, kFraction, kExponent, kExponentDigits,
    // and the comma gives kEnded.
    const bool digit = IsDigit(byte);
    const bool exponent = byte == 'e' || byte == 'E';
    switch (number_) {
        case Number::kMinus:
            if (!digit) return Step::kInvalid;
            number_ = byte == '0' ? Number::kZero : Number::kInteger;
            return Step::kMore;
        case Number::kInteger:
            if (digit) return Step::kMore;
            [[fallthrough]];
        case Number::kZero:
            if (byte == '.') {
                number_ = Number::kPoint;
                return Step::kMore;
            }
            if (exponent) {
                number_ = Number::kExponent;
                return Step::kMore;
            }
            return Step::kEnded;
        case Number::kPoint:
            if (!digit) return Step::kInvalid;
            number_ = Number::kFraction;
            return Step::kMore;
        case Number::kFraction:
            if (digit) return Step::kMore;
            if (!exponent) return Step::kEnded;
            number_ = Number::kExponent;
            return Step::kMore;
        case Number::kExponent:
            if (byte == '+' || byte == '-') {
                number_ = Number::kExponentSign;
                return Step::kMore;
            }
            [[fallthrough]];
        case Number::kExponentSign:
            if (!digit) return Step::kInvalid;
            number_ = Number::kExponentDigits;
            return Step::kMore;
        case Number::kExponentDigits:
            return digit ? Step::kMore : Step::kEnded;
    }
    return Step::kInvalid;
}

bool JsonTextEnd::Took(char token) {
    switch (expect_) {
        case Expect::kTopObject:
            return token == '{' && Open(token);
        case Expect::kValueOrClose:
            if (token == ']') {
                // Cannot go below zero: this state is set only by Open, which has just pushed the
                // bracket.
                --depth_;
                return AfterValue();
            }
            // Closing is allowed only straight after the opening bracket. A comma leads to kValue
            // instead, so "[1,]" is refused.
            [[fallthrough]];
        case Expect::kValue:
            if (token == '{' || token == '[') return Open(token);
            return (token == '"' || token == 's') && AfterValue();
        case Expect::kNameOrClose:
            if (token == '}') {
                --depth_;
                return AfterValue();
            }
            [[fallthrough]];
        case Expect::kName:
            if (token != '"') return false;
            expect_ = Expect::kColon;
            return true;
        case Expect::kColon:
            if (token != ':') return false;
            expect_ = Expect::kValue;
            return true;
        case Expect::kCommaOrClose: {
            // depth_ is at least 1 here, because AfterValue chooses this state only while a
            // bracket is open.
            const bool inObject = open_[depth_ - 1] == '{';
            if (token == ',') {
                expect_ = inObject ? Expect::kName : Expect::kValue;
                return true;
            }
            if (token != (inObject ? '}' : ']')) return false;
            --depth_;
            return AfterValue();
        }
        case Expect::kNothing:
            return false;
    }
    return false;
}

bool JsonTextEnd::Open(char bracket) {
    // Checked before the write below, which would otherwise run past the end of open_.
    if (depth_ == kMaxSettingsDepth) return false;  // the parse refuses it right there
    open_[depth_++] = bracket;
    expect_ = bracket == '{' ? Expect::kNameOrClose : Expect::kValueOrClose;
    return true;
}

bool JsonTextEnd::AfterValue() {
    // Callers that close a bracket lower depth_ first, so this looks at the enclosing level. In
    // {"a":[]} the "]" leaves depth 1 and a comma or brace may follow; the "}" leaves 0 and only
    // white space may.
    expect_ = depth_ == 0 ? Expect::kNothing : Expect::kCommaOrClose;
    return true;
}
