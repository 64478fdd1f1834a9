// MD5: known digests, every block boundary, input fed in uneven pieces
// from aligned and unaligned addresses, the buffering rules, and digests
// of streams including a failing one.

#include "md5.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string
hex (const unsigned char *d)
{
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; i++)
    {
      s += digits[d[i] >> 4];
      s += digits[d[i] & 15];
    }
  return s;
}

std::string
digest_of (const void *p, size_t n)
{
  unsigned char d[16];
  md5_buffer ((const char *) p, n, d);
  return hex (d);
}

// The byte pattern whose digests (from md5sum) are tabulated below.
std::vector<unsigned char>
pattern (size_t n)
{
  std::vector<unsigned char> v (n);
  for (size_t i = 0; i < n; i++)
    v[i] = (unsigned char) (((i * 31 + 5) ^ (i >> 8)) & 0xff);
  return v;
}

struct length_digest
{
  size_t len;
  const char *md5;
};

// md5sum of the first LEN bytes of pattern(): lengths on both sides of the
// 55/56 padding limit, of one and two blocks, and of the 4096-byte stream
// block.
const length_digest boundary_digests[] = {
  {0, "d41d8cd98f00b204e9800998ecf8427e"},
  {1, "8bb6c17838643f9691cc6a4de6c51709"},
  {3, "d78da4211c856ac8ebb7052ea7825e5a"},
  {54, "0e96921b9c4e567af96a52fb205101f2"},
  {55, "ffc6df497bc2e68e149d2cfd66311612"},
  {56, "5a08dbb0a2d9afc15b712f571e97c74a"},
  {57, "6c086e165407265525c2420d5408f59b"},
  {62, "90c23ea6b6ef5ccd3137e4b84454ad87"},
  {63, "da364529d8a61119d24a0897e62a3c0b"},
  {64, "72133559065c390aca31d748f1004ef6"},
  {65, "2312d92b5f02157c3645bd6a62b9345b"},
  {66, "ebfe8abe0f7263ac2b45381b3fcb9dbd"},
  {119, "dd9ed649d3e126c975cb17f62ff387f4"},
  {120, "5f4c1341689cb98fd11d83501cfe3f60"},
  {121, "8c2beb35da057e91c56fc85c405c41b6"},
  {127, "ecfe79b3dd410767272c24144e19ea04"},
  {128, "face101d156c2a036577f5e0cab34d15"},
  {129, "a6ad36426612b2175556330dc06ade3d"},
  {191, "77a84bd8d2f670af0bd4d1ad8919e241"},
  {192, "19ca844af21045d352a9944ed74c5dd7"},
  {193, "548238459352a9f4b90d6156fd781bac"},
  {255, "f1c1a62ac006aff6ed33c4b3f73bde0b"},
  {256, "68586e6bf241f5b441f57719ce4a3315"},
  {4095, "6b86ee2bc528eb2d03c96106e1124444"},
  {4096, "34c3c2b997f267d1557359a567068214"},
  {4097, "421d7675ed3846089808883db24454e9"},
  {10000, "9888a7735dd730ad7b8991d0e1b0be72"},
};

TEST (Md5, KnownDigests)
{
  struct
  {
    std::string text;
    const char *md5;
  } cases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"123456789012345678901234567890123456789012345678901234567890"
     "12345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string (1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (auto &c : cases)
    EXPECT_EQ (digest_of (c.text.data (), c.text.size ()), c.md5)
      << c.text.substr (0, 40);

  unsigned char d[16];
  md5_buffer ("", 0, d);
  EXPECT_EQ (d[0], 0xd4);
  md5_buffer ("abc", 3, d);
  EXPECT_EQ (d[0], 0x90);
  EXPECT_EQ (d[1], 0x01);
  EXPECT_EQ (d[2], 0x50);
  EXPECT_EQ (d[3], 0x98);
}

TEST (Md5, BoundaryLengthsMatchMd5sum)
{
  std::vector<unsigned char> data = pattern (10000);
  for (const length_digest &c : boundary_digests)
    EXPECT_EQ (digest_of (data.data (), c.len), c.md5) << "length " << c.len;
}

TEST (Md5, BoundaryLengthsFedInPieces)
{
  // Every tabulated length, fed with several piece schedules from an
  // unaligned copy as well as from the aligned data.
  std::vector<unsigned char> data = pattern (10000);
  std::vector<unsigned char> shifted (10000 + 3);
  memcpy (shifted.data () + 3, data.data (), data.size ());
  const std::vector<size_t> schedules[] = {
    {1}, {7}, {63}, {64}, {65}, {1, 63, 64, 65, 7}, {127, 1}, {200, 3, 4096},
  };
  for (const length_digest &c : boundary_digests)
    for (const auto &schedule : schedules)
      for (const unsigned char *base : {data.data (), shifted.data () + 3})
        {
          struct md5_ctx ctx;
          md5_init_ctx (&ctx);
          size_t done = 0, k = 0;
          while (done < c.len)
            {
              size_t piece = schedule[k++ % schedule.size ()];
              if (piece > c.len - done)
                piece = c.len - done;
              md5_process_bytes (base + done, piece, &ctx);
              done += piece;
            }
          unsigned char d[17];
          md5_finish_ctx (&ctx, d + 1);  // unaligned result area
          ASSERT_EQ (hex (d + 1), c.md5)
            << "length " << c.len << " first piece " << schedule[0]
            << (base == data.data () ? " aligned" : " unaligned");
        }
}

TEST (Md5, RandomPiecesAtEveryLengthMatchOneCall)
{
  std::mt19937 gen (2024);
  std::vector<unsigned char> data (400 + 8);
  for (auto &b : data)
    b = (unsigned char) gen ();
  for (size_t len = 0; len <= 400; len++)
    {
      size_t off = len % 5;
      std::string whole = digest_of (data.data () + off, len);
      struct md5_ctx ctx;
      md5_init_ctx (&ctx);
      size_t done = 0;
      while (done < len)
        {
          size_t piece = 1 + gen () % 150;
          if (piece > len - done)
            piece = len - done;
          md5_process_bytes (data.data () + off + done, piece, &ctx);
          ASSERT_LE (ctx.buflen, 128u);
          done += piece;
        }
      unsigned char d[16];
      md5_finish_ctx (&ctx, d);
      ASSERT_EQ (hex (d), whole) << "length " << len;
    }
}

TEST (Md5, BufferingDependsOnAlignment)
{
  // 128 bytes at once: from an aligned address both blocks are processed
  // in place; from an unaligned one the second block stays buffered.
  alignas (8) unsigned char raw[128 + 8];
  for (size_t i = 0; i < sizeof raw; i++)
    raw[i] = (unsigned char) i;

  struct md5_ctx aligned, unaligned;
  md5_init_ctx (&aligned);
  md5_init_ctx (&unaligned);
  md5_process_bytes (raw, 128, &aligned);
  md5_process_bytes (raw + 1, 128, &unaligned);
  EXPECT_EQ (aligned.buflen, 0u);
  EXPECT_EQ (aligned.total[0], 128u);
  EXPECT_EQ (unaligned.buflen, 64u);
  EXPECT_EQ (unaligned.total[0], 64u);

  // Waiting bytes are topped up to 128 and whole blocks processed.
  struct md5_ctx ctx;
  md5_init_ctx (&ctx);
  md5_process_bytes (raw, 10, &ctx);
  EXPECT_EQ (ctx.buflen, 10u);
  md5_process_bytes (raw + 10, 60, &ctx);  // 70 waiting: one block out
  EXPECT_EQ (ctx.buflen, 6u);
  EXPECT_EQ (ctx.total[0], 64u);
  md5_process_bytes (raw + 70, 58, &ctx);  // exactly 64 stay waiting
  EXPECT_EQ (ctx.buflen, 64u);

  unsigned char d1[16], d2[16];
  md5_finish_ctx (&ctx, d1);
  md5_buffer ((const char *) raw, 128, d2);
  EXPECT_EQ (hex (d1), hex (d2));
}

TEST (Md5, PaddingTakesOneBlockUpTo55BytesAndTwoFrom56)
{
  // After finishing, total counts the message plus the blocks that the
  // finish itself compressed.  64 bytes given at once stay waiting in the
  // buffer, so their finish compresses them and a padding block.
  struct
  {
    size_t len;
    unsigned tail_blocks;
  } cases[] = {{0, 1},  {55, 1},      {56, 2},      {63, 2},
               {64, 2}, {64 + 55, 1}, {64 + 56, 2}};
  for (auto c : cases)
    {
      std::vector<unsigned char> msg = pattern (c.len);
      struct md5_ctx ctx;
      md5_init_ctx (&ctx);
      md5_process_bytes (msg.data (), msg.size (), &ctx);
      size_t waiting = ctx.buflen;
      unsigned char d[16];
      md5_finish_ctx (&ctx, d);
      EXPECT_EQ (ctx.total[0] - c.len, 64u * c.tail_blocks)
        << "length " << c.len << " waiting " << waiting;
    }
}

TEST (Md5, ReadContextAndByteCountCarry)
{
  struct md5_ctx ctx;
  md5_init_ctx (&ctx);
  unsigned char d[16];
  EXPECT_EQ (md5_read_ctx (&ctx, d), (void *) d);
  EXPECT_EQ (hex (d), "0123456789abcdeffedcba9876543210");

  ctx.total[0] = 0xffffffc0u;
  unsigned char block[64] = {0};
  md5_process_block (block, 64, &ctx);
  EXPECT_EQ (ctx.total[0], 0u);
  EXPECT_EQ (ctx.total[1], 1u);
}

class Md5Stream : public ::testing::Test
{
protected:
  FILE *
  file_with (const std::vector<unsigned char> &bytes)
  {
    FILE *f = tmpfile ();
    EXPECT_NE (f, nullptr);
    if (!bytes.empty ())
      {
        EXPECT_EQ (fwrite (bytes.data (), 1, bytes.size (), f), bytes.size ());
      }
    rewind (f);
    return f;
  }
};

TEST_F (Md5Stream, DigestsOfFilesMatchMd5sum)
{
  std::vector<unsigned char> data = pattern (10000);
  for (const length_digest &c : boundary_digests)
    {
      FILE *f = file_with (std::vector<unsigned char> (data.begin (),
                                                      data.begin () + c.len));
      unsigned char d[16];
      EXPECT_EQ (md5_stream (f, d), 0);
      EXPECT_EQ (hex (d), c.md5) << "length " << c.len;
      fclose (f);
    }
}

TEST_F (Md5Stream, DigestOfTheRestAfterTheCurrentPosition)
{
  std::vector<unsigned char> data = pattern (4096 + 100);
  FILE *f = file_with (data);
  ASSERT_EQ (fseek (f, 100, SEEK_SET), 0);
  unsigned char d[16];
  EXPECT_EQ (md5_stream (f, d), 0);
  EXPECT_EQ (hex (d), digest_of (data.data () + 100, 4096));
  fclose (f);
}

TEST_F (Md5Stream, ReadErrorReturnsOneAndLeavesTheResultAlone)
{
  // Reading a directory fails with EISDIR, also for root.
  FILE *dir = fopen ("/", "r");
  ASSERT_NE (dir, nullptr);
  unsigned char d[16];
  memset (d, 0xaa, sizeof d);
  EXPECT_EQ (md5_stream (dir, d), 1);
  for (unsigned char b : d)
    EXPECT_EQ (b, 0xaa);
  fclose (dir);

  // A stream whose descriptor has gone: read fails with EBADF.
  FILE *f = file_with (pattern (5000));
  ASSERT_EQ (close (fileno (f)), 0);
  EXPECT_EQ (md5_stream (f, d), 1);
  for (unsigned char b : d)
    EXPECT_EQ (b, 0xaa);
  fclose (f);
}

} // namespace
