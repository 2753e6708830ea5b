/*
 * Checks the attribute store CASBundle, and CASLogImpl used as a bundle, through their public
 * operations. These cover per-kind getters, value round trips, the two-step size protocol,
 * replacement, argument checks, name listing, reference counting, copying and concurrent use. The
 * helpers Names and GetText drive the size protocol the way callers do: first ask with a null
 * buffer, then read into a buffer of the reported size. A final layout test calls the same object
 * through plain function-pointer tables, as a library built elsewhere would.
 */
#include "component/cas_bundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "component/cas_log_impl.h"

namespace {

// Lists the names of a bundle through the size protocol.
std::vector<std::string> Names(IASBundleBase& bundle) {
  int size = 0;
  // The first call passes no buffer and gets back the total byte count of all names. Each name is
  // NUL-terminated, with no extra terminator at the end.
  EXPECT_EQ(bundle.GetNames(nullptr, &size), AS_S_MOREDATA);
  std::vector<char> buffer(static_cast<size_t>(size));
  EXPECT_EQ(bundle.GetNames(buffer.data(), &size), AS_OK);
  std::vector<std::string> names;
  // Each step moves past the name just read and its NUL: for "a\0b\0", pos goes 0, 2, 4 and stops.
  // An empty bundle gives a zero-size buffer, so the loop never runs.
  for (size_t pos = 0; pos < buffer.size(); pos += names.back().size() + 1) {
    names.emplace_back(buffer.data() + pos);
  }
  return names;
}

std::string GetText(IASBundleBase& bundle, const char* name) {
  int size = 0;
  // Any answer other than AS_S_MOREDATA counts as absent, which covers a missing name as well as
  // an attribute of another kind.
  if (bundle.GetString(name, nullptr, &size) != AS_S_MOREDATA) return "<absent>";
  std::string text(static_cast<size_t>(size), '\0');
  EXPECT_EQ(bundle.GetString(name, &text[0], &size), AS_OK);
  // Building a new string from c_str() drops the terminator the size counted. For example, "hello"
  // reports 6 bytes and comes back as 5 characters.
  return text.c_str();
}

TEST(CASBundleTest, EachKindIsFoundOnlyByItsOwnGetter) {
  struct Case {
    const char* what;
    ASCODE (*set)(CASBundle&);
    int64_t kind;
  } cases[] = {
      {"int", [](CASBundle& b) { return b.SetInt("v", 7); }, AS_ATTR_INT},
      {"string", [](CASBundle& b) { return b.SetString("v", "text"); }, AS_ATTR_STRING},
      {"binary", [](CASBundle& b) { return b.SetBinary("v", "\x01\x02\x03", 3); }, AS_ATTR_BINARY},
      {"wstring", [](CASBundle& b) { return b.SetWString("v", L"text"); }, AS_ATTR_WSTRING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CASBundle bundle;
    ASSERT_EQ(c.set(bundle), AS_OK);
    int64_t kind = -1;
    ASSERT_EQ(bundle.GetType("v", &kind), AS_OK);
    EXPECT_EQ(kind, c.kind);

    int value = 0;
    int size = 64;
    char buffer[64];
    wchar_t wide[16];
    // Maps a getter's kind to the result it must give. For the int case, only GetInt may answer
    // AS_OK; every other getter must answer AS_E_NOTFOUND.
    auto expect = [&](int64_t getter_kind) { return kind == getter_kind ? AS_OK : AS_E_NOTFOUND; };
    EXPECT_EQ(bundle.GetInt("v", &value), expect(AS_ATTR_INT));
    // The count is restored before each getter, since a getter may rewrite it.
    size = sizeof(buffer);
    EXPECT_EQ(bundle.GetString("v", buffer, &size), expect(AS_ATTR_STRING));
    size = sizeof(buffer);
    EXPECT_EQ(bundle.GetBinary("v", buffer, &size), expect(AS_ATTR_BINARY));
    size = sizeof(wide);
    EXPECT_EQ(bundle.GetWString("v", wide, &size), expect(AS_ATTR_WSTRING));
  }
  CASBundle empty;
  int64_t kind = -1;
  EXPECT_EQ(empty.GetType("v", &kind), AS_E_NOTFOUND);
}

TEST(CASBundleTest, ValuesRoundTrip) {
  CASBundle bundle;
  ASSERT_EQ(bundle.SetInt("i", -123456), AS_OK);
  ASSERT_EQ(bundle.SetString("s", "hello"), AS_OK);
  const unsigned char bytes[] = {0, 255, 0, 7};
  ASSERT_EQ(bundle.SetBinary("b", bytes, sizeof(bytes)), AS_OK);
  ASSERT_EQ(bundle.SetWString("w", L"abc"), AS_OK);

  int value = 0;
  ASSERT_EQ(bundle.GetInt("i", &value), AS_OK);
  EXPECT_EQ(value, -123456);
  EXPECT_EQ(GetText(bundle, "s"), "hello");

  unsigned char read[4] = {};
  int size = sizeof(read);
  ASSERT_EQ(bundle.GetBinary("b", read, &size), AS_OK);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::memcmp(read, bytes, sizeof(bytes)), 0);

  // Wide text is counted in 4-byte characters with the terminator: abc records 16 bytes.
  size = 0;
  ASSERT_EQ(bundle.GetWString("w", nullptr, &size), AS_S_MOREDATA);
  EXPECT_EQ(size, 16);
  wchar_t wide[4];
  ASSERT_EQ(bundle.GetWString("w", wide, &size), AS_OK);
  EXPECT_STREQ(wide, L"abc");
}

TEST(CASBundleTest, SizeProtocol) {
  CASBundle bundle;
  ASSERT_EQ(bundle.SetString("s", "hello"), AS_OK);
  ASSERT_EQ(bundle.SetString("empty", ""), AS_OK);
  ASSERT_EQ(bundle.SetBinary("b", "abcdef", 6), AS_OK);

  // caller_size is the count passed in, and reported_size is the count expected back. For example,
  // "s" holds "hello", so it needs 6 bytes: passing 5 gives AS_S_MOREDATA, with the count
  // rewritten to 6.
  struct Case {
    const char* name;
    bool binary;
    bool with_buffer;
    int caller_size;
    ASCODE result;
    int reported_size;
  } cases[] = {
      {"s", false, false, 0, AS_S_MOREDATA, 6},    // ask first with no buffer
      {"s", false, false, 100, AS_S_MOREDATA, 6},  // no buffer, whatever the count
      {"s", false, true, 6, AS_OK, 6},             // exactly the size
      {"s", false, true, 5, AS_S_MOREDATA, 6},     // one byte short: count rewritten
      {"s", false, true, -1, AS_S_MOREDATA, 6},    // a negative count is too small
      {"empty", false, true, 1, AS_OK, 1},         // an empty text still has its terminator
      {"b", true, true, 100, AS_OK, 6},            // a larger buffer gets the recorded size
      {"b", true, true, 5, AS_S_MOREDATA, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.caller_size));
    char buffer[128];
    // The '#' fill makes any write by the getter visible.
    std::memset(buffer, '#', sizeof(buffer));
    int size = c.caller_size;
    char* out = c.with_buffer ? buffer : nullptr;
    ASCODE result =
        c.binary ? bundle.GetBinary(c.name, out, &size) : bundle.GetString(c.name, out, &size);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(size, c.reported_size);
    if (result == AS_S_MOREDATA) {
      EXPECT_EQ(buffer[0], '#') << "a refused read must leave the buffer untouched";
    } else {
      // On AS_OK, buffer[reported_size] is the first byte past the value. For "b" read with 100,
      // the count becomes 6 and buffer[6] must still be '#'.
      EXPECT_EQ(buffer[c.reported_size], '#') << "nothing is written past the value";
    }
  }
}

// A second Set under the same name replaces both kind and value while keeping a single name entry.
// A longer string then replaces a shorter one in full.
TEST(CASBundleTest, SetReplacesValueAndKind) {
  CASBundle bundle;
  ASSERT_EQ(bundle.SetInt("x", 5), AS_OK);
  ASSERT_EQ(bundle.SetString("x", "five"), AS_OK);
  EXPECT_EQ(Names(bundle), std::vector<std::string>{"x"});
  int64_t kind = -1;
  ASSERT_EQ(bundle.GetType("x", &kind), AS_OK);
  EXPECT_EQ(kind, AS_ATTR_STRING);
  int value = 0;
  EXPECT_EQ(bundle.GetInt("x", &value), AS_E_NOTFOUND);
  EXPECT_EQ(GetText(bundle, "x"), "five");

  ASSERT_EQ(bundle.SetString("x", "longer text now"), AS_OK);
  EXPECT_EQ(GetText(bundle, "x"), "longer text now");
}

TEST(CASBundleTest, InvalidArgumentsAreRefused) {
  CASBundle bundle;
  ASSERT_EQ(bundle.SetInt("present", 1), AS_OK);
  int value = 0;
  int size = 16;
  char buffer[16];
  int64_t kind = 0;
  struct Case {
    const char* what;
    std::function<ASCODE()> call;
  } cases[] = {
      {"SetInt null name", [&] { return bundle.SetInt(nullptr, 1); }},
      {"SetInt empty name", [&] { return bundle.SetInt("", 1); }},
      {"SetString null value", [&] { return bundle.SetString("a", nullptr); }},
      {"SetString empty name", [&] { return bundle.SetString("", "v"); }},
      {"SetWString null value", [&] { return bundle.SetWString("a", nullptr); }},
      {"SetBinary null data", [&] { return bundle.SetBinary("a", nullptr, 3); }},
      {"SetBinary zero count", [&] { return bundle.SetBinary("a", "x", 0); }},
      {"SetBinary negative count", [&] { return bundle.SetBinary("a", "x", -1); }},
      {"GetInt null out", [&] { return bundle.GetInt("present", nullptr); }},
      {"GetInt empty name", [&] { return bundle.GetInt("", &value); }},
      {"GetString null size", [&] { return bundle.GetString("present", buffer, nullptr); }},
      {"GetString null name", [&] { return bundle.GetString(nullptr, buffer, &size); }},
      {"GetBinary null size", [&] { return bundle.GetBinary("present", buffer, nullptr); }},
      {"GetWString empty name", [&] { return bundle.GetWString("", nullptr, &size); }},
      {"GetNames null size", [&] { return bundle.GetNames(buffer, nullptr); }},
      {"GetType null out", [&] { return bundle.GetType("present", nullptr); }},
      {"GetType empty name", [&] { return bundle.GetType("", &kind); }},
  };
  // Argument checks come before the size protocol. GetWString with an empty name and no buffer
  // answers AS_E_INVALIDARG, not AS_S_MOREDATA.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), AS_E_INVALIDARG) << c.what;
  }
  EXPECT_EQ(Names(bundle), std::vector<std::string>{"present"}) << "refused sets store nothing";
}

TEST(CASBundleTest, NamesAreListedInAscendingOrder) {
  CASBundle bundle;
  ASSERT_EQ(bundle.SetInt("b", 1), AS_OK);
  ASSERT_EQ(bundle.SetInt("a", 2), AS_OK);
  int size = 0;
  ASSERT_EQ(bundle.GetNames(nullptr, &size), AS_S_MOREDATA);
  // "a\0b\0" is 4 bytes: each name plus its NUL.
  ASSERT_EQ(size, 4);
  char buffer[8];
  std::memset(buffer, '#', sizeof(buffer));
  ASSERT_EQ(bundle.GetNames(buffer, &size), AS_OK);
  // Comparing 5 bytes checks that the byte after the last NUL is still '#'.
  EXPECT_EQ(std::string(buffer, 5), std::string("a\0b\0#", 5)) << "no extra terminator";

  size = 3;
  // A count of 3 is one short, so nothing is copied and the count is rewritten to the 4 needed.
  EXPECT_EQ(bundle.GetNames(buffer, &size), AS_S_MOREDATA);
  EXPECT_EQ(size, 4);

  // Byte-wise, case-sensitive order.
  ASSERT_EQ(bundle.SetInt("B", 3), AS_OK);
  ASSERT_EQ(bundle.SetInt("as.z", 4), AS_OK);
  // In byte order, uppercase 'B' comes before every lowercase name. "as.z" sorts after its prefix
  // "a" and before "b".
  EXPECT_EQ(Names(bundle), (std::vector<std::string>{"B", "a", "as.z", "b"}));

  bundle.Clear();
  size = 0;
  // A cleared bundle still answers AS_S_MOREDATA to a null buffer, with a count of 0.
  EXPECT_EQ(bundle.GetNames(nullptr, &size), AS_S_MOREDATA);
  EXPECT_EQ(size, 0);
}

TEST(CASBundleTest, EmptyBundleListsNothing) {
  CASBundle bundle;
  int size = 17;
  // The count 17 going in must be overwritten with 0, not kept.
  EXPECT_EQ(bundle.GetNames(nullptr, &size), AS_S_MOREDATA);
  EXPECT_EQ(size, 0);
  char buffer[4] = {'#', '#', '#', '#'};
  size = sizeof(buffer);
  // With a buffer, an empty bundle answers AS_OK with count 0 and writes no byte.
  EXPECT_EQ(bundle.GetNames(buffer, &size), AS_OK);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(buffer[0], '#');
}

// Records its own deletion, so the release rules can be observed.
template <typename Base>
class Probe : public Base {
 public:
  explicit Probe(bool* deleted) : deleted_(deleted) {}
  // Sets the flag through the pointer, so the flag must outlive the probe.
  ~Probe() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

TEST(CASBundleTest, LastReleaseDeletesBundle) {
  bool deleted = false;
  auto* bundle = new Probe<CASBundle>(&deleted);
  // AddRef and Release answer the count from before the change: 0, 1, then Release answers 2 and
  // leaves 1. The Release that finds 1 deletes the bundle.
  EXPECT_EQ(bundle->AddRef(), 0);
  EXPECT_EQ(bundle->AddRef(), 1);
  EXPECT_EQ(bundle->Release(), 2);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(bundle->Release(), 1);
  EXPECT_TRUE(deleted);
}

TEST(CASBundleTest, LoggerIsDeletedOnlyByAnExtraRelease) {
  bool deleted = false;
  auto* logger = new Probe<CASLogImpl>(&deleted);
  for (int i = 0; i < 3; ++i) {
    // The logger counts from 0 the same way, but balanced pairs return it to 0 without deleting
    // it.
    EXPECT_EQ(logger->AddRef(), 0);
    EXPECT_EQ(logger->Release(), 1);
    EXPECT_FALSE(deleted) << "balanced AddRef/Release never deletes the logger";
  }
  // Only a Release that starts from 0 deletes the logger, answering 0. That is one more Release
  // than AddRef, unlike CASBundle.
  EXPECT_EQ(logger->Release(), 0);
  EXPECT_TRUE(deleted);
}

TEST(CASBundleTest, QueryInterfaceIsNotImplemented) {
  CASBundle bundle;
  CASLogImpl logger;
  void* object = &bundle;
  EXPECT_EQ(bundle.QueryInterface("any", &object), AS_E_NOTIMPL);
  EXPECT_EQ(logger.QueryInterface("any", &object), AS_E_NOTIMPL);
  // object was set to the bundle's address beforehand, so this shows QueryInterface leaves its
  // output unwritten.
  EXPECT_EQ(object, &bundle) << "no argument is touched";
}

void FillAllKinds(IASBundleBase& bundle) {
  // A failed ASSERT here returns only from this helper; the calling test keeps running.
  ASSERT_EQ(bundle.SetInt("as.int", 42), AS_OK);
  ASSERT_EQ(bundle.SetString("as.str", "text"), AS_OK);
  ASSERT_EQ(bundle.SetWString("as.wstr", L"wide"), AS_OK);
  ASSERT_EQ(bundle.SetBinary("as.bin", "\0\1\2", 3), AS_OK);
}

void ExpectAllKinds(IASBundleBase& bundle) {
  int value = 0;
  EXPECT_EQ(bundle.GetInt("as.int", &value), AS_OK);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(GetText(bundle, "as.str"), "text");
  wchar_t wide[8] = {};
  int size = sizeof(wide);
  EXPECT_EQ(bundle.GetWString("as.wstr", wide, &size), AS_OK);
  EXPECT_STREQ(wide, L"wide");
  char bytes[8] = {};
  size = sizeof(bytes);
  EXPECT_EQ(bundle.GetBinary("as.bin", bytes, &size), AS_OK);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::string(bytes, 3), std::string("\0\1\2", 3));
}

TEST(CASBundleTest, CopyToCopiesEveryKindAndKeepsOtherAttributes) {
  CASBundle source;
  FillAllKinds(source);
  CASLogImpl target;  // any bundle implementation will do as a target
  ASSERT_EQ(target.SetInt("as.int", 1), AS_OK);
  ASSERT_EQ(target.SetInt("as.only.in.target", 9), AS_OK);
  // Copying overwrites the target's "as.int" (1 becomes 42) and leaves its other attribute in
  // place: 4 copied plus 1 own makes 5. The source keeps its 4.
  source.CopyTo(&target);
  ExpectAllKinds(target);
  EXPECT_EQ(Names(target).size(), 5u);
  EXPECT_EQ(Names(source).size(), 4u);
}

TEST(CASBundleTest, CopyToItselfKeepsValues) {
  CASBundle bundle;
  FillAllKinds(bundle);
  // Copying onto itself must neither lose values nor add names.
  bundle.CopyTo(&bundle);
  ExpectAllKinds(bundle);
  EXPECT_EQ(Names(bundle).size(), 4u);

  CASBundle empty;
  empty.CopyTo(&bundle);  // nothing to copy
  // A null target must be accepted without effect.
  empty.CopyTo(nullptr);
  EXPECT_EQ(Names(bundle).size(), 4u);
}

TEST(CASBundleTest, OppositeCopiesFromTwoThreadsDoNotDeadlock) {
  CASBundle a;
  CASBundle b;
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(a.SetInt(("a." + std::to_string(i)).c_str(), i), AS_OK);
    ASSERT_EQ(b.SetString(("b." + std::to_string(i)).c_str(), "value"), AS_OK);
  }
  // The two threads copy in opposite directions at the same time. The test passes only if neither
  // CopyTo ends up waiting on the other.
  auto copy_many = [](CASBundle* from, CASBundle* to) {
    for (int i = 0; i < 300; ++i) from->CopyTo(to);
  };
  auto done = std::async(std::launch::async, [&] {
    std::thread forward(copy_many, &a, &b);
    std::thread backward(copy_many, &b, &a);
    forward.join();
    backward.join();
  });
  // The future from std::async waits in its destructor, so returning here on a deadlock would hang
  // the run as well.
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "opposite CopyTo calls deadlocked\n");
    std::abort();  // the stuck threads cannot be joined
  }
  // Each bundle ends with its own 50 names plus the other's 50.
  EXPECT_EQ(Names(a).size(), 100u);
  EXPECT_EQ(Names(b).size(), 100u);
}

// The tables as a closed library declares them: it knows only the order of the operations and
// that the IASUnknown part sits behind the first table pointer.
struct ClosedBundleTable {
  void (*Clear)(void*);
  void (*CopyTo)(void*, void*);
  ASCODE (*SetInt)(void*, const char*, int);
  ASCODE (*SetString)(void*, const char*, const char*);
  ASCODE (*SetWString)(void*, const char*, const wchar_t*);
  ASCODE (*SetBinary)(void*, const char*, const void*, int);
  ASCODE (*GetInt)(void*, const char*, int*);
  ASCODE (*GetBinary)(void*, const char*, void*, int*);
  ASCODE (*GetString)(void*, const char*, char*, int*);
  ASCODE (*GetWString)(void*, const char*, wchar_t*, int*);
  ASCODE (*GetNames)(void*, char*, int*);
  ASCODE (*GetType)(void*, const char*, int64_t*);
};
struct ClosedUnknownTable {
  ASCODE (*QueryInterface)(void*, const char*, void**);
  int64_t (*AddRef)(void*);
  int64_t (*Release)(void*);
};
// A bundle object seen from outside is two table pointers in a row: the IASBundleBase table first,
// then the IASUnknown table.
struct ClosedBundleObject {
  const ClosedBundleTable* bundle;
  const ClosedUnknownTable* unknown;
};

TEST(CASBundleTest, BinaryLayoutMatchesTheClosedLibraries) {
  bool deleted = false;
  IASBundle* handed_over = new Probe<CASBundle>(&deleted);
  // The single reference a handed-over bundle carries, bringing the count to 1.
  handed_over->AddRef();

  void* object = handed_over;
  auto* closed = static_cast<ClosedBundleObject*>(object);
  void* unknown_part = &closed->unknown;
  // The IASUnknown base must start exactly at the second pointer, which is where an outside caller
  // expects it.
  EXPECT_EQ(static_cast<void*>(static_cast<IASUnknown*>(handed_over)), unknown_part);

  // Bundle operations take the object's start address as their first argument, while IASUnknown
  // operations take unknown_part.
  EXPECT_EQ(closed->bundle->SetString(object, "as.report.attr.api", "report"), AS_OK);
  EXPECT_EQ(closed->bundle->SetInt(object, "as.report.attr.type", 3), AS_OK);
  int size = 0;
  EXPECT_EQ(closed->bundle->GetString(object, "as.report.attr.api", nullptr, &size), AS_S_MOREDATA);
  // "report" plus its terminator makes 7 bytes.
  ASSERT_EQ(size, 7);
  char text[7];
  EXPECT_EQ(closed->bundle->GetString(object, "as.report.attr.api", text, &size), AS_OK);
  EXPECT_STREQ(text, "report");
  int value = 0;
  EXPECT_EQ(closed->bundle->GetInt(object, "as.report.attr.type", &value), AS_OK);
  EXPECT_EQ(value, 3);
  int64_t kind = -1;
  EXPECT_EQ(closed->bundle->GetType(object, "as.report.attr.type", &kind), AS_OK);
  EXPECT_EQ(kind, AS_ATTR_INT);
  size = 0;
  EXPECT_EQ(closed->bundle->GetNames(object, nullptr, &size), AS_S_MOREDATA);
  char names[64];
  EXPECT_EQ(closed->bundle->GetNames(object, names, &size), AS_OK);
  // "as.report.attr.api" takes 19 bytes with its NUL and "as.report.attr.type" takes 20, giving
  // 39.
  EXPECT_EQ(std::string(names, static_cast<size_t>(size)),
            std::string("as.report.attr.api\0as.report.attr.type\0", 39));

  EXPECT_EQ(closed->unknown->QueryInterface(unknown_part, nullptr, nullptr), AS_E_NOTIMPL);
  // AddRef answers 1 and leaves 2; Release answers 2 and leaves 1, so the bundle survives.
  EXPECT_EQ(closed->unknown->AddRef(unknown_part), 1);
  EXPECT_EQ(closed->unknown->Release(unknown_part), 2);
  EXPECT_FALSE(deleted);
  // Clear removes attributes but leaves the reference count alone.
  closed->bundle->Clear(object);
  size = 0;
  EXPECT_EQ(closed->bundle->GetNames(object, nullptr, &size), AS_S_MOREDATA);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(closed->unknown->Release(unknown_part), 1);
  EXPECT_TRUE(deleted) << "the last Release through the IASUnknown table deletes the bundle";
}

TEST(CASBundleTest, ConcurrentSetsAndReadsStayConsistent) {
  CASBundle bundle;
  ASSERT_EQ(bundle.SetString("shared", "odd"), AS_OK);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads flip "shared" between two values while reading it back. Each read must give one
    // whole value, never a mix of both.
    threads.emplace_back([&bundle, t] {
      const std::string own = "own." + std::to_string(t);
      for (int i = 0; i < 2000; ++i) {
        bundle.SetString("shared", (i % 2) ? "odd" : "even value");
        bundle.SetInt(own.c_str(), i);
        char text[32];
        int size = sizeof(text);
        // 32 bytes holds "even value" with its terminator (11), so every read must answer AS_OK. A
        // failed ASSERT ends only this thread's lambda.
        ASSERT_EQ(bundle.GetString("shared", text, &size), AS_OK);
        EXPECT_TRUE(std::strcmp(text, "odd") == 0 || std::strcmp(text, "even value") == 0);
        // The reported count must belong to the value read, its length plus the terminator.
        EXPECT_EQ(static_cast<size_t>(size), std::strlen(text) + 1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // "shared" plus own.0 to own.3 makes 5 names.
  EXPECT_EQ(Names(bundle).size(), 5u);
}

}  // namespace
