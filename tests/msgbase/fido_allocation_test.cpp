// FidoMessageBase::Create when memory is short: no object, nothing thrown, nothing kept.  This
// program replaces the global allocation functions so that a chosen allocation fails; it runs
// apart from the other tests for that reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "memory_tree.h"
#include "msgbase/fido_base.h"

namespace {

// Allocations still granted before every further one fails; negative: no limit.
long g_allocations_left = -1;

void* Allocate(std::size_t size) {
  if (g_allocations_left == 0) return nullptr;
  if (g_allocations_left > 0) --g_allocations_left;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// The replacements below allocate with malloc and release with free, as a pair; g++ sees only
// that a pointer of operator new reaches free once it has inlined them into one another.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kvot::msg {
namespace {

TEST(FidoAllocationTest, ShortMemoryGivesNoObject) {
  // Every allocation of the construction in turn fails; each time no object comes back (what
  // was obtained is released, which the leak checker of the sanitizer build confirms).
  testing::MemoryTree tree;
  long granted = 0;
  for (;; ++granted) {
    ASSERT_LT(granted, 50) << "construction never succeeded";
    g_allocations_left = granted;
    std::unique_ptr<FidoMessageBase> base = FidoMessageBase::Create(tree.env());
    g_allocations_left = -1;
    if (base != nullptr) break;
  }
  EXPECT_GT(granted, 0);
  // With memory enough the object works.
  std::unique_ptr<FidoMessageBase> base = FidoMessageBase::Create(tree.env());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetTextPosition(), FidoMessageBase::kTextStart);
}

}  // namespace
}  // namespace kvot::msg
