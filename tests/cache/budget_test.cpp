// The memory budget over real caches: a long random sequence of image,
// small-bitmap and character-map lookups over three faces (two open at a
// time), two sizes and two load flags, with the host holding a few nodes for a
// while. After every lookup the global ring holds exactly the nodes of a model
// written here, in its order, the weight is the sum of theirs and within the
// budget, and no held node has been freed.
#include <algorithm>
#include <random>
#include <vector>

#include "cache/cache_host.h"

#if OMBREL_LEVEL_OLDER

namespace {

using obtest::CacheHost;
using obtest::FontEntry;

enum CacheKind { kImage, kSBit, kCMap };

// What identifies a node: its cache, face, size and flags (glyph caches) or
// charmap (character-map cache), and its first glyph index or code.
struct NodeKey {
  int kind;
  void* face;
  OB_UInt32 size_or_map;
  OB_Int32 flags;
  OB_UInt32 first;
  bool operator==(const NodeKey&) const = default;
};

NodeKey KeyOf(OBC_Node* node, OBC_Cache* const caches[3]) {
  const int kind = caches[kImage]->index == node->cache_index  ? kImage
                   : caches[kSBit]->index == node->cache_index ? kSBit
                                                               : kCMap;
  if (kind == kCMap) {
    const OBC_CMapNode* cmap = reinterpret_cast<OBC_CMapNode*>(node);
    return NodeKey{kind, cmap->face_id, cmap->cmap_index, 0, cmap->first};
  }
  const OBC_GlyphEntry* entry = reinterpret_cast<OBC_GlyphEntry*>(node);
  return NodeKey{kind, entry->group->key.size.face_id, entry->group->key.size.width,
                 entry->group->key.load_flags, entry->gindex};
}

struct ModelNode {
  NodeKey key;
  OB_UInt32 weight;
  int refs;
};

// The manager's rules, on the model: unreferenced nodes go from the least
// recent end until the weight is within the budget; `locked` is the node the
// flush runs for (never destroyed).
void Flush(std::vector<ModelNode>& model, OB_UInt32& total, OB_UInt32 budget, size_t locked) {
  if (total < budget) return;
  for (size_t i = model.size(); i-- > 0;) {
    if (i != locked && model[i].refs <= 0) {
      total -= model[i].weight;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < locked) locked--;
    }
    if (total <= budget) break;
  }
}

TEST(CacheBudget, RandomLookupsKeepTheBudgetAndTheRecentlyUsedOrder) {
  for (const char* path : {obtest::kDejaVuSans, obtest::kDejaVuSerif, obtest::kLiberationSans})
    if (!obtest::Installed(path)) GTEST_SKIP() << path << " is not installed";
  FontEntry fonts[3] = {{obtest::kDejaVuSans}, {obtest::kDejaVuSerif}, {obtest::kLiberationSans}};
  constexpr OB_UInt32 kBudget = 60000;
  CacheHost host(2, 3, kBudget);
  OBC_Manager* manager = host.manager;
  OBC_Cache* caches[3] = {};
  ASSERT_EQ(KZ_OBC_ImageCache_New(manager, &caches[kImage]), 0);
  ASSERT_EQ(KZ_OBC_SBitCache_New(manager, &caches[kSBit]), 0);
  ASSERT_EQ(KZ_OBC_CMapCache_New(manager, &caches[kCMap]), 0);
  const OB_Int32 sizes[] = {12, 20};
  const OB_Int32 flag_sets[] = {OB_LOAD_DEFAULT, OB_LOAD_NO_HINTING};

  std::vector<ModelNode> model;  // most recent first
  OB_UInt32 total = 0;
  struct Held {
    NodeKey key;
    OBC_Node* node;
  };
  std::vector<Held> held;
  std::mt19937 random(20261231);
  long hits = 0, evictions = 0;

  for (int step = 0; step < 20000; step++) {
    const int kind = static_cast<int>(random() % 3);
    FontEntry* font = &fonts[random() % 3];
    const OB_Int32 pixels = sizes[random() % 2];
    const OB_Int32 flags = flag_sets[random() % 2];
    const OB_UInt32 gindex = random() % 400;
    const OB_UInt32 code = random() % 3000;
    const OB_UInt32 map = random() % 2;
    const OBC_ImageSpec spec = obtest::Spec(font, pixels, flags);

    NodeKey key = kind == kCMap ? NodeKey{kind, font, map, 0, code & ~127u}
                  : kind == kSBit
                      ? NodeKey{kind, font, static_cast<OB_UInt32>(pixels), flags, gindex & ~15u}
                      : NodeKey{kind, font, static_cast<OB_UInt32>(pixels), flags, gindex};
    auto found =
        std::find_if(model.begin(), model.end(), [&](const ModelNode& m) { return m.key == key; });
    // A small-bitmap hit on a glyph not rendered yet adds its bitmap's weight.
    const bool fills = kind == kSBit && found != model.end();
    bool untried = false;
    if (fills) {
      const std::vector<OBC_Node*> ring = obtest::Ring(manager);
      const OBC_SBitNode* node =
          reinterpret_cast<OBC_SBitNode*>(ring[static_cast<size_t>(found - model.begin())]);
      const OBC_SBitGlyph& sbit = node->sbits[gindex - node->entry.gindex];
      untried = !sbit.buffer && sbit.width != 255;
    }

    OBC_Node* node = nullptr;
    if (kind == kImage) {
      OB_Glyph glyph = nullptr;
      ASSERT_EQ(KZ_OBC_ImageCache_Lookup(caches[kImage], &spec, gindex, &glyph, &node), 0);
    } else if (kind == kSBit) {
      OBC_SBitGlyph* sbit = nullptr;
      ASSERT_EQ(KZ_OBC_SBitCache_Lookup(caches[kSBit], &spec, gindex, &sbit, &node), 0);
    } else {
      KZ_OBC_CMapCache_Lookup(caches[kCMap], font, map, code);
      node = manager->nodes;
      node->ref_count++;  // as the glyph lookups hand it out
    }
    OBC_Cache* cache = caches[kind];
    const OB_UInt32 weight = cache->clazz.node_weight(node, cache);

    const size_t before = model.size();
    const bool miss = found == model.end();
    if (!miss) {
      hits++;
      size_t at = static_cast<size_t>(found - model.begin());
      if (untried) {
        total += weight - model[at].weight;
        model[at].weight = weight;
        const NodeKey hit_key = model[at].key;
        Flush(model, total, kBudget, at);
        at =
            static_cast<size_t>(std::find_if(model.begin(), model.end(),
                                             [&](const ModelNode& m) { return m.key == hit_key; }) -
                                model.begin());
      }
      ModelNode hit = model[at];
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      model.insert(model.begin(), hit);
    } else {
      model.insert(model.begin(), ModelNode{key, weight, 0});
      total += weight;
      Flush(model, total, kBudget, 0);
    }
    evictions += static_cast<long>(before + (miss ? 1 : 0)) - static_cast<long>(model.size());

    if (held.size() < 4 && random() % 16 == 0) {
      held.push_back({key, node});
      model.front().refs++;
    } else {
      KZ_OBC_Node_Unref(node, manager);
    }
    if (!held.empty() && random() % 12 == 0) {
      const size_t which = random() % held.size();
      KZ_OBC_Node_Unref(held[which].node, manager);
      for (ModelNode& m : model)
        if (m.key == held[which].key) m.refs--;
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
    }

    ASSERT_EQ(KeyOf(manager->nodes, caches), key) << "step " << step;
    const std::vector<OBC_Node*> ring = obtest::Ring(manager);
    ASSERT_EQ(ring.size(), model.size()) << "step " << step;
    for (size_t i = 0; i < ring.size(); i++)
      ASSERT_EQ(KeyOf(ring[i], caches), model[i].key) << "step " << step << " position " << i;
    ASSERT_EQ(manager->cur_weight, total) << "step " << step;
    ASSERT_LE(manager->cur_weight, kBudget) << "step " << step;
    for (const Held& h : held) ASSERT_EQ(KeyOf(h.node, caches), h.key) << "step " << step;
  }
  EXPECT_GT(hits, 1000);
  EXPECT_GT(evictions, 1000);
  EXPECT_GT(fonts[0].opened + fonts[1].opened + fonts[2].opened, 3) << "faces were recycled";
  for (const Held& h : held) KZ_OBC_Node_Unref(h.node, manager);
}

}  // namespace

#endif
