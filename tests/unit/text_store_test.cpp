// The text store: values kept and reused in a bounded arena, compaction, and the errors 5, 14
// and 9000h.
#include "runtime/text_store.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kelvn::Text;
using kelvn::TextStore;

// An error sink that records the number and jumps back to the test, as raising never returns.
class Catch final : public kelvn::ErrorSink {
 public:
  std::jmp_buf back{};
  bool armed = false;
  std::uint16_t number = 0;
  [[noreturn]] void do_raise(std::uint16_t n) override {
    number = n;
    if (!armed) {
      std::fprintf(stderr, "error %u raised outside raised()\n", n);
      std::abort();
    }
    armed = false;
    std::longjmp(back, 1);
  }
  [[noreturn]] void do_report_break() override { raise(0x800D); }
  [[noreturn]] void do_end_program() override { raise(0); }
};

// Runs `body` and gives the error it raised, or 0 when it completed.
template <class F>
std::uint16_t raised(Catch& c, F&& body) {
  c.number = 0;
  c.armed = true;
  if (setjmp(c.back) == 0) {
    body();
    c.armed = false;
    return 0;
  }
  return c.number;
}

struct Store {
  explicit Store(std::size_t size) : arena(size), store(arena, errors) {}
  std::vector<std::uint8_t> arena;
  Catch errors;
  TextStore store;
};

TEST(TextStore, KeepsValuesAndGivesTheEmptyTextNoStorage) {
  Store s(1000);
  Text a = s.store.make("North Star");
  const Text empty = s.store.make("");
  const Text joined = s.store.make_joined("COPY ", s.store.view(a), true);
  EXPECT_TRUE(empty.empty_handle());
  EXPECT_EQ(s.store.view(empty), "");
  EXPECT_EQ(s.store.view(a), "North Star");
  EXPECT_EQ(s.store.view(joined), "COPY North Star");
  EXPECT_EQ(s.store.bytes_in_use(), 25u);
  s.store.release_if_temporary(a);  // a variable stays
  EXPECT_EQ(s.store.view(a), "North Star");
  s.store.release_if_temporary(joined);
  s.store.release(a);
  EXPECT_TRUE(a.empty_handle());
  EXPECT_EQ(s.store.bytes_in_use(), 0u);
  EXPECT_EQ(s.store.values_in_use(), 0u);
}

// The pieces of a new value may be views of values that compaction moves: the result must hold
// their bytes, not whatever came to lie where they were. Here the first piece, copied from its
// old place, would cover the old place of the second.
TEST(TextStore, CompactionKeepsThePiecesOfTheValueBeingMade) {
  Store s(260);
  Text gap1 = s.store.make(std::string(100, 'g'));
  const Text right = s.store.make(std::string(40, 'R'));
  const Text left = s.store.make(std::string(50, 'L'));
  Text gap2 = s.store.make(std::string(70, 'h'));
  s.store.release(gap1);
  s.store.release(gap2);
  // 70 bytes are free above the top; 90 fit only after compaction.
  const auto code = raised(s.errors, [&] {
    const Text joined = s.store.make_joined(s.store.view(left), s.store.view(right), false);
    EXPECT_EQ(s.store.view(joined), std::string(50, 'L') + std::string(40, 'R'));
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(s.store.view(left), std::string(50, 'L'));
  EXPECT_EQ(s.store.view(right), std::string(40, 'R'));
  EXPECT_EQ(raised(s.errors, [&] { s.store.check(); }), 0);
}

// A variable may be given part of its own value, even when the store must compact to do it.
TEST(TextStore, AssignTakesPartOfTheVariablesOwnValue) {
  Store s(256);
  Text filler = s.store.make(std::string(100, 'f'));
  Text v = s.store.make("abcdefghij" + std::string(90, '.'));
  s.store.release(filler);
  EXPECT_EQ(raised(s.errors, [&] { s.store.assign(v, s.store.view(v).substr(0, 100)); }), 0);
  EXPECT_EQ(s.store.view(v), "abcdefghij" + std::string(90, '.'));
  EXPECT_EQ(s.store.bytes_in_use(), 100u);
}

// The dialogue's loops: a million wrong choices (a joined temporary printed and released each
// time) and a million replies assigned to the same variables never run the store out.
TEST(TextStore, AMillionCyclesReuseTheSameSpace) {
  Store s(1024);
  Text name;
  Text other = s.store.make("kept");
  const auto code = raised(s.errors, [&] {
    for (int i = 0; i < 1'000'000; ++i) {
      // The temporary is released after the reply is assigned above it, leaving a hole.
      const Text line = s.store.make_joined("CD ", (i & 1) ? "D:\\DOORS" : "C:\\", true);
      s.store.assign(name, std::string_view("reply number ").substr(0, 5 + i % 8));
      s.store.release_if_temporary(line);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(s.store.view(other), "kept");
  EXPECT_EQ(s.store.values_in_use(), 2u);
  EXPECT_EQ(s.store.view(name), "reply number");
}

// `n` bytes of `c`, in storage that outlives the test. A raise jumps back over the body's frame
// without running its destructors, so a body holds no text of its own that owns memory.
std::string_view run_of(char c, std::size_t n) {
  static std::string runs[128];
  std::string& run = runs[static_cast<unsigned char>(c) & 127];
  if (run.empty()) run.assign(40000, c);
  return std::string_view(run).substr(0, n);
}

struct Failure {
  const char* what;
  std::size_t arena;
  void (*body)(TextStore&);
  std::uint16_t error;
};

const Failure failures[] = {
    {"live values fill the arena", 300,
     [](TextStore& t) {
       t.make(run_of('a', 200));
       t.make(run_of('b', 101));
     },
     14},
    {"one byte short after compaction", 300,
     [](TextStore& t) {
       Text gap = t.make(run_of('a', 100));
       t.make(run_of('b', 150));
       t.release(gap);
       t.make(run_of('c', 151));
     },
     14},
    {"every descriptor in use", 4096,
     [](TextStore& t) {
       for (int i = 0; i < TextStore::max_values; ++i) t.make("x");
     },
     14},
    {"a join above 32767 bytes", 40000,
     [](TextStore& t) { t.make_joined(run_of('a', 32000), run_of('b', 768), true); }, 5},
    {"a handle that was released", 300,
     [](TextStore& t) {
       Text a = t.make("abc");
       const Text stale = a;
       t.release(a);
       t.view(stale);
     },
     0x9000},
    {"a handle beyond the table", 300, [](TextStore& t) { t.view(Text{200}); }, 0x9000},
    {"a released handle released again", 300,
     [](TextStore& t) {
       Text a = t.make("abc");
       Text copy = a;
       t.release(a);
       t.release(copy);
     },
     0x9000},
};

TEST(TextStore, RaisesOnlyWhenReallyFullOrMisused) {
  for (const Failure& f : failures) {
    Store s(f.arena);
    EXPECT_EQ(raised(s.errors, [&] { f.body(s.store); }), f.error) << f.what;
  }
  Store exact(40000);
  EXPECT_EQ(raised(exact.errors,
                   [&] { exact.store.make_joined(run_of('a', 32000), run_of('b', 767), true); }),
            0);
  Store full(300);
  EXPECT_EQ(raised(full.errors, [&] { full.store.make(run_of('z', 300)); }), 0);
}

TEST(TextStore, AnAbandonedStatementsTemporariesAreReleased) {
  Store s(300);
  const Text variable = s.store.make("variable");
  s.store.make("temp one", true);
  s.store.make_joined("temp ", "two", true);
  s.store.release_temporaries();
  EXPECT_EQ(s.store.values_in_use(), 1u);
  EXPECT_EQ(s.store.view(variable), "variable");
}

TEST(TextStore, ASetUpNeedsAMinimumArena) {
  Catch errors;
  TextStore store(errors);
  std::vector<std::uint8_t> small(TextStore::minimum_arena - 1);
  std::vector<std::uint8_t> enough(TextStore::minimum_arena);
  EXPECT_EQ(raised(errors, [&] { store.make("x"); }), 14);  // no arena yet
  EXPECT_FALSE(store.set_up(small));
  EXPECT_TRUE(store.set_up(enough));
  EXPECT_EQ(store.capacity(), TextStore::minimum_arena);
}

}  // namespace
