#include "network/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/node_block.h"

namespace {

// Tables that grow across the sizes where their blocks move from the heap to mappings of
// their own, and past a huge page: what was written stays, every byte can be written, and
// every block goes back the way it came (a mismatch shows under the sanitizers, or as a
// failed unmapping that leaves the next mapping unusable).
TEST(LargeMemory, TablesKeepTheirValuesAcrossEverySize) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{8191}, std::size_t{8192},
                                   std::size_t{8193}, std::size_t{262144}, std::size_t{700001}}) {
    std::vector<uint64_t, LargeAllocator<uint64_t>> table;
    for (std::size_t i = 0; i < count; ++i) table.push_back(i * 2654435761u);
    for (std::size_t i = 0; i < count; i += 997) ASSERT_EQ(table[i], i * 2654435761u) << count;
    EXPECT_EQ(table.back(), (count - 1) * 2654435761u) << count;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % 64, 0u) << count;
    table.clear();
    table.shrink_to_fit();

    LargeMemory block(count * sizeof(uint64_t));
    auto* bytes = static_cast<unsigned char*>(block.data());
    bytes[0] = 1;
    bytes[block.size() - 1] = 2;
    LargeMemory moved = std::move(block);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(moved.data())[moved.size() - 1], 2);
  }
}

// A block's records are fresh when it is made: no name, no link, every weight 0 (what the
// loader leaves of a record it never read), and moving the block keeps them where they are.
TEST(NodeBlock, MakesFreshRecordsAndKeepsThemWhenMoved) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{5000}}) {
    NodeBlock block(count);
    ASSERT_EQ(block.size(), count);
    for (std::size_t k = 0; k < count; ++k) {
      const DList& node = block.data()[k];
      EXPECT_EQ(node.road_target, kNoNode);
      EXPECT_EQ(node.an_road_target, kNoNode);
      EXPECT_EQ(node.name_size, 0u);
      EXPECT_EQ(node.number, 0);
      EXPECT_EQ(node.road_numeral, 0);
      EXPECT_EQ(node.road_speed, 0.0);
    }
    block.data()[count - 1].number = 7;
    const DList* where = block.data();
    NodeBlock other = std::move(block);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(other.data(), where);
    EXPECT_EQ(other.data()[count - 1].number, 7);
  }
}

}  // namespace
