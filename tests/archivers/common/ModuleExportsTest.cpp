// The exported C functions as the export macro makes them, over a small
// module whose entries and command results are fixed.

#include "common/ModuleExports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// A module with fixed answers: run reacts only to its first positional word, and only the path
// "ok" counts as an archive. This lets the tests check how the exported C functions turn results
// and exceptions into return codes.
class FixedModule : public zb::arc::Module {
public:
    uint16_t version() const override { return 123; }
    int32_t run(const zb::arc::Command &command) override
    {
        const std::vector<std::string> &p = command.line->positionals();
        if (p.empty())
            return ARCHIVER_ERROR_COMMAND;
        // The two throws let the tests see how exceptions leave the C entry: a runtime_error comes
        // back as ARCHIVER_ERROR_NOT_SUPPORT and a bad_alloc as ARCHIVER_ERROR_MEMORY.
        if (p[0] == "throw")
            throw std::runtime_error("boom");
        if (p[0] == "oom")
            throw std::bad_alloc();
        for (size_t i = 1; i < p.size(); ++i)
            command.say(p[i]);
        return ARCHIVER_OK;
    }
    int32_t checkArchive(const std::string &path, int32_t) override { return path == "ok" ? 1 : 0; }
    std::unique_ptr<zb::arc::EntryReader> openEntries(const std::string &path, int32_t *error) override
    {
        if (path != "ok") {
            *error = ARCHIVER_ERROR_NOT_ARC_FILE;
            return nullptr;
        }
        return std::make_unique<Reader>();
    }
    zb::arc::AttributeStyle attributeStyle() const override { return zb::arc::AttributeStyle::Rotated; }

private:
    class Reader : public zb::arc::EntryReader {
    public:
        zb::arc::ReadStatus next(zb::arc::EntryInfo *e) override
        {
            // The reader delivers exactly two entries and then End. n_ counts how many have been
            // delivered so far.
            if (n_ == 2)
                return zb::arc::ReadStatus::End;
            *e = zb::arc::EntryInfo{};
            e->name = n_ == 0 ? "a.txt" : "big.bin";
            // The second entry is 6 GiB original and 5 GiB compressed, both past 32 bits. This
            // makes the narrow size getter saturate while the Ex getters carry the full totals.
            e->originalSize = n_ == 0 ? 10 : (6ull << 30);
            e->compressedSize = n_ == 0 ? 5 : (5ull << 30);
            e->attributes = zb::arc::kDosArchive;
            ++n_;
            return zb::arc::ReadStatus::Entry;
        }

    private:
        int n_ = 0;
    };
};

}  // namespace

// The macro defines the Cab-prefixed C functions called below, each forwarding to FixedModule.
ZB_ARCHIVER_EXPORTS(Cab, FixedModule)

namespace {

TEST(ModuleExports, MainEntry)
{
    char out[8];
    EXPECT_EQ(Cab(nullptr, "x \"unclosed", nullptr, 0), ARCHIVER_ERROR_COMMAND);
    EXPECT_EQ(Cab(nullptr, nullptr, nullptr, 0), ARCHIVER_ERROR_COMMAND);
    EXPECT_EQ(Cab(nullptr, "throw", nullptr, 0), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(Cab(nullptr, "oom", nullptr, 0), ARCHIVER_ERROR_MEMORY);
    // The summary is cut at a character boundary to fit the buffer.
    EXPECT_EQ(Cab(nullptr, "say ab 日本", out, sizeof out), ARCHIVER_OK);
    EXPECT_STREQ(out, "ab\n日");
    EXPECT_EQ(CabGetVersion(), 123);
    EXPECT_EQ(CabSetCursorMode(1), 0);
    EXPECT_EQ(CabCheckArchive("ok", 0), 1);
    EXPECT_EQ(CabCheckArchive(nullptr, 0), 0);
    // The count comes from walking the reader: two entries for "ok", and -1 when the archive
    // cannot be opened or the path is null.
    EXPECT_EQ(CabGetFileCount("ok"), 2);
    EXPECT_EQ(CabGetFileCount("bad"), -1);
    EXPECT_EQ(CabGetFileCount(nullptr), -1);
}

TEST(ModuleExports, ListingThroughTheCFunctions)
{
    void *h = CabOpenArchive(nullptr, "ok", 0);
    ASSERT_NE(h, nullptr);
    ArchiveEntryRecord r;
    ASSERT_EQ(CabFindFirst(h, "*", &r), ARCHIVER_FIND_DELIVERED);
    EXPECT_STREQ(r.fileName, "a.txt");
    EXPECT_EQ(std::string(r.attribute, 4), "---A");  // the module's rotated style
    ASSERT_EQ(CabFindNext(h, &r), ARCHIVER_FIND_DELIVERED);
    int64_t original = 0, compressed = 0;
    // After the FindNext, the sizes reported are those of the entry delivered last, big.bin.
    EXPECT_EQ(CabGetEntrySizesEx(h, &original, &compressed), 1);
    EXPECT_EQ(original, int64_t(6) << 30);
    EXPECT_EQ(CabFindNext(h, &r), ARCHIVER_FIND_END);
    // The original total is 6 GiB + 10 bytes, which does not fit in 32 bits.
    EXPECT_EQ(CabGetArcOriginalSize(h), 0xFFFFFFFFu);  // saturated
    int64_t total = 0;
    EXPECT_EQ(CabGetArcOriginalSizeEx(h, &total), 1);
    EXPECT_EQ(total, (int64_t(6) << 30) + 10);
    EXPECT_EQ(CabGetArcCompressedSizeEx(h, &total), 1);
    EXPECT_EQ(total, (int64_t(5) << 30) + 5);
    EXPECT_EQ(CabCloseArchive(h), 0);
}

TEST(ModuleExports, NullAndStaleHandles)
{
    EXPECT_EQ(CabOpenArchive(nullptr, "bad", 0), nullptr);
    EXPECT_EQ(CabOpenArchive(nullptr, nullptr, 0), nullptr);
    void *stale = CabOpenArchive(nullptr, "ok", 0);
    ASSERT_EQ(CabCloseArchive(stale), 0);
    ArchiveEntryRecord r;
    int64_t size = 0;
    // A null handle and a closed one are checked alike: each call returns ARCHIVER_ERROR_HANDLE or
    // a zero result.
    for (void *h : {static_cast<void *>(nullptr), stale}) {
        EXPECT_EQ(CabFindFirst(h, "*", &r), ARCHIVER_ERROR_HANDLE);
        EXPECT_EQ(CabFindNext(h, &r), ARCHIVER_ERROR_HANDLE);
        EXPECT_EQ(CabGetArcOriginalSize(h), 0u);
        EXPECT_EQ(CabGetArcCompressedSize(h), 0u);
        EXPECT_EQ(CabGetArcOriginalSizeEx(h, &size), 0);
        EXPECT_EQ(CabGetArcCompressedSizeEx(h, &size), 0);
        EXPECT_EQ(CabGetEntrySizesEx(h, &size, &size), 0);
    }
    EXPECT_EQ(CabCloseArchive(nullptr), 0);
    EXPECT_EQ(CabSetHostCallbacks(nullptr), 0);
}

}  // namespace
