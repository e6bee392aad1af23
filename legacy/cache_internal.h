// Shared by the legacy cache manager and its glyph and chunk caches: the global
// node list and the manager's byte count.
#ifndef OMBREL_LEGACY_CACHE_INTERNAL_H
#define OMBREL_LEGACY_CACHE_INTERNAL_H

#include "ombrel/legacy_cache.h"

namespace ob::legacy_cache {

// The global list, newest first.
void LinkNewest(OBC_Manager manager, OBC_CacheNode node);
void Unlink(OBC_Manager manager, OBC_CacheNode node);
void MoveNewest(OBC_Manager manager, OBC_CacheNode node);

// The byte count saturates instead of wrapping.
void AddBytes(OBC_Manager manager, OB_UInt32 bytes);
void SubtractBytes(OBC_Manager manager, OB_UInt32 bytes);

// Takes a node out of the manager's accounts: its bytes, the node count, the list.
void Forget(OBC_Manager manager, OBC_CacheNode node, OB_UInt32 bytes);

// Compresses the manager when over budget, holding the node so that it stays.
void CompressHolding(OBC_Manager manager, OBC_CacheNode node);

// Glyph indices are stored in 16 bits; larger ones would alias.
constexpr OB_UInt32 kMaxGlyphIndex = 0xFFFF;

}  // namespace ob::legacy_cache

#endif
