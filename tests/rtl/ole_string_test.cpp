/*
 * Checks the OLE string functions and the COM state kept for each thread. The string tests read
 * the number of live strings first and compare against that start, so a leaked or doubly freed
 * string shows as a difference. The COM test pairs its CoInitialize and CoUninitialize calls so
 * that the thread ends as it began.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "oleaut/oleaut.h"

namespace {

// A BSTR points at its first character, and its length in bytes lies in the four bytes before it.
// The text must not be null.
uint32_t BytePrefix(BSTR text) {
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - 4, 4);
  return bytes;
}

TEST(OleStringTest, LayoutIsByteLengthCharactersAndZero) {
  const int64_t live = OleLiveStringCount();
  BSTR text = SysAllocStringLen(u"数据ab", 4);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(BytePrefix(text), 8u);
  EXPECT_EQ(SysStringLen(text), 4u);
  EXPECT_EQ(std::u16string(text), u"数据ab");
  EXPECT_EQ(text[4], u'\0');
  EXPECT_EQ(OleLiveStringCount(), live + 1);
  SysFreeString(text);
  EXPECT_EQ(OleLiveStringCount(), live);

  // Without text: room for the characters, still terminated; null is the empty string.
  BSTR room = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(SysStringLen(room), 3u);
  EXPECT_EQ(room[3], u'\0');
  SysFreeString(room);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // Two bytes for each of UINT32_MAX characters exceed what the 32-bit length prefix can hold, so
  // the call returns null.
  EXPECT_EQ(SysAllocStringLen(nullptr, UINT32_MAX), nullptr);
}

TEST(OleStringTest, ReallocReplacesAndFreesTheOldString) {
  const int64_t live = OleLiveStringCount();
  BSTR result = nullptr;
  ASSERT_NE(SysReAllocStringLen(&result, u"0", 1), 0);
  EXPECT_EQ(std::u16string(result), u"0");
  EXPECT_EQ(OleLiveStringCount(), live + 1);

  // From a part of itself: the new string is made before the old one goes.
  ASSERT_NE(SysReAllocStringLen(&result, result, 1), 0);
  ASSERT_NE(SysReAllocStringLen(&result, u"Initial Catalog=vudidi", 22), 0);
  EXPECT_EQ(std::u16string(result), u"Initial Catalog=vudidi");
  EXPECT_EQ(OleLiveStringCount(), live + 1) << "the old strings were not freed";

  BSTR kept = result;
  EXPECT_EQ(SysReAllocStringLen(&result, u"x", UINT32_MAX), 0);
  EXPECT_EQ(result, kept) << "a failed realloc leaves the target";
  EXPECT_EQ(SysReAllocStringLen(nullptr, u"x", 1), 0);
  SysFreeString(result);
  EXPECT_EQ(OleLiveStringCount(), live);
}

// kS_FALSE also counts as a success: two CoInitialize calls need two CoUninitialize calls, and COM
// stays on after the first of them.
TEST(ComStateTest, EachThreadHasItsOwn) {
  ASSERT_EQ(OleThreadHasCom(), 0);
  EXPECT_EQ(CoInitialize(nullptr), kS_OK);
  EXPECT_EQ(CoInitialize(nullptr), kS_FALSE);
  EXPECT_NE(OleThreadHasCom(), 0);
  // Starts at -1, so a 0 afterwards must have come from the other thread.
  int32_t other_thread = -1;
  std::thread([&] { other_thread = OleThreadHasCom(); }).join();
  EXPECT_EQ(other_thread, 0);
  CoUninitialize();
  EXPECT_NE(OleThreadHasCom(), 0) << "one CoUninitialize per successful CoInitialize";
  CoUninitialize();
  EXPECT_EQ(OleThreadHasCom(), 0);
  CoUninitialize();  // one too many does no harm
  EXPECT_EQ(CoInitialize(nullptr), kS_OK);
  CoUninitialize();
}

}  // namespace
