// The walk of a DOS environment block, tried on the host over a block in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_environment_block.h"

namespace {

// Builds environment blocks in a byte vector and reads them back through a callback, so that the
// walk needs no DOS memory. The constructor lays out the entries, reader() supplies single bytes
// by offset and counts them, and entries_of() walks one cursor upwards until it gets a null
// pointer. Bytes after the end stay 'A', so a walk that misses the end reads on instead of meeting
// a chance NUL.
struct Block {
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(ENVIRONMENT_LIMIT, 'A');
    int m_reads = 0;

    /// Entries from the start, then the empty entry that ends them.
    explicit Block(const std::vector<std::string>& entries)
    {
        size_t at = 0;
        for (const std::string& entry : entries) {
            for (char byte : entry)
                m_bytes.at(at++) = static_cast<uint8_t>(byte);
            m_bytes.at(at++) = 0;
        }
        // With no entries this is offset 0: an empty block is a single NUL here.
        m_bytes.at(at) = 0;
    }

    // The callback holds a pointer to the block, so it sees bytes replaced later but must not
    // outlive it. An offset past the vector throws from at().
    auto reader()
    {
        return [this](uint16_t offset) {
            ++m_reads;
            return m_bytes.at(offset);
        };
    }
};

std::vector<std::string> entries_of(Block& block)
{
    EnvironmentCursor cursor;
    std::vector<std::string> found;
    for (uint16_t index = 0;; ++index) {
        const char* entry = cursor.entry(index, block.reader());
        if (entry == nullptr)
            return found;
        // Copied before the cursor moves, so the result does not depend on how long the returned
        // pointer stays valid.
        found.emplace_back(entry);
    }
}

TEST(DosEnvironmentBlock, EveryEntryIsFoundAtAnySizeBelow32KiB)
{
    std::vector<std::string> entries;
    // The 300 entries take 99 to 101 bytes each with their NUL, 30190 in all; MARK and the end
    // bring the block to 30198, under 32 KiB.
    for (int number = 0; number < 300; ++number) {
        std::string entry = std::to_string(number);
        entry.insert(0, 1, 'F');
        entry.append(1, '=');
        entry.append(95, 'x');
        entries.push_back(entry);
    }
    entries.push_back("MARK=3");
    Block block(entries);
    ASSERT_TRUE(dos_environment_ends(block.reader()));
    EXPECT_EQ(entries_of(block), entries);
}

TEST(DosEnvironmentBlock, AnEmptyBlockHasNoEntries)
{
    Block block({});
    EXPECT_TRUE(dos_environment_ends(block.reader()));
    EXPECT_TRUE(entries_of(block).empty());
}

TEST(DosEnvironmentBlock, AnEntryIsCutWhereTheLookupStopsReading)
{
    std::string entry(31, 'N');
    entry.append(1, '=');
    entry.append(400, 'v');
    // The entry has 432 characters, of which 287 are kept. Finding NEXT shows that the walk still
    // skips the other 145.
    Block block({entry, "NEXT=1"});
    std::vector<std::string> found = entries_of(block);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], entry.substr(0, 32 + 255));
    EXPECT_EQ(found[1], "NEXT=1");
}

TEST(DosEnvironmentBlock, ABlockWithoutItsEndWithin32KiBIsNoEnvironment)
{
    Block block({});
    // Also overwrites the NUL that the constructor put at offset 0.
    block.m_bytes.assign(ENVIRONMENT_LIMIT, 'A');
    EXPECT_FALSE(dos_environment_ends(block.reader()));
    // The empty entry one byte too late, and just in time.
    std::vector<uint8_t> almost(ENVIRONMENT_LIMIT, 'A');
    almost[ENVIRONMENT_LIMIT - 2] = 0;
    block.m_bytes = almost;
    EXPECT_FALSE(dos_environment_ends(block.reader())) << "one entry's NUL, no empty entry after it";
    almost[ENVIRONMENT_LIMIT - 3] = 0;
    block.m_bytes = almost;
    EXPECT_TRUE(dos_environment_ends(block.reader()));
}

TEST(DosEnvironmentBlock, TheNextEntryWalksOnAndAnEarlierOneStartsAgain)
{
    std::string long_entry(1000, 'x');
    long_entry.insert(0, "LONG=");
    Block block({long_entry, long_entry, "C=3"});
    EnvironmentCursor cursor;
    EXPECT_STREQ(cursor.entry(2, block.reader()), "C=3");
    // Counts only the next lookup: C=3 starts at offset 2012, so a walk from the start would take
    // over 2000 reads.
    block.m_reads = 0;
    EXPECT_EQ(cursor.entry(3, block.reader()), nullptr);
    EXPECT_LE(block.m_reads, 5) << "the next index reads on from the last, not from the start";
    EXPECT_EQ(std::string(cursor.entry(0, block.reader())), long_entry.substr(0, ENVIRONMENT_ENTRY_ROOM - 1));
    EXPECT_STREQ(cursor.entry(2, block.reader()), "C=3");
}

}  // namespace
