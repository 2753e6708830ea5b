// The plain attribute bundle handed to the framework libraries. Counting starts at 0: the
// creator calls AddRef right after `new` and Release when done; the Release that brings the
// count back to 0 deletes the bundle.
#pragma once

#include <atomic>
#include <cstdint>

#include "component/cas_attribute_bundle.h"

class CASBundle : public CASAttributeBundle<IASBundle> {
 public:
  CASBundle() = default;
  CASBundle(const CASBundle&) = delete;
  CASBundle& operator=(const CASBundle&) = delete;
  ~CASBundle() override = default;

  // IASUnknown
  int64_t AddRef() override;
  int64_t Release() override;

 private:
  std::atomic<int64_t> refs_{0};
};
