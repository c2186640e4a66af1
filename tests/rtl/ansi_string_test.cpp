#include "rtl/ansi_string.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sharemm.h"
#include "sharemm_manager.h"

namespace {

using rtl::AnsiString;

struct BlockHeader {
  int32_t count;
  uint32_t length;
};

BlockHeader HeaderOf(const AnsiString& s) {
  BlockHeader header;
  std::memcpy(&header, s.c_str() - 8, sizeof header);
  return header;
}

constinit rtl::AnsiLiteral kConstantText("constant text");

TEST(AnsiStringTest, BlockHoldsCountLengthCharactersAndZero) {
  AnsiString s("Initial Catalog=master");
  const BlockHeader header = HeaderOf(s);
  EXPECT_EQ(header.count, 1);
  EXPECT_EQ(header.length, 22u);
  EXPECT_EQ(std::memcmp(s.c_str(), "Initial Catalog=master", 22), 0);
  EXPECT_EQ(s.c_str()[22], '\0');
  EXPECT_EQ(*s.variable(), s.c_str()) << "the variable points at the characters";

  // Zero bytes inside the text are characters like any other.
  AnsiString binary("a\0b", 3);
  EXPECT_EQ(binary.length(), 3u);
  EXPECT_EQ(HeaderOf(binary).length, 3u);
}

TEST(AnsiStringTest, EmptyTextHoldsNoBlock) {
  for (const AnsiString& s : {AnsiString(), AnsiString(""), AnsiString(static_cast<const char*>(nullptr)),
                              AnsiString(std::string_view())}) {
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.ref_count(), 0);
  }
}

TEST(AnsiStringTest, CopiesShareOneCountedBlock) {
  AnsiString a("text");
  {
    AnsiString b = a;
    EXPECT_EQ(b.c_str(), a.c_str());
    EXPECT_EQ(a.ref_count(), 2);
    AnsiString c;
    c = b;
    EXPECT_EQ(a.ref_count(), 3);
    c = c;  // self-assignment keeps the reference
    EXPECT_EQ(a.ref_count(), 3);
    AnsiString moved = std::move(c);
    EXPECT_TRUE(c.empty());  // NOLINT(bugprone-use-after-move): a moved-from variable is empty
    EXPECT_EQ(a.ref_count(), 3);
  }
  EXPECT_EQ(a.ref_count(), 1);

  // Changing one holder makes a new block: the others keep their text.
  AnsiString shared = a;
  shared += AnsiString("!");
  EXPECT_EQ(a.str(), "text");
  EXPECT_EQ(shared.str(), "text!");
  EXPECT_EQ(a.ref_count(), 1);
  EXPECT_EQ((a + AnsiString("") + shared).str(), "texttext!");
}

TEST(AnsiStringTest, ConstantIsCopiedWhenAssigned) {
  AnsiString constant = kConstantText.str();
  ASSERT_EQ(constant.c_str(), kConstantText.chars) << "a constant is held as it stands";
  EXPECT_EQ(constant.ref_count(), -1);

  AnsiString copy = constant;
  AnsiString assigned;
  assigned = constant;
  for (const AnsiString* s : {&copy, &assigned}) {
    EXPECT_NE(s->c_str(), kConstantText.chars);
    EXPECT_EQ(s->ref_count(), 1);
    EXPECT_EQ(s->str(), "constant text");
  }
  constant = AnsiString();
  EXPECT_EQ(kConstantText.ref_count, -1) << "a constant is never counted or freed";
}

// A block that another module's code laid out in the shared heap, stored into this module's
// variable (as the instance library fills a connection string), is counted and freed here.
TEST(AnsiStringTest, BlockOfAnotherModuleIsReleasedToTheSharedHeap) {
  vesk_test::ScopedSharedMemoryManager shared;
  const int64_t live_before = SharemmLiveBlockCount();
  const int64_t frees_before = SharemmFreeCount();

  const char text[] = "Data Source=srv;Initial Catalog=master";
  const uint32_t length = sizeof text - 1;
  auto* block = static_cast<char*>(SharemmGetMem(static_cast<int32_t>(8 + length + 1)));
  ASSERT_NE(block, nullptr);
  const int32_t count = 1;
  std::memcpy(block, &count, 4);
  std::memcpy(block + 4, &length, 4);
  std::memcpy(block + 8, text, length + 1);

  {
    AnsiString received;
    *received.variable() = block + 8;
    EXPECT_EQ(received.str(), text);
    AnsiString kept = received;
    EXPECT_EQ(kept.ref_count(), 2);
    received = AnsiString();
    EXPECT_EQ(SharemmFreeCount(), frees_before) << "freed while still held";
  }
  EXPECT_EQ(SharemmFreeCount(), frees_before + 1);
  EXPECT_EQ(SharemmLiveBlockCount(), live_before);

  // And a block made here lives in the shared heap, where another module can free it.
  AnsiString made("abc");
  EXPECT_EQ(SharemmLiveBlockCount(), live_before + 1);
  EXPECT_EQ(SharemmFreeMem(made.release() - 8), 0);
}

}  // namespace
