// Result codes shared with the framework libraries: a 32-bit HRESULT-style code held in an
// unsigned 64-bit value and compared exactly.
#pragma once

#include <cstdint>

typedef uint64_t ASCODE;

constexpr ASCODE AS_OK = 0;
constexpr ASCODE AS_S_MOREDATA = 201;
constexpr ASCODE AS_E_NOTIMPL = 0x80004001;
constexpr ASCODE AS_E_NOTFOUND = 0x80040005;
constexpr ASCODE AS_E_INVALIDARG = 0x80070057;
constexpr ASCODE AS_E_OUTOFMEMORY = 0x8007000E;

// Attribute kinds as reported by GetType.
enum _ASAttrType : int32_t {
  AS_ATTR_INT = 0,
  AS_ATTR_STRING = 1,
  AS_ATTR_BINARY = 2,
  AS_ATTR_WSTRING = 3,
};
