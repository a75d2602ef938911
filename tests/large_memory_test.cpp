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

// A block destroys the nodes made in it, and only those: one left partly filled (a load that
// stopped) destroys no room never made into a node, and moving it keeps its nodes.
TEST(NodeBlock, DestroysTheNodesMadeInItOnly) {
  const std::string long_name(100, 'x');
  std::vector<std::string> names;
  for (std::size_t k = 0; k < 3; ++k) names.push_back(long_name + std::to_string(k));
  for (const std::size_t made : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
    NodeBlock block(3);
    for (std::size_t k = 0; k < made; ++k) {
      DList& node = block.Emplace();
      EXPECT_EQ(node.road_link, nullptr);
      EXPECT_EQ(node.number, 0);
      node.roadname = names[k];
    }
    EXPECT_EQ(block.size(), made);
    NodeBlock other = std::move(block);
    EXPECT_EQ(block.size(), 0u);
    if (made > 0) {
      EXPECT_EQ(other.data()[made - 1].roadname, long_name + std::to_string(made - 1));
    }
    block = std::move(other);  // the moved-to block owns them again, and destroys them
  }
}

}  // namespace
