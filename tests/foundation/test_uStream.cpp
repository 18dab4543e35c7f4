/*
 * Writes mixed-width values through one memory stream, checks their low-byte-first layout, then
 * rewinds and reads them back in the same order.
 */
#include <gtest/gtest.h>

#include "foundation/uStream.h"

using namespace zuv;

TEST(Stream, LittleEndianRoundTripAndShortReadsThrow) {
    TMemoryStream s;
    TStreamWriter w(s);
    w.U8(1);
    w.U16(0x0302);
    w.U32(0x07060504);
    w.F32(1.5f);
    w.Bytes("xy");
    EXPECT_EQ(s.Bytes().substr(0, 7), std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    s.Seek(0);
    TStreamReader r(s, "test.bin");
    EXPECT_EQ(r.U8(), 1);
    EXPECT_EQ(r.U16(), 0x0302);
    EXPECT_EQ(r.U32(), 0x07060504u);
    EXPECT_EQ(r.F32(), 1.5f);
    // Only the two bytes "xy" remain; the failed read must not consume them, since the next line
    // still expects both.
    EXPECT_THROW(r.Bytes(3), EZuvError);
    EXPECT_EQ(r.Bytes(2), "xy");
    try {
        // The stream is now used up, so this throws with the name given to the reader.
        r.U32();
        FAIL();
    } catch (const EZuvError& e) {
        EXPECT_NE(std::string(e.what()).find("test.bin"), std::string::npos);
    }
}
