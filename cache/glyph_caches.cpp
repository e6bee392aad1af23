// The two glyph caches: glyph groups (face, size and load flags shared by the
// nodes of a cache), the image cache (one glyph object per node) and the
// small-bitmap cache (16 consecutive glyphs per node in compact records,
// each rendered when first asked for).
#include "cache/cache_internal.h"
#include "engine/memory.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/outline.h"

#if OMBREL_LEVEL_OLDER

namespace {

// Finds or loads glyphs by face, size, load flags and glyph index, as whole glyph objects or as
// small bitmap records. A lookup turns the caller's spec into a key, gets the group of that key,
// and walks a hash bucket with the cache's compare; on a miss the cache's node_new entry builds a
// node and loads through the group's class. Nodes point at their group and are counted in it, so a
// group lasts until its last node or running lookup lets go. A small-bitmap node gains bitmaps
// after it was created, so its compare can load, add weight and flush other nodes.
constexpr OB_UInt32 kHeightFactor = 7;
constexpr OB_UInt32 kLoadFlagsFactor = 31;
constexpr OB_Byte kSBitUnusableWidth = 255;  // with height 0 and no buffer: tried, unusable
constexpr OB_Int32 kSBitMaxSide = 255;

// Saturates instead of truncating: a weight of 2^32 + 5 would otherwise be booked as 5.
OB_UInt32 ClampWeight(OB_UInt64 weight) {
  return weight > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<OB_UInt32>(weight);
}

// Widens before negating, because -2147483648 has no positive counterpart in 32 bits.
OB_UInt64 Magnitude(OB_Int32 v) {
  return v < 0 ? static_cast<OB_UInt64>(-static_cast<OB_Int64>(v)) : static_cast<OB_UInt64>(v);
}

// These casts hold only while the base record stays the first member: OBC_Cache in OBC_GlyphCache,
// OBC_Node in OBC_GlyphEntry, and the entry in both node types.
OBC_GlyphCache* AsGlyphCache(OBC_Cache* cache) { return reinterpret_cast<OBC_GlyphCache*>(cache); }
OBC_GlyphEntry* AsEntry(OBC_Node* node) { return reinterpret_cast<OBC_GlyphEntry*>(node); }
OBC_ImageNode* AsImage(OBC_Node* node) { return reinterpret_cast<OBC_ImageNode*>(node); }
OBC_SBitNode* AsSBit(OBC_Node* node) { return reinterpret_cast<OBC_SBitNode*>(node); }
OBC_GlyphQuery* AsQuery(void* query) { return static_cast<OBC_GlyphQuery*>(query); }

// ---- groups ---------------------------------------------------------------------------------

bool Group_Compare(OBC_RecentNode* node, const void* key) {
  const OBC_GlyphGroup* group = reinterpret_cast<OBC_GlyphGroup*>(node);
  const OBC_GlyphKey* glyph_key = static_cast<const OBC_GlyphKey*>(key);
  return group->key.load_flags == glyph_key->load_flags &&
         OBC_SizeKey_Equal(&group->key.size, &glyph_key->size);
}

// Runs when the list creates a group for a new key. The count starts at 0, so whoever asked for
// the group has to count itself in before anything can release it.
OB_Error Group_Init(OBC_RecentNode* node, const void* key, void* data) {
  OBC_GlyphGroup* group = reinterpret_cast<OBC_GlyphGroup*>(node);
  OBC_Cache* cache = static_cast<OBC_Cache*>(data);
  group->num_nodes = 0;
  group->cache = cache;
  // org_class points at the first member of an OBC_GlyphCache_Class, which makes the cast valid.
  // cache->clazz would not do: it holds the base part only, with no group_class behind it.
  group->clazz = reinterpret_cast<const OBC_GlyphCache_Class*>(cache->org_class)->group_class;
  group->key = *static_cast<const OBC_GlyphKey*>(key);
  return OB_Err_Ok;
}

// One user fewer; the last one takes the group out of its cache's list.
void Group_Release(OBC_GlyphGroup* group) {
  // Each call must match one earlier increment of num_nodes. The caller must not use the group
  // afterwards, since this may have been its last user.
  if (--group->num_nodes == 0)
    OBC_RecentList_Remove(&AsGlyphCache(group->cache)->groups, &group->links);
}

OB_Error GlyphCache_Init(OBC_Cache* cache) {
  const OB_Error error = OBC_Cache_Init(cache);
  if (error) return error;
  const OBC_GlyphGroup_Class* group_class =
      reinterpret_cast<const OBC_GlyphCache_Class*>(cache->org_class)->group_class;
  // The maximum of 0 keeps the list from evicting groups by itself; nodes hold plain pointers to
  // them, so only the user count may end a group. The cache passed as data is what Group_Init
  // receives.
  OBC_RecentList_Init(&AsGlyphCache(cache)->groups, &group_class->list_class, 0, cache,
                      cache->memory);
  return OB_Err_Ok;
}

// Nodes have to go before the list: freeing a node calls Group_Release, which may still remove a
// group from it.
void GlyphCache_Done(OBC_Cache* cache) {
  OBC_Cache_Done(cache);
  OBC_RecentList_Done(&AsGlyphCache(cache)->groups);
}

bool GlyphNode_RemoveFaceID(OBC_Node* node, OBC_FaceID face_id, OBC_Cache*) {
  // The node gives its group back when it is freed, after the walk.
  return AsEntry(node)->group->key.size.face_id == face_id;
}

// ---- glyph lookup, shared by both caches ------------------------------------------------------

template <bool kSBits, class Compare>
OB_Error GlyphLookup(OBC_Cache* cache, const OBC_ImageSpec* spec, OB_UInt32 gindex, Compare compare,
                     OBC_Node** anode) {
  // Cleared first, so that any key field not set below has the same value in each lookup and
  // cannot split one group into two.
  OBC_GlyphQuery query = {};
  query.gindex = gindex;
  query.key.size.face_id = spec->face_id;
  query.key.size.width = static_cast<OB_UInt32>(spec->width);
  query.key.size.height = static_cast<OB_UInt32>(spec->height);
  query.key.size.pixel = 1;
  query.key.load_flags = spec->load_flags;
  // For small bitmaps the hash must be the same for all 16 glyphs of a node, so glyphs 32 to 47
  // each add 2; an image node holds one glyph and uses the index itself. Overflow merely wraps, as
  // the terms are unsigned.
  const OB_UInt32 hash = OBC_FaceID_Hash(spec->face_id) + query.key.size.width +
                         kHeightFactor * query.key.size.height +
                         kLoadFlagsFactor * static_cast<OB_UInt32>(spec->load_flags) +
                         (kSBits ? gindex / kOBC_SBitsPerNode : gindex);

  OBC_RecentNode* found = nullptr;
  OB_Error error = OBC_RecentList_Lookup(&AsGlyphCache(cache)->groups, &query.key, &found);
  if (error) return error;
  OBC_GlyphGroup* group = reinterpret_cast<OBC_GlyphGroup*>(found);
  query.group = group;
  // A new group has no users yet, and for an old one the flushing done during the lookup may free
  // its last node. Without this count the group could vanish while query.group still points to it.
  group->num_nodes++;  // the lookup keeps the group alive
  // kSBits also tells the walk whether the compare may flush: SBitNode_Compare can, while
  // ImageNode_Compare only reads.
  error = OBC_Cache_Lookup<kSBits>(
      cache, hash, &query, [&](OBC_Node* node) { return compare(node, &query, cache); }, anode);
  // For a new group the count goes 0, 1 for the lookup, 2 with its node, and back to 1 here. If
  // the node could not be made it drops to 0, and the empty group leaves the list.
  Group_Release(group);
  return error;
}

// ---- image cache ----------------------------------------------------------------------------

OB_Error Image_Load(OBC_GlyphGroup* group, OB_UInt32 gindex, OBC_Cache* cache, OB_Glyph* aglyph) {
  OB_Size size = nullptr;
  OB_Error error = KZ_OBC_Manager_LookupSize(cache->manager, &group->key.size, &size);
  if (error) return error;
  OB_Face face = size->face;
  error = KZ_OB_Load_Glyph(face, gindex, group->key.load_flags);
  if (error) return error;
  // Other formats are refused before a glyph object is made, so the nodes hold just the two kinds
  // whose data ImageNode_Weight can measure.
  const OB_UInt32 format = face->glyph->format;
  if (format != OB_GLYPH_FORMAT_BITMAP && format != OB_GLYPH_FORMAT_OUTLINE)
    return OB_Err_Invalid_Argument;
  return KZ_OB_Get_Glyph(face->glyph, aglyph);
}

// Also cleans up after a failed load in ImageNode_New, hence the test for a missing glyph. The
// group is released before the node's memory goes, because the pointer to it is read from the
// node.
void ImageNode_Free(OBC_Node* node, OBC_Cache* cache) {
  OBC_ImageNode* image = AsImage(node);
  if (image->glyph) KZ_OB_Done_Glyph(image->glyph);
  Group_Release(image->entry.group);
  OB_Memory_Free(cache->memory, image);
}

OB_Error ImageNode_New(OBC_Node** anode, void* query_data, OBC_Cache* cache) {
  OBC_GlyphQuery* query = AsQuery(query_data);
  OB_Error error = OB_Err_Ok;
  OBC_ImageNode* image = ob::New<OBC_ImageNode>(cache->memory, &error);
  if (error) return error;
  OBC_GlyphGroup* group = query->group;
  image->entry.group = group;
  image->entry.gindex = query->gindex;
  // Counted before the load, so that ImageNode_Free on the error path takes back a count that was
  // really added.
  group->num_nodes++;
  error = group->clazz->load_image(group, query->gindex, cache, &image->glyph);
  if (error) {
    ImageNode_Free(&image->entry.node, cache);
    return error;
  }
  *anode = &image->entry.node;
  return OB_Err_Ok;
}

OB_UInt32 ImageNode_Weight(OBC_Node* node, OBC_Cache*) {
  const OB_Glyph glyph = AsImage(node)->glyph;
  OB_UInt64 weight = sizeof(OBC_ImageNode);
  if (glyph && glyph->format == OB_GLYPH_FORMAT_BITMAP) {
    const OB_Bitmap& bitmap = reinterpret_cast<OB_BitmapGlyph>(glyph)->bitmap;
    // The pitch may be negative, so its size counts: a pitch of -4 with 10 rows is 40 bytes.
    weight += Magnitude(bitmap.pitch) * Magnitude(bitmap.rows) + sizeof(OB_BitmapGlyphRec);
  } else if (glyph && glyph->format == OB_GLYPH_FORMAT_OUTLINE) {
    const OB_Outline& outline = reinterpret_cast<OB_OutlineGlyph>(glyph)->outline;
    // Each point costs a vector and a tag byte, each contour one 16-bit end index.
    weight += (sizeof(OB_Vector) + sizeof(OB_Byte)) * Magnitude(outline.n_points) +
              sizeof(OB_Int16) * Magnitude(outline.n_contours) + sizeof(OB_OutlineGlyphRec);
  } else {
    weight += sizeof(OB_GlyphRec);
  }
  return ClampWeight(weight);
}

bool ImageNode_Compare(OBC_Node* node, void* query_data, OBC_Cache*) {
  const OBC_GlyphQuery* query = AsQuery(query_data);
  const OBC_GlyphEntry* entry = AsEntry(node);
  // Comparing group pointers is enough: the list hands out the same group for an equal key, and a
  // group stays in place while nodes use it.
  return entry->group == query->group && entry->gindex == query->gindex;
}

// node_done is null because a group owns nothing besides its own record. The two bitmap entries
// are null because image nodes never call them.
constexpr OBC_GlyphGroup_Class kImageGroupClass = {
    .list_class =
        {
            .node_size = static_cast<OB_Int32>(sizeof(OBC_GlyphGroup)),
            .node_compare = Group_Compare,
            .node_init = Group_Init,
            .node_reset = nullptr,
            .node_done = nullptr,
        },
    .load_image = Image_Load,
    .get_count = nullptr,
    .load_bitmap = nullptr,
};

// cache_size must cover the whole OBC_GlyphCache, as GlyphCache_Init sets up the groups list that
// lies behind the base cache.
constexpr OBC_GlyphCache_Class kImageCacheClass = {
    .cache_class =
        {
            .node_new = ImageNode_New,
            .node_weight = ImageNode_Weight,
            .node_compare = ImageNode_Compare,
            .node_remove_faceid = GlyphNode_RemoveFaceID,
            .node_free = ImageNode_Free,
            .cache_size = static_cast<OB_Int32>(sizeof(OBC_GlyphCache)),
            .cache_init = GlyphCache_Init,
            .cache_done = GlyphCache_Done,
        },
    .group_class = &kImageGroupClass,
};

// ---- small-bitmap cache ---------------------------------------------------------------------

OB_UInt32 SBit_Count(OBC_GlyphGroup* group, OBC_Manager* manager) {
  // A face that cannot be had counts as 0 glyphs, which SBitNode_New answers with
  // OB_Err_Invalid_Argument.
  OB_Face face = nullptr;
  if (KZ_OBC_Manager_LookupFace(manager, group->key.size.face_id, &face)) return 0;
  return face->num_glyphs > 0 ? static_cast<OB_UInt32>(face->num_glyphs) : 0;
}

OB_Error SBit_Load(OBC_GlyphGroup* group, OB_UInt32 gindex, OBC_Manager* manager, OB_Face* aface) {
  OB_Size size = nullptr;
  OB_Error error = KZ_OBC_Manager_LookupSize(manager, &group->key.size, &size);
  if (error) return error;
  *aface = size->face;
  // The render flag is added for this load only; the group's key keeps the flags the caller gave,
  // so later lookups still match it.
  return KZ_OB_Load_Glyph(size->face, gindex, group->key.load_flags | OB_LOAD_RENDER);
}

// Both range tests take 64-bit values, so a number is judged before it is narrowed to the record's
// small fields.
bool InByte(OB_Int64 v) { return v >= 0 && v <= kSBitMaxSide; }
bool InSignedByte(OB_Int64 v) { return v >= -128 && v <= 127; }

// Renders one glyph of a node into its record; *added is the weight its
// bitmap adds. Anything that cannot be represented or loaded marks the record
// as tried and unusable; running out of memory is reported instead, so that
// the caller can free nodes and try again.
OB_Error SBitNode_LoadGlyph(OBC_SBitNode* node, OB_UInt32 gindex, OBC_Manager* manager,
                            OB_UInt32* added) {
  *added = 0;
  const OB_UInt32 index = gindex - node->entry.gindex;
  if (index >= node->count) return OB_Err_Invalid_Argument;
  OBC_SBitGlyph* sbit = &node->sbits[index];
  // When memory runs out below, the record is left with no buffer and its width as it was, so it
  // still reads as not tried and a retry can fill it.
  sbit->buffer = nullptr;

  OBC_GlyphGroup* group = node->entry.group;
  OB_Face face = nullptr;
  OB_Error error = group->clazz->load_bitmap(group, gindex, manager, &face);
  if (error == OB_Err_Out_Of_Memory) return error;
  if (!error) {
    const OB_GlyphSlot slot = face->glyph;
    const OB_Bitmap& bitmap = slot->bitmap;
    // Advances are rounded from 1/64 pixel to whole pixels: 90 gives (90 + 32) >> 6 = 1, 96 gives
    // 2, and -40 gives -1.
    const OB_Int64 xadvance = (static_cast<OB_Int64>(slot->advance.x) + 32) >> 6;
    const OB_Int64 yadvance = (static_cast<OB_Int64>(slot->advance.y) + 32) >> 6;
    // The signed pitch is often the tightest limit: a bitmap 200 pixels wide with one byte per
    // pixel has a pitch of at least 200 and fails, while at one bit per pixel it can have 25 and
    // pass.
    if (slot->format == OB_GLYPH_FORMAT_BITMAP && InByte(bitmap.rows) && InByte(bitmap.width) &&
        InSignedByte(bitmap.pitch) && InSignedByte(slot->bitmap_left) &&
        InSignedByte(slot->bitmap_top) && InSignedByte(xadvance) && InSignedByte(yadvance)) {
      // Cannot overflow after the checks above: at most 128 * 255 = 32640 bytes.
      const OB_Int32 bytes = static_cast<OB_Int32>(Magnitude(bitmap.pitch) * bitmap.rows);
      OB_Byte* copy =
          static_cast<OB_Byte*>(OB_Memory_CopyBlock(manager->memory, bitmap.buffer, bytes, &error));
      if (error == OB_Err_Out_Of_Memory) return error;
      if (!error) {
        sbit->width = static_cast<OB_Byte>(bitmap.width);
        sbit->height = static_cast<OB_Byte>(bitmap.rows);
        sbit->left = static_cast<OB_Int8>(slot->bitmap_left);
        sbit->top = static_cast<OB_Int8>(slot->bitmap_top);
        sbit->format = bitmap.pixel_mode;
        // Stored as the highest level, because a count of 256 would not fit a byte, while 255
        // does.
        sbit->max_grays = static_cast<OB_Byte>(bitmap.num_grays - 1);
        sbit->pitch = static_cast<OB_Int16>(bitmap.pitch);
        sbit->xadvance = static_cast<OB_Int8>(xadvance);
        sbit->yadvance = static_cast<OB_Int8>(yadvance);
        sbit->buffer = copy;
        *added = static_cast<OB_UInt32>(bytes);
        return OB_Err_Ok;
      }
    }
  }
  *sbit = OBC_SBitGlyph{};
  // The result is still OB_Err_Ok, so a lookup succeeds on such a glyph and its caller has to
  // recognise the record by this width and the missing buffer.
  sbit->width = kSBitUnusableWidth;
  return OB_Err_Ok;
}

void SBitNode_Free(OBC_Node* node, OBC_Cache* cache) {
  OBC_SBitNode* sbits = AsSBit(node);
  for (OB_UInt32 i = 0; i < sbits->count; i++)
    OB_Memory_Free(cache->memory, sbits->sbits[i].buffer);
  Group_Release(sbits->entry.group);
  OB_Memory_Free(cache->memory, sbits);
}

OB_Error SBitNode_New(OBC_Node** anode, void* query_data, OBC_Cache* cache) {
  OBC_GlyphQuery* query = AsQuery(query_data);
  OBC_GlyphGroup* group = query->group;
  const OB_UInt32 total = group->clazz->get_count(group, cache->manager);
  // Refused before anything is allocated or counted, so there is nothing to undo.
  if (total == 0 || query->gindex >= total) return OB_Err_Invalid_Argument;
  OB_Error error = OB_Err_Ok;
  OBC_SBitNode* node = ob::New<OBC_SBitNode>(cache->memory, &error);
  if (error) return error;
  node->entry.group = group;
  group->num_nodes++;
  // Glyph 37 belongs to the node starting at 32. In a face of 40 glyphs that node gets a count of
  // 8 rather than 16, so no record stands for a glyph the face lacks.
  const OB_UInt32 first = query->gindex - query->gindex % kOBC_SBitsPerNode;
  node->entry.gindex = first;
  node->count = total - first < kOBC_SBitsPerNode ? total - first : kOBC_SBitsPerNode;
  OB_UInt32 added = 0;
  // Only the requested glyph is rendered now. The other records must read as not tried, with no
  // buffer and a width other than 255, for SBitNode_Compare to load them later. The added weight
  // is dropped, since SBitNode_Weight counts the buffer from the record.
  error = SBitNode_LoadGlyph(node, query->gindex, cache->manager, &added);
  if (error) {
    SBitNode_Free(&node->entry.node, cache);
    return error;
  }
  *anode = &node->entry.node;
  return OB_Err_Ok;
}

// Must give the same figure per bitmap as SBitNode_LoadGlyph reports in *added; otherwise the
// manager's total would drift from the weights of its nodes.
OB_UInt32 SBitNode_Weight(OBC_Node* node, OBC_Cache*) {
  const OBC_SBitNode* sbits = AsSBit(node);
  OB_UInt64 weight = sizeof(OBC_SBitNode);
  for (OB_UInt32 i = 0; i < sbits->count; i++) {
    const OBC_SBitGlyph& sbit = sbits->sbits[i];
    if (sbit.buffer) weight += Magnitude(sbit.pitch) * sbit.height;
  }
  return ClampWeight(weight);
}

// A match on a glyph not tried yet renders it into the node, freeing other
// nodes and trying again when memory runs out; a failure answers no match.
bool SBitNode_Compare(OBC_Node* node, void* query_data, OBC_Cache* cache) {
  const OBC_GlyphQuery* query = AsQuery(query_data);
  OBC_SBitNode* sbits = AsSBit(node);
  if (sbits->entry.group != query->group) return false;
  const OB_UInt32 index = query->gindex - sbits->entry.gindex;
  // Rejects glyphs on either side of the node, as an index below the first wraps to a large
  // number. With 40 glyphs, number 41 has index 9 in a node of 8, finds no match, and is then
  // refused by SBitNode_New.
  if (index >= sbits->count) return false;
  const OBC_SBitGlyph& sbit = sbits->sbits[index];
  if (sbit.buffer || sbit.width == kSBitUnusableWidth) return true;

  OBC_Manager* manager = cache->manager;
  // The lock keeps this node from being destroyed while memory is freed for its own bitmap. It has
  // to last through FlushToLimit as well.
  node->ref_count++;
  OB_UInt32 added = 0;
  const OB_Error error = OBC_Manager_RetryOnOutOfMemory(
      manager, [&] { return SBitNode_LoadGlyph(sbits, query->gindex, manager, &added); });
  if (!error) {
    // Booked before the flush, so that the flush sees the total with the new bitmap in it.
    manager->cur_weight += added;
    // The new bitmap is held to the budget like a new node.
    OBC_Manager_FlushToLimit(manager);
  }
  node->ref_count--;
  return !error;
}

constexpr OBC_GlyphGroup_Class kSBitGroupClass = {
    .list_class =
        {
            .node_size = static_cast<OB_Int32>(sizeof(OBC_GlyphGroup)),
            .node_compare = Group_Compare,
            .node_init = Group_Init,
            .node_reset = nullptr,
            .node_done = nullptr,
        },
    .load_image = nullptr,
    .get_count = SBit_Count,
    .load_bitmap = SBit_Load,
};

// Init, done and the face-id test are shared with the image cache, since both use an
// OBC_GlyphCache and nodes that begin with an OBC_GlyphEntry.
constexpr OBC_GlyphCache_Class kSBitCacheClass = {
    .cache_class =
        {
            .node_new = SBitNode_New,
            .node_weight = SBitNode_Weight,
            .node_compare = SBitNode_Compare,
            .node_remove_faceid = GlyphNode_RemoveFaceID,
            .node_free = SBitNode_Free,
            .cache_size = static_cast<OB_Int32>(sizeof(OBC_GlyphCache)),
            .cache_init = GlyphCache_Init,
            .cache_done = GlyphCache_Done,
        },
    .group_class = &kSBitGroupClass,
};

}  // namespace

// ---- exports ----------------------------------------------------------------------------------

OB_Error KZ_OBC_ImageCache_New(OBC_Manager* manager, OBC_Cache** acache) {
  // Passes the base class inside the larger record; GlyphCache_Init and Group_Init cast that
  // pointer back to reach group_class.
  return OBC_Manager_AddCache(manager, &kImageCacheClass.cache_class, acache);
}

OB_Error KZ_OBC_ImageCache_Lookup(OBC_Cache* cache, const OBC_ImageSpec* spec, OB_UInt32 gindex,
                                  OB_Glyph* aglyph, OBC_Node** anode) {
  if (!aglyph) return OB_Err_Invalid_Argument;
  *aglyph = nullptr;
  // Outputs are cleared before the remaining checks, so after a failure the caller finds null and
  // no stale pointer.
  if (anode) *anode = nullptr;
  if (!cache || !spec) return OB_Err_Invalid_Argument;
  OBC_Node* node = nullptr;
  const OB_Error error = GlyphLookup<false>(cache, spec, gindex, ImageNode_Compare, &node);
  if (error) return error;
  *aglyph = AsImage(node)->glyph;
  // The glyph stays the node's property and goes when the node is freed. A caller that asks for
  // the node gets it locked and must give that lock back; one that does not may use the glyph only
  // until nodes are next flushed.
  if (anode) {
    *anode = node;
    node->ref_count++;
  }
  return OB_Err_Ok;
}

OB_Error KZ_OBC_SBitCache_New(OBC_Manager* manager, OBC_Cache** acache) {
  return OBC_Manager_AddCache(manager, &kSBitCacheClass.cache_class, acache);
}

OB_Error KZ_OBC_SBitCache_Lookup(OBC_Cache* cache, const OBC_ImageSpec* spec, OB_UInt32 gindex,
                                 OBC_SBitGlyph** asbit, OBC_Node** anode) {
  if (anode) *anode = nullptr;
  if (!asbit) return OB_Err_Invalid_Argument;
  *asbit = nullptr;
  if (!cache || !spec) return OB_Err_Invalid_Argument;
  OBC_Node* node = nullptr;
  const OB_Error error = GlyphLookup<true>(cache, spec, gindex, SBitNode_Compare, &node);
  if (error) return error;
  // The index needs no check here: a hit has passed the count test in SBitNode_Compare, and a new
  // node is built around this very glyph.
  OBC_SBitNode* sbits = AsSBit(node);
  *asbit = &sbits->sbits[gindex - sbits->entry.gindex];
  if (anode) {
    *anode = node;
    // The lock protects the record as well as its bitmap, because *asbit points into the node
    // itself.
    node->ref_count++;
  }
  return OB_Err_Ok;
}

#endif
