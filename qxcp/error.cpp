// Error objects, made for the caller or thrown as a pointer.
#include <string>

#include "params/qxcp.h"
#include "qxcp/lib_object.h"
#include "qxcp/raise.h"

namespace qxcp {
namespace {

// Carries a failure's details to its handler, through an out pointer or as a thrown pointer. Both
// entry points build the same unchanging object, which copies its texts, so the caller's buffers
// need not outlive the call. It starts with one reference, which passes to the receiver.
class ErrorImpl final : public Counted<QXERR::Error> {
  public:
    // Null texts are kept as empty ones, so that no getter answers null.
    ErrorImpl(const char* module, int32_t code, const char* file, int32_t line,
              const WChar* message, const WChar* param)
        : module_(module ? module : ""),
          file_(file ? file : ""),
          message_(message ? message : WTXT("")),
          param_(param ? param : WTXT("")),
          code_(code),
          line_(line) {}

    int32_t GetId() override { return code_; }
    // The text getters point into the object's own strings, so their answers last only as long as
    // the object does.
    const char* GetModule() override { return module_.c_str(); }
    const char* GetFile() override { return file_.c_str(); }
    int32_t GetLine() override { return line_; }
    const WChar* GetParam() override { return param_.c_str(); }
    const WChar* GetMessage() override { return message_.c_str(); }

  private:
    const std::string module_;
    const std::string file_;
    const WString message_;
    const WString param_;
    const int32_t code_;
    const int32_t line_;
};

}  // namespace
}  // namespace qxcp

// Whatever *error held is overwritten without a Release. No param is taken, so GetParam answers an
// empty text.
void QXERR_CreateError(QXERR::Error** error, const char* module, int32_t code, const char* file,
                       int32_t line, const WChar* message) {
    qxcp::RequireArgument(qxcp::kErrorNullArgument, error, WTXT("error"));
    *error = new qxcp::ErrorImpl(module, code, file, line, message, nullptr);
}

void QXERR_throwError(const char* module, int32_t code, const char* file, int32_t line,
                      const WChar* message, const WChar* param) {
    QXERR::Error* error = new qxcp::ErrorImpl(module, code, file, line, message, param);
    // Handlers catch QXERR::Error* and must Release it, since unwinding does not free the object.
    throw error;
}
