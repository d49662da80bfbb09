// 7-zip32 on 7Z headers made byte by byte (SevenZipCraft.h): what the 7z
// reader takes is listed, what it refuses is refused with the result code
// that says why.

#include "SevenZipCraft.h"
#include "SevenZipFixture.h"

namespace zb::test::modules {
namespace {

namespace craft = sevenzipcraft;

// Properties the reader does not know are passed over by their size, and a
// method it does not know (an id of 5 bytes) is listed: 7zz does the same.
TEST_F(SevenZipTest, HeadersWithWhatTheReaderDoesNotKnowAreListed)
{
    const std::string unknown = std::string("\x25\x02", 2) + "xy";
    for (int place = 0; place < 4; ++place) {
        SCOPED_TRACE(place);
        craft::OneFile f;
        if (place == 3)
            f.coder = std::string("\x7E\x01\x02\x03\x04", 5);
        else
            (place == 0 ? f.packInfoExtra : place == 1 ? f.unpackInfoExtra : f.subStreamsExtra) = unknown;
        const fs::path archive = dir / "a.7z";
        WriteFile(archive, craft::OneFileArchive(f));
        EXPECT_NE(check(archive, 1), 0);
        int32_t end = 0;
        const std::vector<Listed> listed = List(module, archive, "*", &end);
        EXPECT_EQ(end, ARCHIVER_FIND_END);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].name, "a.txt");
        EXPECT_EQ(listed[0].original, 5u);
    }
}

// What 7zz refuses to open: coder ids of more than 8 bytes and a header
// whose sections come out of order. The archive is not claimed, not
// listed, and extraction says the header is broken.
TEST_F(SevenZipTest, HeadersThe7zReaderRefusesAreBroken)
{
    craft::OneFile longId;
    longId.coder = std::string("\x7E\x01\x02\x03\x04\x05\x06\x07\x08", 9);
    craft::OneFile outOfOrder;
    outOfOrder.filesBeforeStreams = true;
    for (const craft::OneFile &f : {longId, outOfOrder}) {
        const fs::path archive = dir / "a.7z";
        WriteFile(archive, craft::OneFileArchive(f));
        EXPECT_EQ(check(archive, 1), 0);
        EXPECT_EQ(count(archive), -1);
        EXPECT_EQ(extract("x -aos ", archive, dir / "out"), ARCHIVER_ERROR_HEADER_BROKEN);
        EXPECT_TRUE(!fs::exists(dir / "out") || Leftovers(dir / "out").empty());
    }
}

// A packed header whose unpacked bytes do not match the CRC its folder
// records fails with the header CRC error, as a plain header that does not
// match the start header's CRC does.
TEST_F(SevenZipTest, APackedHeaderFailingItsCrcIsAHeaderCrcError)
{
    const craft::OneFile f;
    const std::string plain = craft::HeaderOf(f);
    const fs::path archive = dir / "a.7z";
    WriteFile(archive, craft::OneFileArchiveWithCopiedHeader(f, craft::Crc(plain)));
    EXPECT_EQ(names(archive), (std::set<std::string>{"a.txt"}));

    WriteFile(archive, craft::OneFileArchiveWithCopiedHeader(f, craft::Crc(plain) ^ 1));
    EXPECT_EQ(count(archive), -1);
    EXPECT_EQ(extract("x -aos ", archive, dir / "out"), ARCHIVER_ERROR_HEADER_CRC);

    std::string damaged = craft::OneFileArchive(f);
    damaged[damaged.size() - 3] ^= 1;  // a byte of the plain header
    WriteFile(archive, damaged);
    EXPECT_EQ(extract("x -aos ", archive, dir / "out"), ARCHIVER_ERROR_HEADER_CRC);
    EXPECT_TRUE(!fs::exists(dir / "out") || Leftovers(dir / "out").empty());
}

}  // namespace
}  // namespace zb::test::modules
