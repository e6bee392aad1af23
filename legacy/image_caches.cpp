// The two caches of the legacy cache interface built on the set caches: the
// image cache (a glyph cache of glyph objects) and the small-bitmap cache (a
// chunk cache of rendered bitmaps in compact records).
#include <string.h>

#include "engine/build_config.h"
#include "engine/memory.h"
#include "legacy/cache_internal.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/glyph.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/legacy_cache.h"

#if OMBREL_LEVEL_LEGACY

namespace {

struct ImageSetRec {
  // The set must stay the first member: KeyOf and ImageInit cast a pointer to it into a pointer to
  // the whole record.
  OBC_GlyphSetRec root;
  OBC_ImageKey key;
};

struct SBitSetRec {
  // First member for the same reason as in ImageSetRec.
  OBC_ChunkSetRec root;
  OBC_ImageKey key;
};

const OBC_ImageKey& KeyOf(OBC_GlyphSet gset) { return reinterpret_cast<ImageSetRec*>(gset)->key; }
const OBC_ImageKey& KeyOf(OBC_ChunkSet cset) { return reinterpret_cast<SBitSetRec*>(cset)->key; }

// Drops the option flags, leaving the value to compare with OBC_IMAGE_BITMAP or OBC_IMAGE_OUTLINE.
OB_UInt32 Kind(OB_UInt32 image_type) { return image_type & OBC_IMAGE_KIND_MASK; }

// The whole image type takes part, flags included, so the same font with and without hinting gives
// two different keys.
bool SameKey(const OBC_ImageKey& a, const OBC_ImageKey& b) {
  return a.font.face_id == b.font.face_id && a.font.pix_width == b.font.pix_width &&
         a.font.pix_height == b.font.pix_height && a.image_type == b.image_type;
}

// Load flags of the hinting choices shared by both caches.
OB_Int32 HintingFlags(OB_UInt32 image_type) {
  OB_Int32 flags = 0;
  if (image_type & OBC_IMAGE_NO_HINTING) flags |= OB_LOAD_NO_HINTING;
  if (image_type & OBC_IMAGE_FORCE_AUTOHINT) flags |= OB_LOAD_FORCE_AUTOHINT;
  return flags;
}

// Load flags of a rendered bitmap.
OB_Int32 BitmapFlags(OB_UInt32 image_type) {
  OB_Int32 flags = OB_LOAD_RENDER;
  if (image_type & OBC_IMAGE_MONOCHROME) flags |= OB_LOAD_MONOCHROME;
  if (image_type & OBC_IMAGE_NO_SBITS) flags |= OB_LOAD_NO_BITMAP;
  return flags;
}

// Node sizes are summed in 64 bits and clamped here, because the manager counts bytes in 32.
OB_UInt32 Saturate(OB_UInt64 v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<OB_UInt32>(v); }

// Widened before the negation, since the magnitude of INT32_MIN, 2147483648, does not fit a signed
// 32-bit value.
OB_UInt64 Magnitude(OB_Int32 v) {
  return v < 0 ? static_cast<OB_UInt64>(-static_cast<OB_Int64>(v)) : static_cast<OB_UInt64>(v);
}

// ---- the image set class ----

OB_Error ImageInit(OBC_GlyphSet gset, void* type) {
  reinterpret_cast<ImageSetRec*>(gset)->key = *static_cast<const OBC_ImageKey*>(type);
  return OB_Err_Ok;
}

OB_Bool ImageCompare(OBC_GlyphSet gset, void* type) {
  return SameKey(KeyOf(gset), *static_cast<const OBC_ImageKey*>(type));
}

// Builds the node of one glyph: the manager supplies the face at the key's size, the glyph is
// loaded into the face's slot and then taken out as a separate object, because the next load on
// that face reuses the slot. On failure the node is freed and *anode is left unset.
OB_Error ImageNewNode(OBC_GlyphSet gset, OB_UInt32 gindex, OBC_GlyphNode* anode) {
  OB_Memory memory = gset->memory;
  OB_Error error = OB_Err_Ok;
  OBC_ImageNodeRec* node = ob::New<OBC_ImageNodeRec>(memory, &error);
  if (error) return error;
  OBC_GlyphNode_Init(&node->root, gset, gindex);

  // A local copy, because the lookup takes a pointer to a non-const font key while KeyOf returns a
  // const one.
  OBC_ImageKey key = KeyOf(gset);
  OB_Face face = nullptr;
  // The size itself is not requested: the lookup leaves it active on the face, and the load below
  // works with the active size.
  error = OBC_Manager_Lookup_Size(gset->manager, &key.font, &face, nullptr);
  if (!error) {
    const OB_UInt32 type = key.image_type;
    // A kind that is neither bitmap nor outline gets only the hinting flags and accepts whichever
    // of the two formats the load produces.
    OB_Int32 flags = 0;
    if (Kind(type) == OBC_IMAGE_BITMAP) {
      flags = BitmapFlags(type);
    } else if (Kind(type) == OBC_IMAGE_OUTLINE) {
      // Without this flag a font with embedded bitmaps could answer an outline request with a
      // bitmap.
      flags = OB_LOAD_NO_BITMAP;
      if (type & OBC_IMAGE_UNSCALED) flags |= OB_LOAD_NO_SCALE;
    }
    flags |= HintingFlags(type);
    error = KZ_OB_Load_Glyph(face, gindex, flags);
  }
  // ImageSizeNode can measure only these two formats, so a glyph in another one is refused.
  if (!error && face->glyph->format != OB_GLYPH_FORMAT_BITMAP &&
      face->glyph->format != OB_GLYPH_FORMAT_OUTLINE)
    error = OB_Err_Invalid_Argument;
  if (!error) error = KZ_OB_Get_Glyph(face->glyph, &node->glyph);
  if (error) {
    OB_Memory_Free(memory, node);
    return error;
  }
  *anode = &node->root;
  return OB_Err_Ok;
}

// An estimate of the bytes a node holds.
OB_UInt32 ImageSizeNode(OBC_GlyphNode gnode, OBC_GlyphSet /*gset*/) {
  const OBC_ImageNodeRec* node = reinterpret_cast<const OBC_ImageNodeRec*>(gnode);
  OB_UInt64 bytes = sizeof(OBC_ImageNodeRec);
  OB_Glyph glyph = node->glyph;
  if (glyph && glyph->format == OB_GLYPH_FORMAT_BITMAP) {
    const OB_BitmapGlyphRec* bitmap = reinterpret_cast<const OB_BitmapGlyphRec*>(glyph);
    // The magnitude is needed because the pitch is signed.
    bytes += Magnitude(bitmap->bitmap.pitch) * Magnitude(bitmap->bitmap.rows) +
             sizeof(OB_BitmapGlyphRec);
  } else if (glyph && glyph->format == OB_GLYPH_FORMAT_OUTLINE) {
    const OB_Outline& outline = reinterpret_cast<const OB_OutlineGlyphRec*>(glyph)->outline;
    // An outline of 20 points and 2 contours adds (8 + 1) * 20 + 2 * 2 = 184 bytes to the two
    // records.
    bytes += (sizeof(OB_Vector) + sizeof(OB_Byte)) * Magnitude(outline.n_points) +
             sizeof(OB_Int16) * Magnitude(outline.n_contours) + sizeof(OB_OutlineGlyphRec);
  }
  return Saturate(bytes);
}

void ImageDestroyNode(OBC_GlyphNode gnode, OBC_GlyphSet gset) {
  OBC_ImageNodeRec* node = reinterpret_cast<OBC_ImageNodeRec*>(gnode);
  // The node owns its glyph, so a handle obtained from OBC_Image_Cache_Lookup ends with the node.
  KZ_OB_Done_Glyph(node->glyph);
  OB_Memory_Free(gset->memory, node);
}

const OBC_GlyphSet_Class kImageSetClass = {
    sizeof(ImageSetRec), ImageInit,     nullptr,          ImageCompare,
    ImageNewNode,        ImageSizeNode, ImageDestroyNode,
};

// Adapts the glyph cache's own initializer to the signature that OBC_Manager_Register_Cache calls
// through the class record.
OB_Error GlyphCacheInit(OBC_Cache cache) {
  return OBC_Glyph_Cache_Init(reinterpret_cast<OBC_Glyph_Cache>(cache));
}
void GlyphCacheDone(OBC_Cache cache) {
  OBC_Glyph_Cache_Done(reinterpret_cast<OBC_Glyph_Cache>(cache));
}

// The record size given here makes the manager allocate a whole OBC_Glyph_CacheRec, which the
// casts in the two adapters rely on.
const OBC_Glyph_Cache_Class kImageCacheClass = {
    {sizeof(OBC_Glyph_CacheRec), GlyphCacheInit, GlyphCacheDone},
    &kImageSetClass,
};

// ---- the small-bitmap set class ----

OB_Error SBitInit(OBC_ChunkSet cset, void* type) {
  reinterpret_cast<SBitSetRec*>(cset)->key = *static_cast<const OBC_ImageKey*>(type);
  return OB_Err_Ok;
}

OB_Bool SBitCompare(OBC_ChunkSet cset, void* type) {
  return SameKey(KeyOf(cset), *static_cast<const OBC_ImageKey*>(type));
}

// Sets the dimensions of a set's chunks. Only the face is looked up, not a size, because the
// number of glyphs does not depend on the pixel size.
OB_Error SBitSizes(OBC_ChunkSet cset, void* type) {
  const OBC_ImageKey* key = static_cast<const OBC_ImageKey*>(type);
  OB_Face face = nullptr;
  const OB_Error error = OBC_Manager_Lookup_Face(cset->manager, key->font.face_id, &face);
  if (error) return error;
  cset->element_count = OBC_CHUNK_ELEMENTS;
  cset->element_size = sizeof(OBC_SBitElement);
  // A negative glyph count becomes 0 instead of a huge unsigned limit.
  cset->element_max = face->num_glyphs > 0 ? static_cast<OB_UInt32>(face->num_glyphs) : 0;
  return OB_Err_Ok;
}

bool FitsU8(OB_Int64 v) { return v >= 0 && v <= UINT8_MAX; }
bool FitsS8(OB_Int64 v) { return v >= INT8_MIN && v <= INT8_MAX; }

// Frees the bitmaps of the first count elements, then the element array, then the node. A count of
// 0 suits a node that has not taken any bitmap yet.
void FreeElements(OB_Memory memory, OBC_ChunkNodeRec* node, OB_UInt32 count) {
  OBC_SBitElement* elements = reinterpret_cast<OBC_SBitElement*>(node->elements);
  for (OB_UInt32 i = 0; elements && i < count; i++) OB_Memory_Free(memory, elements[i].buffer);
  OB_Memory_Free(memory, node->elements);
  OB_Memory_Free(memory, node);
}

// Fills one element from the glyph just loaded into the slot. A glyph that does
// not fit the compact record stays zero; running out of memory is an error.
OB_Error TakeBitmap(OB_Memory memory, OB_GlyphSlot slot, OBC_SBitElement* element) {
  const OB_Bitmap& bitmap = slot->bitmap;
  // Rounds 26.6 to whole pixels: 607 gives 9 and 608 gives 10. The sum is made in 64 bits so that
  // adding 32 cannot overflow.
  const OB_Int64 xadvance = (static_cast<OB_Int64>(slot->metrics.horiAdvance) + 32) >> 6;
  const OB_Int64 yadvance = (static_cast<OB_Int64>(slot->metrics.vertAdvance) + 32) >> 6;
  // Every value must survive the narrowing casts below. The signed pitch is the tighter limit: a
  // bitmap of width 128 passes the width check but is refused if its pitch is 128 too.
  if (!FitsU8(bitmap.rows) || !FitsU8(bitmap.width) || !FitsS8(bitmap.pitch) ||
      !FitsS8(slot->bitmap_left) || !FitsS8(slot->bitmap_top) || !FitsS8(xadvance) ||
      !FitsS8(yadvance))
    return OB_Err_Ok;
  element->width = static_cast<OB_Byte>(bitmap.width);
  element->height = static_cast<OB_Byte>(bitmap.rows);
  element->left = static_cast<OB_Int8>(slot->bitmap_left);
  element->top = static_cast<OB_Int8>(slot->bitmap_top);
  element->format = bitmap.pixel_mode;
  element->pitch = static_cast<OB_Int8>(bitmap.pitch);
  element->xadvance = static_cast<OB_Int8>(xadvance);
  element->yadvance = static_cast<OB_Int8>(yadvance);
  // If the slot owns the buffer, the element takes it over without a copy. The flag must be
  // cleared with it, or the slot would still count as owner of memory that FreeElements releases.
  if (slot->internal && (slot->internal->flags & OB_GLYPH_OWN_BITMAP)) {
    element->buffer = bitmap.buffer;
    slot->internal->flags &= ~OB_GLYPH_OWN_BITMAP;
    return OB_Err_Ok;
  }
  // The checks above bound this to 128 * 255 = 32640 bytes, so the cast loses nothing.
  const OB_Int32 bytes = static_cast<OB_Int32>(Magnitude(bitmap.pitch) * bitmap.rows);
  // An empty bitmap, as a space may have, keeps the metrics just stored and gets no buffer.
  if (bytes == 0 || !bitmap.buffer) return OB_Err_Ok;
  OB_Error error = OB_Err_Ok;
  element->buffer =
      static_cast<OB_Byte*>(OB_Memory_CopyBlock(memory, bitmap.buffer, bytes, &error));
  // Wipes the metrics already written, so that the element does not describe a bitmap it lacks.
  if (error) *element = OBC_SBitElement{};
  return error;
}

// Renders a whole run of neighbouring glyphs at once, so one lookup also prepares the others in
// the chunk. The node is handed out only when the run is finished; an error frees it together with
// the bitmaps taken so far.
OB_Error SBitNewNode(OBC_ChunkSet cset, OB_UInt32 index, OBC_ChunkNode* anode) {
  OB_Memory memory = cset->memory;
  OB_Error error = OB_Err_Ok;
  OBC_ChunkNodeRec* node = ob::New<OBC_ChunkNodeRec>(memory, &error);
  if (error) return error;
  error = OBC_ChunkNode_Init(node, cset, index, 1);

  OBC_ImageKey key = KeyOf(cset);
  OB_Face face = nullptr;
  if (!error) error = OBC_Manager_Lookup_Size(cset->manager, &key.font, &face, nullptr);
  // The compact records can hold only bitmaps, so a key of another kind is refused before any
  // glyph is loaded.
  if (!error && Kind(key.image_type) != OBC_IMAGE_BITMAP) error = OB_Err_Invalid_Argument;
  if (error) {
    // No glyph has been loaded yet, so there are no element buffers to free.
    FreeElements(memory, node, 0);
    return error;
  }
  const OB_Int32 flags = BitmapFlags(key.image_type) | HintingFlags(key.image_type);
  OBC_SBitElement* elements = reinterpret_cast<OBC_SBitElement*>(node->elements);
  // The index counts chunks, not glyphs: with 16 elements per chunk, chunk 3 would start at glyph
  // 48.
  const OB_UInt32 first = index * cset->element_count;
  for (OB_UInt32 i = 0; i < node->num_elements; i++) {
    const OB_Error load = KZ_OB_Load_Glyph(face, first + i, flags);
    // A glyph that fails to load is missing; memory running out is not.
    if (load == OB_Err_Out_Of_Memory) error = load;
    if (!load) error = TakeBitmap(memory, face->glyph, &elements[i]);
    if (error) {
      FreeElements(memory, node, node->num_elements);
      return error;
    }
  }
  *anode = node;
  return OB_Err_Ok;
}

OB_UInt32 SBitSizeNode(OBC_ChunkNode node, OBC_ChunkSet cset) {
  // The records are counted by the set's element_count, while the loop below adds bitmaps only for
  // the node's own num_elements.
  OB_UInt64 bytes = sizeof(OBC_ChunkNodeRec) +
                    static_cast<OB_UInt64>(sizeof(OBC_SBitElement)) * cset->element_count;
  const OBC_SBitElement* elements = reinterpret_cast<const OBC_SBitElement*>(node->elements);
  for (OB_UInt32 i = 0; elements && i < node->num_elements; i++)
    if (elements[i].buffer) bytes += Magnitude(elements[i].pitch) * elements[i].height;
  return Saturate(bytes);
}

void SBitDestroyNode(OBC_ChunkNode node, OBC_ChunkSet cset) {
  FreeElements(cset->memory, node, node->num_elements);
}

// SBitSizes stands where the set class takes its chunk dimensions; the null entry means that a set
// needs no cleanup of its own, as its key is plain data.
const OBC_ChunkSet_Class kSBitSetClass = {
    sizeof(SBitSetRec), SBitInit,    nullptr,      SBitCompare,
    SBitSizes,          SBitNewNode, SBitSizeNode, SBitDestroyNode,
};

OB_Error ChunkCacheInit(OBC_Cache cache) {
  return OBC_Chunk_Cache_Init(reinterpret_cast<OBC_Chunk_Cache>(cache));
}
void ChunkCacheDone(OBC_Cache cache) {
  OBC_Chunk_Cache_Done(reinterpret_cast<OBC_Chunk_Cache>(cache));
}

const OBC_Chunk_Cache_Class kSBitCacheClass = {
    {sizeof(OBC_Chunk_CacheRec), ChunkCacheInit, ChunkCacheDone},
    &kSBitSetClass,
};

}  // namespace

OB_Error OBC_Image_Cache_New(OBC_Manager manager, OBC_Image_Cache* acache) {
  return OBC_Manager_Register_Cache(manager, &kImageCacheClass.root,
                                    reinterpret_cast<OBC_Cache*>(acache));
}

OB_Error OBC_Image_Cache_Lookup(OBC_Image_Cache cache, OBC_ImageKey* desc, OB_UInt32 gindex,
                                OB_Glyph* aglyph) {
  if (!aglyph || !desc) return OB_Err_Invalid_Argument;
  OBC_GlyphNode node = nullptr;
  const OB_Error error = OBC_Glyph_Cache_Lookup(cache, desc, gindex, &node);
  // The caller receives the node's own glyph, not a copy, and must not release it. On failure
  // *aglyph keeps its former value.
  if (!error) *aglyph = reinterpret_cast<OBC_ImageNodeRec*>(node)->glyph;
  return error;
}

OB_Error OBC_SBit_Cache_New(OBC_Manager manager, OBC_SBit_Cache* acache) {
  return OBC_Manager_Register_Cache(manager, &kSBitCacheClass.root,
                                    reinterpret_cast<OBC_Cache*>(acache));
}

// Finds one glyph's record inside its chunk. Unlike OBC_Image_Cache_Lookup, it clears the result
// first, so a failed lookup leaves null.
OB_Error OBC_SBit_Cache_Lookup(OBC_SBit_Cache cache, OBC_ImageKey* desc, OB_UInt32 gindex,
                               OBC_SBitElement** asbit) {
  if (!asbit) return OB_Err_Invalid_Argument;
  *asbit = nullptr;
  if (!desc) return OB_Err_Invalid_Argument;
  OBC_ChunkNode node = nullptr;
  OB_UInt32 index = 0;
  const OB_Error error = OBC_Chunk_Cache_Lookup(cache, desc, gindex, &node, &index);
  // Here index is the position within the chunk, not the glyph index. Success does not promise a
  // bitmap: the record is blank if the glyph could not be loaded or did not fit the compact
  // fields.
  if (!error) *asbit = reinterpret_cast<OBC_SBitElement*>(node->elements) + index;
  return error;
}

#endif
