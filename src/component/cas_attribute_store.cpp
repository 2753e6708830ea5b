/*
 * Stores named, typed values (int, narrow string, wide string, binary) as owned byte copies in one
 * map guarded by one mutex, and copies every attribute of one bundle into another through the
 * bundle interface alone. Setters check their arguments and copy the bytes before taking the lock,
 * then put the value in under it. Getters treat a value as absent when its kind differs or its
 * bytes do not match the kind. Variable-size reads take two calls: a null or too-small buffer gets
 * the needed size back with AS_S_MOREDATA, and a second call fetches the bytes.
 */
#include "component/cas_attribute_store.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <vector>

namespace {

// A null or empty name is rejected by every call that takes a name.
bool ValidName(const char* name) { return name != nullptr && name[0] != '\0'; }

// A stored value that does not hold what its kind promises is treated as absent.
bool ConsistentValue(const ASAttributeValue& value) {
  switch (value.type) {
    case AS_ATTR_INT:
      // An int is always stored as exactly 4 bytes.
      return value.size == static_cast<int32_t>(sizeof(int32_t));
    case AS_ATTR_STRING: {
      if (value.size < 1) return false;
      const char* text = reinterpret_cast<const char*>(value.data.get());
      // The first NUL must be the last stored byte: "ab" stored in 3 bytes passes, since strnlen
      // gives 2 and 2 + 1 == 3; an earlier NUL fails.
      return strnlen(text, static_cast<size_t>(value.size)) + 1 == static_cast<size_t>(value.size);
    }
    case AS_ATTR_WSTRING: {
      if (value.size < static_cast<int32_t>(sizeof(wchar_t))) return false;
      const wchar_t* text = reinterpret_cast<const wchar_t*>(value.data.get());
      size_t capacity = static_cast<size_t>(value.size) / sizeof(wchar_t);
      // The same rule counted in wide characters, so the stored size must be a whole number of
      // them ending at the terminator.
      return (wcsnlen(text, capacity) + 1) * sizeof(wchar_t) == static_cast<size_t>(value.size);
    }
    case AS_ATTR_BINARY:
      // Matches SetBinary, which rejects a size of 0 or less.
      return value.size > 0;
    default:
      return false;
  }
}

}  // namespace

void CASAttributeStore::Clear() {
  std::map<std::string, ASAttributeValue> dropped;
  {
    std::lock_guard<boost::mutex> lock(mutex_);
    // Swapping under the lock and letting dropped be destroyed after it leaves the values' memory
    // to be freed without holding the mutex.
    dropped.swap(values_);
  }
}

ASCODE CASAttributeStore::SetInt(const char* name, int value) {
  if (!ValidName(name)) return AS_E_INVALIDARG;
  // Converting to int32_t makes the stored size 4 whatever the width of int.
  int32_t stored = value;
  return Set(name, AS_ATTR_INT, &stored, sizeof(stored));
}

ASCODE CASAttributeStore::SetString(const char* name, const char* value) {
  if (!ValidName(name) || value == nullptr) return AS_E_INVALIDARG;
  // The stored size includes the terminator, as ConsistentValue requires.
  return Set(name, AS_ATTR_STRING, value, std::strlen(value) + 1);
}

ASCODE CASAttributeStore::SetWString(const char* name, const wchar_t* value) {
  if (!ValidName(name) || value == nullptr) return AS_E_INVALIDARG;
  return Set(name, AS_ATTR_WSTRING, value, (std::wcslen(value) + 1) * sizeof(wchar_t));
}

ASCODE CASAttributeStore::SetBinary(const char* name, const void* data, int size) {
  if (!ValidName(name) || data == nullptr || size <= 0) return AS_E_INVALIDARG;
  return Set(name, AS_ATTR_BINARY, data, static_cast<size_t>(size));
}

ASCODE CASAttributeStore::Set(const char* name, int32_t type, const void* bytes, size_t size) {
  // The recorded size is a signed 32-bit count; a value beyond it cannot be described.
  if (size > static_cast<size_t>(INT32_MAX)) return AS_E_OUTOFMEMORY;
  ASAttributeValue value;
  value.type = type;
  value.size = static_cast<int32_t>(size);
  // The copy is made before locking, so the allocation and memcpy never hold the mutex; nothrow
  // new gives null instead of throwing.
  value.data.reset(new (std::nothrow) unsigned char[size]);
  if (!value.data) return AS_E_OUTOFMEMORY;
  std::memcpy(value.data.get(), bytes, size);
  // Building the key string or the map node can throw; that is reported as AS_E_OUTOFMEMORY.
  try {
    std::string key(name);
    // Declared before the lock guard, so it is destroyed after the guard releases the mutex.
    ASAttributeValue old;
    std::lock_guard<boost::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) {
      old = std::move(it->second);  // freed after the lock is released
      it->second = std::move(value);
    } else {
      values_.emplace(std::move(key), std::move(value));
    }
  } catch (...) {
    return AS_E_OUTOFMEMORY;
  }
  return AS_OK;
}

ASCODE CASAttributeStore::GetInt(const char* name, int* value) {
  if (!ValidName(name) || value == nullptr) return AS_E_INVALIDARG;
  try {
    std::string key(name);
    std::lock_guard<boost::mutex> lock(mutex_);
    auto it = values_.find(key);
    // A value of another kind reads as not found.
    if (it == values_.end() || it->second.type != AS_ATTR_INT || !ConsistentValue(it->second)) {
      return AS_E_NOTFOUND;
    }
    int32_t stored;
    std::memcpy(&stored, it->second.data.get(), sizeof(stored));
    *value = stored;
    return AS_OK;
  } catch (...) {
    return AS_E_NOTFOUND;
  }
}

ASCODE CASAttributeStore::GetBinary(const char* name, void* buffer, int* size) {
  return GetSized(name, AS_ATTR_BINARY, buffer, size);
}

ASCODE CASAttributeStore::GetString(const char* name, char* buffer, int* size) {
  return GetSized(name, AS_ATTR_STRING, buffer, size);
}

ASCODE CASAttributeStore::GetWString(const char* name, wchar_t* buffer, int* size) {
  return GetSized(name, AS_ATTR_WSTRING, buffer, size);
}

// Example: "abc" is stored in 4 bytes. A call with a null buffer sets *size to 4 and answers
// AS_S_MOREDATA; a call with *size of 4 or more copies the 4 bytes, sets *size to 4 and answers
// AS_OK.
ASCODE CASAttributeStore::GetSized(const char* name, int32_t type, void* buffer, int* size) {
  if (!ValidName(name) || size == nullptr) return AS_E_INVALIDARG;
  try {
    std::string key(name);
    std::lock_guard<boost::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || it->second.type != type || !ConsistentValue(it->second)) {
      return AS_E_NOTFOUND;
    }
    const ASAttributeValue& value = it->second;
    if (buffer == nullptr || *size < value.size) {
      *size = value.size;
      return AS_S_MOREDATA;
    }
    *size = value.size;
    std::memcpy(buffer, value.data.get(), static_cast<size_t>(value.size));
    return AS_OK;
  } catch (...) {
    return AS_E_NOTFOUND;
  }
}

ASCODE CASAttributeStore::GetNames(char* buffer, int* size) {
  if (size == nullptr) return AS_E_INVALIDARG;
  // Names are joined in the map's sorted order, each followed by a NUL: "a" and "bc" give
  // "a\0bc\0", a total of 5.
  std::string names;
  try {
    std::lock_guard<boost::mutex> lock(mutex_);
    for (const auto& entry : values_) {
      names.append(entry.first);
      names.push_back('\0');
    }
  } catch (...) {
    return AS_E_OUTOFMEMORY;
  }
  // Only a length that fits in an int can be reported back through size.
  if (names.size() > static_cast<size_t>(INT32_MAX)) return AS_E_OUTOFMEMORY;
  const int total = static_cast<int>(names.size());
  if (buffer == nullptr || *size < total) {
    *size = total;
    return AS_S_MOREDATA;
  }
  *size = total;
  std::memcpy(buffer, names.data(), names.size());
  return AS_OK;
}

ASCODE CASAttributeStore::GetType(const char* name, int64_t* type) {
  if (!ValidName(name) || type == nullptr) return AS_E_INVALIDARG;
  try {
    std::string key(name);
    std::lock_guard<boost::mutex> lock(mutex_);
    auto it = values_.find(key);
    // Reports the recorded kind without checking the bytes, so a Get of that kind can still answer
    // AS_E_NOTFOUND.
    if (it == values_.end()) return AS_E_NOTFOUND;
    *type = it->second.type;
    return AS_OK;
  } catch (...) {
    return AS_E_NOTFOUND;
  }
}

namespace {

// Reads one variable-size value with the size protocol: ask for the size, then fetch.
template <typename Getter>
bool ReadSized(Getter get, std::vector<unsigned char>& bytes) {
  int size = 0;
  // A failed size query or a zero size yields false; a value that grew between the two calls gets
  // AS_S_MOREDATA on the fetch, which also yields false.
  if (get(nullptr, &size) != AS_S_MOREDATA || size <= 0) return false;
  bytes.assign(static_cast<size_t>(size), 0);
  return get(bytes.data(), &size) == AS_OK;
}

}  // namespace

// Copies each source attribute into target by kind, replacing same-named values there; an
// attribute whose read fails is skipped. Only interface calls are used, so either side can be any
// bundle.
void CopyBundleAttributes(IASBundleBase* source, IASBundleBase* target) {
  if (source == nullptr || target == nullptr) return;
  try {
    int size = 0;
    if (source->GetNames(nullptr, &size) != AS_S_MOREDATA || size <= 0) return;
    // One zero byte beyond the list ends the last name even if the list changed meanwhile.
    std::vector<char> names(static_cast<size_t>(size) + 1, '\0');
    if (source->GetNames(names.data(), &size) != AS_OK || size <= 0) return;
    // The end is bounded by both the size reported and the buffer without its added NUL.
    const size_t end = std::min(static_cast<size_t>(size), names.size() - 1);

    std::vector<unsigned char> bytes;
    for (size_t pos = 0; pos < end;) {
      const char* name = names.data() + pos;
      // Steps past the name and its NUL to the start of the next name.
      pos += std::strlen(name) + 1;
      int64_t type = -1;
      // A name removed since the list was read is skipped.
      if (source->GetType(name, &type) != AS_OK) continue;
      switch (type) {
        case AS_ATTR_INT: {
          int value = 0;
          if (source->GetInt(name, &value) == AS_OK) target->SetInt(name, value);
          break;
        }
        case AS_ATTR_STRING:
          if (ReadSized([&](void* b,
                            int* s) { return source->GetString(name, static_cast<char*>(b), s); },
                        bytes)) {
            // The bytes include the stored terminator, so they read as a C string.
            target->SetString(name, reinterpret_cast<const char*>(bytes.data()));
          }
          break;
        case AS_ATTR_WSTRING:
          if (ReadSized(
                  [&](void* b, int* s) {
                    return source->GetWString(name, static_cast<wchar_t*>(b), s);
                  },
                  bytes)) {
            target->SetWString(name, reinterpret_cast<const wchar_t*>(bytes.data()));
          }
          break;
        case AS_ATTR_BINARY: {
          int read = 0;
          if (ReadSized(
                  [&](void* b, int* s) {
                    int result = source->GetBinary(name, b, s);
                    // Keeps the size the fetch reported, which SetBinary is given as the value's
                    // length.
                    read = *s;
                    return result;
                  },
                  bytes)) {
            target->SetBinary(name, bytes.data(), read);
          }
          break;
        }
        default:
          break;
      }
    }
  } catch (...) {
    // Allocation failure: the copy simply stops; CopyTo has no result to report it with.
  }
}
