// Other matchers a user could pick in place of the wildcard matcher, each
// prepared once per mask and then asked about texts: the C library's fnmatch
// (UTF-8), RE2 (UTF-8) and PCRE2 with its JIT (UTF-16, the texts as they are).
// For the regular-expression engines a mask is translated to an anchored
// pattern; each peer also comes in a case-folding form, beside the plug-in's
// upper-casing call.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 16
#include <fnmatch.h>
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "params/wide.h"
#include "platform/utf8.h"

// The pattern that matches what the mask matches, for masks of plain units,
// "?", "*" and sets of units below 256 (where a unit's range key is the unit
// itself); false for any other mask. Every unit that is not a letter or a
// digit is written as \x{...}, which both engines read.
inline bool MaskToPattern(const WString& mask, std::string& pattern) {
    auto unit = [](uint32_t c) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            return std::string(1, static_cast<char>(c));
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "\\x{%x}", static_cast<unsigned>(c));
        return std::string(hex);
    };
    pattern = "(?s)";
    for (size_t i = 0; i < mask.size();) {
        const uint32_t c = static_cast<uint16_t>(mask[i]);
        if (c == '*') {
            size_t run = 0;
            while (i < mask.size() && mask[i] == WTXT('*')) ++i, ++run;
            // A run of several stars at the end needs one more unit.
            pattern += (i == mask.size() && run > 1) ? ".+" : ".*";
            continue;
        }
        if (c == '?') {
            pattern += '.';
        } else if (c == '\\') {
            if (i + 1 == mask.size()) return false;
            pattern += unit(static_cast<uint16_t>(mask[++i]));
        } else if (c == '[') {
            size_t at = i + 1;
            const bool negated = at < mask.size() && mask[at] == WTXT('!');
            if (negated) ++at;
            std::string set = negated ? "[^" : "[";
            bool any = false;
            uint32_t lower = 0;
            for (;; ++at) {
                if (at == mask.size()) return false;
                uint32_t e = static_cast<uint16_t>(mask[at]);
                if (e == ']') break;
                if (e == '-') {
                    if (lower == 0 || at + 1 == mask.size()) return false;
                    const uint32_t upper = static_cast<uint16_t>(mask[++at]);
                    if (upper >= 256 || upper < lower) return false;
                    set += unit(lower) + "-" + unit(upper);
                } else {
                    if (e == '\\') {
                        if (at + 1 == mask.size()) return false;
                        e = static_cast<uint16_t>(mask[++at]);
                    }
                    if (e >= 256) return false;
                    lower = e;
                    set += unit(e);
                }
                any = true;
            }
            if (!any) return false;
            pattern += set + "]";
            i = at;
        } else {
            pattern += unit(c);
        }
        ++i;
    }
    return true;
}

// One prepared peer. Match answers 1, 0, or -1 when the peer gave up (a
// limit of its own).
class MaskPeer {
  public:
    virtual ~MaskPeer() = default;
    // An empty text when the peer is ready, else why not.
    const std::string& problem() const { return problem_; }
    virtual int Match(const WString& text, const std::string& text8) = 0;

  protected:
    std::string problem_;
};

class FnmatchPeer : public MaskPeer {
  public:
    FnmatchPeer(const WString& mask, bool fold)
        : mask_(ToUtf8(mask)), flags_(fold ? FNM_CASEFOLD : 0) {}
    int Match(const WString&, const std::string& text8) override {
        return fnmatch(mask_.c_str(), text8.c_str(), flags_) == 0 ? 1 : 0;
    }

  private:
    std::string mask_;
    int flags_;
};

class Re2Peer : public MaskPeer {
  public:
    Re2Peer(const WString& mask, bool fold) {
        std::string pattern;
        if (!MaskToPattern(mask, pattern)) {
            problem_ = "no pattern for this mask";
            return;
        }
        RE2::Options options;
        options.set_case_sensitive(!fold);
        options.set_log_errors(false);
        // Room for the long patterns of the families.
        options.set_max_mem(int64_t{256} << 20);
        re_ = std::make_unique<RE2>(pattern, options);
        if (!re_->ok()) problem_ = "not compiled: " + re_->error();
    }
    int Match(const WString&, const std::string& text8) override {
        return RE2::FullMatch(text8, *re_) ? 1 : 0;
    }

  private:
    std::unique_ptr<RE2> re_;
};

class Pcre2Peer : public MaskPeer {
  public:
    Pcre2Peer(const WString& mask, bool fold) {
        std::string pattern;
        if (!MaskToPattern(mask, pattern)) {
            problem_ = "no pattern for this mask";
            return;
        }
        pattern += "\\z";
        const std::u16string units(pattern.begin(), pattern.end());
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(units.data()), units.size(),
                          PCRE2_ANCHORED | (fold ? PCRE2_CASELESS : 0), &error, &offset, nullptr);
        if (code_ == nullptr) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error, message, 256);
            problem_ = "not compiled: " + ToUtf8(reinterpret_cast<const WChar*>(message));
            return;
        }
        if (pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) != 0) {
            problem_ = "no JIT code";
            return;
        }
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        stack_ = pcre2_jit_stack_create(32 * 1024, 64 * 1024 * 1024, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
    ~Pcre2Peer() override {
        pcre2_match_context_free(context_);
        pcre2_jit_stack_free(stack_);
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    int Match(const WString& text, const std::string&) override {
        const int rc = pcre2_jit_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                       text.size(), 0, 0, data_, context_);
        if (rc >= 0) return 1;
        return rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
    }

  private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    pcre2_jit_stack* stack_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};
