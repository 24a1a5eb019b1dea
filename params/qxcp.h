// Interface of the parameter and error library (qxcp): the settings tree, its
// values, the factory for new values, and error objects thrown as pointers.
//
// Every object is reference counted. An object received through an
// out-parameter, or caught as a thrown QXERR::Error*, carries one reference
// that the receiver drops with Release(). The virtual operations of each
// interface keep their declared order: it is the object layout both sides of
// the library boundary rely on.
#pragma once

#include <cstdint>
#include <vector>

#include "params/wide.h"

#ifdef _WIN32
#ifdef QXCP_BUILDING
#define QXCP_API __declspec(dllexport)
#else
#define QXCP_API __declspec(dllimport)
#endif
#define QXCP_INTERFACE
#else
#define QXCP_API __attribute__((visibility("default")))
// Interfaces keep default visibility so that thrown QXERR::Error* are caught
// by type in every module that includes this header.
#define QXCP_INTERFACE __attribute__((visibility("default")))
#endif

namespace QXSTD {

class QXCP_INTERFACE QXBase {
  public:
    virtual int32_t AddRef() = 0;   // returns the new count
    virtual int32_t Release() = 0;  // returns the new count; the object goes at 0

  protected:
    ~QXBase() = default;  // objects are destroyed by Release only
};

}  // namespace QXSTD

namespace QXERR {

class QXCP_INTERFACE Error : public QXSTD::QXBase {
  public:
    virtual int32_t GetId() = 0;          // the numeric code
    virtual const char* GetModule() = 0;  // never null
    virtual const char* GetFile() = 0;    // source file name, never null
    virtual int32_t GetLine() = 0;
    virtual const WChar* GetParam() = 0;    // the one parameter text, never null
    virtual const WChar* GetMessage() = 0;  // never null; empty when none was given

  protected:
    ~Error() = default;
};

}  // namespace QXERR

enum ValueKind : int32_t {
    VK_EMPTY = 0,
    VK_STRING = 1,
    VK_BOOL = 2,
    VK_INT = 3,
    VK_INT64 = 4,
    VK_KIND5 = 5,
    VK_NODE = 10,
    VK_ARRAY = 11,
};

class QXCP_INTERFACE ParamValue : public QXSTD::QXBase {
  public:
    virtual ValueKind GetKind() = 0;

  protected:
    ~ParamValue() = default;
};

class QXCP_INTERFACE ParamNode : public QXSTD::QXBase {
  public:
    // Adds a member; raises error 1043 when the name is already present.
    // The node takes its own reference on the value.
    virtual void AddValue(const WChar* name, ParamValue* value) = 0;
    // Replaces the member of that name, or adds it when absent.
    virtual void ReplaceValue(const WChar* name, ParamValue* value) = 0;
    // Hands out the member with one reference; raises an error when absent.
    virtual void GetValue(const WChar* name, ParamValue** value) = 0;
    // As GetValue, but answers false (and sets *value to null) when absent.
    virtual bool TryGetValue(const WChar* name, ParamValue** value) = 0;
    // Replaces the list's content with the member names in insertion order.
    virtual void GetNames(std::vector<WString>& names) = 0;
    virtual void Clear() = 0;
    // Adds deep copies of the source's members; the source is only read.
    virtual void CopyFrom(ParamNode* source) = 0;

  protected:
    ~ParamNode() = default;
};

class QXCP_INTERFACE StringValue : public ParamValue {
  public:
    virtual void SetValue(const WChar* text) = 0;  // zero-terminated, not null
    virtual const WChar* GetValue() = 0;           // zero-terminated, never null

  protected:
    ~StringValue() = default;
};

class QXCP_INTERFACE BoolValue : public ParamValue {
  public:
    virtual void SetValue(bool value) = 0;
    virtual bool GetValue() = 0;

  protected:
    ~BoolValue() = default;
};

class QXCP_INTERFACE IntValue : public ParamValue {
  public:
    virtual void SetValue(int32_t value) = 0;
    virtual int32_t GetValue() = 0;

  protected:
    ~IntValue() = default;
};

class QXCP_INTERFACE Int64Value : public ParamValue {
  public:
    virtual void SetValue(int64_t value) = 0;
    virtual int64_t GetValue() = 0;

  protected:
    ~Int64Value() = default;
};

class QXCP_INTERFACE Kind5Value : public ParamValue {
  public:
    virtual void SetValue(uint32_t value) = 0;
    virtual uint32_t GetValue() = 0;

  protected:
    ~Kind5Value() = default;
};

class QXCP_INTERFACE NodeValue : public ParamValue {
  public:
    // Holds the given node (a reference of its own) in place of the current one.
    virtual void SetValue(ParamNode* node) = 0;
    // The node inside, lent without a reference; never null.
    virtual ParamNode* GetValue() = 0;

  protected:
    ~NodeValue() = default;
};

class QXCP_INTERFACE ParamArray : public ParamValue {
  public:
    // New elements are empty values (kind 0); a negative count raises an error.
    virtual void SetSize(int32_t count) = 0;
    virtual int32_t GetSize() = 0;
    // Both raise an error for an index outside 0 .. size - 1.
    virtual void SetAt(int32_t index, ParamValue* value) = 0;
    virtual void GetAt(int32_t index, ParamValue** value) = 0;

  protected:
    ~ParamArray() = default;
};

namespace QXPAR {

class QXCP_INTERFACE ValuesFactory : public QXSTD::QXBase {
  public:
    virtual void CreateStringValue(StringValue** value) = 0;  // holds the empty text
    virtual void CreateBoolValue(BoolValue** value) = 0;      // false
    virtual void CreateIntValue(IntValue** value) = 0;        // 0
    virtual void CreateInt64Value(Int64Value** value) = 0;    // 0
    virtual void CreateKind5Value(Kind5Value** value) = 0;    // 0
    virtual void CreateNodeValue(NodeValue** value) = 0;      // holds a new empty node
    virtual void CreateArrayValue(ParamArray** value) = 0;    // no elements
    // Beyond the operations the plug-in uses: what a host needs to build trees.
    virtual void CreateEmptyValue(ParamValue** value) = 0;  // kind 0
    virtual void CreateNode(ParamNode** node) = 0;          // a new empty node

  protected:
    ~ValuesFactory() = default;
};

}  // namespace QXPAR

namespace QXERR {

// Writes one report to the failure log. Takes no reference on the error.
QXCP_API void SayFailure(int32_t level, Error* error, const char* module, const char* file,
                         int32_t line);

}  // namespace QXERR

// Makes a new error with one reference for the caller. message may be null.
QXCP_API void QXERR_CreateError(QXERR::Error** error, const char* module, int32_t code,
                                const char* file, int32_t line, const WChar* message);

// Throws a pointer to a new error whose one reference the catcher owns.
// message and param may be null (taken as empty).
[[noreturn]] QXCP_API void QXERR_throwError(const char* module, int32_t code, const char* file,
                                            int32_t line, const WChar* message, const WChar* param);

QXCP_API void QXPAR_CreateValuesFactory(QXPAR::ValuesFactory** factory);

// 8-bit text (UTF-8 on Linux, the ANSI code page on Windows) to UTF-16.
// Without a destination it answers the wide length of source. With one, it
// writes at most count code units and a terminating zero (so the destination
// holds count + 1 units) and answers the number of code units written.
QXCP_API int32_t QXSTD_A2WHelper(WChar* destination, const char* source, int32_t count);
