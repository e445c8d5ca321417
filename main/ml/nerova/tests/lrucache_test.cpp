// The least-recently-used cache: which entry goes, what a put of a present
// key does, and that an evicted value lives on with whoever holds it.
#include "ml/nerova/lrucache.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Cache = ML::Util::LRU_Cache<std::string, std::shared_ptr<int>>;

std::shared_ptr<int> value(int v) { return std::make_shared<int>(v); }

// Each row plays its uses into a fresh cache of four, then checks which keys are left. In "a get
// refreshes" the fifth use reads A, so B is the oldest when E arrives, and B goes.
TEST(LruCache, TheLeastRecentlyUsedKeyGoes) {
  const struct {
    const char* what;
    std::vector<std::string> uses;  // put when absent, else get
    std::vector<std::string> kept, gone;
  } cases[] = {
      {"in order", {"A", "B", "C", "D", "E"}, {"B", "C", "D", "E"}, {"A"}},
      {"a get refreshes", {"A", "B", "C", "D", "A", "E"}, {"A", "C", "D", "E"}, {"B"}},
      {"a put refreshes", {"A", "B", "C", "D", "+A", "E"}, {"A", "C", "D", "E"}, {"B"}},
      {"up to the capacity", {"A", "B", "C", "D"}, {"A", "B", "C", "D"}, {}},
  };
  for (const auto& k : cases) {
    Cache cache(4);
    // Taken by value, because the plus sign is cut off this copy below.
    for (std::string key : k.uses) {
      // A plus sign forces a put of a key already held; a bare key that is present would turn into
      // a get.
      if (key[0] == '+') {
        key.erase(0, 1);
        cache.put(key, value(0));
      } else if (cache.contains(key)) {
        cache.get(key);
      } else {
        cache.put(key, value(0));
      }
    }
    for (const auto& key : k.kept) EXPECT_TRUE(cache.contains(key)) << k.what << " " << key;
    for (const auto& key : k.gone) EXPECT_FALSE(cache.contains(key)) << k.what << " " << key;
    // The kept keys are distinct, so an equal count rules out any extra key.
    EXPECT_EQ(cache.size(), k.kept.size()) << k.what;
  }
}

TEST(LruCache, PutOfAPresentKeyReplacesItsValueAndKeepsTheCount) {
  Cache cache(4);
  cache.put("A", value(1));
  cache.put("B", value(2));
  // The pointer returned by get dies at the end of this statement and a weak pointer owns nothing,
  // so the cache is left as the sole owner.
  std::weak_ptr<int> old = cache.get("A");
  cache.put("A", value(3));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(*cache.get("A"), 3);
  EXPECT_TRUE(old.expired());  // the replaced value was released
}

TEST(LruCache, AMissingKeyThrowsRangeError) {
  Cache cache(4);
  cache.put("A", value(1));
  try {
    cache.get("B");
    FAIL() << "no error";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "There is no such key in cache");
  }
  // An erased key must fail just as one that was never put.
  cache.erase("A");
  EXPECT_THROW(cache.get("A"), std::range_error);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(LruCache, AnEvictedValueLivesOnInItsHoldersHands) {
  Cache cache(2);
  cache.put("A", value(7));
  // The get makes A the newest, but B and C are both put later, so with room for two it is A that
  // goes.
  std::shared_ptr<int> held = cache.get("A");
  std::weak_ptr<int> watch = held;
  cache.put("B", value(8));
  cache.put("C", value(9));
  ASSERT_FALSE(cache.contains("A"));
  // A count of one shows that the cache gave up its share on eviction.
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(*held, 7);
  held.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
