/*
 * Atomic reference counting; each call returns the count before it changed, and the Release that
 * takes it from 1 to 0 deletes the bundle.
 */
#include "component/cas_bundle.h"

int64_t CASBundle::AddRef() { return refs_.fetch_add(1); }

int64_t CASBundle::Release() {
  const int64_t before = refs_.fetch_sub(1);
  if (before == 1) delete this;
  return before;
}
