// Opens SFNT faces through a minimal font driver that does nothing but call the
// "sfnt" module's loader interface, as the SFNT-based drivers do.
#ifndef OMBREL_TESTS_SFNT_SFNT_TEST_FACE_H
#define OMBREL_TESTS_SFNT_SFNT_TEST_FACE_H

#include <string.h>

#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/stream_internal.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/incremental.h"
#include "ombrel/sfnt.h"
#include "sfnt/sfnt_internal.h"

namespace sfnttest {

inline const SFNT_Loader_Interface* Interface(OB_Library library) {
  return static_cast<const SFNT_Loader_Interface*>(OB_Library_FindModuleInterface(library, "sfnt"));
}

inline OB_Error InitFace(OB_Stream stream, OB_Face face, OB_Int32 face_index, OB_Int32 num_params,
                         OB_Parameter* params) {
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
  const SFNT_Loader_Interface* sfnt = Interface(face->driver->root.library);
  if (!sfnt) return OB_Err_Unknown_File_Format;
  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (!error) error = sfnt->open_face(stream, sface, face_index, num_params, params);
  if (error || face_index < 0) return error;
  return sfnt->read_face_tables(stream, sface, face_index, num_params, params);
}

inline void DoneFace(OB_Face face) {
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
  if (sface->sfnt) sface->sfnt->release_face(sface);
}

// The driver has no services of its own: it offers the "sfnt" module's, as the
// SFNT-based drivers do after their own.
inline const void* LookupService(OB_Module module, const char* service_id) {
  const SFNT_Loader_Interface* sfnt = Interface(module->library);
  return sfnt ? sfnt->lookup_service(module, service_id) : nullptr;
}

inline const OB_Driver_Class kDriverClass = {
    {OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE, static_cast<OB_Int32>(sizeof(OB_DriverRec)),
     "sfnt-test", 0x10000, 0x20000, nullptr, nullptr, nullptr, LookupService},
    static_cast<OB_Int32>(sizeof(SFNT_FaceRec)),
    static_cast<OB_Int32>(sizeof(OB_SizeRec)),
    static_cast<OB_Int32>(sizeof(OB_GlyphSlotRec)),
    InitFace,
    DoneFace,
};

// Registers the "sfnt" module and the test driver in a library.
inline OB_Error AddModules(OB_Library library) {
  OB_Error error = KZ_OB_Add_Module(library, &sfnt_module_class);
  if (!error) error = KZ_OB_Add_Module(library, &kDriverClass.root);
  return error;
}

// One face over a memory block or a file, opened as a driver's face initialisation
// would be, and closed on destruction.
class Face {
 public:
  explicit Face(OB_Library library) : library_(library) {}
  ~Face() { Close(); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  OB_Error OpenMemory(const void* data, size_t size, OB_Int32 face_index, OB_Int32 num_params = 0,
                      OB_Parameter* params = nullptr) {
    Close();
    memset(&stream_, 0, sizeof stream_);
    OB_Stream_InitMemory(&stream_, static_cast<const OB_Byte*>(data), static_cast<OB_UInt32>(size));
    return Open(face_index, num_params, params);
  }

  OB_Error OpenFile(const char* path, OB_Int32 face_index) {
    Close();
    memset(&stream_, 0, sizeof stream_);
    OB_Error error = OB_New_Stream(&stream_, path);
    if (error) return error;
    return Open(face_index, 0, nullptr);
  }

  void Close() {
    if (face_) {
      OB_Memory memory = face_->root.memory;
      DoneFace(&face_->root);
      OB_Face_FreeCharmaps(&face_->root, memory);
      OB_Memory_Free(memory, face_->root.internal);
      OB_Memory_Free(memory, face_);
      face_ = nullptr;
    }
    OB_Done_Stream(&stream_);
    memset(&stream_, 0, sizeof stream_);
  }

  // The loader interface the next face starts with (null: the library's "sfnt").
  void UseInterface(const SFNT_Loader_Interface* sfnt) { preset_ = sfnt; }

  SFNT_Face get() const { return face_; }
  SFNT_Face operator->() const { return face_; }
  OB_Face root() const { return face_ ? &face_->root : nullptr; }
  OB_Stream stream() { return &stream_; }

 private:
  OB_Error Open(OB_Int32 face_index, OB_Int32 num_params, OB_Parameter* params) {
    OB_Driver driver = reinterpret_cast<OB_Driver>(KZ_OB_Get_Module(library_, "sfnt-test"));
    if (!driver) return OB_Err_Invalid_Driver_Handle;
    OB_Memory memory = library_->memory;
    stream_.memory = memory;
    OB_Error error = 0;
    face_ = static_cast<SFNT_Face>(OB_Memory_AllocZeroed(memory, sizeof(SFNT_FaceRec), &error));
    if (error) return error;
    face_->root.internal = static_cast<OB_Face_Internal>(
        OB_Memory_AllocZeroed(memory, sizeof(OB_Face_InternalRec), &error));
    face_->root.driver = driver;
    face_->root.memory = memory;
    face_->root.stream = &stream_;
    if (preset_) {
      face_->sfnt = preset_;
      face_->goto_table = preset_->seek_table;
    }
    if (!error) {
      for (OB_Int32 i = 0; i < num_params; i++) {
        if (params[i].tag == OB_PARAM_TAG_INCREMENTAL) {
          face_->root.internal->incremental_interface = params[i].data;
          break;
        }
      }
      error = InitFace(&stream_, &face_->root, face_index, num_params, params);
    }
    if (error) {
      // Keep the stream: the caller may look at it; Close() releases it.
      OB_Memory m = memory;
      DoneFace(&face_->root);
      OB_Face_FreeCharmaps(&face_->root, m);
      OB_Memory_Free(m, face_->root.internal);
      OB_Memory_Free(m, face_);
      face_ = nullptr;
    }
    return error;
  }

  OB_Library library_;
  OB_StreamRec stream_ = {};
  SFNT_Face face_ = nullptr;
  const SFNT_Loader_Interface* preset_ = nullptr;
};

}  // namespace sfnttest

#endif
