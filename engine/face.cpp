// Face opening, attaching extra files and face destruction.
#include "engine/face_internal.h"

#include "engine/build_config.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/record_layout.h"
#include "engine/stream_internal.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/list.h"

namespace cfg = ombrel::build;

// Hosts read and fill these records by field: keep the documented order.
static_assert(
    ob::Ascending<
        offsetof(OB_FaceRec, num_faces), offsetof(OB_FaceRec, face_index),
        offsetof(OB_FaceRec, face_flags), offsetof(OB_FaceRec, style_flags),
        offsetof(OB_FaceRec, num_glyphs), offsetof(OB_FaceRec, family_name),
        offsetof(OB_FaceRec, style_name), offsetof(OB_FaceRec, num_fixed_sizes),
        offsetof(OB_FaceRec, available_sizes), offsetof(OB_FaceRec, num_charmaps),
        offsetof(OB_FaceRec, charmaps), offsetof(OB_FaceRec, generic), offsetof(OB_FaceRec, bbox),
        offsetof(OB_FaceRec, units_per_EM), offsetof(OB_FaceRec, ascender),
        offsetof(OB_FaceRec, descender), offsetof(OB_FaceRec, height),
        offsetof(OB_FaceRec, max_advance_width), offsetof(OB_FaceRec, max_advance_height),
        offsetof(OB_FaceRec, underline_position), offsetof(OB_FaceRec, underline_thickness),
        offsetof(OB_FaceRec, glyph), offsetof(OB_FaceRec, size), offsetof(OB_FaceRec, charmap),
        offsetof(OB_FaceRec, driver), offsetof(OB_FaceRec, memory), offsetof(OB_FaceRec, stream),
        offsetof(OB_FaceRec, sizes_list), offsetof(OB_FaceRec, autohint),
        offsetof(OB_FaceRec, extensions), offsetof(OB_FaceRec, internal)>());
// Ascending offsets alone would still pass if a field changed width, so these fields and the
// bounding box have their sizes pinned as well.
static_assert(sizeof(OB_FaceRec{}.units_per_EM) == 2 && sizeof(OB_FaceRec{}.ascender) == 2 &&
              sizeof(OB_FaceRec{}.face_flags) == 4 && sizeof(OB_BBox) == 16);
// Strikes are read as an array through available_sizes, so the total size is checked along with
// the order: it is the step from one strike to the next.
static_assert(ob::Ascending<offsetof(OB_Bitmap_Size, height), offsetof(OB_Bitmap_Size, width),
                            offsetof(OB_Bitmap_Size, size), offsetof(OB_Bitmap_Size, x_ppem),
                            offsetof(OB_Bitmap_Size, y_ppem)>() &&
              sizeof(OB_Bitmap_Size) == 16);
static_assert(ob::Ascending<offsetof(OB_Open_Args, flags), offsetof(OB_Open_Args, memory_base),
                            offsetof(OB_Open_Args, memory_size), offsetof(OB_Open_Args, pathname),
                            offsetof(OB_Open_Args, stream), offsetof(OB_Open_Args, driver),
                            offsetof(OB_Open_Args, num_params), offsetof(OB_Open_Args, params)>());
static_assert(ob::Ascending<offsetof(OB_Parameter, tag), offsetof(OB_Parameter, data)>());
static_assert(ob::Ascending<offsetof(OB_Face_InternalRec, transform_matrix),
                            offsetof(OB_Face_InternalRec, transform_delta),
                            offsetof(OB_Face_InternalRec, transform_flags),
                            offsetof(OB_Face_InternalRec, services),
                            offsetof(OB_Face_InternalRec, incremental_interface),
                            offsetof(OB_Face_InternalRec, prefer_autohinter)>());
// The cache must stay exactly five pointers with no padding; adding a service slot stops the build
// here until the count is changed too.
static_assert(sizeof(OB_ServiceCacheRec) == 5 * sizeof(void*));

namespace {

// Lets a driver ask for a larger face object but never for less than the base record. The
// comparison is signed, so a requested size of 0 or -1 yields the record size instead of turning
// into a huge unsigned number.
inline OB_Int32 MaxSize(OB_Int32 requested, size_t record) {
  return requested > static_cast<OB_Int32>(record) ? requested : static_cast<OB_Int32>(record);
}

// The low byte of an error names its kind; drivers may add their own high bits.
// The legacy level numbers its errors in an older scheme, where only 2 itself
// means an unknown format.
inline bool IsUnknownFormat(OB_Error error) {
  // With an error of 0x1202, this exact comparison fails and probing stops, while the masked one
  // below sees 2 and moves on to the next driver.
  if constexpr (cfg::kLegacy) return error == OB_Err_Unknown_File_Format;
  return (error & 0xFF) == OB_Err_Unknown_File_Format;
}

// Failures of probing that mean "not a font this library reads".
OB_Error FoldProbeError(OB_Error error) {
  // Only the folded kinds lose their high bits; any other error is returned whole, so the driver's
  // own detail reaches the caller.
  OB_Error kind = error & 0xFF;
  if (kind == OB_Err_Unknown_File_Format || kind == OB_Err_Invalid_Stream_Operation)
    return OB_Err_Unknown_File_Format;
  if constexpr (cfg::kCurrent) {
    // At this level a path that cannot be opened is reported the same way as a file in an unknown
    // format.
    if (kind == OB_Err_Cannot_Open_Stream) return OB_Err_Unknown_File_Format;
  }
  return error;
}

}  // namespace

// ---- streams from open arguments -----------------------------------------------------

OB_Error OB_Stream_OpenFromArgs(OB_Library library, const OB_Open_Args* args, OB_Stream* astream) {
  *astream = nullptr;
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!args) return OB_Err_Invalid_Argument;

  // The record is allocated before the source is known. When several source flags are set, memory
  // wins over path and path over the caller's stream; cached_file follows the same order, so the
  // larger record is made only when the path branch will use it.
  OB_Memory memory = library->memory;
  OB_Error error = OB_Err_Ok;
  // A path opened at the current level gets a file stream with a block cache (the
  // stream record leads it, so it is freed as the stream).
  const bool cached_file = ombrel::build::kCurrent && !(args->flags & OB_OPEN_MEMORY) &&
                           (args->flags & OB_OPEN_PATHNAME);
  OB_Stream stream = nullptr;
  if (cached_file) {
    OB_CachedFileStreamRec* cached = ob::New<OB_CachedFileStreamRec>(memory, &error);
    if (error) return error;
    stream = &cached->stream;
  } else {
    stream = ob::New<OB_StreamRec>(memory, &error);
    if (error) return error;
  }

  // A null block of size 0 passes this test and gives an empty stream, although
  // KZ_OB_New_Memory_Face turns the same input away earlier.
  if (args->flags & OB_OPEN_MEMORY) {
    // A negative size would read as some 4 GB of data; a null block holds nothing.
    if (args->memory_size < 0 || (!args->memory_base && args->memory_size > 0))
      error = OB_Err_Invalid_Argument;
    else
      OB_Stream_InitMemory(stream, args->memory_base, static_cast<OB_UInt32>(args->memory_size));
  } else if (args->flags & OB_OPEN_PATHNAME) {
    if (!args->pathname)
      error = OB_Err_Invalid_Argument;
    else if (cached_file)
      error = OB_New_CachedFileStream(reinterpret_cast<OB_CachedFileStreamRec*>(stream),
                                      args->pathname);
    else
      error = OB_New_Stream(stream, args->pathname);
  } else if ((args->flags & OB_OPEN_STREAM) && args->stream) {
    // The caller brings its own record, so the one allocated above is given back and replaced.
    // From here on the two pointers being equal is what marks a stream as external.
    OB_Memory_Free(memory, stream);
    stream = args->stream;
  } else {
    // Reached when no source flag is set, and also when the stream flag is set with a null stream.
    error = OB_Err_Invalid_Argument;
  }

  if (error) {
    if (stream != args->stream) OB_Memory_Free(memory, stream);
    return error;
  }
  // Set on a caller's record too, because OB_Stream_Release reads the memory manager from the
  // stream whoever owns it.
  stream->memory = memory;
  *astream = stream;
  return OB_Err_Ok;
}

void OB_Stream_Release(OB_Stream stream, bool external) {
  if (!stream) return;
  // Read before closing, so that freeing the record does not depend on what the close leaves in
  // it.
  OB_Memory memory = stream->memory;
  // An external stream is closed as well; only its record is left to the caller.
  OB_Done_Stream(stream);
  if (!external) OB_Memory_Free(memory, stream);
}

// ---- one driver ------------------------------------------------------------------------

namespace {

// Builds a face with a single driver. On failure it undoes its own allocations but leaves the
// stream alone, so that KZ_OB_Open_Face can offer the same stream to the next driver or release
// it.
OB_Error OpenFaceWithDriver(OB_Driver driver, OB_Stream stream, OB_Int32 face_index,
                            OB_Int32 num_params, OB_Parameter* params, OB_Face* aface) {
  *aface = nullptr;
  const OB_Driver_Class* clazz = driver->clazz;
  OB_Memory memory = driver->root.memory;
  OB_Error error = OB_Err_Ok;

  // The memory is zeroed, so the cleanup below and DestructFace find null for whatever the driver
  // did not get to fill in.
  OB_Face face = static_cast<OB_Face>(
      OB_Memory_AllocZeroed(memory, MaxSize(clazz->face_object_size, sizeof(OB_FaceRec)), &error));
  if (error) return error;
  OB_Face_Internal internal = ob::New<OB_Face_InternalRec>(memory, &error);
  if (error) {
    OB_Memory_Free(memory, face);
    return error;
  }
  face->driver = driver;
  face->memory = memory;
  face->stream = stream;
  face->internal = internal;

  // Must come before init_face, so the driver can already see the incremental interface while
  // loading. The first matching entry wins and later ones are ignored here, though the driver
  // still receives the full parameter array.
  if (params) {
    for (OB_Int32 i = 0; i < num_params; i++) {
      if (params[i].tag == OB_PARAM_TAG_INCREMENTAL) {
        internal->incremental_interface = params[i].data;
        break;
      }
    }
  }

  if (clazz->init_face) error = clazz->init_face(stream, face, face_index, num_params, params);
  // At the legacy level a map the driver selected (the SFNT drivers take the first
  // Unicode one) is kept.
  if (!error && !(cfg::kLegacy && face->charmap)) {
    error = OB_Face_PickUnicodeCharmap(face);
    // A font without a Unicode map is still usable, so this one error is dropped; any other error
    // from the choice fails the open.
    if (error == OB_Err_Invalid_CharMap_Handle) error = OB_Err_Ok;
  }
  if (error) {
    // done_face also runs after a failed init_face, so a driver's done_face must cope with a
    // half-loaded face. The internal record is freed before the face, which holds the only pointer
    // to it.
    OB_Face_FreeCharmaps(face, memory);
    if (clazz->done_face) clazz->done_face(face);
    OB_Memory_Free(memory, internal);
    OB_Memory_Free(memory, face);
    return error;
  }
  *aface = face;
  return OB_Err_Ok;
}

// Destroys each size together with its list node, then clears the list and the active size so that
// nothing in the face points at freed memory.
void DestroySizes(OB_Face face) {
  OB_Memory memory = face->memory;
  OB_ListNode node = face->sizes_list.head;
  while (node) {
    // Taken first, because the node is freed before the loop moves on.
    OB_ListNode next = node->next;
    OB_Size_Destroy(static_cast<OB_Size>(node->data));
    OB_Memory_Free(memory, node);
    node = next;
  }
  face->sizes_list.head = nullptr;
  face->sizes_list.tail = nullptr;
  face->size = nullptr;
}

// Destroys a face that is no longer in its driver's list.
void DestructFace(OB_Face face) {
  // The order below matters: finalizers, slots and sizes go while the driver's data is still
  // there, done_face runs while the stream is still open, and the records themselves go last.
  OB_Memory memory = face->memory;
  const OB_Driver_Class* clazz = face->driver->clazz;

  if (face->autohint.finalizer) face->autohint.finalizer(face->autohint.data);

  // Destroying the head of the chain unlinks it.
  while (OB_GlyphSlot slot = face->glyph) {
    OB_GlyphSlot_Destroy(slot);
    // If the head has not changed, the loop stops instead of destroying the same slot again.
    if (face->glyph == slot) break;
  }

  DestroySizes(face);
  // This finalizer gets the face itself, unlike the autohinter's, which gets its data pointer. It
  // runs while character maps, driver data and stream still exist.
  if (face->generic.finalizer) face->generic.finalizer(face);
  OB_Face_FreeCharmaps(face, memory);
  if (clazz->done_face) clazz->done_face(face);

  // The flag is the only record of who owns the stream, so it has to be right before any face is
  // destroyed.
  OB_Stream_Release(face->stream, (face->face_flags & OB_FACE_FLAG_EXTERNAL_STREAM) != 0);
  face->stream = nullptr;

  OB_Memory_Free(memory, face->internal);
  OB_Memory_Free(memory, face);
}

// Unlinks the face from its driver's list (freeing the node) and destroys it.
void UnlistAndDestruct(OB_Face face, OB_ListNode node) {
  // Both the list and the memory manager are reached through the face, so the node must be
  // unlinked and freed before the face goes.
  KZ_OB_List_Remove(&face->driver->faces_list, node);
  OB_Memory_Free(face->memory, node);
  DestructFace(face);
}

// |v|, with the most negative value giving the largest positive one.
OB_Pos Magnitude(OB_Pos v) {
  if (v >= 0) return v;
  // Negating the smallest value would overflow. So -640 gives 640, and -2147483648 gives
  // 2147483647.
  return v == INT32_MIN ? INT32_MAX : -v;
}

// Scalable faces with a negative height, and strikes with negative sizes, come
// from fonts that store them with the wrong sign.
void FixMetrics(OB_Face face) {
  if (face->face_flags & OB_FACE_FLAG_SCALABLE) {
    // The sign is turned before the copy on the next step: a height of -1200 becomes 1200, and a
    // face without vertical metrics gets 1200 as its max_advance_height too.
    if (face->height < 0) face->height = static_cast<OB_Int16>(-face->height);
    if (!(face->face_flags & OB_FACE_FLAG_VERTICAL)) face->max_advance_height = face->height;
  }
  // The strike count is not used when there is no array to go with it.
  if (!face->available_sizes) return;
  for (OB_Int32 i = 0; i < face->num_fixed_sizes; i++) {
    OB_Bitmap_Size* bsize = &face->available_sizes[i];
    if (bsize->height < 0) bsize->height = static_cast<OB_Int16>(-bsize->height);
    bsize->x_ppem = Magnitude(bsize->x_ppem);
    bsize->y_ppem = Magnitude(bsize->y_ppem);
  }
}

}  // namespace

// ---- opening -----------------------------------------------------------------------------

OB_Error KZ_OB_Open_Face(OB_Library library, const OB_Open_Args* args, OB_Int32 face_index,
                         OB_Face* aface) {
  if constexpr (cfg::kLegacy) {
    // No ask-only open at this level: every open makes a complete face. A
    // negative index (asked to count the faces) opens the first face, whose face
    // count the driver sets, instead of handing out a face without tables.
    if (!aface) return OB_Err_Invalid_Argument;
    if (face_index < 0) face_index = 0;
  }
  // A null result pointer is accepted only with a negative index, which asks whether the font can
  // be opened; a face built for a real index would have nobody to own it.
  if (!args || (!aface && face_index >= 0)) return OB_Err_Invalid_Argument;
  // Cleared early, so the caller sees null after every failure from here on.
  if (aface) *aface = nullptr;

  OB_Stream stream = nullptr;
  // Until a driver accepts the stream, each failure path here must release it. Afterwards the face
  // owns it and DestructFace does the releasing.
  OB_Error error = OB_Stream_OpenFromArgs(library, args, &stream);
  if (error) {
    if constexpr (cfg::kCurrent) return FoldProbeError(error);
    return error;
  }
  // Only a stream record the caller made is the caller's to keep.
  const bool external = stream == args->stream;

  OB_Face face = nullptr;
  const bool want_params = (args->flags & OB_OPEN_PARAMS) != 0;
  const OB_Int32 num_params = want_params ? args->num_params : 0;
  OB_Parameter* params = want_params ? args->params : nullptr;

  // Naming a driver turns probing off: no other driver is tried, and its error is returned without
  // folding.
  if ((args->flags & OB_OPEN_DRIVER) && args->driver) {
    OB_Module module = args->driver;
    // The cast to a driver below is valid only for font driver modules, so the class flag is
    // tested first.
    if (!(module->clazz->module_flags & OB_MODULE_FONT_DRIVER)) {
      OB_Stream_Release(stream, external);
      return OB_Err_Invalid_Handle;
    }
    error = OpenFaceWithDriver(reinterpret_cast<OB_Driver>(module), stream, face_index, num_params,
                               params, &face);
    if (error) {
      OB_Stream_Release(stream, external);
      return error;
    }
  } else {
    // This is the answer when the library has no font driver at all, since the loop then never
    // sets an error.
    error = OB_Err_Unknown_File_Format;
    for (OB_UInt32 i = 0; i < library->num_modules; i++) {
      OB_Module module = library->modules[i];
      if (!(module->clazz->module_flags & OB_MODULE_FONT_DRIVER)) continue;
      error = OpenFaceWithDriver(reinterpret_cast<OB_Driver>(module), stream, face_index,
                                 num_params, params, &face);
      // Modules are tried in the library's order. Only an unknown format moves on to the next; a
      // driver that recognizes the file but finds it broken ends the search with its own error.
      if (!error || !IsUnknownFormat(error)) break;
    }
    if (error) {
      OB_Stream_Release(stream, external);
      // The legacy level probes on while drivers answer 2 and folds nothing.
      if constexpr (cfg::kLegacy) return error;
      return FoldProbeError(error);
    }
  }

  // Set after init_face, which may write face_flags, and before the first step that can destroy
  // the face; otherwise the caller's stream record would be freed.
  if (external) face->face_flags |= OB_FACE_FLAG_EXTERNAL_STREAM;

  OB_Driver driver = face->driver;
  OB_Memory memory = face->memory;
  OB_ListNode node = ob::New<OB_ListNodeRec>(memory, &error);
  if (error) {
    // The face is in no list yet, so it is destroyed directly. This also releases the stream,
    // which must not be released a second time here.
    DestructFace(face);
    return error;
  }
  // KZ_OB_Done_Face looks the face up by this pointer and rejects a face it cannot find.
  node->data = face;
  KZ_OB_List_Add(&driver->faces_list, node);

  // With a negative index the face gets neither slot nor active size, so a caller that keeps it
  // can read its general fields but has nothing to load glyphs into.
  if (face_index >= 0) {
    OB_GlyphSlot slot = nullptr;
    error = OB_GlyphSlot_Create(face, &slot);
    if (!error) {
      OB_Size size = nullptr;
      error = KZ_OB_New_Size(face, &size);
      // The new size becomes the active one, so a freshly opened face has a current size right
      // away.
      if (!error) face->size = size;
    }
    if (error) {
      // The face is already listed, so the node has to go with it. A slot created before the size
      // failed is destroyed along the way.
      UnlistAndDestruct(face, node);
      return error;
    }
  }

  if constexpr (!cfg::kLegacy) FixMetrics(face);

  // 0x10000 is 1.0 in 16.16 fixed point, so this is the identity matrix; with a zero delta neither
  // transform flag applies.
  face->internal->transform_matrix = {0x10000, 0, 0, 0x10000};
  face->internal->transform_delta = {0, 0};
  face->internal->transform_flags = 0;

  // The question is answered by the return code alone, so the face is taken down again at once.
  if (!aface) {
    UnlistAndDestruct(face, node);
    return OB_Err_Ok;
  }
  *aface = face;
  return OB_Err_Ok;
}

OB_Error KZ_OB_New_Face(OB_Library library, const char* filepathname, OB_Int32 face_index,
                        OB_Face* aface) {
  if (!filepathname) return OB_Err_Invalid_Argument;
  // Zeroing leaves the stream null, so the one opened for the path never compares equal to it and
  // is freed with the face. It also leaves driver and parameters unset.
  OB_Open_Args args = {};
  args.flags = OB_OPEN_PATHNAME;
  args.pathname = filepathname;
  return KZ_OB_Open_Face(library, &args, face_index, aface);
}

OB_Error KZ_OB_New_Memory_Face(OB_Library library, const OB_Byte* file_base, OB_Int32 file_size,
                               OB_Int32 face_index, OB_Face* aface) {
  // A null block is refused here even with size 0, which is stricter than the check made when the
  // stream is opened.
  if (!file_base || file_size < 0) return OB_Err_Invalid_Argument;
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY;
  args.memory_base = file_base;
  args.memory_size = file_size;
  return KZ_OB_Open_Face(library, &args, face_index, aface);
}

// ---- attaching ------------------------------------------------------------------------------

OB_Error KZ_OB_Attach_File(OB_Face face, const char* filepathname) {
  if (!filepathname) return OB_Err_Invalid_Argument;
  OB_Open_Args args = {};
  args.flags = OB_OPEN_PATHNAME;
  args.pathname = filepathname;
  return KZ_OB_Attach_Stream(face, &args);
}

OB_Error KZ_OB_Attach_Stream(OB_Face face, OB_Open_Args* parameters) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  OB_Driver driver = face->driver;
  // The library needed to open the stream is reached through the driver, so a face without one
  // cannot go further.
  if (!driver) return OB_Err_Invalid_Driver_Handle;

  OB_Stream stream = nullptr;
  OB_Error error = OB_Stream_OpenFromArgs(driver->root.library, parameters, &stream);
  // Unlike opening a face, attaching returns stream errors without folding them.
  if (error) return error;

  const OB_Driver_Class* clazz = driver->clazz;
  // The stream lives only for this call and is released right after it, whether or not it
  // succeeded, so the driver must take what it needs before returning.
  error = clazz->attach_file ? clazz->attach_file(face, stream) : OB_Err_Unimplemented_Feature;
  OB_Stream_Release(stream, stream == parameters->stream);
  return error;
}

// ---- closing ---------------------------------------------------------------------------------

OB_Error KZ_OB_Done_Face(OB_Face face) {
  if (!face || !face->driver) return OB_Err_Invalid_Face_Handle;
  // The lookup makes membership in the driver's list the condition for closing: a face that is not
  // listed gets an error and nothing is freed.
  OB_ListNode node = KZ_OB_List_Find(&face->driver->faces_list, face);
  if (!node) return OB_Err_Invalid_Face_Handle;
  UnlistAndDestruct(face, node);
  return OB_Err_Ok;
}

// Walks the list without unlinking each face, then empties it in one go. DestructFace does not
// touch the list, so the nodes are freed here with the driver's memory manager.
void OB_Driver_DestroyFaces(OB_Driver driver) {
  OB_Memory memory = driver->root.memory;
  OB_ListNode node = driver->faces_list.head;
  while (node) {
    // Saved before the node is freed, as in DestroySizes.
    OB_ListNode next = node->next;
    DestructFace(static_cast<OB_Face>(node->data));
    OB_Memory_Free(memory, node);
    node = next;
  }
  driver->faces_list.head = nullptr;
  driver->faces_list.tail = nullptr;
}

// Each call takes one face off the list, so a caller can repeat it until it returns false. The
// head is read anew every time, so no node pointer is kept from one closing to the next.
bool OB_Driver_CloseFirstFace(OB_Driver driver) {
  OB_ListNode node = driver->faces_list.head;
  if (!node) return false;
  KZ_OB_Done_Face(static_cast<OB_Face>(node->data));
  return true;
}
