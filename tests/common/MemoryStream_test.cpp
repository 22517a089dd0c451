/*
 * Tests a growable byte stream with a single position: writes overwrite and then extend, a
 * position past the end leaves a zero-filled gap, reads stop at the end, and SetSize and Clear
 * pull the position back.
 */
#include "common/MemoryStream.h"

#include "TestSupport.h"

namespace brisolt {
namespace {

TEST(MemoryStream, WritesAtThePositionGrowingAndOverwriting) {
  TMemoryStream s;
  EXPECT_TRUE(s.Empty());
  s.Write("abcd", 4);
  EXPECT_EQ(s.Position(), 4u);
  EXPECT_EQ(s.Size(), 4u);
  s.SetPosition(2);
  s.Write("XYZ", 3);  // overwrites two bytes, appends one
  EXPECT_EQ(s.Position(), 5u);
  EXPECT_EQ(std::string(s.Bytes().begin(), s.Bytes().end()), "abXYZ");
  s.SetPosition(7);
  s.Write("!", 1);  // the gap is filled with zeros
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{'a', 'b', 'X', 'Y', 'Z', 0, 0, '!'}));
}

TEST(MemoryStream, ReadsUpToTheEndAndClears) {
  TMemoryStream s;
  s.Write("hello", 5);
  s.SetPosition(3);
  char buf[8] = {};
  // From position 3 of five bytes only two remain, so Read returns 2 although 8 were asked; buf
  // was zeroed, so the string stops after "lo".
  EXPECT_EQ(s.Read(buf, 8), 2u);
  EXPECT_EQ(std::string(buf), "lo");
  EXPECT_EQ(s.Read(buf, 8), 0u);
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2u);
  s.Clear();
  EXPECT_EQ(s.Size(), 0u);
  EXPECT_EQ(s.Position(), 0u);
}

}  // namespace
}  // namespace brisolt
